// libFuzzer target: any bytes as a document-model block through the
// positioned block drawer (first byte even), or as a markup document laid out
// and drawn by TXmlDocumento (first byte odd), on a canvas with simple
// metrics. Crashes, sanitizer reports, hangs and runaway memory are findings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/DibujoBloque.h"
#include "kernel/XmlDocumento.h"
#include "platform/Canvas.h"
#include "platform/Error.h"
#include "platform/Image.h"

namespace {

class LienzoNulo : public vv::Canvas {
 public:
  vv::CanvasFont f;
  void SetFont(const vv::CanvasFont& fs) override { f = fs; }
  double TextWidth(std::string_view t) override { return static_cast<double>(t.size()) * f.puntos * 0.6; }
  double TextHeight() override { return f.puntos * 1.2; }
  double TextAscent() override { return f.puntos; }
  void Text(double, double, std::string_view) override {}
  void Line(double, double, double, double, double, uint32_t) override {}
  void Rectangle(double, double, double, double, bool, uint32_t, double, uint32_t) override {}
  bool Image(const std::string&, std::string_view d, double, double, double, double) override {
    return vv::ImageHeaderSize(d).has_value();
  }
  void Anchor(const std::string&, double, double) override {}
  void Link(double, double, double, double, const std::string&) override {}
  void NewPage() override {}
};

const std::vector<std::string> kEstilos = {
    "b=B",          "doc=j|FArial", "i=I",  "u=U",  "center=C",   "right=R",  "p=N",
    "font=|S$size", "t=j|W$w|R8",   "br=N", "bullet=*", "name=|F$name", "x=CRJ|L$l|B$b|C$c|S+$s|T9"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  LienzoNulo lienzo;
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
