#include "kernel/DibujoBloque.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "kernel/KestoLector.h"
#include "kernel/Utiles.h"
#include "kernel/XmlDocumento.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Log.h"

namespace vv {

namespace {

constexpr char kSeparador = '\xFE';  // "þ" between the elements of a list
constexpr size_t kMaxElementosLista = 5000;
constexpr long long kMaxGeometria = 100000;  // layout units any coordinate may reach
constexpr int kMaxAnidado = 32;  // nesting the header normalisation follows

// The style map every text element is laid out with.
const std::vector<std::string>& EstilosBloque() {
  static const std::vector<std::string> e = {
      "b=B",        "doc=j|FArial", "i=I",  "u=U",  "center=C",   "right=R",  "p=N",
      "font=|S$size", "t=j|W$w|R8", "br=N", "bullet=*", "name=|F$name"};
  return e;
}

// A geometry number; unreadable ones count as 0 and every one is kept far
// inside what the arithmetic of positions can carry.
long long Numero(std::string_view s, long long si_no = 0) {
  return std::clamp(ParseInt(Trim(s)).value_or(si_no), -1000000000LL, 1000000000LL);
}

std::vector<std::string_view> Parte(std::string_view s, char sep) {
  std::vector<std::string_view> v;
  size_t i = 0;
  for (;;) {
    size_t p = s.find(sep, i);
    v.push_back(s.substr(i, p == std::string_view::npos ? std::string_view::npos : p - i));
    if (p == std::string_view::npos) return v;
    i = p + 1;
  }
}

// The content of a text element between the first and the second "#".
std::string EntreAlmohadillas(std::string_view linea) {
  size_t igual = linea.find('=');
  size_t a = linea.find('#', igual == std::string_view::npos ? 0 : igual);
  if (a == std::string_view::npos) return {};
  size_t b = linea.find('#', a + 1);
  return std::string(linea.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1));
}

bool TextoVacio(std::string_view linea) {
  if (LeeElemento(linea).tipo != "*") return false;
  std::string c = EntreAlmohadillas(linea);
  for (const char* marca : {"<doc>", "</doc>", "<p>", "</p>"}) c = ReemplazaTexto(c, marca, "", kReemplazaTodo | kIgnoraMayusculas);
  return Trim(c).empty();
}

// Text and name of the first tag of a text: upper-cased and trimmed.
bool PrimeraEtiqueta(std::string_view texto, std::string& etiqueta, std::string& nombre) {
  size_t a = texto.find('<');
  size_t b = a == std::string_view::npos ? a : texto.find('>', a + 1);
  if (b == std::string_view::npos) return false;
  etiqueta = Upper(Trim(texto.substr(a + 1, b - a - 1)));
  nombre = etiqueta.substr(0, etiqueta.find(' '));
  return !nombre.empty();
}

// The non-empty inner texts of the successive <name> ... </name> blocks of a
// text, nested tags kept with what they hold.
std::string Recoge(std::string_view texto, const std::string& nombre, int profundidad) {
  if (profundidad > kMaxAnidado) return {};
  std::string resultado;
  const std::string cierre = "</" + nombre + ">";
  size_t pos = 0;
  for (;;) {
    size_t s = FindNoCase(texto, "<" + nombre + ">", pos);
    if (s == std::string_view::npos) s = FindNoCase(texto, "<" + nombre + " ", pos);
    if (s == std::string_view::npos) break;
    size_t e = FindNoCase(texto, cierre, s);
    if (e == std::string_view::npos) break;
    size_t gt = texto.find('>', s);
    std::string dentro = Trim(texto.substr(gt + 1, e - gt - 1));
    std::string etiqueta, interior;
    if (PrimeraEtiqueta(dentro, etiqueta, interior) && interior[0] != '/')
      dentro = "<" + etiqueta + ">" + Recoge(dentro, interior, profundidad + 1) + "</" + interior + ">";
    resultado += dentro;
    pos = e + cierre.size();
  }
  return resultado;
}

// A key that stores each picture once in the PDF: its source and its bytes.
std::string ClaveImagen(const std::string& fuente, const std::string& datos) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char ch : datos) h = (h ^ ch) * 1099511628211ULL;
  char huella[24];
  std::snprintf(huella, sizeof huella, "#%016llx", static_cast<unsigned long long>(h));
  return "XML:" + fuente + huella;
}

