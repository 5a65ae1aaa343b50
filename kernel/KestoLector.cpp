#include "kernel/KestoLector.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/Cp1252.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Log.h"

namespace vv::kesto {

namespace {

// HTML 3.2 names of the Latin-1 characters 160 to 255, in code order.
const char* const kEntidades[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

constexpr size_t kMaxEtiqueta = 8192;
constexpr size_t kMaxAtributos = 64;
constexpr long long kMaxBytesImagen = 20LL * 1024 * 1024;

// The 16 colour names of HTML 3.2.
const std::map<std::string, uint32_t>& ColoresConNombre() {
  static const std::map<std::string, uint32_t> m = {
      {"BLACK", 0x000000}, {"SILVER", 0xC0C0C0}, {"GRAY", 0x808080},   {"WHITE", 0xFFFFFF},
      {"MAROON", 0x800000}, {"RED", 0xFF0000},   {"PURPLE", 0x800080}, {"FUCHSIA", 0xFF00FF},
      {"GREEN", 0x008000}, {"LIME", 0x00FF00},   {"OLIVE", 0x808000},  {"YELLOW", 0xFFFF00},
      {"NAVY", 0x000080},  {"BLUE", 0x0000FF},   {"TEAL", 0x008080},   {"AQUA", 0x00FFFF},
      {"GREY", 0x808080}};
  return m;
}

struct Atributos {
  std::vector<std::pair<std::string, std::string>> lista;
  const std::string* Busca(std::string_view nombre) const {
    for (const auto& [n, v] : lista)
      if (n == nombre) return &v;
    return nullptr;
  }
};

struct Etiqueta {
  std::string nombre;  // upper case, without "/"
  bool cierre = false;
  Atributos atr;
};

// Splits the text of a tag ("TD WIDTH=30 ALIGN=\"right\"") into name and attributes.
Etiqueta LeeEtiqueta(std::string_view t) {
  Etiqueta e;
  size_t i = 0;
  while (i < t.size() && static_cast<unsigned char>(t[i]) <= ' ') ++i;
  if (i < t.size() && t[i] == '/') {
    e.cierre = true;
    ++i;
  }
  size_t ini = i;
  while (i < t.size() && static_cast<unsigned char>(t[i]) > ' ' && t[i] != '/' && t[i] != '=') ++i;
  e.nombre = Upper(t.substr(ini, i - ini));
  while (i < t.size() && e.atr.lista.size() < kMaxAtributos) {
    while (i < t.size() && (static_cast<unsigned char>(t[i]) <= ' ' || t[i] == '/')) ++i;
    ini = i;
    while (i < t.size() && static_cast<unsigned char>(t[i]) > ' ' && t[i] != '=') ++i;
    if (i == ini) {
      ++i;
      continue;
    }
    std::string nombre = Upper(t.substr(ini, i - ini));
    while (i < t.size() && static_cast<unsigned char>(t[i]) <= ' ') ++i;
    std::string valor;
    if (i < t.size() && t[i] == '=') {
      ++i;
      while (i < t.size() && static_cast<unsigned char>(t[i]) <= ' ') ++i;
      if (i < t.size() && (t[i] == '"' || t[i] == '\'')) {
        char q = t[i++];
        size_t fin = t.find(q, i);
        if (fin == std::string_view::npos) fin = t.size();
        valor = std::string(t.substr(i, fin - i));
        i = fin + 1;
      } else {
        ini = i;
        while (i < t.size() && static_cast<unsigned char>(t[i]) > ' ') ++i;
        valor = std::string(t.substr(ini, i - ini));
      }
    }
    // A quote escaped with a backslash inside a layout comment.
    if (valor.size() >= 2 && valor.front() == '\\' && valor.back() == '"') valor = valor.substr(1, valor.size() - 2);
    if (!valor.empty() && valor.back() == '\\') valor.pop_back();
    e.atr.lista.emplace_back(std::move(nombre), std::move(valor));
  }
  return e;
}

struct Longitud {
  bool hay = false;
  bool pct = false;
  long long valor = 0;
};

// A length as written: "50%", "#1F" (hexadecimal) or a plain number, bounded.
Longitud LeeLongitud(const std::string* s) {
  Longitud l;
  if (!s) return l;
  std::string t = Trim(*s);
  if (t.empty()) return l;
  long long v = 0;
  size_t i = 0;
  bool neg = false;
  if (t[0] == '#') {
    for (i = 1; i < t.size() && std::isxdigit(static_cast<unsigned char>(t[i])) && i < 12; ++i)
      v = v * 16 + (std::isdigit(static_cast<unsigned char>(t[i])) ? t[i] - '0' : (t[i] | 0x20) - 'a' + 10);
    if (i == 1) return l;
  } else {
    if (t[0] == '-' || t[0] == '+') {
      neg = t[0] == '-';
      i = 1;
    }
    size_t ini = i;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && i < 12; ++i) v = v * 10 + (t[i] - '0');
    if (i == ini) return l;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;  // absurd digits: capped below
    if (i < t.size() && t[i] == '.')
      for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]));) ++i;
    l.pct = i < t.size() && t[i] == '%';
  }
  l.hay = true;
  l.valor = std::clamp<long long>(neg ? -v : v, -kMaxLongitudDiseno, kMaxLongitudDiseno);
  if (l.pct) l.valor = std::clamp<long long>(l.valor, 0, 100);
  return l;
}

std::optional<uint32_t> LeeColor(const std::string* s) {
  if (!s) return std::nullopt;
  std::string t = Upper(Trim(*s));
  if (t.empty()) return std::nullopt;
  auto it = ColoresConNombre().find(t);
  if (it != ColoresConNombre().end()) return it->second;
  if (t[0] != '#') t = "#" + t;
  if (t.size() < 2 || t.size() > 7) return std::nullopt;
  uint32_t v = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    char c = t[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
  }
  return v;
}

