// Charts of the reports: the chart tokens' parameters and points, the axis
// scaling, the line and range-profile chart (TGrafico), the pie (TTarta),
// the curve data of timed results (tCurva) with its time labels, and the
// one-test evolution chart of the graphs document. Everything here draws
// into a RasterCanvas and knows nothing of the database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/ListaValores.h"
#include "platform/Raster.h"

namespace vv {

// Colours as the laboratory writes them (blue-green-red integers) turned
// into the canvas' red-green-blue.
uint32_t ColorWindows(long long bgr);

// ---- Chart tokens -------------------------------------------------------

// A chart token read as lines: the name=value parameters before "PUNTOS:"
// and the data lines after it, up to "FIN:" or the end. Blank lines are
// skipped; at most kMaxLineasGrafico data lines are kept.
struct TokenGrafico {
  ListaValores parametros;
  std::vector<std::string> datos;
};
constexpr size_t kMaxLineasGrafico = 500;
TokenGrafico LeeTokenGrafico(const std::string& texto);

// A size parameter of a chart read as an integer and kept inside [minimo,
// maximo]; `defecto` when missing or unreadable.
int ParametroAcotado(const ListaValores& p, const char* nombre, int defecto, int minimo, int maximo);

// The comma-separated codes of EXISTE or PERFIL, trimmed, empty ones left out.
std::vector<std::string> CodigosGrafico(const std::string& lista);

// ---- Axes -----------------------------------------------------------------

struct EjeGrafico {
  double min = 0, max = 0;
  int divisiones = 0;
  int decimales = 0;
};

// Automatic scale of an axis holding values from `min` to `max`: about ten
// divisions of a step 1, 2 or 5 times a power of ten, the ends widened to
// whole steps. min > max gives no divisions.
EjeGrafico EscalaAutomatica(double min, double max);

// ---- Line and profile charts ----------------------------------------------

struct tPunto {
  double x = 0, y = 0;
  std::string etiqueta;
  uint32_t color = 0x0000FF;
};
struct tZona {
  double bajo = 0, alto = 0;
  std::string nombre;
  uint32_t color = 0xDDDDDD;
};

class TGrafico {
 public:
  bool HorzLines = true, VertLines = true, Lines = true, Marks = true;
  std::string Title, Xunits, Yunits;
  bool Xnums = true, Ynums = true;
  uint32_t LineColor = 0x0000FF;

  std::vector<tPunto> puntos;
  std::vector<tZona> zonas;
  EjeGrafico ejeX, ejeY;
  bool autoEscala = true;
  bool series = false;
  bool logaritmico = false;

  // Profile (bar) mode: one line "label|value%|low%-high%[|colour|text]" per
  // division; sizes in pixels, colours red-green-blue.
  std::vector<std::string> barras;
  int tamBarra = 4, tamBarrita = 2, tamTexto = 0;
  uint32_t colorContorno = 0x000000, colorRango = 0xFF0000;

  // Points with a non-finite coordinate are not kept.
  void AnadePunto(double x, double y, uint32_t color, const std::string& etiqueta = std::string());
  void DibujaGrafico(RasterCanvas& c, int izq, int arr, int der, int aba, uint32_t fondo);

 private:
  void DibujaBarra(RasterCanvas& c, const std::string& linea, double x, int arr, int aba, double& inicioTira);
};

// ---- Pie --------------------------------------------------------------------

struct tContador {
  std::string etiqueta;
  std::string color;  // hexadecimal blue-green-red, empty for the default
  double valor = 0;
};

class TTarta {
 public:
  std::string Title;
  std::string Formato = "####.0";
  bool Totalizar = true;
  bool porcentajes = false;
  int radio = 0;
  std::vector<tContador> contadores;

  void DibujaTarta(RasterCanvas& c, int izq, int arr, int der, int aba, uint32_t fondo);
};

// A number as the pie legend formats it: "####.0" keeps one decimal and no
// leading zero; any other format keeps two decimals.
std::string FormatoTarta(double v, const std::string& formato);

// ---- Curves (timed results) ------------------------------------------------

class tCurva {
 public:
  // Reads the curve attachment: name=value lines, "@" listing the tests and
  // the minutes.
  explicit tCurva(const std::string& texto);
  const std::vector<int>& Minutos() const { return minutos_; }
  const std::vector<std::string>& Pruebas() const { return pruebas_; }
  // The value of test `prueba` at minute `m` (empty when absent).
  std::string Valor(const std::string& prueba, int m) const;

 private:
  ListaValores valores_;
  std::vector<int> minutos_;
  std::vector<std::string> pruebas_;
};

// "Basal", "30m", "5h 30m", "2d 04h".
std::string EtiquetaTiempo(int minutos);

// ---- The evolution chart of one test ------------------------------------------

struct PuntoEvolucion {
  int fecha = 0;  // yyyymmdd
  std::string sid;
  double valor = 0;
};

// The value axis of the evolution chart: from the reference text's limits
// and the values; step 1, 2 or 5 times a power of ten, about nine divisions.
struct EscalaEvolucion {
  double min = 0, max = 1, paso = 1;
  int divisiones = 2;
  int decimales = 0;
  std::optional<double> inferior, superior;  // the reference limits
};
EscalaEvolucion EscalaPrueba(const std::string& referencia, const std::vector<double>& valores);

// The 640 x 480 chart of one test over time, as a BMP file for a PDF or a
// PNG file for a web page.
enum class FormatoGrafico { Bmp, Png };
std::string GraficoEvolucion(const std::string& titulo, const std::string& unidades,
                             const std::string& referencia, std::vector<PuntoEvolucion> puntos,
                             FormatoGrafico formato = FormatoGrafico::Bmp);

}  // namespace vv
