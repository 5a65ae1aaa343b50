// The drawing surface the typesetter lays pages out on: fonts named as on
// Windows, text measured and drawn with its top-left corner, lines, boxes,
// pictures and internal links. Units are tenths of a millimetre from the top
// left of the page. The PDF writer implements it (PdfCanvas); tests use a
// canvas with simple metrics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vv {

// A font as the report documents name it: a Windows face, a size in points,
// the three styles and a colour 0xRRGGBB.
struct CanvasFont {
  std::string nombre = "Arial";
  double puntos = 10;
  bool negrita = false;
  bool cursiva = false;
  bool subrayado = false;
  uint32_t color = 0;

  bool operator==(const CanvasFont&) const = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void SetFont(const CanvasFont& f) = 0;
  // Width of the text in the current font.
  virtual double TextWidth(std::string_view texto) = 0;
  // Height of a line cell of the current font (ascent plus descent).
  virtual double TextHeight() = 0;
  // Distance from the top of the line cell to the baseline.
  virtual double TextAscent() = 0;
  // Draws Windows-1252 text with the top of its line cell at y; underlined
  // when the font says so.
  virtual void Text(double x, double y, std::string_view texto) = 0;

  virtual void Line(double x1, double y1, double x2, double y2, double grosor, uint32_t color) = 0;
  // A box filled with `relleno` when `rellenar`, framed with `marco` of
  // width `grosor` when that is above 0.
  virtual void Rectangle(double izq, double arriba, double dcha, double abajo, bool rellenar,
                         uint32_t relleno, double grosor, uint32_t marco) = 0;
  // Draws the picture held in `datos` (GIF, BMP, JPEG, PNG) into the box.
  // `clave` names the picture so that one drawn on many pages is stored once.
  // False when the data cannot be decoded; nothing is drawn then.
  virtual bool Image(const std::string& clave, std::string_view datos, double izq, double arriba,
                     double dcha, double abajo) = 0;

  // A named destination on the current page, and a link area on the current
  // page leading to a destination that may be defined later.
  virtual void Anchor(const std::string& nombre, double x, double y) = 0;
  virtual void Link(double izq, double arriba, double dcha, double abajo, const std::string& destino) = 0;

  virtual void NewPage() = 0;
};

}  // namespace vv
