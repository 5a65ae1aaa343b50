#include "web/pages/Catalogo.h"

#include "web/pages/NoDisponible.h"
#include "web/Viduzaduda.h"

namespace vv {

void EntradaCatalogo(TVIDUZADUDA& m, const std::string& codigo) {
  (void)m;
  (void)codigo;
  NoDisponible("el cat\xE1logo de pruebas");
}

std::string ListaCatalogo(TVIDUZADUDA& m, const std::string& etiqueta) {
  (void)m;
  (void)etiqueta;
  return std::string();
}

}  // namespace vv
