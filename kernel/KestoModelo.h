// The report document as the typesetter holds it between reading and
// drawing: blocks (paragraphs, tables, rules, page breaks, positioned form
// blocks) with their inline pieces, and the lines, columns and rows that the
// layout gives them. Lengths are canvas units (tenths of a millimetre).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vv::kesto {

enum class Alineacion : uint8_t { Izquierda, Centro, Derecha, Justificada };

// Page markers a top-level block carries until pagination.
constexpr int kCabecera = -1;
constexpr int kPie = -2;
constexpr int kOculto = -5;
constexpr int kPieFinal = -8;
constexpr int kCabeceraCorrida = -9;
constexpr int kPiePaginaBase = -100;  // -100 - k: footer of page k only

// Limits on what a document may ask for.
constexpr int kMaxEtiquetasAbiertas = 1000;
constexpr int kMaxBytesParrafo = 30000;
constexpr int kMaxColumnas = 50;
constexpr int kMaxContadoresLista = 30;
// Each nesting level lays its cells out twice (natural and final widths).
constexpr int kMaxTablasAnidadas = 5;
constexpr int kMaxLongitudDiseno = 100000;

struct Estilo {
  int cara = 0;   // index into Documento::caras
  int talla = 3;  // size index 0..7
  bool negrita = false;
  bool cursiva = false;
  bool subrayado = false;
  int8_t vertical = 0;  // -1 subscript, +1 superscript
  uint32_t color = 0;
  int enlace = -1;  // index into Documento::enlaces of the link target

  bool operator==(const Estilo&) const = default;
};

enum class Campo : uint8_t { NumPagina, TotalPaginas, Hora, Fecha, Asigna, Variable, Suma };

// One piece of a paragraph's run stream.
struct Trozo {
  enum Tipo : uint8_t { Texto, Salto, Imagen, CampoPagina, Ancla };
  Tipo tipo = Texto;
  int estilo = 0;
  std::string texto;  // text; variable name; anchor name
  std::string valor;  // value of a {name=value} field
  Campo campo = Campo::NumPagina;
  int reserva = 0;    // letters S reserved by {name:n}
  int imagen = -1;    // index into Documento::imagenes
  int ancho = -1;     // image box from WIDTH/HEIGHT, canvas units
  int alto = -1;
  int anchoPct = 0;   // WIDTH as a percentage of the available width
};

struct ImagenDoc {
  std::string clave;  // file path or "$handle"
  std::string datos;  // empty when missing
  int ancho = 1;      // natural size, canvas units
  int alto = 1;
};

// A laid-out piece of a line.
struct Pieza {
  const Trozo* trozo = nullptr;
  std::string texto;
  int x = 0;
  int ancho = 0;
  int alto = 0;
  int ascenso = 0;
  bool blanco = false;
};

struct Linea {
  int y = 0;
  int x = 0;  // offset of the alignment
  int ancho = 0;
  int alto = 0;
  int ascenso = 0;
  std::vector<Pieza> piezas;
};

struct Bloque;
using Flujo = std::vector<Bloque>;

struct Celda {
  Flujo contenido;
  int ancho = -1;  // WIDTH in canvas units
  int anchoPct = 0;
  int colspan = 1;
  int rowspan = 1;
  int valign = -1;  // 0 top, 1 middle, 2 bottom, -1 the row's
  bool nowrap = false;
  bool tieneFondo = false;
  uint32_t fondo = 0xFFFFFF;
  int borde = -1;
  // layout
  int col = -1;
  int span = 1;
  int anchoContenido = 0;
  int altoContenido = 0;
};

struct Fila {
  std::vector<Celda> celdas;
  int alto = -1;  // HEIGHT
  int valign = 1;
  bool tieneFondo = false;
  uint32_t fondo = 0xFFFFFF;
  // layout
  int h = 0;
  bool corte = true;  // the table may be split before this row
};

struct Tabla {
  std::vector<Fila> filas;
  int borde = 0;
  uint32_t colorBorde = 0;
  int relleno = 0;
  int espacio = 0;
  int ancho = -1;
  int anchoPct = 0;
  Alineacion alin = Alineacion::Izquierda;
  bool tieneFondo = false;
  uint32_t fondo = 0xFFFFFF;
  int cabecera = 1;
  int minimo = 10;
  // layout
  std::vector<int> cols;
  std::vector<int> colX;
  int anchoTotal = 0;
};

struct Bloque {
  enum Tipo : uint8_t { Parrafo, TablaB, Regla, Salto, Xml, Doble };
  Tipo tipo = Parrafo;
  int marca = 0;
  int grupo = 0;  // keep-together block (0 none); run of a running header
  bool reinicio = false;
  Alineacion alin = Alineacion::Izquierda;
  int sangria = 0;
  int anchoPropio = -1;
  int posx = -1;
  int posy = -1;
  bool pre = false;
  bool doble = false;
  bool numerada = false;  // holds a page number field somewhere inside
  std::string suma;
  std::vector<Trozo> trozos;
  int bytes = 0;
  // rule
  int grosor = 2;
  int anchoRegla = -1;
  int anchoReglaPct = 100;
  uint32_t color = 0x808080;
  std::unique_ptr<Tabla> tabla;
  std::string xml;
  // layout
  int x = 0;
  int y = 0;
  int ancho = 0;
  int alto = 0;
  int anchoMaquetado = -1;  // width of the last layout, to skip repeating it
  std::vector<Linea> lineas;
};

struct Cabeceras {
  bool cabPrimera = true;
  bool cabUltima = true;
  bool piePrimera = true;
  bool pieUltima = true;
};

struct Documento {
  Flujo cuerpo;
  std::vector<Estilo> estilos{Estilo{}};
  std::vector<ImagenDoc> imagenes;
  std::vector<std::string> caras;    // font faces by index
  std::vector<std::string> enlaces;  // link targets and anchors
  std::vector<bool> anclaDefinida;
  Cabeceras cabeceras;
  int paginaInicial = -1;  // PAGINA, -1 when not given
  int hueco = 0;  // gap between the two columns
  uint32_t sinFondo = 0xFFFFFFFF;  // colour that counts as no background
};

}  // namespace vv::kesto
