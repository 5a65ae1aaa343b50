// Layout of the typesetter's blocks at a given width: words into lines
// (alignment, justification), table columns and rows, rules and pictures,
// measured with the canvas the pages will be drawn on.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "kernel/KestoModelo.h"
#include "platform/Canvas.h"

namespace vv::kesto {

struct Medidas {
  std::array<int, 8> tallas{6, 8, 10, 12, 14, 16, 18, 20};  // points by size index
  int margenLineas = 10;                                   // percent
  int altoMaximo = 1 << 20;                                // tallest picture (a page body)
  std::string hora;                                        // texts of {HA} and {FH}
  std::string fecha;
};

class Maquetador {
 public:
  Maquetador(Canvas& lienzo, const Documento& doc, Medidas medidas);

  // Font of a style, and the canvas set to it.
  CanvasFont Fuente(int estilo) const;
  void Usa(int estilo);
  int Ancho(std::string_view texto);
  int AltoLinea(double altoTexto) const;

  // Lays out one block at the width available to it.
  void Maqueta(Bloque& b, int ancho, bool enCelda = false);
  // Lays the blocks out one below the other; answers the total height.
  int Flujo(kesto::Flujo& f, int ancho, bool enCelda = false);

  // Lays a header or footer block out again with the page fields as a given
  // page shows them, so that "Page 2 of 30" has no gap where "11" was measured.
  void Rehace(Bloque& b, int ancho, std::function<std::string(const Trozo&)> campo);

  // Height of rows [desde, hasta) of a laid-out table, spacing included.
  static int AltoFilas(const Tabla& t, size_t desde, size_t hasta);

 private:
  struct Metrica {
    int alto = 0;
    int ascenso = 0;
  };
  const Metrica& MetricaDe(int estilo);
  void Parrafo(Bloque& b, int ancho, bool enCelda, bool sinCorte);
  void TablaB(Bloque& b, int ancho);
  void Columnas(Tabla& t, int disponible, bool conAncho, int objetivo);
  int AnchoNatural(const kesto::Flujo& f) const;
  int PalabraMayor(const kesto::Flujo& f);

  Canvas& lienzo_;
  const Documento& doc_;
  Medidas m_;
  int actual_ = -1;
  bool forzar_ = false;
  std::function<std::string(const Trozo&)> campo_;
  std::vector<std::optional<Metrica>> metricas_;
};

}  // namespace vv::kesto
