// libFuzzer target: any bytes as a report header template (and, after the
// first NUL byte, as report parameters) through the whole report engine,
// against the small laboratory database of the engine's unit tests (SQLite
// through the ODBC driver, made once in a temporary directory). Then the
// same bytes through the engine's tokenizer outside a report run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../unit/SitioNucleo.h"
#include "kernel/Nucleus.h"
#include "platform/Log.h"
#include "report/DMImprime.h"
#include "report/Parser.h"

namespace {

struct Entorno {
  vv::prueba::SitioNucleo sitio{"sqlite"};
  std::unique_ptr<vv::Tnucleus> k;
  std::unique_ptr<vv::TDMImprime> motor;
  Entorno() {
    sitio.Escenario("informe");
    vv::DameLog().SetFichero(sitio.Dir() + "fuzz");
    k = sitio.Nucleo();
    if (!k->LeeAnalisis("2001", "20240110")) abort();
    motor = std::make_unique<vv::TDMImprime>(*k);
  }
};

Entorno& Dame() {
  static Entorno e;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Entorno& e = Dame();
  std::string texto(reinterpret_cast<const char*>(data), size);
  size_t nul = texto.find('\0');
  vv::TDMImprime& m = *e.motor;
  m.Cabecera = texto.substr(0, nul);
  m.Parametros = nul == std::string::npos ? std::string() : texto.substr(nul + 1);
  m.Pie = m.Cabecera;
  try {
    m.ComponeInforme(false, false, true, false);
  } catch (const vv::Error&) {
    // A report may end with a Spanish error (a document too large): not a fault.
  }
  vv::TParser& p = m.Parser();
  p.Limpia();
  p.SetPlantillaTexto(m.Cabecera);
  p.Ejecuta();
  for (int i = 0; i < 50 && p.Pausado(); ++i) p.Ejecuta();
  p.Limpia();
  return 0;
}
