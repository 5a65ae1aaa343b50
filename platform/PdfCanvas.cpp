#include "platform/PdfCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/HpdfApi.h"
#include "platform/Image.h"

namespace vv {

namespace {

constexpr double kPuntosPorUnidad = 72.0 / 254.0;
constexpr double kAltoPuntos = PdfCanvas::kAltoPagina * kPuntosPorUnidad;
// Points to tenths of a millimetre.
constexpr double kUnidadesPorPunto = 254.0 / 72.0;

double Px(double x) { return x * kPuntosPorUnidad; }
double Py(double y) { return kAltoPuntos - y * kPuntosPorUnidad; }

void HPDF_STDCALL AlError(HPDF_STATUS error, HPDF_STATUS, void* datos) {
  *static_cast<unsigned long*>(datos) = error;
}

HPDF_Page Pag(void* p) { return static_cast<HPDF_Page>(p); }

double Canal(uint32_t color, int desplazamiento) { return ((color >> desplazamiento) & 0xFF) / 255.0; }

void Relleno(HPDF_Page p, uint32_t c) { Hpdf().HPDF_Page_SetRGBFill(p, Canal(c, 16), Canal(c, 8), Canal(c, 0)); }
void Trazo(HPDF_Page p, uint32_t c) { Hpdf().HPDF_Page_SetRGBStroke(p, Canal(c, 16), Canal(c, 8), Canal(c, 0)); }

// The base-14 family standing for a Windows face, the cell metrics of that
// face (ascent and descent per em) so that lines are as high as on Windows,
// and the free faces embedded in its place. Unknown faces are drawn as Arial.
struct Familia {
  std::array<const char*, 4> base14;   // normal, bold, italic, bold italic
  std::array<const char*, 4> incrustada;  // file names of the embedded faces
  double ascenso;
  double descenso;
};

const Familia kHelvetica{{"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
                         {"LiberationSans-Regular", "LiberationSans-Bold", "LiberationSans-Italic",
                          "LiberationSans-BoldItalic"},
                         0.905,
                         0.212};
const Familia kTimes{{"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
                     {"LiberationSerif-Regular", "LiberationSerif-Bold", "LiberationSerif-Italic",
                      "LiberationSerif-BoldItalic"},
                     0.891,
                     0.216};
const Familia kCourier{{"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
                       {"LiberationMono-Regular", "LiberationMono-Bold", "LiberationMono-Italic",
                        "LiberationMono-BoldItalic"},
                       0.833,
                       0.300};
// The report engine writes Greek letters (micro, alpha ...) as Latin letters
// in the Symbol face: one face for every style, with its own encoding, so
// that "m" prints the micro sign and not a thousandfold different unit.
// It is drawn with the Greek and mathematical letters of Liberation Sans,
// reached through Unicode (kUnicodeSymbol).
const Familia kSymbol{{"Symbol", "Symbol", "Symbol", "Symbol"},
                      {"LiberationSans-Regular", "LiberationSans-Regular", "LiberationSans-Regular",
                       "LiberationSans-Regular"},
                      1.005,
                      0.219};

// The Symbol code page in Unicode, as PDF readers take its glyph names (the
// micro sign for "m", the increment for "D"), so that copied text stays as
// it was; 0 where the code page has no character.
constexpr char16_t kUnicodeSymbol[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
    0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x2206, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
    0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x2126,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5,
    0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x00B5, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665,
    0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x007C, 0x2014, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295,
    0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9,
    0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329,
    0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,
    0,      0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC,
    0x23AD, 0};

// Symbol-coded text as UTF-8; codes without a character print as blanks.
std::string SymbolEnUtf8(std::string_view texto) {
  std::string r;
  r.reserve(texto.size() * 2);
  for (unsigned char c : texto) {
    char16_t u = c >= 32 ? kUnicodeSymbol[c - 32] : 0;
    if (u == 0) u = 0x20;
    if (u < 0x80) {
      r += static_cast<char>(u);
    } else if (u < 0x800) {
      r += static_cast<char>(0xC0 | (u >> 6));
      r += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      r += static_cast<char>(0xE0 | (u >> 12));
      r += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return r;
}

const Familia& FamiliaDe(const std::string& nombre) {
  std::string n = Upper(Trim(nombre));
  if (n == "SYMBOL") return kSymbol;
  if (n.find("COURIER") != std::string::npos || n.find("CONSOLE") != std::string::npos ||
      n.find("MONO") != std::string::npos || n == "FIXEDSYS" || n == "TERMINAL")
    return kCourier;
  if (n.find("TIMES") != std::string::npos || n.find("ROMAN") != std::string::npos || n == "GEORGIA" ||
      n == "GARAMOND" || n == "SERIF" || n.find("BOOK") != std::string::npos)
    return kTimes;
  return kHelvetica;
}

// Where Debian puts the embedded faces: Liberation 2 (fonts-liberation2),
// metric-compatible with Helvetica, Times and Courier.
const char* const kDirsFuentes[] = {"/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/liberation/"};

// The file of a face: the reduced copy installed beside the program (only
// the letters a report can draw, no hinting: a fraction of the work and of
// the bytes per report), else Debian's whole font; "" when neither is there.
std::string FicheroCara(const std::string& cara) {
  static const std::string propias = DirOf(ProgramPath()) + "fuentes";
  if (auto f = FindFileNoCase(propias, cara + ".ttf")) return *f;
  for (const char* dir : kDirsFuentes)
    if (FileExists(dir + cara + ".ttf")) return dir + cara + ".ttf";
  return "";
}

// Glyph widths (1/1000 em) of a base-14 font over the whole code page. The
// layout measures with these whatever face is embedded, so that lines break
// where they always did; they come from a document of their own, kept for
// the life of the process, so that no unused font reaches a report.
const std::array<short, 256>& AnchosBase14(const char* nombre, bool simbolo) {
  static std::map<std::string, std::array<short, 256>> cache;
  auto it = cache.find(nombre);
  if (it != cache.end()) return it->second;
  struct Doc {
    HPDF_Doc d = Hpdf().HPDF_New(nullptr, nullptr);
    ~Doc() {
      if (d) Hpdf().HPDF_Free(d);
    }
  };
  static Doc metricas;
  std::array<short, 256> anchos{};
  HPDF_Font font = metricas.d ? Hpdf().HPDF_GetFont(metricas.d, nombre, simbolo ? nullptr : "WinAnsiEncoding") : nullptr;
  if (!font) throw Error(std::string("PDF: no se puede medir la fuente ") + nombre);
  for (int i = 32; i < 256; ++i) {
    char s[2] = {static_cast<char>(i), 0};
    anchos[i] = static_cast<short>(Hpdf().HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(s), 1).width);
  }
  Hpdf().HPDF_ResetError(metricas.d);
  return cache.emplace(nombre, anchos).first->second;
}

// The place an anchor stands: its page scrolled to its left and top, the
// reader's zoom unchanged (/XYZ left top 0). libharu accepts only a real
// zoom, so the destination is made with 1 and its zoom then set to 0,
// which PDF readers take as "keep the current zoom".
HPDF_Destination DestinoXYZ(HPDF_Page pagina, double x, double y) {
  HPDF_Destination dst = Hpdf().HPDF_Page_CreateDestination(pagina);
  if (!dst) return nullptr;
  auto izq = static_cast<HPDF_REAL>(std::max(0.0, Px(x)));
  auto arriba = static_cast<HPDF_REAL>(std::clamp(Py(y), 0.0, kAltoPuntos));
  if (Hpdf().HPDF_Destination_SetXYZ(dst, izq, arriba, 1) == HPDF_OK) {
    auto* zoom = static_cast<HPDF_Real>(Hpdf().HPDF_Array_GetItem(dst, 4, HPDF_OCLASS_REAL));
    if (zoom) Hpdf().HPDF_Real_SetValue(zoom, 0);
  }
  return dst;
}

// Where Debian keeps an sRGB profile (icc-profiles-free, colord).
const char* const kPerfilesSrgb[] = {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/colord/sRGB.icc"};

// Metadata texts in plain ASCII: libharu copies them byte for byte into the
// XMP packet, which must be UTF-8, and into the information dictionary,
// which must say the same. Accented letters lose their accent.
std::string Ascii(std::string_view texto) {
  static const char kLatinas[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
  std::string r;
  for (unsigned char c : texto) {
    if (c >= 0xC0) r += kLatinas[c - 0xC0];
    else if (c >= 0x20 && c < 0x7F) r += static_cast<char>(c);
    else r += ' ';
  }
  return r;
}

}  // namespace

PdfCanvas::PdfCanvas() {
  pdf_ = Hpdf().HPDF_New(AlError, &error_);
  if (!pdf_) throw Error("PDF: no se puede crear el documento");
  Hpdf().HPDF_SetCompressionMode(pdf_, HPDF_COMP_ALL);
  Hpdf().HPDF_SetInfoAttr(pdf_, HPDF_INFO_PRODUCER, "VaruvAro");
  NewPage();
}

PdfCanvas::~PdfCanvas() {
  if (pdf_) Hpdf().HPDF_Free(pdf_);
}

void PdfCanvas::Check(const char* que) {
  if (error_ == 0) return;
  char buf[96];
  std::snprintf(buf, sizeof buf, "PDF: error %s (0x%04lX)", que, error_);
  error_ = 0;
  Hpdf().HPDF_ResetError(pdf_);
  throw Error(buf);
}

void PdfCanvas::NewPage() {
  if (cerrado_) return;
  HPDF_Page p = Hpdf().HPDF_AddPage(pdf_);
  Check("al crear la p\xE1gina");
  Hpdf().HPDF_Page_SetWidth(p, static_cast<HPDF_REAL>(Px(kAnchoPagina)));
  Hpdf().HPDF_Page_SetHeight(p, static_cast<HPDF_REAL>(kAltoPuntos));
  paginas_.push_back(p);
}

const PdfCanvas::Cara& PdfCanvas::CaraDe(const CanvasFont& f) {
  const Familia& fam = FamiliaDe(f.nombre);
  const size_t estilo = (f.negrita ? 1 : 0) + (f.cursiva ? 2 : 0);
  const char* nombre = fam.base14[estilo];
  auto it = caras_.find(nombre);
  if (it != caras_.end()) return it->second;
  const bool simbolo = &fam == &kSymbol;
  Cara c;
  c.anchos = AnchosBase14(nombre, simbolo);
  c.ascenso = fam.ascenso;
  c.descenso = fam.descenso;
  // The text fonts read the Windows code page; Symbol text reaches its face
  // as Unicode.
  c.unicode = simbolo;
  const char* incrustada = Incrusta(fam.incrustada[estilo]);
  if (simbolo && !utf8_) {
    Hpdf().HPDF_UseUTFEncodings(pdf_);
    utf8_ = true;
  }
  c.font = Hpdf().HPDF_GetFont(pdf_, incrustada, simbolo ? "UTF-8" : "WinAnsiEncoding");
  Check("al cargar la fuente");
  return caras_.emplace(nombre, c).first->second;
}

// Embeds a free face in the document (libharu writes only the glyphs drawn)
// and answers the name it goes by. Every report viewer then shows the same
// letters, and an archived report carries what it needs to be read later.
const char* PdfCanvas::Incrusta(const std::string& fichero) {
  auto it = incrustadas_.find(fichero);
  if (it != incrustadas_.end()) return it->second;
  std::string ttf = FicheroCara(fichero);
  const char* nombre = ttf.empty() ? nullptr : Hpdf().HPDF_LoadTTFontFromFile(pdf_, ttf.c_str(), HPDF_TRUE);
  Check("al incrustar la fuente");
  if (!nombre) throw Error("PDF: falta la fuente " + fichero + " (paquete fonts-liberation2)");
  return incrustadas_.emplace(fichero, nombre).first->second;
}

void PdfCanvas::SetFont(const CanvasFont& f) {
  if (cara_ && f == fuente_) return;
  fuente_ = f;
  fuente_.puntos = std::clamp(f.puntos, 1.0, 300.0);
  cara_ = &CaraDe(fuente_);
}

double PdfCanvas::TextWidth(std::string_view texto) {
  if (!cara_) SetFont(fuente_);
  long milesimas = 0;
  for (unsigned char ch : texto) milesimas += cara_->anchos[ch];
  return milesimas * fuente_.puntos / 1000.0 * kUnidadesPorPunto;
}

double PdfCanvas::TextHeight() {
  if (!cara_) SetFont(fuente_);
  return (cara_->ascenso + cara_->descenso) * fuente_.puntos * kUnidadesPorPunto;
}

double PdfCanvas::TextAscent() {
  if (!cara_) SetFont(fuente_);
  return cara_->ascenso * fuente_.puntos * kUnidadesPorPunto;
}

void PdfCanvas::Text(double x, double y, std::string_view texto) {
  if (cerrado_ || texto.empty()) return;
  if (!cara_) SetFont(fuente_);
  std::string s;
  s.reserve(texto.size());
  for (char ch : texto) s += static_cast<unsigned char>(ch) < 32 ? ' ' : ch;
  if (cara_->unicode) s = SymbolEnUtf8(s);
  HPDF_Page p = Pag(PaginaActual());
  double base = Py(y + TextAscent());
  Relleno(p, fuente_.color);
  Hpdf().HPDF_Page_BeginText(p);
  Hpdf().HPDF_Page_SetFontAndSize(p, static_cast<HPDF_Font>(cara_->font), static_cast<HPDF_REAL>(fuente_.puntos));
  Hpdf().HPDF_Page_TextOut(p, static_cast<HPDF_REAL>(Px(x)), static_cast<HPDF_REAL>(base), s.c_str());
  Hpdf().HPDF_Page_EndText(p);
  if (fuente_.subrayado) {
    double ancho = Px(TextWidth(texto));
    double grosor = fuente_.puntos * 0.05;
    double yl = base - fuente_.puntos * 0.1;
    Trazo(p, fuente_.color);
    Hpdf().HPDF_Page_SetLineWidth(p, static_cast<HPDF_REAL>(grosor));
    Hpdf().HPDF_Page_MoveTo(p, static_cast<HPDF_REAL>(Px(x)), static_cast<HPDF_REAL>(yl));
    Hpdf().HPDF_Page_LineTo(p, static_cast<HPDF_REAL>(Px(x) + ancho), static_cast<HPDF_REAL>(yl));
    Hpdf().HPDF_Page_Stroke(p);
  }
  error_ = 0;
}

void PdfCanvas::Line(double x1, double y1, double x2, double y2, double grosor, uint32_t color) {
  if (cerrado_) return;
  HPDF_Page p = Pag(PaginaActual());
  Trazo(p, color);
  Hpdf().HPDF_Page_SetLineWidth(p, static_cast<HPDF_REAL>(std::max(Px(grosor), 0.1)));
  Hpdf().HPDF_Page_MoveTo(p, static_cast<HPDF_REAL>(Px(x1)), static_cast<HPDF_REAL>(Py(y1)));
  Hpdf().HPDF_Page_LineTo(p, static_cast<HPDF_REAL>(Px(x2)), static_cast<HPDF_REAL>(Py(y2)));
  Hpdf().HPDF_Page_Stroke(p);
  error_ = 0;
}

void PdfCanvas::Rectangle(double izq, double arriba, double dcha, double abajo, bool rellenar, uint32_t relleno,
                          double grosor, uint32_t marco) {
  if (cerrado_ || (!rellenar && grosor <= 0)) return;
  if (dcha < izq) std::swap(izq, dcha);
  if (abajo < arriba) std::swap(arriba, abajo);
  HPDF_Page p = Pag(PaginaActual());
  auto dibuja = [&] {
    Hpdf().HPDF_Page_Rectangle(p, static_cast<HPDF_REAL>(Px(izq)), static_cast<HPDF_REAL>(Py(abajo)),
                        static_cast<HPDF_REAL>(Px(dcha - izq)), static_cast<HPDF_REAL>(Px(abajo - arriba)));
  };
  if (rellenar) {
    Relleno(p, relleno);
    dibuja();
    Hpdf().HPDF_Page_Fill(p);
  }
  if (grosor > 0) {
    Trazo(p, marco);
    Hpdf().HPDF_Page_SetLineWidth(p, static_cast<HPDF_REAL>(Px(grosor)));
    dibuja();
    Hpdf().HPDF_Page_Stroke(p);
  }
  error_ = 0;
}

bool PdfCanvas::Image(const std::string& clave, std::string_view datos, double izq, double arriba, double dcha,
                      double abajo) {
  if (cerrado_) return false;
  auto it = imagenes_.find(clave);
  if (it == imagenes_.end()) {
    HPDF_Image img = nullptr;
    // JPEG stays DCT-compressed in the file; libharu refuses some variants
    // (progressive, CMYK), which then go through the decoder like the rest.
    if (IsJpeg(datos) && ImageHeaderSize(datos)) {
      img = Hpdf().HPDF_LoadJpegImageFromMem(pdf_, reinterpret_cast<const HPDF_BYTE*>(datos.data()),
                                      static_cast<HPDF_UINT>(datos.size()));
      if (error_) img = nullptr;
      error_ = 0;
      Hpdf().HPDF_ResetError(pdf_);
    }
    if (!img) {
      if (auto bmp = DecodeImage(datos)) {
        img = Hpdf().HPDF_LoadRawImageFromMem(pdf_, reinterpret_cast<const HPDF_BYTE*>(bmp->rgb.data()), bmp->ancho,
                                       bmp->alto, HPDF_CS_DEVICE_RGB, 8);
        if (img && !bmp->alfa.empty()) {
          HPDF_Image mascara = Hpdf().HPDF_LoadRawImageFromMem(pdf_, reinterpret_cast<const HPDF_BYTE*>(bmp->alfa.data()),
                                                        bmp->ancho, bmp->alto, HPDF_CS_DEVICE_GRAY, 8);
          if (mascara) Hpdf().HPDF_Image_AddSMask(img, mascara);
        }
        if (error_) img = nullptr;
        error_ = 0;
        Hpdf().HPDF_ResetError(pdf_);
      }
    }
    it = imagenes_.emplace(clave, img).first;
  }
  if (!it->second) return false;
  if (dcha < izq) std::swap(izq, dcha);
  if (abajo < arriba) std::swap(arriba, abajo);
  Hpdf().HPDF_Page_DrawImage(Pag(PaginaActual()), static_cast<HPDF_Image>(it->second), static_cast<HPDF_REAL>(Px(izq)),
                      static_cast<HPDF_REAL>(Py(abajo)), static_cast<HPDF_REAL>(Px(dcha - izq)),
                      static_cast<HPDF_REAL>(Px(abajo - arriba)));
  error_ = 0;
  return true;
}

void PdfCanvas::Anchor(const std::string& nombre, double x, double y) {
  destinos_.try_emplace(nombre, Destino{paginas_.size() - 1, x, y});
}

void PdfCanvas::Link(double izq, double arriba, double dcha, double abajo, const std::string& destino) {
  enlaces_.push_back({paginas_.size() - 1, izq, arriba, dcha, abajo, destino});
}

// Links may point forward, so they become annotations only when the
// document ends; a link to a destination never defined is left out.
void PdfCanvas::ResolveLinks() {
  for (const auto& e : enlaces_) {
    auto d = destinos_.find(e.destino);
    if (d == destinos_.end()) continue;
    HPDF_Destination dst = DestinoXYZ(Pag(paginas_[d->second.pagina]), d->second.x, d->second.y);
    if (!dst) continue;
    HPDF_Rect r{static_cast<HPDF_REAL>(Px(e.izq)), static_cast<HPDF_REAL>(Py(e.abajo)),
                static_cast<HPDF_REAL>(Px(e.dcha)), static_cast<HPDF_REAL>(Py(e.arriba))};
    HPDF_Annotation a = Hpdf().HPDF_Page_CreateLinkAnnot(Pag(paginas_[e.pagina]), r, dst);
    if (a) Hpdf().HPDF_LinkAnnot_SetBorderStyle(a, 0, 0, 0);
  }
  error_ = 0;
  Hpdf().HPDF_ResetError(pdf_);
}

void PdfCanvas::Describe(const std::string& titulo, const std::string& autor) {
  if (cerrado_) return;
  Hpdf().HPDF_SetInfoAttr(pdf_, HPDF_INFO_TITLE, Ascii(titulo).c_str());
  if (!Trim(autor).empty()) Hpdf().HPDF_SetInfoAttr(pdf_, HPDF_INFO_AUTHOR, Ascii(Trim(autor)).c_str());
  error_ = 0;
}

// The PDF/A marks: libharu writes the XMP packet (from the information
// dictionary, so it runs last), the output intent and the document ID for
// PDF/A-1b; Save makes the packet's part number 2. Without an sRGB profile
// on the machine the file is written without them.
void PdfCanvas::ArchivalMetadata() {
  // libharu refuses every call while an earlier failure is pending.
  Hpdf().HPDF_ResetError(pdf_);
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // UTC is written +00'00': libharu's XMP dates do not take "Z".
  long desfase = local.tm_gmtoff / 60;
  HPDF_Date fecha{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  std::min(local.tm_sec, 59),  desfase < 0 ? '-' : '+',
                  static_cast<HPDF_INT>(std::abs(desfase) / 60), static_cast<HPDF_INT>(std::abs(desfase) % 60)};
  Hpdf().HPDF_SetInfoDateAttr(pdf_, HPDF_INFO_CREATION_DATE, fecha);
  Hpdf().HPDF_ResetError(pdf_);
  for (const char* perfil : kPerfilesSrgb) {
    if (!FileExists(perfil)) continue;
    HPDF_OutputIntent icc = Hpdf().HPDF_LoadIccProfileFromFile(pdf_, perfil, 3);
    if (icc && Hpdf().HPDF_PDFA_AppendOutputIntents(pdf_, "sRGB IEC61966-2.1", icc) == HPDF_OK)
      Hpdf().HPDF_PDFA_SetPDFAConformance(pdf_, HPDF_PDFA_1B);
    break;
  }
  error_ = 0;
  Hpdf().HPDF_ResetError(pdf_);
}

std::string PdfCanvas::Save() {
  if (!cerrado_) {
    ResolveLinks();
    ArchivalMetadata();
    cerrado_ = true;
  }
  Hpdf().HPDF_SaveToStream(pdf_);
  Check("al escribir el documento");
  Hpdf().HPDF_ResetStream(pdf_);
  std::string out;
  HPDF_UINT32 total = Hpdf().HPDF_GetStreamSize(pdf_);
  out.resize(total);
  HPDF_UINT32 leido = total;
  Hpdf().HPDF_ReadFromStream(pdf_, reinterpret_cast<HPDF_BYTE*>(out.data()), &leido);
  error_ = 0;  // the end of the stream is reported as an error
  Hpdf().HPDF_ResetError(pdf_);
  out.resize(leido);
  // libharu knows PDF/A-1 only; what the file holds meets part 2 level B,
  // and the packet says so. It also misspells the metadata's /Subtype.
  // Both fixes keep every length, so no offset moves.
  const std::string parte1 = "pdfaid:part='1'";
  size_t p = out.find(parte1);
  if (p != std::string::npos) {
    out[p + parte1.size() - 2] = '2';
    size_t q = out.rfind("/SubType /XML", p);
    if (q != std::string::npos) out[q + 4] = 't';
  }
  return out;
}

void PdfCanvas::SaveToFile(const std::string& ruta) {
  if (!WriteWholeFile(ruta, Save())) throw Error("No se puede grabar " + ruta);
}

}  // namespace vv
