/*
 * Parses an XML-like text into a tree of elements and lays its words out on a canvas under named
 * styles, ready to be drawn. Analiza builds the tree with a cursor that LeeEtiqueta and LeeTexto
 * move forward in turn. Distribuye turns the style list into a map and starts Flujo at the root;
 * Flujo, Hijos and Alineadas then recurse over the tree and record placed pieces in Lineas,
 * sharing one pen position, line height and current font. Traslada can shift those pieces and
 * Dibuja paints them, so parsing, layout and drawing have to run in that order.
 */
#include "kernel/XmlDocumento.h"

#include <algorithm>
#include <optional>

#include "kernel/Codabar.h"
#include "kernel/KestoLector.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"

namespace vv {

namespace {

constexpr size_t kMaxEntidad = 32;  // characters of an entity name
constexpr int kMaxLongitud = 100000;  // canvas units any style length may take

// The code of an entity written as a number: decimal, or hexadecimal after
// "$" or "x"; nullopt when it is no number.
std::optional<long long> NumeroEntidad(std::string_view n) {
  int base = 10;
  if (!n.empty() && (n[0] == '$' || n[0] == 'x' || n[0] == 'X')) {
    base = 16;
    n.remove_prefix(1);
  }
  // At most 8 digits are taken, so even $FFFFFFFF fits in v without overflow. A lone "$" or "x" is
  // empty by now and is no number.
  if (n.empty() || n.size() > 8) return std::nullopt;
  long long v = 0;
  for (char c : n) {
    int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    // For "$41" this gives 4 and then 4 * 16 + 1 = 65.
    v = v * base + d;
  }
  return v;
}

// Entities of a document text: Latin-1 names, quot/amp/lt/gt, a code written
// as a number, and "&#n;" as the report typesetter reads it (the code n, a
// blank outside 32 to 255), so that one report reads one way. Anything else
// stays as written.
std::string DecodificaEntidades(std::string_view t) {
  std::string s;
  s.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '&') {
      s += t[i];
      continue;
    }
    size_t fin = t.find(';', i + 1);
    bool cerrada = fin != std::string_view::npos;
    if (!cerrada) fin = t.size();
    // An empty name, or one too long to be an entity, means a plain ampersand: it is copied alone
    // and the scan goes on with the next character.
    if (fin - i - 1 > kMaxEntidad || fin == i + 1) {
      s += '&';
      continue;
    }
    std::string_view nombre = t.substr(i + 1, fin - i - 1);
    // kesto::Entidad answers '#' for a name it does not know, so '#' is the "not found" mark here
    // and not a decoded character.
    char c = kesto::Entidad(nombre);
    bool conocida = c != '#';
    // "&#65;" gives "A", while "&#300;" gives a blank; this form is never left as written, unlike
    // the numbers below.
    if (!conocida && nombre[0] == '#') {
      auto n = ParseInt(nombre.substr(1));
      c = (!n || *n < 32 || *n > 255) ? ' ' : static_cast<char>(*n);
      conocida = true;
    } else if (!conocida) {
      // The form without "#": "&65;" and "&$41;" both give "A". A code of 0 or above 255 does not
      // fit the one-byte text and stays as written.
      auto n = NumeroEntidad(nombre);
      if (n && *n >= 1 && *n <= 255) {
        c = static_cast<char>(*n);
        conocida = true;
      }
    }
    if (conocida) s += c;
    else s += std::string(t.substr(i, fin - i)) + (cerrada ? ";" : "");
    i = cerrada ? fin : t.size();
  }
  return s;
}

// The part of a style before its first "|", where its letters count.
std::string_view Letras(std::string_view estilo) { return estilo.substr(0, estilo.find('|')); }

// Keeps a coordinate within the canvas limit on both sides. Callers widen to long long before
// adding, so the sum cannot overflow an int before it is cut.
int Limita(long long v) { return static_cast<int>(std::clamp<long long>(v, -kMaxLongitud, kMaxLongitud)); }

}  // namespace

