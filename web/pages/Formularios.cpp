#include "web/pages/Formularios.h"

#include "kernel/Formato.h"
#include "platform/Cp1252.h"
#include "platform/Ini.h"
#include "web/Viduzaduda.h"
#include "web/pages/NoDisponible.h"

namespace vv {

// The request's own value, until the request forms add their computed values
// (sections, tubes, samples, reference ranges) and the patient-data display.
std::string ValorCampo(TVIDUZADUDA& m, const std::string& nombre, const std::string& subnombre) {
  std::string valor = m.ListCampos.Valor(nombre);
  if (subnombre.empty()) return EscapaTexto(valor);
  std::string sub = SettingsText(valor).Valor(subnombre);
  if (sub.empty()) sub = m.ListCampos.Valor(subnombre);
  std::string mayus = Upper(sub);
  if (mayus == "S" || mayus == "SI" || mayus == "S\xCD") return "checked";
  return EscapaTexto(sub);
}

std::string FormularioPeticion(TVIDUZADUDA& m, int desplaza) {
  (void)m;
  (void)desplaza;
  NoDisponible("los formularios de solicitud de an\xE1lisis");
}

}  // namespace vv
