// libFuzzer target: any bytes as a translation script through xTraductor,
// with a small host; every input must end in success or an error with a
// position inside the script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "kernel/Traductor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string guion(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> valores{{"nombre", "Juan"}, {"sexo", "H"}, {"n", "12.5"}, {"menor", "<3"}};
  vv::xTraductor t;
  t.MaxVueltas = 1000;
  t.MaxTrabajo = 2'000'000;
  t.Resolver = [&](const std::string& n, bool escribir) -> std::string* {
    auto it = valores.find(n);
    if (it == valores.end()) return escribir && n.size() < 3 ? &valores[n] : nullptr;
    return &it->second;
  };
  t.AlFuncion = [](const std::string&, const std::string& a) { return a.size() % 2 == 0; };
  t.AlMensaje = [](const std::string&) {};
  if (!t.Ejecuta(guion)) {
    if (t.Mensaje.empty() || t.PosicionError < 1 || static_cast<size_t>(t.PosicionError) > size + 1) std::abort();
  }
  return 0;
}
