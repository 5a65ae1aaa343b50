#include "web/TokenFormulario.h"

#include "platform/Cp1252.h"
#include "platform/Digest.h"
#include "web/FicherosGenerados.h"
#include "web/Viduzaduda.h"

namespace vv {

std::string NuevoTokenFormulario() { return ParteAleatoria(); }

std::string PonTokenEnFormularios(const std::string& html, const std::string& token) {
  if (token.empty()) return html;
  const std::string campo = "<input type=\"hidden\" name=\"" + std::string(kCampoToken) + "\" value=\"" + token + "\">";
  std::string salida;
  size_t desde = 0;
  for (;;) {
    size_t p = FindNoCase(html, "name=\"SESIONID\"", desde);
    if (p == std::string::npos) break;
    size_t fin = html.find('>', p);
    size_t inicio = html.rfind('<', p);
    // Only a field of a form: the name inside an <input ...> tag.
    if (fin == std::string::npos || inicio == std::string::npos || inicio < desde ||
        FindNoCase(html.substr(inicio, p - inicio), "<input") != 0) {
      salida.append(html, desde, p + 1 - desde);
      desde = p + 1;
      continue;
    }
    salida.append(html, desde, fin + 1 - desde);
    salida += campo;
    desde = fin + 1;
  }
  salida.append(html, desde, std::string::npos);
  return salida;
}

bool CambioAutorizado(const TVIDUZADUDA& m, std::string& motivo) {
  if (m.Metodo != "POST") {
    motivo = "No se ha hecho ning\xFAn cambio: los cambios solo se aceptan enviados desde los formularios del "
             "portal, no desde un enlace";
    return false;
  }
  std::string dado = m.ListCampos.Valor(kCampoToken);
  if (m.TokenSesion.empty() || !IgualesTiempoConstante(dado, m.TokenSesion)) {
    motivo = "No se ha hecho ning\xFAn cambio: el formulario no lleva el c\xF3" "digo de seguridad de su sesi\xF3n; "
             "vuelva a abrir la p\xE1gina e int\xE9ntelo de nuevo";
    return false;
  }
  return true;
}

}  // namespace vv