std::string DatosImagen(const std::string& fuente, const OrigenImagenes& origen) {
  if (!fuente.empty() && fuente[0] == '#') {
    std::string sql = fuente.substr(1);
    if (!ConsultaDeLectura(sql)) {
      Escribe("XML: consulta de imagen rechazada: " + sql);
      return {};
    }
    if (!origen.consulta) return {};
    return origen.consulta(sql);
  }
  kesto::AjustesLector a;
  a.dirsPermitidos = origen.directorios;
  a.fotos = origen.fotos;
  return kesto::DatosImagen(fuente, a);
}

void DibujaImagen(const ElementoBloque& e, Canvas& lienzo, const OrigenImagenes& origen) {
  std::string datos = DatosImagen(e.fuente, origen);
  if (datos.empty() || !lienzo.Image(ClaveImagen(e.fuente, datos), datos, ALienzo(e.izq), ALienzo(e.arriba),
                                     ALienzo(e.izq + e.ancho), ALienzo(e.arriba + e.alto)))
    Escribe("XML: imagen no disponible " + e.fuente);
}

// A text written without markup, or with words before its first tag, would
// have no root or lose those words; as the content of a `doc` root it is
// drawn like any other text of the model.
std::string ConRaiz(const std::string& contenido) {
  size_t p = contenido.find_first_not_of(" \t\r\n");
  if (p == std::string::npos || contenido[p] == '<') return contenido;
  return "<doc>" + contenido + "</doc>";
}

void DibujaTexto(const ElementoBloque& e, Canvas& lienzo) {
  try {
    TXmlDocumento doc(ConRaiz(e.contenido), false);
    doc.Estilos = EstilosBloque();
    doc.Distribuye(lienzo, static_cast<int>(ALienzo(e.ancho)), TipoLienzo::PDF, doc.Raiz);
    doc.Traslada(static_cast<int>(ALienzo(e.izq)), static_cast<int>(ALienzo(e.arriba)));
    doc.Dibuja(lienzo, TipoLienzo::PDF);
  } catch (const Error& ex) {
    Escribe(std::string("XML: texto sin dibujar: ") + ex.what());
  }
}

bool GeometriaSensata(const ElementoBloque& e) {
  auto dentro = [](long long v, long long min) { return v >= min && v <= kMaxGeometria; };
  return dentro(e.izq, -kMaxGeometria) && dentro(e.arriba, -kMaxGeometria) && dentro(e.ancho, 0) &&
         dentro(e.alto, 0);
}

// The value of a key of the block ("cbt=..."), the first line that names it.
std::string Valor(std::string_view bloque, std::string_view clave) {
  for (std::string_view l : Parte(bloque, '\n')) {
    size_t igual = l.find('=');
    if (igual != std::string_view::npos && EqualsNoCase(Trim(l.substr(0, igual)), clave)) {
      std::string v(l.substr(igual + 1));
      while (!v.empty() && v.back() == '\r') v.pop_back();
      return v;
    }
  }
  return {};
}

}  // namespace

long long ALienzo(long long n) { return n * 2970 / 1200; }

