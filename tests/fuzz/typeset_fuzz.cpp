// libFuzzer target: any bytes as a report document through the typesetter's
// reader, layout, pagination and drawing, on a canvas with simple metrics.
// Crashes, sanitizer reports, hangs and runaway memory are the findings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/KestoHTML.h"
#include "platform/Canvas.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LienzoNulo lienzo;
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
