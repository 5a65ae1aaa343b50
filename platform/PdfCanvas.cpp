#include "platform/PdfCanvas.h"

#include <algorithm>
#include <cmath>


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

// The base-14 family standing for a Windows face, and the cell metrics of
// that face (ascent and descent per em) so that lines are as high as on
// Windows. Unknown faces are drawn as Arial.
struct Familia {
  const char* normal;
  const char* negrita;
  const char* cursiva;
  const char* negritaCursiva;
  double ascenso;
  double descenso;
};

const Familia kHelvetica{"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", 0.905, 0.212};
const Familia kTimes{"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", 0.891, 0.216};
const Familia kCourier{"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", 0.833, 0.300};
// The report engine writes Greek letters (micro, alpha ...) as Latin letters
// in the Symbol face: one face for every style, with its own encoding, so
// that "m" prints the micro sign and not a thousandfold different unit.
const Familia kSymbol{"Symbol", "Symbol", "Symbol", "Symbol", 1.005, 0.219};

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
  const char* nombre = f.negrita ? (f.cursiva ? fam.negritaCursiva : fam.negrita)
                                 : (f.cursiva ? fam.cursiva : fam.normal);
  auto it = caras_.find(nombre);
  if (it != caras_.end()) return it->second;
  Cara c;
  // Symbol keeps its built-in encoding (libharu's "FontSpecific"); the text
  // fonts read the Windows code page.
  HPDF_Font font = Hpdf().HPDF_GetFont(pdf_, nombre, &fam == &kSymbol ? nullptr : "WinAnsiEncoding");
  Check("al cargar la fuente");
  c.font = font;
  c.ascenso = fam.ascenso;
  c.descenso = fam.descenso;
  // Glyph widths of the whole code page, so that measuring a word is a sum.
  for (int i = 32; i < 256; ++i) {
    char s[2] = {static_cast<char>(i), 0};
    c.anchos[i] = static_cast<short>(Hpdf().HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(s), 1).width);
  }
  error_ = 0;
  Hpdf().HPDF_ResetError(pdf_);
  return caras_.emplace(nombre, c).first->second;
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

std::string PdfCanvas::Save() {
  if (!cerrado_) {
    ResolveLinks();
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
  return out;
}

void PdfCanvas::SaveToFile(const std::string& ruta) {
  if (!WriteWholeFile(ruta, Save())) throw Error("No se puede grabar " + ruta);
}

}  // namespace vv
