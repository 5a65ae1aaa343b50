// Raster drawing for the report charts: a white picture of a given size,
// lines, boxes, pie slices and text, written out as BMP. cairo is loaded
// when the first chart is drawn, so requests without charts never load it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vv {

// Pixel coordinates, origin at the top left; colours are 0xRRGGBB.
// Shapes are drawn without smoothing so that a colour stays exactly the
// colour asked for. Raises vv::Error when cairo cannot be loaded.
class RasterCanvas {
 public:
  RasterCanvas(int ancho, int alto);
  ~RasterCanvas();
  RasterCanvas(const RasterCanvas&) = delete;
  RasterCanvas& operator=(const RasterCanvas&) = delete;

  int Width() const { return ancho_; }
  int Height() const { return alto_; }

  void SetColor(uint32_t rgb);
  void SetLineWidth(double ancho);
  void SetDotted(bool punteado);
  // A line through the centres of the pixels (x1, y1) and (x2, y2).
  void Line(double x1, double y1, double x2, double y2);
  // The pixels from (x1, y1) up to but not including (x2, y2), as a
  // Windows rectangle covers them; the corners may come in any order.
  void FillRect(double x1, double y1, double x2, double y2);
  // The outline of the same rectangle, one line width inside it.
  void FrameRect(double x1, double y1, double x2, double y2);
  // A filled slice of the disc centred on (cx, cy), from angle a0 to a1 in
  // radians counter-clockwise from 3 o'clock; a full turn fills the disc.
  void FillPie(double cx, double cy, double radio, double a0, double a1);

  // "Arial" maps to a sans-serif face, "Courier" to a monospace one; the
  // size is in points at 96 pixels per inch, as the charts were designed.
  void SetFont(const std::string& familia, double puntos, bool negrita);
  // Width and line height in pixels of a Windows-1252 text.
  double TextWidth(const std::string& texto);
  double TextHeight();
  // Draws a Windows-1252 text with the top of its line at y.
  void Text(double x, double y, const std::string& texto);

  // The picture as an uncompressed 24-bit BMP file, for the PDF writer,
  // which compresses it once.
  std::string Bmp();
  // The picture as a PNG file, for a web page.
  std::string Png();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int ancho_;
  int alto_;
};

}  // namespace vv