ElementoBloque LeeElemento(std::string_view linea) {
  ElementoBloque e;
  size_t igual = linea.find('=');
  if (igual == std::string_view::npos) return e;
  std::string_view tras = linea.substr(igual + 1);
  e.tipo = std::string(tras.substr(0, tras.find_first_of(",|")));
  std::vector<std::string_view> campos = Parte(tras, '|');
  if (campos.size() > 1) {
    std::vector<std::string_view> g = Parte(campos[1], ',');
    long long* destino[4] = {&e.izq, &e.arriba, &e.ancho, &e.alto};
    for (size_t k = 0; k < 4 && k < g.size(); ++k) *destino[k] = Numero(g[k]);
  }
  if (campos.size() > 2) e.fuente = Trim(campos[2]);
  size_t almohadilla = tras.find('#');
  if (almohadilla != std::string_view::npos) e.contenido = std::string(tras.substr(almohadilla + 1));
  return e;
}

std::vector<std::string> LineasLista(std::string_view lista) {
  std::vector<std::string> v;
  size_t i = 0;
  while (i <= lista.size() && v.size() < kMaxElementosLista) {
    size_t p = std::min(lista.find_first_of("\xFE\r\n", i), lista.size());
    std::string_view l = lista.substr(i, p - i);
    if (l.find('=') != std::string_view::npos) v.emplace_back(l);
    i = p + 1;
  }
  return v;
}

long long AltoLista(std::string_view lista) {
  long long alto = 0;
  for (const std::string& l : LineasLista(lista)) {
    ElementoBloque e = LeeElemento(l);
    alto = std::max(alto, e.arriba + e.alto);
  }
  return alto;
}

long long PrimerArriba(std::string_view lista) {
  std::vector<std::string> v = LineasLista(lista);
  if (v.empty()) return 10000;
  size_t igual = v[0].find('=');
  size_t barra = v[0].find('|', igual);
  if (barra == std::string::npos) return 10000;
  std::vector<std::string_view> g = Parte(Parte(std::string_view(v[0]).substr(barra + 1), '|')[0], ',');
  if (g.size() < 2) return 10000;
  return Numero(g[1], 10000);
}

std::string DesplazaLista(std::string_view lista, long long d) {
  std::string r;
  size_t i = 0;
  while (i <= lista.size()) {
    size_t p = std::min(lista.find(kSeparador, i), lista.size());
    std::string el(lista.substr(i, p - i));
    size_t igual = el.find('=');
    size_t barra = igual == std::string::npos ? igual : el.find('|', igual);
    size_t c1 = barra == std::string::npos ? barra : el.find(',', barra);
    size_t fin = c1 == std::string::npos ? c1 : el.find_first_of(",|", c1 + 1);
    if (c1 != std::string::npos) {
      if (fin == std::string::npos) fin = el.size();
      long long arriba = Numero(std::string_view(el).substr(c1 + 1, fin - c1 - 1));
      el.replace(c1 + 1, fin - c1 - 1, IntToStr(arriba + d));
    }
    r += el;
    if (p < lista.size()) r += kSeparador;
    i = p + 1;
  }
  return r;
}

std::string ContenidoNormalizado(std::string_view contenido) {
  std::string etiqueta, nombre;
  if (!PrimeraEtiqueta(contenido, etiqueta, nombre)) return {};
  std::string dentro = Recoge(contenido, nombre, 0);
  return dentro.empty() ? std::string() : "<" + etiqueta + ">" + dentro + "</" + nombre + ">";
}

std::string ReapilaCabecera(std::string_view lista, long long t) {
  std::vector<std::string> lineas = LineasLista(lista);
  auto primera = std::find_if(lineas.begin(), lineas.end(), [](const std::string& l) { return !TextoVacio(l); });
  if (primera == lineas.end() || LeeElemento(*primera).arriba >= t - 5) return std::string(lista);
  std::string r;
  long long arriba = t + 2;
  for (const std::string& l : lineas) {
    std::string contenido = ContenidoNormalizado(EntreAlmohadillas(l));
    if (contenido.empty()) continue;
    ElementoBloque e = LeeElemento(l);
    if (!r.empty()) r += kSeparador;
    r += l.substr(0, l.find('=')) + "=*,0|" + IntToStr(e.izq) + "," + IntToStr(arriba) + "," + IntToStr(e.ancho) +
         ",20||0|#" + contenido;
    arriba += 20;
  }
  return r;
}

