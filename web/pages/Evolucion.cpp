#include "web/pages/Evolucion.h"

#include "web/pages/NoDisponible.h"
#include "web/Viduzaduda.h"

namespace vv {

void PaginaEvolucion(TVIDUZADUDA& m, const std::string& pid, int pos) {
  (void)m;
  (void)pid;
  (void)pos;
  NoDisponible("la evoluci\xF3n de resultados");
}

std::string ListaFicheros(TVIDUZADUDA& m) {
  (void)m;
  return std::string();
}

}  // namespace vv