bool EsLetra(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// State carried by the open tags; closing a tag restores what it found.
struct Estado {
  Estilo estilo;
  Alineacion alin = Alineacion::Izquierda;
  bool alinJustificada = false;
  int sangria = 0;
  int marca = 0;
  int grupo = 0;
  int caso = 0;  // 1 upper, 2 lower, 3 capitalised
  bool pre = false;
  int oculto = 0;
  int listas = 0;  // list counters in use
  int anchoParrafo = -1;
};

struct EtiquetaAbierta {
  std::string nombre;
  Estado antes;
  int tablas = 0;  // tables open when this tag opened
};

struct ContextoTabla {
  Flujo* padre;
  size_t indice;  // position of the table block in its parent flow
  bool enCelda = false;
  bool enTitulo = false;
  Flujo titulo;
};

class Lector {
 public:
  Lector(std::string_view t, const AjustesLector& a) : t_(t), a_(a) {
    doc_.caras = {a.fuenteVariable, a.fuenteFija, a.fuenteVariable};
    // A table opened inside a caption keeps a pointer to the caption held
    // here: the contexts must never move.
    tablas_.reserve(kMaxTablasAnidadas + 1);
  }

  Documento Lee() {
    while (i_ < t_.size()) Paso();
    while (!tablas_.empty()) CierraTabla();
    return std::move(doc_);
  }

 private:
  int Escalado(long long n) const {
    int d = a_.divisor == 0 ? 1 : a_.divisor;
    return static_cast<int>(n * a_.escala / d);
  }

  void Paso() {
    char c = t_[i_];
    if (c == '<') {
      Menor();
    } else if (c == '&') {
      Ampersand();
    } else if (c == '{') {
      Llave();
    } else {
      Caracter(c);
      ++i_;
    }
  }

  void Menor() {
    std::string_view resto = t_.substr(i_);
    if (resto.size() >= 2 && resto[1] == '<') {
      Caracter('<');
      i_ += 2;
      return;
    }
    if (resto.substr(0, 4) == "<!--") {
      size_t fin = t_.find("-->", i_ + 4);
      std::string_view cuerpo = t_.substr(i_ + 4, (fin == std::string_view::npos ? t_.size() : fin) - i_ - 4);
      i_ = fin == std::string_view::npos ? t_.size() : fin + 3;
      Comentario(cuerpo);
      return;
    }
    if (resto.size() < 2 || !(EsLetra(resto[1]) || resto[1] == '/' || resto[1] == '!')) {
      Caracter('<');
      ++i_;
      return;
    }
    size_t fin = t_.find('>', i_ + 1);
    if (fin == std::string_view::npos || fin - i_ > kMaxEtiqueta) fin = std::min(t_.size(), i_ + kMaxEtiqueta);
    std::string_view cuerpo = t_.substr(i_ + 1, fin - i_ - 1);
    i_ = std::min(t_.size(), fin + 1);
    if (cuerpo[0] == '!') {
      if (StartsWithNoCase(cuerpo.substr(1), "ZEPAL")) Comentario(cuerpo.substr(1));
      return;
    }
    Etiqueta e = LeeEtiqueta(cuerpo);
    if (!e.cierre && (e.nombre == "SCRIPT" || e.nombre == "STYLE")) {
      SaltaHasta("</" + e.nombre);
      return;
    }
    if (!e.cierre && e.nombre == "XML") {
      Xml();
      return;
    }
    Aplica(e);
  }

  void SaltaHasta(const std::string& cierre) {
    size_t p = FindNoCase(t_, cierre, i_);
    if (p == std::string_view::npos) {
      i_ = t_.size();
      return;
    }
    size_t fin = t_.find('>', p);
    i_ = fin == std::string_view::npos ? t_.size() : fin + 1;
  }

  // A comment is a layout instruction when it starts with ZEPAL, or carries
  // the running sum of the following paragraphs.
  void Comentario(std::string_view c) {
    std::string_view s = c;
    while (!s.empty() && static_cast<unsigned char>(s[0]) <= ' ') s.remove_prefix(1);
    if (StartsWithNoCase(s, "ZEPAL")) {
      s.remove_prefix(5);
      while (!s.empty() && static_cast<unsigned char>(s[0]) <= ' ') s.remove_prefix(1);
      bool cierre = !s.empty() && s[0] == '/';
      if (cierre) s.remove_prefix(1);
      Etiqueta e = LeeEtiqueta(s);
      e.nombre = "H" + e.nombre;
      e.cierre = cierre;
      Aplica(e);
      return;
    }
    size_t p = FindNoCase(c, "SUMA=");
    if (p == std::string_view::npos) return;
    Etiqueta e = LeeEtiqueta("X " + std::string(c.substr(p)));
    if (const std::string* v = e.atr.Busca("SUMA")) suma_ = *v;
  }

  void Xml() {
    size_t p = FindNoCase(t_, "</XML>", i_);
    size_t fin = p == std::string_view::npos ? t_.size() : p;
    Bloque b;
    b.tipo = Bloque::Xml;
    b.xml = std::string(t_.substr(i_, fin - i_));
    i_ = p == std::string_view::npos ? t_.size() : p + 6;
    NuevoBloque(std::move(b));
  }

  // "&name;" or "&#n;", ending at ";" or a line feed within 20 characters;
  // an ampersand that starts no entity is printed as it stands.
  void Ampersand() {
    size_t j = i_ + 1;
    while (j < t_.size() && j - i_ <= 20 && t_[j] != ';' && t_[j] != '\n' &&
           (std::isalnum(static_cast<unsigned char>(t_[j])) || (j == i_ + 1 && t_[j] == '#')))
      ++j;
    bool cierra = j < t_.size() && j > i_ + 1 && j - i_ <= 20 && (t_[j] == ';' || t_[j] == '\n');
    if (!cierra) {
      Caracter('&');
      ++i_;
      return;
    }
    std::string_view nombre = t_.substr(i_ + 1, j - i_ - 1);
    i_ = t_[j] == ';' ? j + 1 : j;
    char c = '#';
    if (nombre[0] == '#') {
      auto n = ParseInt(nombre.substr(1));
      c = (!n || *n < 32 || *n > 255) ? ' ' : static_cast<char>(*n);
    } else {
      c = Entidad(nombre);
    }
    Caracter(c, true);
  }

  // Page fields between braces; any other brace text is printed.
  void Llave() {
    size_t fin = t_.find('}', i_ + 1);
    if (fin == std::string_view::npos || fin - i_ > 64) {
      Caracter('{');
      ++i_;
      return;
    }
    std::string_view dentro = t_.substr(i_ + 1, fin - i_ - 1);
    if (dentro.find_first_of("{<\r\n") != std::string_view::npos) {
      Caracter('{');
      ++i_;
      return;
    }
    Trozo tr;
    tr.tipo = Trozo::CampoPagina;
    std::string nombre = Upper(dentro);
    size_t igual = dentro.find('=');
    size_t dos = dentro.find(':');
    bool ok = true;
    if (nombre == "NP") {
      tr.campo = Campo::NumPagina;
    } else if (nombre == "PT") {
      tr.campo = Campo::TotalPaginas;
    } else if (nombre == "HA") {
      tr.campo = Campo::Hora;
    } else if (nombre == "FH") {
      tr.campo = Campo::Fecha;
    } else if (nombre == "SUMA") {
      tr.campo = Campo::Suma;
    } else if (igual != std::string_view::npos && igual > 0) {
      tr.campo = Campo::Asigna;
      tr.texto = Upper(Trim(dentro.substr(0, igual)));
      tr.valor = std::string(dentro.substr(igual + 1));
    } else if (dos != std::string_view::npos && dos > 0 && ParseInt(dentro.substr(dos + 1))) {
      tr.campo = Campo::Variable;
      tr.texto = Upper(Trim(dentro.substr(0, dos)));
      tr.reserva = static_cast<int>(std::clamp<long long>(*ParseInt(dentro.substr(dos + 1)), 0, 200));
    } else {
      ok = false;
    }
    if (!ok) {
      Caracter('{');
      ++i_;
      return;
    }
    i_ = fin + 1;
    if (e_.oculto > 0) return;
    blanco_ = false;
    bool numero = tr.campo == Campo::NumPagina || tr.campo == Campo::TotalPaginas;
    AgregaTrozo(std::move(tr));
    if (numero) MarcaNumerada();
  }

  // One character of text: blanks collapse outside PRE, control characters
  // are not printed, line ends break the line only inside PRE.
  void Caracter(char c, bool literal = false) {
    if (e_.oculto > 0) return;
    unsigned char u = static_cast<unsigned char>(c);
    if (!literal && u < 32) {
      if (e_.pre && (c == '\n' || c == '\r')) {
        if (c == '\n' && i_ > 0 && t_[i_ - 1] == '\r') return;
        Trozo tr;
        tr.tipo = Trozo::Salto;
        AgregaTrozo(std::move(tr));
        return;
      }
      if (c == '\r' || c == '\n' || c == '\t') c = ' ';
      else return;
    }
    if (c == ' ' && !e_.pre) {
      if (blanco_) return;
      blanco_ = true;
    } else {
      blanco_ = c == ' ';
    }
    if (c == ' ' && !e_.pre && !HayParrafo()) return;  // a leading blank starts no paragraph
    // A new paragraph counts as following a blank: its first letter is
    // capitalised, so the case is chosen once the paragraph is open.
    Bloque& b = ParrafoActual();
    if (e_.caso == 1) c = ToUpper1252(c);
    else if (e_.caso == 2) c = ToLower1252(c);
    else if (e_.caso == 3) c = previoBlanco_ ? ToUpper1252(c) : ToLower1252(c);
    previoBlanco_ = c == ' ';
    int est = IndiceEstilo();
    if (b.trozos.empty() || b.trozos.back().tipo != Trozo::Texto || b.trozos.back().estilo != est) {
      Trozo tr;
      tr.estilo = est;
      b.trozos.push_back(std::move(tr));
    }
    b.trozos.back().texto += c;
    if (++b.bytes >= kMaxBytesParrafo) nuevoParrafo_ = true;
  }

  int IndiceEstilo() {
    auto& v = doc_.estilos;
    if (v[ultimoEstilo_] == e_.estilo) return ultimoEstilo_;
    for (size_t k = 0; k < v.size(); ++k)
      if (v[k] == e_.estilo) return ultimoEstilo_ = static_cast<int>(k);
    v.push_back(e_.estilo);
    return ultimoEstilo_ = static_cast<int>(v.size() - 1);
  }

  Flujo& FlujoActual() {
    if (tablas_.empty()) return doc_.cuerpo;
    ContextoTabla& ctx = tablas_.back();
    if (ctx.enTitulo) return ctx.titulo;
    Tabla& t = TablaActual();
    if (!ctx.enCelda) {
      // Text between the cells of a table goes into a cell of its own.
      if (t.filas.empty()) t.filas.emplace_back();
      t.filas.back().celdas.emplace_back();
      ctx.enCelda = true;
      nuevoParrafo_ = true;
    }
    return t.filas.back().celdas.back().contenido;
  }

  // The top-level block that holds a page number gets laid out again on
  // every page it is drawn on.
  void MarcaNumerada() {
    if (!tablas_.empty()) (*tablas_.front().padre)[tablas_.front().indice].numerada = true;
    else if (!doc_.cuerpo.empty()) doc_.cuerpo.back().numerada = true;
  }

  Tabla& TablaActual() { return *(*tablas_.back().padre)[tablas_.back().indice].tabla; }

  void Configura(Bloque& b) {
    b.alin = e_.alin;
    b.sangria = e_.sangria;
    b.marca = tablas_.empty() ? e_.marca : 0;
    b.grupo = tablas_.empty() ? e_.grupo : 0;
    b.pre = e_.pre;
    b.suma = suma_;
    b.doble = doble_;
    b.anchoPropio = e_.anchoParrafo;
    if (posx_ >= 0) {
      b.posx = posx_;
      posx_ = -1;
    }
    if (posyPendiente_ >= 0 && b.tipo == Bloque::Parrafo) {
      b.posy = posyPendiente_;
      posyPendiente_ = -1;
    }
    if (b.marca == kCabeceraCorrida) b.grupo = corridas_;
  }

  // True when inline content would continue an open paragraph.
  bool HayParrafo() const {
    if (nuevoParrafo_) return false;
    const Flujo* f = &doc_.cuerpo;
    if (!tablas_.empty()) {
      const ContextoTabla& ctx = tablas_.back();
      const Tabla& t = *(*ctx.padre)[ctx.indice].tabla;
      if (ctx.enTitulo) f = &ctx.titulo;
      else if (ctx.enCelda && !t.filas.empty() && !t.filas.back().celdas.empty()) f = &t.filas.back().celdas.back().contenido;
      else return false;
    }
    return !f->empty() && f->back().tipo == Bloque::Parrafo;
  }

  // The paragraph inline content goes to, started when needed.
  Bloque& ParrafoActual() {
    Flujo& f = FlujoActual();
    if (nuevoParrafo_ || f.empty() || f.back().tipo != Bloque::Parrafo) {
      Bloque b;
      Configura(b);
      f.push_back(std::move(b));
      nuevoParrafo_ = false;
      previoBlanco_ = true;
    }
    return f.back();
  }

  void AgregaTrozo(Trozo tr) {
    Bloque& b = ParrafoActual();
    tr.estilo = IndiceEstilo();
    b.trozos.push_back(std::move(tr));
    b.bytes += 8;
    if (b.bytes >= kMaxBytesParrafo) nuevoParrafo_ = true;
  }

  void NuevoBloque(Bloque b) {
    Flujo& f = FlujoActual();
    Configura(b);
    f.push_back(std::move(b));
    nuevoParrafo_ = true;
    blanco_ = true;
  }

  void FinBloque() {
    nuevoParrafo_ = true;
    blanco_ = true;
  }

  // ---- tags ----

  bool Abre(const std::string& nombre) {
    if (abiertas_.size() >= static_cast<size_t>(kMaxEtiquetasAbiertas)) return false;
    abiertas_.push_back({nombre, e_, static_cast<int>(tablas_.size())});
    return true;
  }

  // Closes the innermost open tag of that name (nothing when none is open
  // inside the current table), restoring the state it found.
  bool Cierra(const std::string& nombre) {
    for (size_t k = abiertas_.size(); k-- > 0;) {
      if (abiertas_[k].tablas < static_cast<int>(tablas_.size())) return false;
      if (abiertas_[k].nombre != nombre) continue;
      e_ = abiertas_[k].antes;
      abiertas_.resize(k);
      return true;
    }
    return false;
  }

  bool Abierta(const std::string& nombre) const {
    for (size_t k = abiertas_.size(); k-- > 0;) {
      if (abiertas_[k].tablas < static_cast<int>(tablas_.size())) return false;
      if (abiertas_[k].nombre == nombre) return true;
    }
    return false;
  }

  void Comunes(const Etiqueta& e) {
    if (e.atr.Busca("UPPERCASE")) e_.caso = 1;
    if (e.atr.Busca("LOWERCASE")) e_.caso = 2;
    if (e.atr.Busca("CAPITALIZE")) e_.caso = 3;
    if (auto l = LeeLongitud(e.atr.Busca("PAGINA")); l.hay) doc_.paginaInicial = static_cast<int>(std::max(0LL, l.valor));
    if (auto l = LeeLongitud(e.atr.Busca("POSX")); l.hay) posx_ = std::max(0, Escalado(l.valor));
    if (auto l = LeeLongitud(e.atr.Busca("POSY")); l.hay) {
      Flujo& f = FlujoActual();
      posyPendiente_ = std::max(0, Escalado(l.valor));
      if (!nuevoParrafo_ && !f.empty() && f.back().tipo == Bloque::Parrafo) {
        f.back().posy = posyPendiente_;
        posyPendiente_ = -1;
      }
    }
  }

  void Alinea(const Etiqueta& e) {
    const std::string* a = e.atr.Busca("ALIGN");
    if (!a) return;
    std::string v = Upper(Trim(*a));
    if (v == "CENTER" || v == "MIDDLE") e_.alin = Alineacion::Centro;
    else if (v == "RIGHT") e_.alin = Alineacion::Derecha;
    else if (v == "LEFT") e_.alin = Alineacion::Izquierda;
    else if (v == "JUSTIFY") e_.alin = Alineacion::Justificada;
  }

  void Aplica(const Etiqueta& e) {
    const std::string& n = e.nombre;
    if (n.empty()) return;
    if (e.cierre) {
      Cerrar(n);
      return;
    }
    if (n == "BR") {
      if (e_.oculto > 0) return;
      Trozo tr;
      tr.tipo = Trozo::Salto;
      AgregaTrozo(std::move(tr));
      blanco_ = true;
      return;
    }
    if (n == "HPAG") {
      Bloque b;
      b.tipo = Bloque::Salto;
      b.reinicio = e.atr.Busca("RESET") != nullptr;
      Comunes(e);
      if (tablas_.empty()) NuevoBloque(std::move(b));
      return;
    }
    if (n == "HTABLA") {
      if (auto l = LeeLongitud(e.atr.Busca("CABECERA")); l.hay) cabeceraSig_ = static_cast<int>(std::max(0LL, l.valor));
      if (auto l = LeeLongitud(e.atr.Busca("MINIMOTABLA")); l.hay) minimoSig_ = static_cast<int>(l.valor);
      return;
    }
    if (n == "HDOBLE") {
      if (!tablas_.empty()) return;
      auto l = LeeLongitud(e.atr.Busca("WIDTH"));
      doc_.hueco = l.hay && !l.pct ? std::max(0, Escalado(l.valor)) : 0;
      doble_ = true;
      Bloque b;
      b.tipo = Bloque::Doble;
      NuevoBloque(std::move(b));
      return;
    }
    if (n == "LI") {
      Item(e);
      return;
    }
    if (n == "DT" || n == "DD") {
      FinBloque();
      e_.sangria = baseDefinicion_ + (n == "DD" ? Escalado(75) : 0);
      return;
    }
    if (n == "HR") {
      Regla(e);
      return;
    }
    if (n == "IMG") {
      Imagen(e);
      return;
    }
    if (n == "TABLE") {
      AbreTabla(e);
      return;
    }
    if (n == "TR") {
      AbreFila(e);
      return;
    }
    if (n == "TD" || n == "TH") {
      AbreCelda(e);
      return;
    }
    if (n == "P" || n == "DIV") {
      if (Abierta("P")) Cierra("P");
      else if (Abierta("DIV")) Cierra("DIV");
    }
    AbreConEfecto(e);
  }

  // Tags that change the state until they are closed.
  void AbreConEfecto(const Etiqueta& e) {
    const std::string& n = e.nombre;
    static const char* const kConocidas[] = {
        "A",     "ADDRESS", "CITE",   "DFN",  "EM",   "I",    "VAR",   "B",       "STRONG",   "U",     "BIG",
        "SMALL", "SUB",     "SUP",    "CODE", "KBD",  "SAMP", "TT",    "PRE",     "FONT",     "P",     "DIV",
        "CENTER", "LEFT",   "RIGHT",  "BLOCKQUOTE", "DIR", "MENU", "UL", "OL",    "DL",       "H1",    "H2",
        "H3",    "H4",      "H5",     "H6",   "HEAD", "TITLE", "CAPTION", "HCAB", "HPIE", "HPARRAFO", "HNCAB"};
    if (std::find_if(std::begin(kConocidas), std::end(kConocidas), [&](const char* k) { return n == k; }) ==
        std::end(kConocidas))
      return;
    bool bloque = !(n == "A" || n == "ADDRESS" || n == "CITE" || n == "DFN" || n == "EM" || n == "I" ||
                    n == "VAR" || n == "B" || n == "STRONG" || n == "U" || n == "BIG" || n == "SMALL" ||
                    n == "SUB" || n == "SUP" || n == "CODE" || n == "KBD" || n == "SAMP" || n == "TT" ||
                    n == "FONT");
    if (bloque) FinBloque();
    if (n == "CAPTION" && !tablas_.empty()) tablas_.back().enTitulo = true;
    if (!Abre(n)) return;
    // The caption's centring is part of the state it saved, so that the
    // cells of its table keep their own alignment.
    if (n == "CAPTION" && !tablas_.empty()) e_.alin = Alineacion::Centro;
    Comunes(e);
    Estilo& s = e_.estilo;
    if (n == "A") {
      if (const std::string* h = e.atr.Busca("HREF"); h && !h->empty() && (*h)[0] == '#') s.enlace = Enlace(h->substr(1));
      if (const std::string* nm = e.atr.Busca("NAME"); nm && !nm->empty()) Ancla(*nm);
    } else if (n == "ADDRESS" || n == "CITE" || n == "DFN" || n == "EM" || n == "I" || n == "VAR") {
      s.cursiva = true;
    } else if (n == "B" || n == "STRONG") {
      s.negrita = true;
    } else if (n == "U") {
      s.subrayado = true;
    } else if (n == "BIG") {
      s.talla = std::min(7, s.talla + 1);
    } else if (n == "SMALL") {
      s.talla = std::max(1, s.talla - 1);
    } else if (n == "SUB" || n == "SUP") {
      s.vertical = n == "SUB" ? -1 : 1;
    } else if (n == "CODE" || n == "KBD" || n == "SAMP" || n == "TT") {
      s.cara = 1;
    } else if (n == "PRE") {
      s.cara = 1;
      e_.pre = true;
    } else if (n == "FONT") {
      Fuente(e);
    } else if (n == "P" || n == "DIV" || n == "CENTER" || n == "LEFT" || n == "RIGHT") {
      if (n == "CENTER") e_.alin = Alineacion::Centro;
      if (n == "LEFT") e_.alin = Alineacion::Izquierda;
      if (n == "RIGHT") e_.alin = Alineacion::Derecha;
      Alinea(e);
      if (auto l = LeeLongitud(e.atr.Busca("WIDTH")); l.hay && !l.pct && l.valor > 0)
        e_.anchoParrafo = Escalado(l.valor);
    } else if (n == "BLOCKQUOTE") {
      e_.sangria += Escalado(30);
    } else if (n == "DIR" || n == "MENU" || n == "UL" || n == "OL") {
      e_.sangria += Escalado(30);
      if (e_.listas < kMaxContadoresLista) {
        contadores_[e_.listas] = n == "OL" ? 1 : 0;
        ++e_.listas;
      }
    } else if (n == "DL") {
      baseDefinicion_ = e_.sangria;
    } else if (n[0] == 'H' && n.size() == 2 && n[1] >= '1' && n[1] <= '6') {
      s.negrita = true;
      s.talla = 7 - (n[1] - '0');
      Alinea(e);
    } else if (n == "HEAD") {
      ++e_.oculto;
    } else if (n == "TITLE") {
      if (auto c = LeeColor(e.atr.Busca("BGCOLOR"))) doc_.sinFondo = *c;
    } else if (n == "HCAB" || n == "HPIE") {
      Marco(e);
    } else if (n == "HPARRAFO") {
      if (tablas_.empty()) e_.grupo = ++grupos_;
    } else if (n == "HNCAB") {
      if (tablas_.empty()) e_.marca = kCabeceraCorrida;
      ++corridas_;
    }
  }

  // Header and footer blocks and their first/last page conditions.
  void Marco(const Etiqueta& e) {
    if (!tablas_.empty()) return;
    bool cab = e.nombre == "HCAB";
    std::string primero = Upper(Trim(e.atr.Busca("PRIMERO") ? *e.atr.Busca("PRIMERO") : ""));
    std::string ultimo = Upper(Trim(e.atr.Busca("ULTIMO") ? *e.atr.Busca("ULTIMO") : ""));
    e_.marca = cab ? kCabecera : kPie;
    if (cab) {
      if (primero == "NO") doc_.cabeceras.cabPrimera = false;
      if (ultimo == "NO") doc_.cabeceras.cabUltima = false;
      return;
    }
    if (primero == "NO") doc_.cabeceras.piePrimera = false;
    if (ultimo == "NO") doc_.cabeceras.pieUltima = false;
    if (ultimo == "FINAL") e_.marca = kPieFinal;
    if (ultimo.size() > 1 && ultimo[0] == 'K') {
      if (auto k = ParseInt(ultimo.substr(1)); k && *k > 0 && *k <= 9999) e_.marca = kPiePaginaBase - static_cast<int>(*k);
    }
  }

  void Fuente(const Etiqueta& e) {
    Estilo& s = e_.estilo;
    if (const std::string* v = e.atr.Busca("SIZE")) {
      std::string t = Trim(*v);
      auto n = ParseInt(t);
      if (n) {
        long long talla = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? s.talla + *n : *n;
        s.talla = static_cast<int>(std::clamp<long long>(talla, 0, 7));
      }
    }
    if (auto c = LeeColor(e.atr.Busca("COLOR"))) s.color = *c;
    if (const std::string* f = e.atr.Busca("FACE")) {
      std::string cara = Trim(f->substr(0, f->find(',')));
      if (!cara.empty()) {
        auto it = std::find_if(doc_.caras.begin() + 3, doc_.caras.end(),
                               [&](const std::string& c) { return EqualsNoCase(c, cara); });
        if (it != doc_.caras.end()) {
          s.cara = static_cast<int>(it - doc_.caras.begin());
        } else if (doc_.caras.size() < 256) {
          doc_.caras.push_back(cara);
          s.cara = static_cast<int>(doc_.caras.size() - 1);
        }
      }
    }
  }

  int Enlace(const std::string& nombre) {
    auto it = std::find(doc_.enlaces.begin(), doc_.enlaces.end(), nombre);
    if (it != doc_.enlaces.end()) return static_cast<int>(it - doc_.enlaces.begin());
    doc_.enlaces.push_back(nombre);
    doc_.anclaDefinida.push_back(false);
    return static_cast<int>(doc_.enlaces.size() - 1);
  }

  void Ancla(const std::string& nombre) {
    int k = Enlace(nombre);
    doc_.anclaDefinida[k] = true;
    Trozo tr;
    tr.tipo = Trozo::Ancla;
    tr.texto = "R" + IntToStr(k);
    AgregaTrozo(std::move(tr));
  }

  void Item(const Etiqueta& e) {
    FinBloque();
    if (e_.oculto > 0) return;
    std::string marca = "\x95 ";
    if (e_.listas > 0 && contadores_[e_.listas - 1] > 0) {
      int& c = contadores_[e_.listas - 1];
      if (auto l = LeeLongitud(e.atr.Busca("VALUE")); l.hay && !l.pct) {
        c = static_cast<int>(std::max(1LL, l.valor));
        marca = IntToStr(c) + ": ";
      } else {
        marca = IntToStr(c) + ". ";
      }
      if (c < 1000000) ++c;
    }
    for (char ch : marca) Caracter(ch, true);
    blanco_ = true;
  }

  void Regla(const Etiqueta& e) {
    if (e_.oculto > 0) return;
    Bloque b;
    b.tipo = Bloque::Regla;
    if (auto l = LeeLongitud(e.atr.Busca("SIZE")); l.hay && !l.pct) b.grosor = std::max(1, Escalado(l.valor));
    else b.grosor = Escalado(2);
    if (auto l = LeeLongitud(e.atr.Busca("WIDTH")); l.hay) {
      if (l.pct) b.anchoReglaPct = static_cast<int>(l.valor);
      else b.anchoRegla = std::max(0, Escalado(l.valor));
    }
    if (auto c = LeeColor(e.atr.Busca("COLOR"))) b.color = *c;
    Estado guardado = e_;
    e_.alin = Alineacion::Centro;
    Alinea(e);
    NuevoBloque(std::move(b));
    e_ = guardado;
  }

  // ---- pictures ----

  // The picture a SRC names: an in-memory picture when the name before the
  // extension reads as a non-zero number ("$" for hexadecimal), else a file
  // inside the installation's directories. Anything else is a missing picture.
  int Imagen(const std::string& src) {
    auto it = indiceImagen_.find(src);
    if (it != indiceImagen_.end()) return it->second;
    ImagenDoc img;
    img.clave = src;
    img.datos = DatosImagen(src, a_);
    if (img.datos.empty()) EscribeFmt("HTML: imagen no disponible %s", src.c_str());
    // The canvas stores each picture once by this key; the bytes are part of
    // it because two report engines may give the same handle to different
    // pictures (the report and its background sheet).
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char ch : img.datos) h = (h ^ ch) * 1099511628211ULL;
    char huella[24];
    std::snprintf(huella, sizeof huella, "#%016llx", static_cast<unsigned long long>(h));
    img.clave += huella;
    PixelSize px = ImageHeaderSize(img.datos).value_or(PixelSize{});
    img.ancho = Escalado(px.ancho);
    img.alto = Escalado(px.alto);
    doc_.imagenes.push_back(std::move(img));
    int k = static_cast<int>(doc_.imagenes.size() - 1);
    indiceImagen_[src] = k;
    return k;
  }

  void Imagen(const Etiqueta& e) {
    if (e_.oculto > 0) return;
    const std::string* src = e.atr.Busca("SRC");
    Trozo tr;
    tr.tipo = Trozo::Imagen;
    tr.imagen = Imagen(src ? Trim(*src) : std::string());
    const ImagenDoc& img = doc_.imagenes[tr.imagen];
    auto w = LeeLongitud(e.atr.Busca("WIDTH"));
    auto h = LeeLongitud(e.atr.Busca("HEIGHT"));
    int ancho = w.hay && !w.pct ? std::max(0, Escalado(w.valor)) : -1;
    int alto = h.hay && !h.pct ? std::max(0, Escalado(h.valor)) : -1;
    if (w.hay && w.pct) tr.anchoPct = std::max(1, static_cast<int>(w.valor));
    if (ancho < 0 && alto < 0) {
      ancho = img.ancho;
      alto = img.alto;
    } else if (alto < 0 && ancho >= 0) {
      alto = static_cast<int>(static_cast<long long>(ancho) * img.alto / std::max(1, img.ancho));
    } else if (ancho < 0 && alto >= 0) {
      ancho = static_cast<int>(static_cast<long long>(alto) * img.ancho / std::max(1, img.alto));
    }
    // Pixels of the design are smaller on paper.
    tr.ancho = ancho * 4 / 5;
    tr.alto = alto * 4 / 5;
    if (tr.anchoPct > 0) tr.alto = h.hay && !h.pct ? tr.alto : -1;
    blanco_ = false;
    AgregaTrozo(std::move(tr));
  }

  // ---- tables ----

  void AbreTabla(const Etiqueta& e) {
    if (e_.oculto > 0) return;
    if (tablas_.size() >= static_cast<size_t>(kMaxTablasAnidadas) || !Abre("TABLE")) return;
    Comunes(e);
    auto t = std::make_unique<Tabla>();
    auto lee = [&](const char* n, int def) {
      auto l = LeeLongitud(e.atr.Busca(n));
      return l.hay && !l.pct ? std::max(0, Escalado(l.valor)) : Escalado(def);
    };
    t->borde = lee("BORDER", 0);
    t->relleno = lee("CELLPADDING", 1);
    t->espacio = lee("CELLSPACING", 2);
    if (auto c = LeeColor(e.atr.Busca("BORDERCOLOR"))) t->colorBorde = *c;
    if (auto l = LeeLongitud(e.atr.Busca("WIDTH")); l.hay) {
      if (l.pct) t->anchoPct = static_cast<int>(l.valor);
      else t->ancho = std::max(0, Escalado(l.valor));
    }
    if (auto c = LeeColor(e.atr.Busca("BGCOLOR")); c && *c != doc_.sinFondo) {
      t->tieneFondo = true;
      t->fondo = *c;
    }
    if (e_.alin == Alineacion::Centro || e_.alin == Alineacion::Derecha) t->alin = e_.alin;
    if (const std::string* a = e.atr.Busca("ALIGN")) {
      std::string v = Upper(Trim(*a));
      t->alin = v == "CENTER" ? Alineacion::Centro : v == "RIGHT" ? Alineacion::Derecha : Alineacion::Izquierda;
    }
    t->cabecera = cabeceraSig_;
    t->minimo = minimoSig_;
    if (auto l = LeeLongitud(e.atr.Busca("CABECERA")); l.hay) t->cabecera = static_cast<int>(std::max(0LL, l.valor));
    if (auto l = LeeLongitud(e.atr.Busca("MINIMOTABLA")); l.hay) t->minimo = static_cast<int>(l.valor);
    cabeceraSig_ = 1;
    minimoSig_ = 10;
    Bloque b;
    b.tipo = Bloque::TablaB;
    b.tabla = std::move(t);
    Flujo& f = FlujoActual();
    Configura(b);
    f.push_back(std::move(b));
    tablas_.push_back(ContextoTabla{&f, f.size() - 1, false, false, {}});
    FinBloque();
  }

  void CierraTabla() {
    ContextoTabla ctx = std::move(tablas_.back());
    tablas_.pop_back();
    // The caption stands centred above its table.
    if (!ctx.titulo.empty()) {
      Bloque& tb = (*ctx.padre)[ctx.indice];
      for (auto& b : ctx.titulo) {
        b.marca = tb.marca;
        b.grupo = tb.grupo;
        b.doble = tb.doble;
      }
      ctx.padre->insert(ctx.padre->begin() + static_cast<long>(ctx.indice),
                        std::make_move_iterator(ctx.titulo.begin()), std::make_move_iterator(ctx.titulo.end()));
    }
    FinBloque();
  }

  // A row or a cell ends a caption left open, and its centring with it.
  void CierraTitulo() {
    tablas_.back().enTitulo = false;
    if (Abierta("CAPTION")) Cierra("CAPTION");
  }

  void AbreFila(const Etiqueta& e) {
    if (tablas_.empty()) return;
    CierraTitulo();
    if (Abierta("TR")) Cierra("TR");
    tablas_.back().enCelda = false;
    if (!Abre("TR")) return;
    Fila f;
    if (auto l = LeeLongitud(e.atr.Busca("HEIGHT")); l.hay && !l.pct) f.alto = std::max(0, Escalado(l.valor));
    if (auto c = LeeColor(e.atr.Busca("BGCOLOR")); c && *c != doc_.sinFondo) {
      f.tieneFondo = true;
      f.fondo = *c;
    }
    f.valign = Valign(e, 1);
    Alinea(e);
    filaAlin_ = e_.alin;
    TablaActual().filas.push_back(std::move(f));
  }

  static int Valign(const Etiqueta& e, int def) {
    const std::string* v = e.atr.Busca("VALIGN");
    if (!v) return def;
    std::string s = Upper(Trim(*v));
    return s == "TOP" ? 0 : s == "BOTTOM" ? 2 : s == "MIDDLE" || s == "CENTER" ? 1 : def;
  }

  void AbreCelda(const Etiqueta& e) {
    if (tablas_.empty()) return;
    CierraTitulo();
    if (Abierta("TD")) Cierra("TD");
    else if (Abierta("TH")) Cierra("TH");
    Tabla& t = TablaActual();
    if (t.filas.empty()) {
      Estado guardado = e_;
      AbreFila(Etiqueta{"TR", false, {}});
      e_ = guardado;
    }
    if (!Abre(e.nombre)) return;
    Comunes(e);
    Celda c;
    if (auto l = LeeLongitud(e.atr.Busca("WIDTH")); l.hay) {
      if (l.pct) c.anchoPct = static_cast<int>(l.valor);
      else c.ancho = std::max(0, Escalado(l.valor));
    }
    if (auto l = LeeLongitud(e.atr.Busca("COLSPAN")); l.hay && !l.pct)
      c.colspan = static_cast<int>(std::clamp<long long>(l.valor, 1, kMaxColumnas));
    if (auto l = LeeLongitud(e.atr.Busca("ROWSPAN")); l.hay && !l.pct)
      c.rowspan = static_cast<int>(std::clamp<long long>(l.valor, 1, 10000));
    if (auto c2 = LeeColor(e.atr.Busca("BGCOLOR")); c2 && *c2 != doc_.sinFondo) {
      c.tieneFondo = true;
      c.fondo = *c2;
    }
    if (auto l = LeeLongitud(e.atr.Busca("BORDER")); l.hay && !l.pct) c.borde = std::max(0, Escalado(l.valor));
    c.nowrap = e.atr.Busca("NOWRAP") != nullptr;
    c.valign = Valign(e, -1);
    e_.alin = filaAlin_;
    e_.sangria = 0;
    e_.anchoParrafo = -1;
    Alinea(e);
    if (e.nombre == "TH") e_.estilo.negrita = true;
    if (auto l = LeeLongitud(e.atr.Busca("HEIGHT")); l.hay && !l.pct && !t.filas.empty())
      t.filas.back().alto = std::max(t.filas.back().alto, Escalado(l.valor));
    t.filas.back().celdas.push_back(std::move(c));
    tablas_.back().enCelda = true;
    FinBloque();
  }

  void Cerrar(const std::string& n) {
    if (n == "TABLE") {
      if (tablas_.empty()) return;
      // Everything opened inside the table closes with it.
      for (size_t k = abiertas_.size(); k-- > 0;) {
        if (abiertas_[k].nombre == "TABLE" && abiertas_[k].tablas == static_cast<int>(tablas_.size()) - 1) {
          e_ = abiertas_[k].antes;
          abiertas_.resize(k);
          break;
        }
      }
      CierraTabla();
      return;
    }
    if (n == "TD" || n == "TH" || n == "TR") {
      if (tablas_.empty()) return;
      if (n == "TR" && !Cierra("TD")) Cierra("TH");
      if (Cierra(n)) {
        tablas_.back().enCelda = false;
        FinBloque();
      }
      return;
    }
    if (n == "CAPTION") {
      if (!tablas_.empty()) tablas_.back().enTitulo = false;
    }
    if (!Cierra(n)) return;
    if (n == "OL" || n == "UL" || n == "DIR" || n == "MENU" || n == "DL" || n == "P" || n == "DIV" ||
        n == "CENTER" || n == "LEFT" || n == "RIGHT" || n == "BLOCKQUOTE" || n == "PRE" || n == "HEAD" ||
        n == "TITLE" || n == "CAPTION" || n == "HCAB" || n == "HPIE" || n == "HPARRAFO" || n == "HNCAB" ||
        (n.size() == 2 && n[0] == 'H' && n[1] >= '1' && n[1] <= '6'))
      FinBloque();
  }

  std::string_view t_;
  const AjustesLector& a_;
  Documento doc_;
  size_t i_ = 0;
  Estado e_;
  std::vector<EtiquetaAbierta> abiertas_;
  std::vector<ContextoTabla> tablas_;
  std::map<std::string, int> indiceImagen_;
  int contadores_[kMaxContadoresLista] = {};
  int ultimoEstilo_ = 0;
  bool nuevoParrafo_ = true;
  bool blanco_ = true;
  bool previoBlanco_ = true;
  bool doble_ = false;
  std::string suma_;
  int posx_ = -1;
  int posyPendiente_ = -1;
  int cabeceraSig_ = 1;
  int minimoSig_ = 10;
  int grupos_ = 0;
  int corridas_ = 0;
  int baseDefinicion_ = 0;
  Alineacion filaAlin_ = Alineacion::Izquierda;
};

