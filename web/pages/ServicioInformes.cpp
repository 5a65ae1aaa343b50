#include "web/pages/ServicioInformes.h"

#include "web/pages/NoDisponible.h"
#include "web/Viduzaduda.h"

namespace vv {

std::string ObtenInforme(TVIDUZADUDA& m, const std::string& centro, const std::string& sid, const std::string& fecha,
                         std::string& mensaje) {
  (void)m;
  (void)centro;
  (void)sid;
  (void)fecha;
  (void)mensaje;
  NoDisponible("el servicio externo de informes");
}

}  // namespace vv
