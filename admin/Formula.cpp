// varuvaro-admin formula EXPR [NAME=VALUE ...]: the value of a formula with
// the given names, or its error number and message. A formula with a
// comparison or a logical operator outside texts, not starting with the "?" of
// a conditional numeric formula, is logical and answers SI or NO.
#include <cstdio>
#include <map>
#include <string_view>

#include "admin/Admin.h"
#include "platform/Cp1252.h"
#include "report/Formula.h"

namespace {

bool EsLogica(const std::string& f) {
  size_t i = f.find_first_not_of(" \r\n\a");
  if (i != std::string::npos && f[i] == '?') return false;
  bool enTexto = false;
  for (size_t k = 0; k < f.size(); ++k) {
    if (f[k] == '"') enTexto = !enTexto;
    else if (!enTexto && std::string_view("=<>|&").find(f[k]) != std::string_view::npos) return true;
    else if (!enTexto && f[k] == '@' && (vv::StartsWithNoCase(f.substr(k), "@TRUE") || vv::StartsWithNoCase(f.substr(k), "@FALSE")))
      return true;
  }
  return false;
}

int Formula(vv::admin::Context&, const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "uso: formula EXPRESION [NOMBRE=VALOR ...]\n");
    return 1;
  }
  std::map<std::string, std::string> valores;
  for (size_t i = 1; i < args.size(); ++i) {
    size_t p = args[i].find('=');
    if (p == std::string::npos || p == 0) {
      std::fprintf(stderr, "Se espera NOMBRE=VALOR: %s\n", args[i].c_str());
      return 1;
    }
    valores.emplace(args[i].substr(0, p), args[i].substr(p + 1));
  }
  vv::TFormula f;
  f.Formula = args[0];
  f.OnVariable = [&valores](vv::TFormula&, const std::string& nombre, bool& existe) {
    auto it = valores.find(nombre);
    existe = it != valores.end();
    return existe ? it->second : std::string();
  };
  f.Tipo = EsLogica(args[0]) ? vv::tfLogica : vv::tfNumerica;
  f.Evalua();
  if (f.Error() != 0) {
    std::fprintf(stderr, "Error %d: %s\n", f.Error(), f.TextoError().c_str());
    return 1;
  }
  if (f.ResultadoTexto().empty()) {
    std::fprintf(stderr, "Sin resultado: fallo aritm\xE9tico (divisi\xF3n por cero)\n");
    return 1;
  }
  std::printf("%s\n", f.ResultadoTexto().c_str());
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("formula", "EXPRESION [NOMBRE=VALOR ...]", Formula);
