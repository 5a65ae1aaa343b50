// Formulas of any bytes: evaluation and rewriting must end with a result or an
// error number, never a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "report/Formula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t modo = data[0];
  std::string texto(reinterpret_cast<const char*>(data + 1), size - 1);
  vv::TFormula f;
  f.Formula = texto;
  f.Tipo = modo & 1 ? vv::tfLogica : vv::tfNumerica;
  f.Formato = modo & 2 ? vv::tfSQL : vv::tfNativo;
  f.OnVariable = [](vv::TFormula&, const std::string& nombre, bool& existe) -> std::string {
    switch (nombre.size() % 5) {
      case 0: existe = false; return "";
      case 1: return "<5";
      case 2: return ">1e300";
      case 3: return nombre;
      default: return "0";
    }
  };
  if (modo & 4) {
    f.ReescribeFormula();
  } else {
    f.Evalua();
  }
  (void)f.TextoError();
  return 0;
}