// The name is compared without regard to case or outer blanks, and the first match wins. The value
// is everything after the first "=", so it may itself contain "=". An absent attribute and an
// empty value both answer an empty string.
std::string TXmlElemento::Atributo(std::string_view nombre) const {
  for (const std::string& a : Atributos) {
    size_t igual = a.find('=');
    if (igual != std::string::npos && EqualsNoCase(Trim(a.substr(0, igual)), nombre)) return a.substr(igual + 1);
  }
  return {};
}

// Recorta has to be set before Analiza runs, because LeeTexto consults it for each text it reads.
TXmlDocumento::TXmlDocumento(std::string_view texto, bool recorta) : Recorta(recorta) { Analiza(texto); }

// ---------------------------------------------------------------- parsing

TXmlElemento& TXmlDocumento::Nuevo() {
  // Elements point to each other, and Lineas points to them, by raw address, so nodos_ must be a
  // container that does not move its elements as it grows.
  if (nodos_.size() >= kMaxElementos) throw Error("Documento XML con demasiados elementos");
  return nodos_.emplace_back();
}

// Skips to the next "<" and answers what stands before the following ">", leaving pos_ just after
// it. An empty answer can mean either "<>" or the end of the text; callers tell them apart by
// checking pos_. A tag that is never closed runs to the end of the text.
std::string TXmlDocumento::LeeEtiqueta() {
  size_t abre = fuenteTexto_.find('<', pos_);
  if (abre == std::string_view::npos) {
    pos_ = fuenteTexto_.size();
    return {};
  }
  size_t cierra = fuenteTexto_.find('>', abre + 1);
  size_t fin = cierra == std::string_view::npos ? fuenteTexto_.size() : cierra;
  pos_ = cierra == std::string_view::npos ? fuenteTexto_.size() : cierra + 1;
  return Trim(fuenteTexto_.substr(abre + 1, fin - abre - 1));
}

