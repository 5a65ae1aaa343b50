// Stand-ins for the session check, the profile load and the patient logins
// while those components are not part of the program: every session is
// refused and the patient accesses are not offered. Weak, so that the real
// components replace them as soon as they are linked.
#include <functional>
#include <string>

#include "web/Viduzaduda.h"
#include "web/pages/NoDisponible.h"

namespace vv {

__attribute__((weak)) bool ValidaSesion(TVIDUZADUDA& m, const std::string& clave, const std::string& ip,
                                        std::string& mensaje) {
  (void)m;
  (void)clave;
  (void)ip;
  mensaje = "Sesi\xF3n no registrada";
  return false;
}

__attribute__((weak)) void CargaPerfil(TVIDUZADUDA& m) { (void)m; }

__attribute__((weak)) bool AccesoPaciente(TVIDUZADUDA& m, std::string& pagina) {
  (void)m;
  (void)pagina;
  NoDisponible("el acceso de pacientes");
}

__attribute__((weak)) void AccesoAnalisis(TVIDUZADUDA& m, std::string& pagina,
                                          const std::function<void(const std::string&, int, const std::string&)>& i) {
  (void)m;
  (void)i;
  (void)pagina;
  NoDisponible("el acceso por n\xFAmero de an\xE1lisis");
}

}  // namespace vv
