// TKestoHTML, the HTML typesetter: lays a report document (HTML with the
// layout comments of the report engine) out on pages and draws them one by
// one on a canvas, with headers, footers, page fields, tables that continue
// on the next page, links, pictures and an optional background sheet.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/KestoModelo.h"
#include "platform/Canvas.h"

namespace vv {

class MemoryPictures;

namespace kesto {
class Maquetador;
}

class TKestoHTML {
 public:
  struct Rectangulo {
    int izq = 10;
    int arriba = 10;
    int dcha = 850;
    int abajo = 1200;
  };
  // Where a piece of a body block went: lines (or table rows) [desde, hasta)
  // of block `bloque`, at x, y relative to Area. `cabecera`: the table's
  // heading rows are repeated above the rows.
  struct Colocacion {
    size_t bloque = 0;
    int pagina = 1;
    int x = 0;
    int y = 0;
    size_t desde = 0;
    size_t hasta = 0;
    bool cabecera = false;
  };

  TKestoHTML();
  ~TKestoHTML();
  TKestoHTML(const TKestoHTML&) = delete;
  TKestoHTML& operator=(const TKestoHTML&) = delete;

  std::string FuenteVariable = "Arial";
  std::string FuenteFija = "Courier New";
  int Escala = 120;
  int Divisor = 120;
  int MargenLineas = 10;
  // Font size in points of size index 0 to 7; -1 outside; writing outside is ignored.
  int Fuente(int indice) const;
  void SetFuente(int indice, int puntos);

  std::optional<std::string> Texto;
  Canvas* LienzoPDF = nullptr;
  Rectangulo Area;
  int AltoPagina = 0;
  int PaginaInicial = 0;
  int PaginaReinicio = 0;
  TKestoHTML* Fondo = nullptr;
  std::vector<std::string> Variables;  // NAME=VALUE

  // Pictures: GIF names are prefixed with DirImagenes; files are read only
  // inside DirectoriosImagenes; "$handle" names come from Fotos.
  std::string DirImagenes;
  std::vector<std::string> DirectoriosImagenes;
  const MemoryPictures* Fotos = nullptr;
  // The document renderer for embedded <XML> blocks; when unset the block is
  // skipped with a log line.
  std::function<void(Canvas&, const std::string& bloque, int pagina)> DibujaXml;

  // Lays Texto out and assigns every line to a page.
  void Compone();
  int Paginas() const { return paginas_; }
  // Draws page n (from 1); answers the page's running sum.
  double DibujaPagina(int n, double sumaPrevia);
  // The background sheet shows its footers on its (only) page.
  void PiesEnPrimeraPagina() { piesEnPrimera_ = true; }

  int Escalado(int n) const;
  int AltoLinea(int altoTexto) const { return altoTexto * (100 + MargenLineas) / 100; }

  // Layout results, for callers that check them.
  const kesto::Documento& Documento() const { return doc_; }
  const std::vector<Colocacion>& Colocaciones() const { return colocaciones_; }
  int AltoCabecera() const { return altoCab_; }
  int AltoCuerpo() const { return altoCuerpo_; }
  // The text a page field shows on page n.
  std::string TextoCampo(const kesto::Trozo& t, int n) const;

 private:
  void Pagina();
  void DibujaBloque(const kesto::Bloque& b, int x, int y, size_t desde, size_t hasta, bool cabecera, int n);
  void DibujaLineas(const kesto::Bloque& b, int x, int y, size_t desde, size_t hasta, int n);
  void DibujaTabla(const kesto::Bloque& b, int x, int y, size_t desde, size_t hasta, bool cabecera, int n);
  void DibujaGrupo(int marca, int grupo, int y, int n);

  int tallas_[8] = {6, 8, 10, 12, 14, 16, 18, 20};
  kesto::Documento doc_;
  std::unique_ptr<kesto::Maquetador> maq_;
  std::vector<Colocacion> colocaciones_;
  std::vector<size_t> primerBloque_;  // first body block of each page (index 0 unused)
  int paginas_ = 0;
  int altoCab_ = 0;
  int altoCuerpo_ = 0;
  int finPagina_ = INT_MAX;  // canvas y of the bottom of the paper
  bool piesEnPrimera_ = false;
  std::string hora_, fecha_;
  std::string textoSuma_;
};

// Sets a typesetter up as report delivery uses it on the PDF canvas: the
// report engine's fonts and sizes, scale 21/8, the A4 page less the margins
// (IZDO, DCHO, SUP, INF in thousandths of the page's width and height, 50
// each by default) and the full page height; <XML> blocks of document models
// are drawn by the positioned block drawer (kernel/DibujoBloque.h).
void PreparaInforme(TKestoHTML& k, Canvas& lienzo, int izq = 50, int dcha = 50, int sup = 50, int inf = 50);

}  // namespace vv
