#include "web/pages/Administracion.h"

#include "web/pages/NoDisponible.h"
#include "web/Viduzaduda.h"

namespace vv {

std::string GuardaUsuario(TVIDUZADUDA& m) {
  (void)m;
  NoDisponible("la administraci\xF3n de usuarios");
}

std::string GuardaGrupo(TVIDUZADUDA& m) {
  (void)m;
  NoDisponible("la administraci\xF3n de grupos");
}

std::string ListaUsuarios(TVIDUZADUDA& m) {
  (void)m;
  return std::string();
}

std::string ListaGrupos(TVIDUZADUDA& m) {
  (void)m;
  return std::string();
}

}  // namespace vv
