// Typed dates and age texts of any bytes: the date reader answers a valid
// integer date or 0, and every text built from its answer stays consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kernel/Fechas.h"
#include "platform/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string texto(reinterpret_cast<const char*>(data), size);
  int n = vv::LeeFecha(texto);
  if (n != 0) {
    uint16_t d, m, a;
    vv::DescomponeFecha(n, d, m, a);
    if (a == 0 && n <= 50001231) std::abort();
    (void)vv::TextoFecha(n);
    (void)vv::TextoFechaNumerica(n);
    (void)vv::DiaSiguiente(n);
    (void)vv::TextoEdad(n, 20240315);
  }
  try {
    (void)vv::EdadEnDias(texto);
  } catch (const vv::Error&) {
  }
  (void)vv::EdadEnPalabras(nullptr, texto);
  return 0;
}
