#include "web/pages/AccesoDni.h"

#include "web/pages/NoDisponible.h"
#include "web/Viduzaduda.h"

namespace vv {

std::string RegistraDNI(TVIDUZADUDA& m, const std::string& dni, const std::string& clave, const std::string& email,
                        const std::string& codigo, const std::string& publi) {
  (void)m;
  (void)dni;
  (void)clave;
  (void)email;
  (void)codigo;
  (void)publi;
  NoDisponible("el registro de pacientes");
}

std::string NuevaClaveDNI(TVIDUZADUDA& m, const std::string& dni, const std::string& clave, const std::string& email) {
  (void)m;
  (void)dni;
  (void)clave;
  (void)email;
  NoDisponible("el cambio de contrase\xF1" "a de pacientes");
}

std::string AccesoDNI(TVIDUZADUDA& m, const std::string& dni, const std::string& clave) {
  (void)m;
  (void)dni;
  (void)clave;
  NoDisponible("el acceso de pacientes por DNI");
}

std::string ConfirmaDNI(TVIDUZADUDA& m, const std::string& dni, const std::string& confirma) {
  (void)m;
  (void)dni;
  (void)confirma;
  NoDisponible("la confirmaci\xF3n de registros de pacientes");
}

void RegistraVistaInforme(TVIDUZADUDA& m, const std::string& dni, const std::string& tipo, const std::string& sid,
                          const std::string& fecha) {
  (void)m;
  (void)dni;
  (void)tipo;
  (void)sid;
  (void)fecha;
  NoDisponible("el registro de consultas de pacientes");
}

}  // namespace vv
