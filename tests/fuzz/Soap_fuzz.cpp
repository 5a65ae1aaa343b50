// Answers of the external reports service of any bytes: the HTTP reader
// (chunked or not) and the readers of listings, faults and reports either
// answer or refuse with vv::Error; a listing line always has its fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "web/pages/SoapInformes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string crudo(reinterpret_cast<const char*>(data), size);
  std::string cuerpo = crudo;
  try {
    cuerpo = vv::LeeRespuestaHttp(crudo).cuerpo;
  } catch (const vv::Error&) {
  }
  std::string texto = vv::Texto1252DeUtf8(cuerpo);
  (void)vv::MotivoFallo(texto);
  (void)vv::LeeListado(texto);
  for (const auto& l : vv::LeeListadoCompleto(texto))
    if (vv::PartesBarra(l).size() < 10) std::abort();
  try {
    (void)vv::LeeInforme(texto);
  } catch (const vv::Error&) {
  }
  return 0;
}
