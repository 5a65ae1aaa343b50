// libFuzzer target: any bytes as a report template through TParser, with a
// handler that jumps and pauses the way the report interpreter does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "report/Parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vv::TParser p;
  p.SetPlantillaTexto(std::string(reinterpret_cast<const char*>(data), size));
  int saltos = 0;
  p.OnToken = [&](vv::TParser& s, std::string& t) {
    // Tokens "@X" jump to the token X, a bounded number of times per input.
    if (t.size() > 1 && t[0] == '@' && saltos < 200) {
      ++saltos;
      s.Salta(t.substr(1));
    }
    if (t.size() > 1 && t[0] == '%') s.AnadeLinea(t);  // a handler that changes the template mid-run
    t = "<" + t + ">";
  };
  p.Ejecuta();
  for (int i = 0; i < 50 && p.Pausado(); ++i) p.Ejecuta();
  p.Limpia();
  return 0;
}