// A picture file read only from inside the permitted directories, and not
// larger than a report may carry.
std::string LeeFicheroImagen(const std::string& ruta, const std::vector<std::string>& permitidos) {
  if (ruta.empty() || ruta.find("..") != std::string::npos || permitidos.empty()) return {};
  for (const std::string& dir : permitidos) {
    if (dir.empty() || !IsInsideDir(dir, ruta)) continue;
    std::string completa = ruta[0] == '/' ? ruta : dir + (dir.back() == '/' ? "" : "/") + ruta;
    std::error_code ec;
    auto tam = std::filesystem::file_size(completa, ec);
    if (ec || tam > static_cast<uintmax_t>(kMaxBytesImagen)) return {};
    return ReadWholeFile(completa).value_or("");
  }
  return {};
}

}  // namespace

std::string DatosImagen(const std::string& src, const AjustesLector& a) {
  std::string nombre = src;
  std::replace(nombre.begin(), nombre.end(), '\\', '/');
  std::string base = BaseName(nombre);
  std::string ext = Upper(base.substr(std::min(base.size(), base.rfind('.'))));
  // A handle is the whole name before the extension, folder included: a
  // file such as TMP/840001.bmp (a numeric barcode) is a file, not a handle.
  std::string raiz = nombre.substr(0, nombre.size() - ext.size());
  std::optional<long long> handle;
  if (!raiz.empty() && raiz[0] == '$' && raiz.size() <= 9 && raiz.size() > 1 &&
      raiz.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos)
    handle = std::stoll(raiz.substr(1), nullptr, 16);
  else if (!raiz.empty() && raiz.size() <= 9 && raiz.find_first_not_of("0123456789") == std::string::npos)
    handle = std::stoll(raiz);
  if (handle && *handle != 0) {
    const std::string* d = a.fotos ? a.fotos->Find(static_cast<uint32_t>(*handle)) : nullptr;
    return d ? *d : std::string();
  }
  return LeeFicheroImagen(ext == ".GIF" ? a.dirImagenes + nombre : nombre, a.dirsPermitidos);
}

char Entidad(std::string_view nombre) {
  if (nombre == "quot") return '"';
  if (nombre == "amp") return '&';
  if (nombre == "lt") return '<';
  if (nombre == "gt") return '>';
  for (int k = 0; k < 96; ++k)
    if (nombre == kEntidades[k]) return static_cast<char>(160 + k);
  return '#';
}

Documento LeeDocumento(std::string_view texto, const AjustesLector& ajustes) {
  return Lector(texto, ajustes).Lee();
}

}  // namespace vv::kesto
