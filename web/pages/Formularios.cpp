#include "web/pages/Formularios.h"

#include "web/pages/NoDisponible.h"
#include "platform/Cp1252.h"
#include "platform/Ini.h"
#include "web/Plantillas.h"
#include "web/Viduzaduda.h"

namespace vv {

// The request's own value, until the request forms add their computed values
// (sections, tubes, samples, reference ranges) and the patient-data display.
std::string ValorCampo(TVIDUZADUDA& m, const std::string& nombre, const std::string& subnombre) {
  std::string valor = m.ListCampos.Valor(nombre);
  if (subnombre.empty()) return EscapaPagina(valor);
  std::string sub = SettingsText(valor).Valor(subnombre);
  if (sub.empty()) sub = m.ListCampos.Valor(subnombre);
  std::string mayus = Upper(sub);
  if (mayus == "S" || mayus == "SI" || mayus == "S\xCD") return "checked";
  return EscapaPagina(sub);
}

std::string FormularioPeticion(TVIDUZADUDA& m, int desplaza) {
  (void)m;
  (void)desplaza;
  return std::string();
}

}  // namespace vv