// Reads up to the next "<" and leaves pos_ on it, so that LeeEtiqueta can follow directly.
// Entities are decoded after the cut, which lets a written "&lt;" become "<" without opening a
// tag.
std::string TXmlDocumento::LeeTexto() {
  size_t fin = std::min(fuenteTexto_.find('<', pos_), fuenteTexto_.size());
  std::string s = DecodificaEntidades(fuenteTexto_.substr(pos_, fin - pos_));
  pos_ = fin;
  // Two rounds take off one trailing CR LF pair, or up to two single line ends.
  for (int k = 0; k < 2; ++k)
    if (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return Recorta ? Trim(s) : s;
}

// Name, attributes and the empty-element mark of an element from its tag.
// Attribute values may be written in double quotes, which are removed.
void TXmlDocumento::DesdeEtiqueta(TXmlElemento& e, std::string etiqueta) {
  etiqueta = Trim(etiqueta);
  if (!etiqueta.empty() && etiqueta.back() == '/') {
    e.Vacio = true;
    etiqueta = Trim(std::string_view(etiqueta).substr(0, etiqueta.size() - 1));
  }
  if (!etiqueta.empty() && etiqueta[0] == '!') {
    e.Nombre = "!";
    e.Texto = etiqueta.substr(1);
    return;
  }
  // Only a blank ends the name, and the attributes start from that same blank.
  size_t blanco = etiqueta.find(' ');
  e.Nombre = etiqueta.substr(0, blanco);
  std::string_view resto = blanco == std::string::npos ? std::string_view() : std::string_view(etiqueta).substr(blanco);
  size_t i = 0;
  while (i < resto.size() && e.Atributos.size() < 64) {
    while (i < resto.size() && resto[i] == ' ') ++i;
    if (i >= resto.size()) break;
    std::string atributo;
    bool comillas = false;
    // A blank inside quotes does not end the attribute: a="x y" b=2 gives the two entries a=x y
    // and b=2.
    for (; i < resto.size() && (comillas || resto[i] != ' '); ++i) {
      if (resto[i] == '"') comillas = !comillas;
      else atributo += resto[i];
    }
    atributo = Trim(atributo);
    if (!atributo.empty()) e.Atributos.push_back(atributo);
  }
}

void TXmlDocumento::Analiza(std::string_view texto) {
  if (texto.size() > kMaxTexto) throw Error("Documento XML demasiado largo");
  nodos_.clear();
  // The placed pieces point into nodos_, so they cannot outlive the old tree.
  Lineas.clear();
  Raiz = nullptr;
  fuenteTexto_ = texto;
  pos_ = 0;
  for (;;) {
    std::string etiqueta = LeeEtiqueta();
    if (etiqueta.empty() && pos_ >= texto.size()) break;
    // Declarations and comments ahead of the root are passed over. The first other tag becomes the
    // root, and what follows its end is not read. Without such a tag Raiz stays null.
    if (etiqueta.empty() || etiqueta[0] == '!' || etiqueta[0] == '?') continue;
    TXmlElemento& raiz = Nuevo();
    DesdeEtiqueta(raiz, etiqueta);
    Raiz = &raiz;
    if (raiz.Vacio) raiz.Texto = LeeTexto();
    else AnalizaHijos(raiz, 1);
    break;
  }
  // The view refers to the caller's text, which need not live on after the parse.
  fuenteTexto_ = {};
}

// An element's own text, then its children up to its closing tag (or the
// end of the text); text between children becomes "#PCDATA" siblings.
void TXmlDocumento::AnalizaHijos(TXmlElemento& e, int profundidad) {
  // The parser recurses once per level, so this limit also bounds the stack it uses.
  if (profundidad > kMaxProfundidad) throw Error("Documento XML demasiado anidado");
  e.Texto = LeeTexto();
  TXmlElemento* ultimo = nullptr;
  // Both sides are upper-cased, so <b> may be closed by </B>.
  const std::string cierre = "/" + Upper(e.Nombre);
  while (pos_ < fuenteTexto_.size()) {
    std::string etiqueta = LeeEtiqueta();
    if (etiqueta.empty()) {
      if (pos_ >= fuenteTexto_.size()) return;
      continue;
    }
    std::string nombre = Upper(etiqueta.substr(0, etiqueta.find(' ')));
    if (nombre == cierre) return;
    // A closing tag has to match the innermost open element; any other one is an error. Reaching
    // the end of the text, by contrast, quietly closes whatever is still open.
    if (nombre[0] == '/') throw Error("\xA1" "Error cierre " + nombre + " sin estar abierta!");
    TXmlElemento& n = Nuevo();
    DesdeEtiqueta(n, etiqueta);
    n.Padre = &e;
    (ultimo ? ultimo->Siguiente : e.Hijo) = &n;
    ultimo = &n;
    if (!n.Vacio) AnalizaHijos(n, profundidad + 1);
    // For <a>x<b>y</b>z</a>, "x" is the text of a, "y" that of b, and "z" becomes a "#PCDATA"
    // element after b. When Recorta is set, a text of blanks between two tags comes out empty and
    // adds no element.
    std::string texto = LeeTexto();
    if (!texto.empty()) {
      TXmlElemento& t = Nuevo();
      t.Nombre = "#PCDATA";
      t.Texto = std::move(texto);
      t.Padre = &e;
      ultimo->Siguiente = &t;
      ultimo = &t;
    }
  }
}

// ---------------------------------------------------------------- styles

const std::string& TXmlDocumento::EstiloDe(const std::string& nombre) const {
  // The answer is a reference, so the empty style needs an object that outlasts the call.
  static const std::string vacio;
  auto it = mapa_.find(Upper(nombre));
  return it == mapa_.end() ? vacio : it->second;
}

// Applies the element's style to the font and sets W, L, B, R and the
// new-line flag; answers the new-line flag.
bool TXmlDocumento::AplicaEstilo(const TXmlElemento& e, CanvasFont& f) {
  // est_ is shared by the whole layout and overwritten on each call, so a caller that needs the
  // values after handling children must copy them first. Clearing it here makes an element without
  // a style answer zeros.
  est_ = {};
  const std::string& estilo = EstiloDe(e.Nombre);
  if (estilo.empty()) return false;
  std::string_view letras = Letras(estilo);
  if (letras.find('B') != std::string_view::npos) f.negrita = true;
  if (letras.find('I') != std::string_view::npos) f.cursiva = true;
  if (letras.find('U') != std::string_view::npos) f.subrayado = true;
  est_.nuevaLinea = letras.find('N') != std::string_view::npos;
  // Starts at the first "|", or at the end when there is none, which skips the loop. In
  // "BN|L10|W200" the letters are "BN" and the fields are "L10" and "W200".
  size_t p = letras.size();
  while (p < estilo.size()) {
    size_t q = std::min(estilo.find('|', p + 1), estilo.size());
    std::string_view campo = std::string_view(estilo).substr(p + 1, q - p - 1);
    p = q;
    if (campo.empty()) continue;
    char letra = ToUpper1252(campo[0]);
    std::string escrito(campo.substr(1));
    // A value written as "$name" is taken from that attribute of the element, so "W$ancho" lets
    // each element carry its own width.
    std::string valor = !escrito.empty() && escrito[0] == '$' ? e.Atributo(escrito.substr(1)) : escrito;
    std::optional<long long> n = ParseInt(Trim(valor));
    switch (letra) {
      case 'B': est_.B = Limita(n.value_or(0)); break;
      case 'L': est_.L = Limita(n.value_or(0)); break;
      case 'R': est_.R = Limita(n.value_or(0)); break;
      case 'F':
        if (!Trim(valor).empty()) f.nombre = Trim(valor);
        break;
      // Red and blue change places for the canvas: 255, which is red as a Windows number, becomes
      // 0xFF0000.
      case 'C':
        // Colours are written as the Windows colour numbers ($00BBGGRR).
        if (n) f.color = static_cast<uint32_t>(((*n & 0xFF) << 16) | (*n & 0xFF00) | ((*n >> 16) & 0xFF));
        break;
      case 'S': {
        long long v = n.value_or(static_cast<long long>(f.puntos));
        // Sizes count in half points: "S20" sets 10 points, and "S-4" takes 2 points off the
        // current size. The sign is looked for in the style as written, so a signed value coming
        // from an attribute does not make the size relative.
        bool relativa = !escrito.empty() && (escrito[0] == '+' || escrito[0] == '-');
        f.puntos = std::clamp<double>(relativa ? f.puntos + v / 2 : v / 2, 1, 200);
        break;
      }
      case 'W': {
        long long w = n.value_or(0);
        // Only W is rescaled; B, L and R are used as canvas units as they stand. On PDF a width of
        // 409 becomes 409 * 2100 / 818 = 1050.
        if (tipo_ == TipoLienzo::PDF) w = w * 2100 / 818;
        else if (Escalador) w = Escalador(Limita(w));
        est_.W = Limita(w);
        break;
      }
      default:
        break;
    }
  }
  return est_.nuevaLinea;
}

// ---------------------------------------------------------------- layout

void TXmlDocumento::Fuente(const CanvasFont& f) {
  fuente_ = f;
  lienzo_->SetFont(f);
}

int TXmlDocumento::Mide(const std::string& texto) {
  // Text in this font is drawn as a barcode, so its width comes from the barcode and not from the
  // canvas font.
  if (EqualsNoCase(fuente_.nombre, "CODABAR")) return AnchoCodabar(texto);
  return Limita(static_cast<long long>(lienzo_->TextWidth(texto)));
}

int TXmlDocumento::AltoA() { return Limita(static_cast<long long>(lienzo_->TextHeight())); }

void TXmlDocumento::Pon(TXmlElemento& e, const std::string& texto, bool blanco) {
  // Past the limit, pieces are dropped without an error while the layout carries on.
  if (Lineas.size() >= kMaxLineas) return;
  TXMlLinea l;
  l.Texto = texto;
  l.Linea = linea_;
  l.X = x_;
  l.Y = y_;
  l.Ancho = Mide(texto);
  l.Blanco = blanco;
  l.Elemento = &e;
  if (e.PrimeraLinea < 0) e.PrimeraLinea = static_cast<int>(Lineas.size());
  Lineas.push_back(std::move(l));
}

// Moves down by the height gathered so far and marks where the next line's pieces begin. It leaves
// x_ and altoLinea_ to the caller, and anything that shifts the finished line must run before it,
// because inicioLinea_ changes here.
void TXmlDocumento::FinLinea() {
  y_ = Limita(static_cast<long long>(y_) + altoLinea_);
  ++linea_;
  inicioLinea_ = Lineas.size();
}

// Spreads the spare space of a full line over its gaps between words.
void TXmlDocumento::Justifica(int limite) {
  if (inicioLinea_ >= Lineas.size()) return;
  const size_t fin = Lineas.size();
  long long huecos = 0;
  // The last piece is left out, since a blank after it is no gap between words.
  for (size_t k = inicioLinea_; k + 1 < fin; ++k) huecos += Lineas[k].Blanco ? 1 : 0;
  if (huecos == 0) return;
  const TXMlLinea& ultima = Lineas[fin - 1];
  long long sobra = std::max(0LL, static_cast<long long>(limite) - (ultima.X + ultima.Ancho));
  // The share per gap is kept in 1/256 units so that rounding does not pile up. With 10 units
  // spare over 3 gaps, d is 853 and the words after the gaps move by 3, 6 and 9.
  long long d = sobra * 256 / huecos, s = 0;
  for (size_t k = inicioLinea_; k + 1 < fin; ++k) {
    if (Lineas[k].Blanco) s += d;
    Lineas[k + 1].X = Limita(Lineas[k + 1].X + s / 256);
  }
}

// The "*" letter puts a bullet in front of a text that is not empty. The blanks around it make
// Flujo place the bullet as a piece of its own, which Dibuja recognises by its exact text.
std::string TXmlDocumento::TextoPropio(const TXmlElemento& e) const {
  const std::string& estilo = EstiloDe(e.Nombre);
  if (!e.Texto.empty() && Letras(estilo).find('*') != std::string_view::npos) return " \xBA " + e.Texto;
  return e.Texto;
}

void TXmlDocumento::Distribuye(Canvas& lienzo, int ancho, TipoLienzo tipo, TXmlElemento* raiz) {
  lienzo_ = &lienzo;
  tipo_ = tipo;
  ancho_ = std::clamp(ancho, 0, kMaxLongitud);
  Lineas.clear();
  mapa_.clear();
  for (const std::string& l : Estilos) {
    size_t igual = l.find('=');
    if (igual != std::string::npos) mapa_.emplace(Upper(Trim(l.substr(0, igual))), l.substr(igual + 1));
  }
  x_ = y_ = altoLinea_ = linea_ = 0;
  inicioLinea_ = 0;
  alineacionRaiz_ = 0;
  CanvasFont f;
  f.puntos = 10;
  if (raiz) {
    // The root's letters give the alignment of the whole text; they are read
    // before the first "|" only, so that a font name such as "Courier" does
    // not centre the document.
    const std::string& estilo = EstiloDe(raiz->Nombre);
    std::string_view letras = Letras(estilo);
    alineacionRaiz_ = letras.find('C') != std::string_view::npos   ? 1
                      : letras.find('R') != std::string_view::npos ? 2
                      : letras.find('J') != std::string_view::npos ? 3
                                                                   : 0;
    // The root's font name is read here as well, so the canvas already has it before Flujo begins.
    // In "J|FArial|S20" the name is what stands between "|F" and the next "|".
    size_t fp = estilo.find("|F");
    if (fp != std::string::npos) {
      std::string nombre = Trim(estilo.substr(fp + 2, estilo.find('|', fp + 1) - fp - 2));
      if (!nombre.empty()) f.nombre = nombre;
    }
  }
  Fuente(f);
  if (!raiz) return;
  Flujo(raiz, 0, ancho_, 0);
  if (alineacionRaiz_ == 1 || alineacionRaiz_ == 2) {
    // The spare width is counted from where the pen stopped: with a width of 1000 and x_ at 600,
    // the line where layout ended moves 200 when centred and 400 when right-aligned.
    int mueve = std::max(0, ancho_ - x_) / (alineacionRaiz_ == 1 ? 2 : 1);
    for (TXMlLinea& l : Lineas)
      if (l.Linea == linea_) l.X += mueve;
  }
}

// Lays an element and its following siblings out as running text from the
// left margin, wrapping at `limite` (measured from the box's left edge).
void TXmlDocumento::Flujo(TXmlElemento* e, int margen, int limite, int profundidad) {
  if (limite == 0) limite = ancho_;
  for (; e; e = e->Siguiente) {
    // The font is put back at the end of each round, so a style reaches the element and its
    // children but not its siblings.
    const CanvasFont guardada = fuente_;
    CanvasFont f = fuente_;
    bool nuevaLinea = AplicaEstilo(*e, f);
    // Laying out the children overwrites est_, so the element's own values are copied.
    const Estado propio = est_;
    Fuente(f);
    e->Fuente = f;
    if (propio.L > 0) x_ = Limita(static_cast<long long>(x_) + propio.L);
    std::string texto = TextoPropio(*e);
    const int altoA = AltoA();
    if (!texto.empty()) altoLinea_ = std::max(altoLinea_, altoA + propio.B);
    const int blanco = Mide(" ");
    size_t i = 0;
    while (i <= texto.size() && !texto.empty()) {
      size_t fin = std::min(texto.find(' ', i), texto.size());
      std::string pieza = texto.substr(i, fin - i);
      bool sigueBlanco = fin < texto.size();
      i = fin + 1;
      // Repeated blanks give empty pieces: they place nothing but still move the pen, so the
      // spacing of the text is kept.
      if (pieza.empty()) {
        if (sigueBlanco) x_ = Limita(static_cast<long long>(x_) + blanco);
        continue;
      }
      int ancho = Mide(pieza);
      // The second condition lets a word wider than the line stay at the margin; without it, an
      // empty line would be closed ahead of that word.
      if (static_cast<long long>(x_) + ancho > limite && x_ > margen) {
        // The order matters: Justifica needs inicioLinea_ of the line being closed, and FinLinea
        // needs that line's height, before the height restarts from this element.
        Justifica(limite);
        x_ = margen;
        FinLinea();
        altoLinea_ = altoA + propio.B;
      }
      Pon(*e, pieza, sigueBlanco);
      x_ = Limita(static_cast<long long>(x_) + ancho + (sigueBlanco ? blanco : 0));
    }
    if (e->Hijo) Hijos(*e, margen + std::max(0, propio.L), limite, profundidad + 1);
    x_ = Limita(static_cast<long long>(x_) + est_.R);
    if (nuevaLinea) {
      x_ = margen;
      FinLinea();
      altoLinea_ = 0;
    }
    Fuente(guardada);
  }
}

// The children of an element: running text, centred or right-aligned lines,
// or tab cells when the first child's style gives a width.
void TXmlDocumento::Hijos(TXmlElemento& e, int margen, int limite, int profundidad) {
  if (profundidad > kMaxProfundidad) return;
  TXmlElemento* primero = e.Hijo;
  // The first child's letters decide the alignment for the whole group of siblings.
  std::string_view letras = Letras(EstiloDe(primero->Nombre));
  const bool centrada = letras.find('C') != std::string_view::npos;
  const bool alineada = centrada || letras.find('R') != std::string_view::npos;
  // The style is applied to a throwaway font, just to learn the width it leaves in est_.
  CanvasFont prueba = fuente_;
  AplicaEstilo(*primero, prueba);
  int w = est_.W;
  auto coloca = [&](TXmlElemento* hijo, int m, int lim) {
    if (!alineada) {
      Flujo(hijo, m, lim, profundidad);
      return;
    }
    size_t desde = Lineas.size();
    Alineadas(hijo, m, centrada, profundidad);
    MueveAlineadas(desde, centrada);
  };
  if (w <= 0) {
    coloca(primero, margen, ancho_);
    return;
  }
  int m = margen;
  for (TXmlElemento* hijo = primero; hijo;) {
    TXmlElemento* siguiente = hijo->Siguiente;
    // Flujo and Alineadas walk on through the siblings, so the link is cut while one cell is laid
    // out and restored afterwards.
    hijo->Siguiente = nullptr;
    const int izq = x_;
    coloca(hijo, m, w == 0 ? limite : w);
    hijo->Siguiente = siguiente;
    CanvasFont p = fuente_;
    // Placing the cell has overwritten est_, so its style is read again. The next cell starts at a
    // fixed place whatever the text took: from 100 with W 300 and R 20, at 420.
    AplicaEstilo(*hijo, p);
    x_ = Limita(static_cast<long long>(izq) + est_.W + est_.R);
    m = x_;
    if (siguiente) {
      p = fuente_;
      AplicaEstilo(*siguiente, p);
      w = est_.W;
    }
    hijo = siguiente;
  }
}

// The shift is worked out from x_, the end of the line, so this must run before x_ returns to the
// margin. The Alineada mark keeps a piece from moving twice when nested groups and line ends cover
// the same range.
void TXmlDocumento::MueveAlineadas(size_t desde, bool centrada) {
  int mueve = std::max(0, ancho_ - x_) / (centrada ? 2 : 1);
  for (size_t k = desde; k < Lineas.size(); ++k)
    if (!Lineas[k].Alineada) {
      Lineas[k].X = Limita(static_cast<long long>(Lineas[k].X) + mueve);
      Lineas[k].Alineada = true;
    }
}

void TXmlDocumento::NuevaLineaAlineada(int margen, bool centrada) {
  MueveAlineadas(inicioLinea_, centrada);
  x_ = margen;
  FinLinea();
  altoLinea_ = 0;
}

// Length of the longest prefix of the text that fits in `disponible`: the
// whole text, or a prefix that ends just before a blank; 0 when none fits.
size_t TXmlDocumento::Encaja(const std::string& texto, int disponible) {
  // The whole text is measured in one go first. Once that fails, the loop below never accepts the
  // last word, even if the widths added one by one would seem to fit.
  if (Mide(texto) <= disponible) return texto.size();
  const long long blanco = Mide(" ");
  size_t mejor = 0;
  long long suma = 0;
  for (size_t i = 0; i < texto.size();) {
    size_t fin = std::min(texto.find(' ', i), texto.size());
    // With words 40, 30 and 50 wide, a blank of 10 and 90 available, the sums are 40, 80 and 140,
    // so the cut falls after the second word.
    suma += Mide(texto.substr(i, fin - i)) + (i > 0 ? blanco : 0);
    if (suma > disponible || fin >= texto.size()) break;
    mejor = fin;
    i = fin + 1;
  }
  return mejor;
}

// Lines of a centred or right-aligned group: each text is placed in the
// longest pieces that fit, and every finished line is moved right.
void TXmlDocumento::Alineadas(TXmlElemento* e, int margen, bool centrada, int profundidad) {
  if (profundidad > kMaxProfundidad) return;
  for (; e; e = e->Siguiente) {
    const CanvasFont guardada = fuente_;
    CanvasFont f = fuente_;
    bool nuevaLinea = AplicaEstilo(*e, f);
    const Estado propio = est_;
    Fuente(f);
    e->Fuente = f;
    if (propio.W > 0) {
      // A tab cell inside centred lines: laid out at the current position
      // with its own width; its lines raise the line's height.
      const int y0 = y_, x0 = x_;
      const size_t inicio = inicioLinea_;
      TXmlElemento* siguiente = e->Siguiente;
      e->Siguiente = nullptr;
      Flujo(e, x0, x0 + propio.W, profundidad + 1);
      e->Siguiente = siguiente;
      altoLinea_ = std::max(altoLinea_, y_ - y0 + altoLinea_);
      y_ = y0;
      inicioLinea_ = inicio;
      x_ = Limita(static_cast<long long>(x0) + propio.W);
      Fuente(guardada);
      continue;
    }
    std::string resto = TextoPropio(*e);
    if (!resto.empty()) altoLinea_ = std::max(altoLinea_, AltoA() + propio.B);
    while (!resto.empty()) {
      size_t n = Encaja(resto, ancho_ - x_);
      // When not even one word fits after earlier content, the line is closed and the text tried
      // again at the margin.
      if (n == 0 && x_ > margen) {
        NuevaLineaAlineada(margen, centrada);
        altoLinea_ = AltoA() + propio.B;
        n = Encaja(resto, ancho_ - x_);
      }
      // A single word wider than the line is placed whole together with the rest of the text,
      // which also guarantees that the loop ends.
      if (n == 0) n = resto.size();
      std::string pieza = resto.substr(0, n);
      Pon(*e, pieza, false);
      x_ = Limita(static_cast<long long>(x_) + Mide(pieza));
      // Encaja cuts just before a blank, and that blank is dropped at the line break.
      resto = n < resto.size() ? resto.substr(n + 1) : std::string();
      if (!resto.empty()) {
        NuevaLineaAlineada(margen, centrada);
        altoLinea_ = AltoA() + propio.B;
      }
    }
    if (e->Hijo) Alineadas(e->Hijo, margen + std::max(0, propio.L), centrada, profundidad + 1);
    x_ = Limita(static_cast<long long>(x_) + propio.R);
    // The line break is held back when loose text follows directly, so that text continues on the
    // same line.
    if (nuevaLinea && !(e->Siguiente && e->Siguiente->Nombre == "#PCDATA")) NuevaLineaAlineada(margen, centrada);
    Fuente(guardada);
  }
}

void TXmlDocumento::Traslada(int dx, int dy) {
  for (TXMlLinea& l : Lineas) {
    l.X = Limita(static_cast<long long>(l.X) + dx);
    l.Y = Limita(static_cast<long long>(l.Y) + dy);
  }
}

// ---------------------------------------------------------------- drawing

void TXmlDocumento::Dibuja(Canvas& lienzo, TipoLienzo, const CanvasFont& restaura) {
  for (TXMlLinea& l : Lineas) {
    if (l.Texto.empty() || !l.Elemento) continue;
    const CanvasFont& f = l.Elemento->Fuente;
    lienzo.SetFont(f);
    if (EqualsNoCase(f.nombre, "CODABAR")) {
      l.Ancho = DibujaCodabar(lienzo, l.X, l.Y, 30, l.Texto);
    } else {
      // The bullet sits at mid-height of the line: half the font size lower.
      double baja = l.Texto == "\xBA" ? f.puntos * 254.0 / 72.0 / 2 : 0;
      // For a 10 point bullet the shift is 10 * 254 / 72 / 2, about 17.6 units.
      lienzo.Text(l.X, l.Y + baja, l.Texto);
      l.Ancho = Limita(static_cast<long long>(lienzo.TextWidth(l.Texto)));
    }
    l.Alto = Limita(static_cast<long long>(lienzo.TextHeight()));
  }
  lienzo.SetFont(restaura);
}

}  // namespace vv
