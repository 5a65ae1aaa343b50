// A canvas for layout tests that records every call: every letter is as
// wide as the font's size in points and a line cell is twice that high.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Image.h"

namespace vv {

struct Dibujo {
  std::string tipo;  // "T" text, "R" rectangle, "I" image, "A" anchor, "L" link
  double x = 0, y = 0, x2 = 0, y2 = 0;
  std::string texto;
  CanvasFont fuente;
};

class LienzoSimple : public Canvas {
 public:
  std::vector<std::vector<Dibujo>> paginas{1};
  CanvasFont f;
  void SetFont(const CanvasFont& fs) override { f = fs; }
  double TextWidth(std::string_view t) override { return static_cast<double>(t.size()) * f.puntos; }
  double TextHeight() override { return 2 * f.puntos; }
  double TextAscent() override { return 1.5 * f.puntos; }
  void Text(double x, double y, std::string_view t) override { Pon({"T", x, y, 0, 0, std::string(t), f}); }
  void Line(double, double, double, double, double, uint32_t) override {}
  void Rectangle(double l, double t, double r, double b, bool, uint32_t, double, uint32_t) override {
    Pon({"R", l, t, r, b, "", f});
  }
  bool Image(const std::string& clave, std::string_view datos, double l, double t, double r, double b) override {
    if (!ImageHeaderSize(datos)) return false;
    Pon({"I", l, t, r, b, clave, f});
    return true;
  }
  void Anchor(const std::string& n, double x, double y) override { Pon({"A", x, y, 0, 0, n, f}); }
  void Link(double l, double t, double r, double b, const std::string& d) override { Pon({"L", l, t, r, b, d, f}); }
  void NewPage() override { paginas.emplace_back(); }
  void Pon(Dibujo d) { paginas.back().push_back(std::move(d)); }

  // The texts of page n (from 1) in drawing order, joined by "|".
  std::string Textos(size_t n) const {
    std::string s;
    for (const Dibujo& d : paginas.at(n - 1))
      if (d.tipo == "T") s += (s.empty() ? "" : "|") + d.texto;
    return s;
  }
  std::vector<Dibujo> De(size_t n, const std::string& tipo) const {
    std::vector<Dibujo> v;
    for (const Dibujo& d : paginas.at(n - 1))
      if (d.tipo == tipo) v.push_back(d);
    return v;
  }
};

}  // namespace vv
