#include "web/Derechos.h"

#include <string>

#include "platform/Cp1252.h"

namespace vv {

bool PuedeAdministrarUsuario(const TUSRWEB& usuario, db::Connection& cn, std::string_view codigo) {
  std::string c = Upper(Trim(codigo));
  if (c.empty()) return false;
  switch (usuario.Tipo) {
    case TUSRWEB::kAdministrador:
      return true;
    case TUSRWEB::kWeb:
      return c == Upper(usuario.Codigo);
    case TUSRWEB::kGrupo: {
      if (c == "ADMIN" || usuario.Grupo.empty()) return false;
      auto grupo = cn.Scalar("SELECT GRUPO FROM WEBUSR WHERE CODIGO=?", {c});
      return grupo && EqualsNoCase(Trim(*grupo), usuario.Grupo);
    }
    default:
      return false;
  }
}

bool PuedeAdministrarGrupo(const TUSRWEB& usuario) { return usuario.Tipo == TUSRWEB::kAdministrador; }

bool PuedeUsarAccion(const TUSRWEB& usuario, std::string_view accion) {
  if (accion == "MONITOR") return usuario.DerechoMonitor;
  if (accion == "ESTADO") return usuario.DerechoEstado;
  if (accion == "PETICIONL" || accion == "PETICIONLT" || accion == "HISTORIA") return usuario.DerechoPeticiones;
  return true;
}

bool FiltroPermitido(const TUSRWEB& usuario, std::string_view valor) {
  if (valor.empty()) return false;
  std::string_view resto = usuario.Filtros;
  while (!resto.empty()) {
    size_t barra = resto.find('\\');
    std::string_view entrada = resto.substr(0, barra);
    resto = barra == std::string_view::npos ? std::string_view() : resto.substr(barra + 1);
    size_t igual = entrada.find('=');
    if (igual == std::string_view::npos) continue;
    std::string_view condicion = entrada.substr(igual + 1);
    if (!condicion.empty() && condicion == valor) return true;
  }
  return false;
}

}  // namespace vv
