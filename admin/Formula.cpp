// varuvaro-admin formula EXPR [NAME=VALUE ...]: the value of a formula with
// the given names, or its error number and message. The formula is read as
// numeric; when that fails and it reads as a logical formula, its answer is
// SI or NO.
#include <cstdio>
#include <map>

#include "admin/Admin.h"
#include "report/Formula.h"

namespace {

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
  f.Tipo = vv::tfNumerica;
  f.Evalua();
  if (f.Error() != 0) {
    vv::TFormula l = f;
    l.Tipo = vv::tfLogica;
    l.Evalua();
    if (l.Error() == 0 && !l.ResultadoTexto().empty()) f = l;
  }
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
