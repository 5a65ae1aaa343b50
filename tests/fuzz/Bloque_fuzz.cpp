// libFuzzer target: any bytes as a document-model block through the
// positioned block drawer (first byte even), or as a markup document laid out
// and drawn by TXmlDocumento (first byte odd), on a canvas with simple
// metrics. Crashes, sanitizer reports, hangs and runaway memory are findings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/DibujoBloque.h"
#include "kernel/XmlDocumento.h"
#include "platform/Error.h"
#include "tests/fuzz/LienzoNulo.h"

namespace {

const std::vector<std::string> kEstilos = {
    "b=B",          "doc=j|FArial", "i=I",  "u=U",  "center=C",   "right=R",  "p=N",
    "font=|S$size", "t=j|W$w|R8",   "br=N", "bullet=*", "name=|F$name", "x=CRJ|L$l|B$b|C$c|S+$s|T9"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  vv::fuzz::LienzoNulo lienzo;
  std::string texto(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    vv::MemoryPictures fotos;
    fotos.Add(texto.substr(0, 64));
    vv::OrigenImagenes origen;
    origen.fotos = &fotos;
    origen.consulta = [&](const std::string& sql) { return sql; };
    vv::DibujaBloque(lienzo, texto, data[0] * 4, origen);
    return 0;
  }
  try {
    vv::TXmlDocumento doc(texto, data[0] % 4 == 1);
    doc.Estilos = kEstilos;
    doc.Distribuye(lienzo, data[0] * 8, data[0] % 8 == 3 ? vv::TipoLienzo::Pantalla : vv::TipoLienzo::PDF, doc.Raiz);
    doc.Traslada(10, 10);
    doc.Dibuja(lienzo, vv::TipoLienzo::PDF);
  } catch (const vv::Error&) {
  }
  return 0;
}
