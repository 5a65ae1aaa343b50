#include "web/pages/Monitor.h"

#include "web/pages/NoDisponible.h"
#include "web/Viduzaduda.h"

namespace vv {

void SeleccionaMonitor(TVIDUZADUDA& m) {
  (void)m;
  NoDisponible("la monitorizaci\xF3n de resultados");
}

std::string TablaMonitor(TVIDUZADUDA& m) {
  (void)m;
  return std::string();
}

}  // namespace vv
