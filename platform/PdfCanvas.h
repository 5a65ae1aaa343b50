// The PDF writer's drawing canvas: A4 pages in tenths of a millimetre over
// libharu, with the base-14 text fonts (embedded as metric-compatible free
// faces) in WinAnsiEncoding so that Windows-1252 text reaches the page byte
// for byte (and Symbol in its own encoding), pictures stored once however often they are drawn, internal
// links to the anchor's place, Flate-compressed output, and the marks of a
// PDF/A-2b file (XMP metadata, an sRGB output intent, a document ID).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"

struct _HPDF_Doc_Rec;

namespace vv {

class PdfCanvas : public Canvas {
 public:
  static constexpr double kAnchoPagina = 2100;
  static constexpr double kAltoPagina = 2970;

  // Begins a document with its first page.
  PdfCanvas();
  ~PdfCanvas() override;
  PdfCanvas(const PdfCanvas&) = delete;
  PdfCanvas& operator=(const PdfCanvas&) = delete;

  void SetFont(const CanvasFont& f) override;
  double TextWidth(std::string_view texto) override;
  double TextHeight() override;
  double TextAscent() override;
  void Text(double x, double y, std::string_view texto) override;
  void Line(double x1, double y1, double x2, double y2, double grosor, uint32_t color) override;
  void Rectangle(double izq, double arriba, double dcha, double abajo, bool rellenar, uint32_t relleno,
                 double grosor, uint32_t marco) override;
  bool Image(const std::string& clave, std::string_view datos, double izq, double arriba, double dcha,
             double abajo) override;
  void Anchor(const std::string& nombre, double x, double y) override;
  void Link(double izq, double arriba, double dcha, double abajo, const std::string& destino) override;
  void NewPage() override;

  int PageCount() const { return static_cast<int>(paginas_.size()); }
  // Title and author of the document (Windows-1252), for its information
  // dictionary and its XMP metadata.
  void Describe(const std::string& titulo, const std::string& autor);
  // Ends the document: the PDF file as bytes. Raises vv::Error on failure.
  std::string Save();
  void SaveToFile(const std::string& ruta);

 private:
  // One of the base-14 fonts, drawn with the embedded free face that has its
  // metrics: its glyph widths (1/1000 em) and the Windows cell metrics of the
  // face it stands for.
  struct Cara {
    void* font = nullptr;
    std::array<short, 256> anchos{};
    double ascenso = 0.905;
    double descenso = 0.212;
    bool unicode = false;  // Symbol: its codes are drawn as UTF-8
  };
  struct Enlace {
    size_t pagina;
    double izq, arriba, dcha, abajo;
    std::string destino;
  };
  struct Destino {
    size_t pagina;
    double x, y;
  };

  const Cara& CaraDe(const CanvasFont& f);
  const char* Incrusta(const std::string& fichero);
  void* PaginaActual() const { return paginas_.back(); }
  void Check(const char* que);
  void ResolveLinks();
  void ArchivalMetadata();

  _HPDF_Doc_Rec* pdf_ = nullptr;
  unsigned long error_ = 0;
  std::vector<void*> paginas_;
  std::map<std::string, Cara> caras_;
  std::map<std::string, const char*> incrustadas_;  // loaded face files by name
  bool utf8_ = false;
  CanvasFont fuente_;
  const Cara* cara_ = nullptr;
  std::map<std::string, void*> imagenes_;  // by the caller's picture key; null when undecodable
  std::vector<Enlace> enlaces_;
  std::map<std::string, Destino> destinos_;
  bool cerrado_ = false;
};

}  // namespace vv
