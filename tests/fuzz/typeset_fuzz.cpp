// libFuzzer target: any bytes as a report document through the typesetter's
// reader, layout, pagination and drawing, on a canvas with simple metrics.
// Crashes, sanitizer reports, hangs and runaway memory are the findings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/KestoHTML.h"
#include "tests/fuzz/LienzoNulo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vv::fuzz::LienzoNulo lienzo;
  vv::TKestoHTML k;
  vv::PreparaInforme(k, lienzo);
  vv::MemoryPictures fotos;
  fotos.Add(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64)));
  k.Fotos = &fotos;
  k.Texto = std::string(reinterpret_cast<const char*>(data), size);
  k.Compone();
  int paginas = k.Paginas();
  if (paginas < 1) __builtin_trap();
  for (int i = 1; i <= paginas && i <= 50; ++i) k.DibujaPagina(i, 0);
  return 0;
}
