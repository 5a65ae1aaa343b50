#include "web/pages/Eventos.h"

#include "web/pages/NoDisponible.h"
#include "web/Viduzaduda.h"

namespace vv {

TEventos::TEventos(TVIDUZADUDA& m) : m_(m) { (void)m_; }

void TEventos::ObtenListado(const std::string&, const std::string&) {
  NoDisponible("el servicio externo de informes");
}

std::vector<std::string> TEventos::ObtenListadoCompleto(const std::string&, const std::string&) {
  NoDisponible("el servicio externo de informes");
}

bool TEventos::ObtenInforme(const std::string&, const std::string&, const std::string&) {
  NoDisponible("el servicio externo de informes");
}

}  // namespace vv
