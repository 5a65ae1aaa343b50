#include "web/pages/Listas.h"

#include "web/pages/NoDisponible.h"
#include "web/Viduzaduda.h"

namespace vv {

void SeleccionaLista(TVIDUZADUDA& m, std::string& pagina) {
  (void)pagina;
  (void)m;
  NoDisponible("la lista de an\xE1lisis");
}

std::string EtiquetaLista(TVIDUZADUDA& m, const std::string& etiqueta) {
  (void)m;
  (void)etiqueta;
  return std::string();
}

}  // namespace vv
