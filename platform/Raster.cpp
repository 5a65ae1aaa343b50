#include "platform/Raster.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/SharedLibrary.h"

namespace vv {

namespace {

// The cairo functions the charts use, resolved from the shared library on
// first use.
struct CairoApi {
  decltype(&::cairo_image_surface_create) image_surface_create = nullptr;
  decltype(&::cairo_surface_status) surface_status = nullptr;
  decltype(&::cairo_surface_destroy) surface_destroy = nullptr;
  decltype(&::cairo_surface_flush) surface_flush = nullptr;
  decltype(&::cairo_image_surface_get_data) image_surface_get_data = nullptr;
  decltype(&::cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
  decltype(&::cairo_surface_write_to_png_stream) surface_write_to_png_stream = nullptr;
  decltype(&::cairo_create) create = nullptr;
  decltype(&::cairo_destroy) destroy = nullptr;
  decltype(&::cairo_set_antialias) set_antialias = nullptr;
  decltype(&::cairo_set_source_rgb) set_source_rgb = nullptr;
  decltype(&::cairo_set_line_width) set_line_width = nullptr;
  decltype(&::cairo_set_dash) set_dash = nullptr;
  decltype(&::cairo_set_line_cap) set_line_cap = nullptr;
  decltype(&::cairo_new_path) new_path = nullptr;
  decltype(&::cairo_move_to) move_to = nullptr;
  decltype(&::cairo_line_to) line_to = nullptr;
  decltype(&::cairo_arc) arc = nullptr;
  decltype(&::cairo_close_path) close_path = nullptr;
  decltype(&::cairo_rectangle) rectangle = nullptr;
  decltype(&::cairo_fill) fill = nullptr;
  decltype(&::cairo_stroke) stroke = nullptr;
  decltype(&::cairo_paint) paint = nullptr;
  decltype(&::cairo_select_font_face) select_font_face = nullptr;
  decltype(&::cairo_set_font_size) set_font_size = nullptr;
  decltype(&::cairo_text_extents) text_extents = nullptr;
  decltype(&::cairo_font_extents) font_extents = nullptr;
  decltype(&::cairo_show_text) show_text = nullptr;
};

CairoApi Load() {
  CairoApi c;
  OpenLibrary({"Gr\xE1" "ficos", "cairo"}, {"libcairo.so.2"},
              {
                  {c.image_surface_create, "cairo_image_surface_create"},
                  {c.surface_status, "cairo_surface_status"},
                  {c.surface_destroy, "cairo_surface_destroy"},
                  {c.surface_flush, "cairo_surface_flush"},
                  {c.image_surface_get_data, "cairo_image_surface_get_data"},
                  {c.image_surface_get_stride, "cairo_image_surface_get_stride"},
                  {c.surface_write_to_png_stream, "cairo_surface_write_to_png_stream"},
                  {c.create, "cairo_create"},
                  {c.destroy, "cairo_destroy"},
                  {c.set_antialias, "cairo_set_antialias"},
                  {c.set_source_rgb, "cairo_set_source_rgb"},
                  {c.set_line_width, "cairo_set_line_width"},
                  {c.set_dash, "cairo_set_dash"},
                  {c.set_line_cap, "cairo_set_line_cap"},
                  {c.new_path, "cairo_new_path"},
                  {c.move_to, "cairo_move_to"},
                  {c.line_to, "cairo_line_to"},
                  {c.arc, "cairo_arc"},
                  {c.close_path, "cairo_close_path"},
                  {c.rectangle, "cairo_rectangle"},
                  {c.fill, "cairo_fill"},
                  {c.stroke, "cairo_stroke"},
                  {c.paint, "cairo_paint"},
                  {c.select_font_face, "cairo_select_font_face"},
                  {c.set_font_size, "cairo_set_font_size"},
                  {c.text_extents, "cairo_text_extents"},
                  {c.font_extents, "cairo_font_extents"},
                  {c.show_text, "cairo_show_text"},
              });
  return c;
}

const CairoApi& Cairo() {
  static const CairoApi api = Load();
  return api;
}

constexpr int kMaxLado = 4000;

// cairo asserts on coordinates it cannot represent: anything beyond a few
// pictures' size away is as good as the edge.
double Acota(double v) { return std::isfinite(v) ? std::clamp(v, -1e5, 1e5) : 0; }

cairo_status_t AlTexto(void* destino, const unsigned char* datos, unsigned int n) {
  static_cast<std::string*>(destino)->append(reinterpret_cast<const char*>(datos), n);
  return CAIRO_STATUS_SUCCESS;
}

void Le32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

struct RasterCanvas::Impl {
  const CairoApi& c = Cairo();
  cairo_surface_t* superficie = nullptr;
  cairo_t* cr = nullptr;
  double grosor = 1;
  bool punteado = false;

