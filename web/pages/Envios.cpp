#include "web/pages/Envios.h"

#include "web/pages/NoDisponible.h"
#include "web/Viduzaduda.h"

namespace vv {

void InformeLote(TVIDUZADUDA& m, int fecha, char estado) {
  (void)m;
  (void)fecha;
  (void)estado;
  NoDisponible("el env\xEDo de informes por lotes");
}

void IniciaEnvios(TVIDUZADUDA& m) {
  (void)m;
  NoDisponible("el env\xEDo de informes por lotes");
}

}  // namespace vv