bool ConsultaDeLectura(std::string_view sql) {
  std::string s = Trim(sql);
  if (!s.empty() && s.back() == ';') s = Trim(std::string_view(s).substr(0, s.size() - 1));
  if (!StartsWithNoCase(s, "SELECT") || s.size() < 7 || !std::isspace(static_cast<unsigned char>(s[6]))) return false;
  // Outside quoted literals: no second statement, no comment that could
  // hide one, and no SELECT ... INTO that writes a table.
  bool comillas = false;
  std::string fuera;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\'') comillas = !comillas;
    if (comillas) continue;
    if (c == ';' || (c == '-' && i + 1 < s.size() && s[i + 1] == '-') || (c == '/' && i + 1 < s.size() && s[i + 1] == '*'))
      return false;
    fuera += std::isspace(static_cast<unsigned char>(c)) ? ' ' : ToUpper1252(c);
  }
  fuera = " " + fuera + " ";
  for (const char* palabra : {" INTO ", " UPDATE ", " DELETE ", " INSERT ", " DROP ", " ALTER ", " CREATE ", " EXEC "})
    if (fuera.find(palabra) != std::string::npos) return false;
  return !comillas;
}

std::string EscapaDatoBloque(std::string_view dato) {
  std::string r;
  for (char c : dato) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '#': r += "&35;"; break;
      case '|': r += "&124;"; break;
      case kSeparador: r += "&254;"; break;
      case '\r':
      case '\n': r += ' '; break;
      default: r += c;
    }
  }
  return r;
}

void DibujaElementos(std::string_view lista, Canvas& lienzo, const OrigenImagenes& origen) {
  for (const std::string& l : LineasLista(lista)) {
    ElementoBloque e = LeeElemento(l);
    if (e.tipo != "G" && e.tipo != "r" && e.tipo != "*") continue;
    if (!GeometriaSensata(e)) {
      Escribe("XML: elemento fuera de la p\xE1gina: " + l.substr(0, 200));
      continue;
    }
    if (e.tipo == "G") {
      DibujaImagen(e, lienzo, origen);
    } else if (e.tipo == "r") {
      lienzo.Rectangle(ALienzo(e.izq), ALienzo(e.arriba), ALienzo(e.izq + e.ancho), ALienzo(e.arriba) + e.alto - 1, true,
                       0x000000, 0, 0);
    } else {
      DibujaTexto(e, lienzo);
    }
  }
}

void DibujaBloque(Canvas& lienzo, std::string_view bloque, int arribaCuerpo, const OrigenImagenes& origen) {
  const long long t = static_cast<long long>(arribaCuerpo) * 1200 / 2970;
  std::string cabecera = ReapilaCabecera(Valor(bloque, "cbt"), t);
  DibujaElementos(cabecera, lienzo, origen);

  std::string modelo = Valor(bloque, "mode");
  long long h = AltoLista(cabecera), m = PrimerArriba(modelo);
  if (m < h + 4) modelo = DesplazaLista(modelo, h - m + 4);
  DibujaElementos(modelo, lienzo, origen);

  // The body follows both headers; one laid out for a shorter page header
  // would otherwise be hidden under them.
  std::string cuerpo = Valor(bloque, "resulta");
  long long encima = std::max(h, AltoLista(modelo)), b = PrimerArriba(cuerpo);
  if (b < encima + 4) cuerpo = DesplazaLista(cuerpo, encima - b + 4);
  DibujaElementos(cuerpo, lienzo, origen);

  std::string pie = Valor(bloque, "piet");
  long long alto = Numero(Valor(bloque, "pie"));
  DibujaElementos(DesplazaLista(pie, 1200 - alto - AltoLista(pie)), lienzo, origen);
}

}  // namespace vv