  ~Impl() {
    if (cr) c.destroy(cr);
    if (superficie) c.surface_destroy(superficie);
  }
  void Trazo() {
    double guiones[] = {grosor, 2 * grosor};
    c.set_dash(cr, guiones, punteado ? 2 : 0, 0);
    c.set_line_width(cr, grosor);
    c.stroke(cr);
  }
};

RasterCanvas::RasterCanvas(int ancho, int alto)
    : impl_(std::make_unique<Impl>()), ancho_(std::clamp(ancho, 1, kMaxLado)), alto_(std::clamp(alto, 1, kMaxLado)) {
  const CairoApi& c = impl_->c;
  impl_->superficie = c.image_surface_create(CAIRO_FORMAT_RGB24, ancho_, alto_);
  if (c.surface_status(impl_->superficie) != CAIRO_STATUS_SUCCESS)
    throw Error("Gr\xE1" "ficos: no se puede crear la imagen");
  impl_->cr = c.create(impl_->superficie);
  c.set_antialias(impl_->cr, CAIRO_ANTIALIAS_NONE);
  c.set_line_cap(impl_->cr, CAIRO_LINE_CAP_SQUARE);
  c.set_source_rgb(impl_->cr, 1, 1, 1);
  c.paint(impl_->cr);
  c.set_source_rgb(impl_->cr, 0, 0, 0);
}

RasterCanvas::~RasterCanvas() = default;

void RasterCanvas::SetColor(uint32_t rgb) {
  impl_->c.set_source_rgb(impl_->cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
}

void RasterCanvas::SetLineWidth(double ancho) { impl_->grosor = std::clamp(ancho, 1.0, 100.0); }

void RasterCanvas::SetDotted(bool punteado) { impl_->punteado = punteado; }

void RasterCanvas::Line(double x1, double y1, double x2, double y2) {
  const CairoApi& c = impl_->c;
  c.new_path(impl_->cr);
  c.move_to(impl_->cr, Acota(x1) + 0.5, Acota(y1) + 0.5);
  c.line_to(impl_->cr, Acota(x2) + 0.5, Acota(y2) + 0.5);
  impl_->Trazo();
}

void RasterCanvas::FillRect(double x1, double y1, double x2, double y2) {
  const CairoApi& c = impl_->c;
  x1 = Acota(x1), y1 = Acota(y1), x2 = Acota(x2), y2 = Acota(y2);
  c.new_path(impl_->cr);
  c.rectangle(impl_->cr, std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
  c.fill(impl_->cr);
}

void RasterCanvas::FrameRect(double x1, double y1, double x2, double y2) {
  double g = impl_->grosor;
  double l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  FillRect(l, t, r, t + g);
  FillRect(l, b - g, r, b);
  FillRect(l, t, l + g, b);
  FillRect(r - g, t, r, b);
}

void RasterCanvas::FillPie(double cx, double cy, double radio, double a0, double a1) {
  const CairoApi& c = impl_->c;
  if (!std::isfinite(a0) || !std::isfinite(a1) || !(radio > 0)) return;
  cx = Acota(cx), cy = Acota(cy), radio = std::min(radio, 1e5);
  c.new_path(impl_->cr);
  if (std::fabs(a1 - a0) >= 2 * M_PI - 1e-9) {
    c.arc(impl_->cr, cx, cy, radio, 0, 2 * M_PI);
  } else {
    // Screen y grows downwards: counter-clockwise on the page is a
    // negative angle for cairo.
    c.move_to(impl_->cr, cx, cy);
    c.arc(impl_->cr, cx, cy, radio, -a1, -a0);
    c.close_path(impl_->cr);
  }
  c.fill(impl_->cr);
}

void RasterCanvas::SetFont(const std::string& familia, double puntos, bool negrita) {
  const CairoApi& c = impl_->c;
  std::string cara = familia == "Courier" ? "Liberation Mono" : "Liberation Sans";
  c.select_font_face(impl_->cr, cara.c_str(), CAIRO_FONT_SLANT_NORMAL,
                     negrita ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  c.set_font_size(impl_->cr, std::clamp(puntos, 1.0, 200.0) * 96.0 / 72.0);
}

double RasterCanvas::TextWidth(const std::string& texto) {
  cairo_text_extents_t e;
  std::string u = Utf8De1252(texto);
  impl_->c.text_extents(impl_->cr, u.c_str(), &e);
  return e.x_advance;
}

double RasterCanvas::TextHeight() {
  cairo_font_extents_t e;
  impl_->c.font_extents(impl_->cr, &e);
  return std::ceil(e.ascent + e.descent);
}

void RasterCanvas::Text(double x, double y, const std::string& texto) {
  const CairoApi& c = impl_->c;
  cairo_font_extents_t e;
  c.font_extents(impl_->cr, &e);
  std::string u = Utf8De1252(texto);
  c.set_antialias(impl_->cr, CAIRO_ANTIALIAS_DEFAULT);
  c.new_path(impl_->cr);
  c.move_to(impl_->cr, Acota(x), Acota(y) + e.ascent);
  c.show_text(impl_->cr, u.c_str());
  c.set_antialias(impl_->cr, CAIRO_ANTIALIAS_NONE);
}

// A 24-bit BMP (rows bottom-up, each padded to four bytes) holds the pixels
// as they are: the PDF writer compresses them once, where a PNG had them
// deflated here, inflated there and deflated again.
std::string RasterCanvas::Bmp() {
  const CairoApi& c = impl_->c;
  c.surface_flush(impl_->superficie);
  const unsigned char* px = c.image_surface_get_data(impl_->superficie);
  int stride = c.image_surface_get_stride(impl_->superficie);
  if (!px || stride < ancho_ * 4) throw Error("Gr\xE1" "ficos: no se puede escribir la imagen");
  const size_t fila = (static_cast<size_t>(ancho_) * 3 + 3) & ~size_t{3};
  const size_t datos = fila * static_cast<size_t>(alto_);
  std::string bmp(54 + datos, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  Le32(bmp, 2, static_cast<uint32_t>(bmp.size()));
  Le32(bmp, 10, 54);
  Le32(bmp, 14, 40);
  Le32(bmp, 18, static_cast<uint32_t>(ancho_));
  Le32(bmp, 22, static_cast<uint32_t>(alto_));
  bmp[26] = 1;
  bmp[28] = 24;
  Le32(bmp, 34, static_cast<uint32_t>(datos));
  Le32(bmp, 38, 3780);  // 96 pixels per inch
  Le32(bmp, 42, 3780);
  for (int y = 0; y < alto_; ++y) {
    // cairo's RGB24 pixels are native 32-bit words 0x00RRGGBB.
    const auto* origen = reinterpret_cast<const uint32_t*>(px + static_cast<size_t>(y) * stride);
    char* destino = bmp.data() + 54 + fila * static_cast<size_t>(alto_ - 1 - y);
    for (int x = 0; x < ancho_; ++x) {
      uint32_t v = origen[x];
      destino[3 * x] = static_cast<char>(v & 0xFF);
      destino[3 * x + 1] = static_cast<char>((v >> 8) & 0xFF);
      destino[3 * x + 2] = static_cast<char>((v >> 16) & 0xFF);
    }
  }
  return bmp;
}

std::string RasterCanvas::Png() {
  std::string png;
  if (impl_->c.surface_write_to_png_stream(impl_->superficie, AlTexto, &png) != CAIRO_STATUS_SUCCESS)
    throw Error("Gr\xE1" "ficos: no se puede escribir la imagen");
  return png;
}

}  // namespace vv
