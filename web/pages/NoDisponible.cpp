#include "web/pages/NoDisponible.h"

#include "platform/Error.h"
#include "platform/Log.h"

namespace vv {

void NoDisponible(const std::string& operacion) {
  std::string mensaje = "Esta instalaci\xF3n todav\xED" "a no ofrece " + operacion + ".";
  Escribe("No disponible: " + operacion);
  throw Error(mensaje, kNoDisponible);
}

}  // namespace vv
