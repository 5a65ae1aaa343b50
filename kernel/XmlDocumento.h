// TXmlDocumento: the small markup documents of document models (the texts of
// their positioned blocks). Parses an XML-like text into a tree of elements,
// lays it out as positioned text runs inside a box with a style map that says
// what each element name does (bold, new line, tab cell ...), and draws the
// runs on a canvas.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Canvas.h"

namespace vv {

struct TXmlElemento {
  std::string Nombre;  // "#PCDATA" for a text node, "!" for a declaration
  std::vector<std::string> Atributos;  // name=value
  std::string Texto;  // text after the opening tag up to the next tag
  TXmlElemento* Hijo = nullptr;
  TXmlElemento* Siguiente = nullptr;
  TXmlElemento* Padre = nullptr;
  bool Vacio = false;  // written "<name/>"
  CanvasFont Fuente;  // captured by the layout
  int PrimeraLinea = -1;  // index of its first run, -1 without runs

  // The value of an attribute (name without regard to case), empty when absent.
  std::string Atributo(std::string_view nombre) const;
};

// A positioned piece of text: X, Y in canvas units relative to the box until
// moved with Traslada.
struct TXMlLinea {
  std::string Texto;
  int Linea = 0;
  int X = 0;
  int Y = 0;
  int Ancho = 0;
  int Alto = 0;
  bool Blanco = false;  // a blank followed the text
  bool Alineada = false;  // already moved by centring or right alignment
  const TXmlElemento* Elemento = nullptr;
};

enum class TipoLienzo { PDF, Pantalla };

class TXmlDocumento {
 public:
  // Limits on what one document may hold: nesting depth, elements, runs.
  static constexpr int kMaxProfundidad = 64;
  static constexpr size_t kMaxElementos = 20000;
  static constexpr size_t kMaxLineas = 50000;
  static constexpr size_t kMaxTexto = 256 * 1024;

  TXmlDocumento(std::string_view texto, bool recorta);
  TXmlDocumento(const TXmlDocumento&) = delete;
  TXmlDocumento& operator=(const TXmlDocumento&) = delete;

  // Replaces the tree by the one parsed from the text. Raises "¡Error cierre
  // %s sin estar abierta!" for a closing tag that closes nothing open, and an
  // error for nesting or size beyond the limits.
  void Analiza(std::string_view texto);
  void Distribuye(Canvas& lienzo, int ancho, TipoLienzo tipo, TXmlElemento* raiz);
  void Traslada(int dx, int dy);
  // Draws every run; the canvas font is `restaura` afterwards.
  void Dibuja(Canvas& lienzo, TipoLienzo tipo, const CanvasFont& restaura = {});

  TXmlElemento* Raiz = nullptr;
  std::vector<std::string> Estilos;  // element name=style
  bool Recorta = false;
  std::vector<TXMlLinea> Lineas;
  std::function<int(int)> Escalador;  // W lengths on a screen canvas

 private:
  struct Estado {
    int W = 0, L = 0, B = 0, R = 0;
    bool nuevaLinea = false;
  };

  TXmlElemento& Nuevo();
  void AnalizaHijos(TXmlElemento& e, int profundidad);
  std::string LeeEtiqueta();
  std::string LeeTexto();
  void DesdeEtiqueta(TXmlElemento& e, std::string etiqueta);

  const std::string& EstiloDe(const std::string& nombre) const;
  bool AplicaEstilo(const TXmlElemento& e, CanvasFont& f);
  int Mide(const std::string& texto);
  int AltoA();
  void Fuente(const CanvasFont& f);
  void Pon(TXmlElemento& e, const std::string& texto, bool blanco);
  void FinLinea();
  void Justifica(int limite);
  void Flujo(TXmlElemento* e, int margen, int limite, int profundidad);
  void Hijos(TXmlElemento& e, int margen, int limite, int profundidad);
  void Alineadas(TXmlElemento* e, int margen, bool centrada, int profundidad);
  void NuevaLineaAlineada(int margen, bool centrada);
  size_t Encaja(const std::string& texto, int disponible);
  void MueveAlineadas(size_t desde, bool centrada);
  std::string TextoPropio(const TXmlElemento& e) const;

  std::deque<TXmlElemento> nodos_;
  std::string_view fuenteTexto_;
  size_t pos_ = 0;

  // Layout state.
  Canvas* lienzo_ = nullptr;
  TipoLienzo tipo_ = TipoLienzo::PDF;
  std::map<std::string, std::string> mapa_;  // upper-cased name -> style
  Estado est_;
  CanvasFont fuente_;
  int ancho_ = 0;
  int x_ = 0, y_ = 0, altoLinea_ = 0, linea_ = 0;
  size_t inicioLinea_ = 0;
  int alineacionRaiz_ = 0;  // 0 left, 1 centre, 2 right, 3 justified
};

}  // namespace vv
