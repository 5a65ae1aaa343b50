#include "kernel/Traductor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>

#include "kernel/TraductorValor.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace vv {

using guion::xToken;
using guion::npos;

namespace {

bool EsDigito(char c) { return c >= '0' && c <= '9'; }

bool SoloDigitos(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!EsDigito(c)) return false;
  return true;
}

bool EsFuncion(const std::string& w) {
  static const char* const kFunciones[] = {"alert", "message", "seek", "test", "traductor",
                                           "log", "itemfact", "sql", "select"};
  for (const char* f : kFunciones)
    if (w == f) return true;
  return false;
}

bool EsFuncionLista(const std::string& w) {
  return w == "clear" || w == "add" || w == "load" || w == "save" || w == "savefn";
}

// Splits an operand written as name:width or number:decimals at its first ":".
std::string_view Antes(std::string_view t, char c) {
  size_t i = t.find(c);
  return i == std::string_view::npos ? t : t.substr(0, i);
}

}  // namespace

xTraductor::Nivel::Nivel(xTraductor& t, size_t pos) : t_(t) {
  if (++t_.anidamiento_ > t_.MaxAnidamiento) {
    --t_.anidamiento_;
    t_.Agota("Demasiados niveles de anidamiento", pos);
  }
}

const xVarTexto* xTraductor::Variable(std::string_view nombre) const {
  auto it = indice_.find(Lower(nombre));
  return it == indice_.end() ? nullptr : &variables_[it->second];
}

xVarTexto* xTraductor::Local(const std::string& nombre) {
  auto it = indice_.find(nombre);
  return it == indice_.end() ? nullptr : &variables_[it->second];
}

void xTraductor::Falla(const std::string& mensaje, size_t pos) const {
  throw Error(mensaje, static_cast<int>(std::min<size_t>(pos, src_.size()) + 1));
}

void xTraductor::Agota(const std::string& mensaje, size_t pos) {
  agotado_ = true;
  Falla(mensaje, pos);
}

void xTraductor::Gasta(size_t unidades, size_t pos) {
  trabajo_ += static_cast<long long>(unidades);
  if (trabajo_ > MaxTrabajo) Agota("Guion demasiado costoso de ejecutar", pos);
}

// Charges the bytes a step produces and refuses a text beyond the bound.
void xTraductor::Limita(const std::string& valor, size_t producido, size_t pos) {
  if (valor.size() > MaxTexto) Agota("Texto demasiado largo", pos);
  Gasta(producido, pos);
}

bool xTraductor::Ejecuta(std::string_view guion) {
  Mensaje.clear();
  PosicionError = 0;
  vueltas_ = 0;
  trabajo_ = 0;
  anidamiento_ = 0;
  agotado_ = false;
  if (guion.size() > MaxGuion) {
    Mensaje = "Guion demasiado largo";
    PosicionError = static_cast<int>(MaxGuion) + 1;
    return false;
  }
  src_ = guion;
  try {
    size_t p = 0;
    Sentencias(p, guion.size(), true);
  } catch (const Error& e) {
    Mensaje = e.what();
    PosicionError = e.codigo();
  } catch (const std::bad_alloc&) {
    Mensaje = "Memoria agotada";
    PosicionError = 1;
  }
  src_ = {};
  return Mensaje.empty() && PosicionError == 0;
}

// ---------------------------------------------------------------- statements

void xTraductor::Sentencias(size_t& p, size_t fin, bool ejecuta) {
  for (;;) {
    p = guion::SaltaBlancos(src_, p, fin);
    if (p >= fin) return;
    Sentencia(p, fin, ejecuta);
  }
}

// One statement from p. With `ejecuta` false the statement is only stepped
// over (the untaken branches of an if, the body of a finished while): its
// extent is found without evaluating anything.
void xTraductor::Sentencia(size_t& p, size_t fin, bool ejecuta) {
  Nivel nivel(*this, p);
  Gasta(1, p);
  xToken t = guion::Siguiente(src_, p, fin);
  if (t.Vacio() || t.Es(";")) return;
  if (t.Es("{")) return Bloque(t, p, fin, ejecuta);
  if (t.Es("/")) {
    size_t q = guion::FinComentario(src_, t.pos, fin);
    if (q != t.pos) {
      p = q;
      return;
    }
  }
  std::string w = Lower(t.texto);
  if (w == "case") return;
  if (w == "if") return Si(p, fin, ejecuta);
  if (w == "while") return Mientras(t, p, fin, ejecuta);
  if (!ejecuta) {
    p = guion::FinSentencia(src_, p, fin);
    if (p < fin) ++p;
    return;
  }
  if (t.Es("/")) Falla("Car\xE1" "cter / incorrecto", t.pos);
  if (!guion::EsLetra(t.texto[0])) Falla("Esperamos asignaci\xF3n " + std::string(t.texto), t.pos);
  if (EsFuncion(w)) return Funcion(t, p, fin);
  size_t punto = t.texto.rfind('.');
  if (punto != std::string_view::npos) {
    std::string base = w.substr(0, punto);
    const xVarTexto* v = Local(base);
    if (base == "html" || (v && v->esLista) || EsFuncionLista(w.substr(punto + 1)))
      return FuncionLista(t, punto, p, fin);
  }
  Asignacion(t, p, fin);
}

void xTraductor::Bloque(const xToken& llave, size_t& p, size_t fin, bool ejecuta) {
  size_t c = guion::Cierre(src_, llave.pos, fin);
  if (c == npos) Falla("Esperamos } para cerrar el bloque", llave.pos);
  Gasta(c - llave.pos, llave.pos);
  size_t q = llave.pos + 1;
  Sentencias(q, c, ejecuta);
  p = c + 1;
}

// Reads "(" ... ")" after if, elseif or while; returns the index of ")" and
// leaves p behind it.
size_t xTraductor::Parentesis(size_t& p, size_t fin, const char* mensaje) {
  xToken a = guion::Siguiente(src_, p, fin);
  if (!a.Es("(")) Falla(mensaje, a.pos);
  size_t c = guion::Cierre(src_, a.pos, fin);
  if (c == npos) Falla("Esperamos ) para comparaci\xF3n", a.pos);
  Gasta(c - a.pos, a.pos);
  p = c + 1;
  return c;
}

// if/elseif/else: once a branch has run, later conditions are not evaluated
// and the other bodies are stepped over.
void xTraductor::Si(size_t& p, size_t fin, bool ejecuta) {
  static const char* const kSinParentesis = "Esperamos ( para comparaci\xF3n";
  size_t abre = guion::SaltaBlancos(src_, p, fin);
  size_t c = Parentesis(p, fin, kSinParentesis);
  bool hecho = ejecuta && Condicion(abre + 1, c);
  Sentencia(p, fin, hecho);
  for (;;) {
    xToken t = guion::Mira(src_, p, fin);
    std::string w = Lower(t.texto);
    if (w == "elseif") {
      p = t.Fin();
      abre = guion::SaltaBlancos(src_, p, fin);
      c = Parentesis(p, fin, kSinParentesis);
      bool cumple = ejecuta && !hecho && Condicion(abre + 1, c);
      Sentencia(p, fin, cumple);
      hecho = hecho || cumple;
    } else if (w == "else") {
      p = t.Fin();
      Sentencia(p, fin, ejecuta && !hecho);
      return;
    } else {
      return;
    }
  }
}

// while: the condition is tested before each round. Rounds are counted over
// the whole run so that nested loops cannot multiply past the bound.
void xTraductor::Mientras(const xToken& mientras, size_t& p, size_t fin, bool ejecuta) {
  size_t abre = guion::SaltaBlancos(src_, p, fin);
  size_t c = Parentesis(p, fin, "Esperamos ( para comparaci\xF3n");
  size_t cuerpo = p;
  size_t finCuerpo = p;
  Sentencia(finCuerpo, fin, false);
  if (ejecuta) {
    while (Condicion(abre + 1, c)) {
      if (++vueltas_ > MaxVueltas)
        Agota("Bucle while sin fin: m\xE1s de " + IntToStr(MaxVueltas) + " vueltas", mientras.pos);
      size_t q = cuerpo;
      Sentencia(q, fin, true);
    }
  }
  p = finCuerpo;
}

void xTraductor::Asignacion(const xToken& t, size_t& p, size_t fin) {
  std::string nombre(t.texto);
  std::string minus = Lower(nombre);
  xToken op = guion::Siguiente(src_, p, fin);
  if (op.Es("=")) {
    size_t q = op.Fin();
    xToken nuevo = guion::Siguiente(src_, q, fin);
    std::string tipo = Lower(guion::Mira(src_, q, fin).texto);
    if (Lower(nuevo.texto) == "new" && (tipo == "var" || tipo == "text")) {
      if (Local(minus)) Falla("Ya existe variable " + nombre, t.pos);
      guion::Siguiente(src_, q, fin);
      xToken pc = guion::Siguiente(src_, q, fin);
      if (!pc.Vacio() && !pc.Es(";")) Falla("Esperamos ; no " + std::string(pc.texto), pc.pos);
      indice_.emplace(minus, variables_.size());
      variables_.push_back(xVarTexto{minus, tipo == "text", {}, {}});
      p = q;
      return;
    }
  }
  auto [base, calificador] = guion::DivideNombre(minus);
  (void)calificador;
  xVarTexto* local = Local(base);
  if (local && local->esLista) local = nullptr;
  if (!local && !Proveedor(minus, true, t.pos)) Falla("No podemos asignar " + nombre, t.pos);
  if (!op.Es("=") && !op.Es("+=")) Falla("Esperamos asignador " + std::string(op.texto), op.pos);
  size_t fe = guion::FinSentencia(src_, p, fin);
  std::string valor = Expresion(p, fe);
  // The expression may have declared nothing, but the provider's texts may
  // have moved while it ran: ask for the target again.
  std::string* destino = local ? &Local(base)->valor : Proveedor(minus, true, t.pos);
  if (!destino) Falla("No podemos asignar " + nombre, t.pos);
  size_t producido = valor.size();
  if (op.Es("+="))
    *destino += valor;
  else
    *destino = std::move(valor);
  Limita(*destino, producido, t.pos);
  if (!local && AlEscribir) {
    try {
      AlEscribir(minus);
    } catch (const Error& e) {
      Falla(e.what(), t.pos);
    }
  }
  p = fe < fin ? fe + 1 : fin;
}

// The argument of a call: "(" expression ")" and then the end of the
// statement. Returns the index of "(" and sets fa to the index of ")".
size_t xTraductor::Argumento(const xToken& nombre, size_t& p, size_t fin, size_t& fa) {
  xToken a = guion::Siguiente(src_, p, fin);
  if (!a.Es("(")) Falla("Esperamos ( para funci\xF3n", a.pos);
  fa = guion::Cierre(src_, a.pos, fin);
  if (fa == npos) Falla("Esperamos ) para funci\xF3n " + std::string(nombre.texto), a.pos);
  p = fa + 1;
  xToken pc = guion::Siguiente(src_, p, fin);
  if (!pc.Vacio() && !pc.Es(";")) Falla("Esperamos ; no " + std::string(pc.texto), pc.pos);
  return a.pos;
}

void xTraductor::Funcion(const xToken& t, size_t& p, size_t fin) {
  std::string w = Lower(t.texto);
  size_t fa = 0;
  size_t a = Argumento(t, p, fin, fa);
  std::string texto = Expresion(a + 1, fa);
  if (w == "alert") return;  // a host without a user interface has no one to show it to
  if (w == "message") {
    if (AlMensaje) AlMensaje(texto);
    return;
  }
  if (!AlFuncion) return;
  bool ok = false;
  try {
    ok = AlFuncion(w, texto);
  } catch (const Error& e) {
    Falla(e.what(), t.pos);
  }
  if (!ok) Falla("No podemos ejecutar funci\xF3n " + w, t.pos);
}

void xTraductor::FuncionLista(const xToken& t, size_t punto, size_t& p, size_t fin) {
  std::string w = Lower(t.texto);
  std::string base = w.substr(0, punto);
  std::string funcion = w.substr(punto + 1);
  std::vector<std::string>* lista = nullptr;
  if (base == "html") {
    lista = &ListaHtml;
  } else if (xVarTexto* v = Local(base); v && v->esLista) {
    lista = &v->lineas;
  }
  if (!lista) Falla("Variable " + std::string(t.texto.substr(0, punto)) + " no encontrada", t.pos);
  if (!EsFuncionLista(funcion)) Falla("No existe funci\xF3n " + funcion, t.pos);
  if (funcion == "clear") {
    lista->clear();
    p = guion::FinSentencia(src_, p, fin);
    if (p < fin) ++p;
    return;
  }
  size_t fa = 0;
  size_t a = Argumento(t, p, fin, fa);
  std::string texto = Expresion(a + 1, fa);
  if (funcion == "add") {
    Gasta(texto.size(), t.pos);
    lista->push_back(std::move(texto));
  } else if (funcion == "load") {
    Carga(*lista, texto, t.pos);
  } else if (funcion == "save") {
    Graba(*lista, texto, t.pos);
  }
  // savefn asks the user for a file name; without a user there is nothing to save to.
}

// Where a list may be loaded from or saved to: only inside DirFicheros, never
// through "..", an absolute path or a drive letter.
std::string xTraductor::RutaFichero(const std::string& fichero, size_t pos) const {
  std::string f = fichero;
  for (char& c : f)
    if (c == '\\') c = '/';
  bool valido = !DirFicheros.empty() && !f.empty() && f[0] != '/' &&
                f.find("..") == std::string::npos && f.find(':') == std::string::npos;
  std::string dir = DirFicheros;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::string ruta = dir + f;
  if (valido) {
    auto base = CanonicalPath(dir);
    auto padre = CanonicalPath(DirOf(ruta));
    valido = base && padre && (*padre + "/").rfind(*base + "/", 0) == 0;
    if (valido && FileExists(ruta)) valido = IsInsideDir(dir, ruta);
  }
  if (!valido) Falla("No podemos acceder al fichero " + fichero, pos);
  return ruta;
}

void xTraductor::Carga(std::vector<std::string>& lista, const std::string& fichero, size_t pos) {
  std::string ruta = RutaFichero(fichero, pos);
  if (!FileExists(ruta)) {
    // Installations come from Windows: a file name may differ in case.
    auto hallada = FindFileNoCase(DirOf(ruta), BaseName(ruta));
    if (hallada && !IsInsideDir(DirFicheros, *hallada)) Falla("No podemos acceder al fichero " + fichero, pos);
    if (hallada) ruta = *hallada;
  }
  std::error_code ec;
  auto tam = std::filesystem::file_size(ruta, ec);
  if (!ec && tam > MaxTexto) Agota("Texto demasiado largo", pos);
  auto texto = ReadWholeFile(ruta);
  if (!texto) Falla("No podemos leer el fichero " + fichero, pos);
  Limita(*texto, texto->size(), pos);
  lista = guion::Lineas(*texto);
}

void xTraductor::Graba(const std::vector<std::string>& lista, const std::string& fichero, size_t pos) {
  std::string ruta = RutaFichero(fichero, pos);
  std::string texto;
  for (const auto& l : lista) {
    texto += l;
    texto += "\r\n";
  }
  if (!WriteWholeFile(ruta, texto)) Falla("No podemos grabar el fichero " + fichero, pos);
}

// ---------------------------------------------------------------- conditions

bool xTraductor::Condicion(size_t b, size_t e) {
  Nivel nivel(*this, b);
  Gasta(e - b + 1, b);
  if (guion::Mira(src_, b, e).Es("(")) return Cadena(b, e);
  return Comparacion(b, e);
}

// (c1) op (c2) op ...: left to right without precedence; each operator
// settles the whole chain as soon as it can.
bool xTraductor::Cadena(size_t b, size_t e) {
  size_t p = b;
  bool resultado = false;
  char op = 0;
  for (;;) {
    xToken a = guion::Siguiente(src_, p, e);
    size_t c = guion::Cierre(src_, a.pos, e);
    if (c == npos) Falla("Esperamos ) para comparaci\xF3n", a.pos);
    bool ci = Condicion(a.pos + 1, c);
    p = c + 1;
    if (op == 0) {
      resultado = ci;
    } else if (op == '&') {
      if (!(resultado && ci)) return false;
      resultado = true;
    } else {
      if (resultado || ci) return true;
      resultado = false;
    }
    xToken o = guion::Siguiente(src_, p, e);
    if (o.Vacio()) return resultado;
    if (!o.Es("&") && !o.Es("^")) Falla("Espera & o ^ no " + std::string(o.texto), o.pos);
    op = o.texto[0];
    xToken n = guion::Mira(src_, p, e);
    if (!n.Es("(")) Falla("Espera ( no " + std::string(n.texto), n.pos);
  }
}

bool xTraductor::Comparacion(size_t b, size_t e) {
  size_t p = b;
  xToken op;
  for (;;) {
    xToken t = guion::Siguiente(src_, p, e);
    if (t.Vacio()) return false;  // no comparison operator: the condition does not hold
    if (t.Es("\"") || t.Es("'")) {
      size_t q = guion::FinComillas(src_, t.pos, e);
      if (q == npos) return false;
      p = q + 1;
      continue;
    }
    if (t.Es("!") || t.Es("<") || t.Es("=") || t.Es(">")) {
      op = t;
      break;
    }
  }
  std::string o(op.texto);
  size_t derecha = op.Fin();
  if (derecha < e && (src_[derecha] == '=' || src_[derecha] == '<')) o += src_[derecha++];
  if (!guion::OperadorValido(o)) return false;

  std::string izq;
  size_t ib = guion::SaltaBlancos(src_, b, op.pos);
  if (ib < op.pos && src_[ib] == '#') {
    // An optional left side: a value that may not exist in this analysis.
    try {
      izq = Expresion(ib + 1, op.pos);
    } catch (const Error& err) {
      if (agotado_) throw;
      Escribe(std::string("Hayhay: ") + err.what());
      return false;
    }
    if (izq.empty()) return false;
  } else {
    izq = Expresion(b, op.pos);
  }
  std::string der = Expresion(derecha, e);
  return guion::Compara(izq, o, der);
}

// --------------------------------------------------------------- expressions

// The kind of an expression is decided by its raw text, blanks included:
// a leading sign or digit, or an arithmetic character without any quote,
// makes it numeric; everything else is a text join.
std::string xTraductor::Expresion(size_t b, size_t e) {
  Gasta(e > b ? e - b : 0, b);
  std::string_view x = src_.substr(b, e > b ? e - b : 0);
  bool numerica = !x.empty() && (x[0] == '+' || x[0] == '-' || EsDigito(x[0]));
  if (!numerica)
    numerica = x.find_first_of("\"'") == std::string_view::npos &&
               x.find_first_of("*/-(") != std::string_view::npos;
  return numerica ? Numero(b, e) : Texto(b, e);
}

std::string xTraductor::Texto(size_t b, size_t e) {
  std::string resultado;
  size_t p = b;
  bool esperaOperando = true;
  for (;;) {
    xToken t = guion::Siguiente(src_, p, e);
    if (t.Vacio()) {
      if (esperaOperando) Falla("Esperamos variable texto ", t.pos);
      return resultado;
    }
    if (!esperaOperando) {
      if (!t.Es("+")) Falla("Esperabamo + no " + std::string(t.texto), t.pos);
      esperaOperando = true;
      continue;
    }
    std::string valor;
    std::string_view ancho;
    bool conAncho = false;
    size_t posAncho = t.pos;
    char c = t.texto[0];
    if (c == '"' || c == '\'') {
      size_t q = guion::FinComillas(src_, t.pos, e);
      if (q == npos) Falla(std::string("Esperamos ") + c + " para cerrar el texto", t.pos);
      valor.assign(src_.substr(t.pos + 1, q - t.pos - 1));
      p = q + 1;
    } else if (c == '#') {
      std::string_view cuerpo = Antes(t.texto, ':');
      auto codigo = SoloDigitos(cuerpo.substr(1)) ? ParseInt(cuerpo.substr(1)) : std::nullopt;
      if (!codigo || *codigo > 255) Falla("Esperamos caracter " + std::string(t.texto), t.pos);
      valor.assign(1, static_cast<char>(*codigo));
      if (cuerpo.size() < t.texto.size()) {
        conAncho = true;
        ancho = t.texto.substr(cuerpo.size() + 1);
      }
    } else if (guion::EsLetra(c)) {
      std::string_view nombre = Antes(t.texto, ':');
      if (!Lee(std::string(nombre), valor, t.pos)) Falla("Variable inexistente " + std::string(nombre), t.pos);
      if (nombre.size() < t.texto.size()) {
        conAncho = true;
        ancho = t.texto.substr(nombre.size() + 1);
      }
      size_t q = guion::SaltaBlancos(src_, p, e);
      if (q < e && src_[q] == '[') {
        size_t r = src_.substr(0, e).find(']', q);
        if (r == std::string_view::npos) Falla("Esperamos ] para el car\xE1" "cter", q);
        double n = ParseDouble(Numero(q + 1, r)).value_or(0);
        if (n >= 1 && n < static_cast<double>(valor.size()) + 1)
          valor = std::string(1, valor[static_cast<size_t>(n) - 1]);
        p = r + 1;
      }
    } else {
      Falla("Esperamos variable texto " + std::string(t.texto), t.pos);
    }
    if (!conAncho && p < e && src_[p] == ':') {
      size_t r = p + 1;
      while (r < e && !guion::EsBlanco(src_[r]) && !guion::EsSeparador(src_[r])) ++r;
      conAncho = true;
      posAncho = p;
      ancho = src_.substr(p + 1, r - p - 1);
      p = r;
    }
    if (conAncho) valor = Ancho(std::move(valor), ancho, posAncho);
    resultado += valor;
    Limita(resultado, valor.size(), t.pos);
    esperaOperando = false;
  }
}

// name:8 pads with blanks on the right and cuts to 8; name:08 pads with zeros
// on the left. A width that is not a number is a value of the host.
std::string xTraductor::Ancho(std::string valor, std::string_view ancho, size_t pos) {
  long long n = 0;
  bool ceros = false;
  if (SoloDigitos(ancho)) {
    n = ParseInt(ancho).value_or(-1);
    ceros = ancho.size() > 1 && ancho[0] == '0';
  } else {
    std::string* v = Proveedor(Lower(ancho), false, pos);
    if (!v) Falla("Variable inexistente " + std::string(ancho), pos);
    auto m = ParseInt(*v);
    if (!m) Falla("Error no es un n\xFAmero " + *v, pos);
    n = *m;
  }
  if (n < 0 || static_cast<unsigned long long>(n) > MaxTexto) Agota("Texto demasiado largo", pos);
  size_t w = static_cast<size_t>(n);
  if (valor.size() < w) {
    if (ceros)
      valor.insert(0, w - valor.size(), '0');
    else
      valor.append(w - valor.size(), ' ');
  }
  valor.resize(w);
  return valor;
}

std::string xTraductor::Numero(size_t b, size_t e) {
  Nivel nivel(*this, b);
  size_t p = b;
  int decimales = 2;
  xToken t = guion::Mira(src_, p, e);
  if (t.Es("+")) p = t.Fin();
  double v = Suma(p, e, decimales);
  xToken r = guion::Siguiente(src_, p, e);
  if (!r.Vacio()) Falla("Esperabamos +,-,/,*,^ no " + std::string(r.texto), r.pos);
  return guion::FormatoFijo(v, decimales);
}

// Sums of runs: a run of "*", "/", "^" is worked out first, left to right,
// then added or subtracted.
double xTraductor::Suma(size_t& p, size_t e, int& decimales) {
  double v = Producto(p, e, decimales);
  for (;;) {
    xToken t = guion::Mira(src_, p, e);
    if (!t.Es("+") && !t.Es("-")) return v;
    p = t.Fin();
    double w = Producto(p, e, decimales);
    v = t.Es("+") ? v + w : v - w;
    if (!std::isfinite(v)) Falla("N\xFAmero fuera de rango", t.pos);
  }
}

double xTraductor::Producto(size_t& p, size_t e, int& decimales) {
  double v = Operando(p, e, decimales);
  for (;;) {
    xToken t = guion::Mira(src_, p, e);
    if (!t.Es("*") && !t.Es("/") && !t.Es("^")) return v;
    p = t.Fin();
    double w = Operando(p, e, decimales);
    if (t.Es("*")) {
      v *= w;
    } else if (t.Es("/")) {
      if (w == 0) Falla("Divisi\xF3n por cero", t.pos);
      v /= w;
    } else {
      double r = std::pow(v, w);
      v = std::isfinite(r) ? r : 0;
    }
    if (!std::isfinite(v)) Falla("N\xFAmero fuera de rango", t.pos);
  }
}

double xTraductor::Operando(size_t& p, size_t e, int& decimales) {
  xToken t = guion::Siguiente(src_, p, e);
  bool negativo = t.Es("-");
  if (negativo) t = guion::Siguiente(src_, p, e);
  double v = 0;
  char c = t.Vacio() ? '\0' : t.texto[0];
  if (t.Es("(")) {
    size_t cierre = guion::Cierre(src_, t.pos, e);
    if (cierre == npos) Falla("Esperamos ) en la expresi\xF3n", t.pos);
    // A bracketed part is written with its own decimals before it is used.
    std::string parte = Numero(t.pos + 1, cierre);
    auto d = ParseDouble(parte);
    if (!d) Falla("Error no es un n\xFAmero " + parte, t.pos);
    v = *d;
    p = cierre + 1;
  } else if (EsDigito(c) || c == '.') {
    std::string_view numero = Antes(t.texto, ':');
    auto d = ParseDouble(numero);
    if (!d) Falla("Error no es un n\xFAmero " + std::string(t.texto), t.pos);
    v = *d;
    if (numero.size() < t.texto.size()) Sufijo(t.texto.substr(numero.size() + 1), t.pos, decimales);
  } else if (guion::EsLetra(c)) {
    std::string_view nombre = Antes(t.texto, ':');
    std::string valor;
    if (!Lee(std::string(nombre), valor, t.pos))
      Falla("Error variable inexistente " + std::string(t.texto), t.pos);
    // Results such as "<0.5" count as their number.
    if (!valor.empty() && (valor[0] == '<' || valor[0] == '>')) valor[0] = ' ';
    auto d = ParseDouble(valor);
    if (!d) Falla("Error no es un n\xFAmero " + std::string(t.texto), t.pos);
    v = *d;
    if (nombre.size() < t.texto.size()) Sufijo(t.texto.substr(nombre.size() + 1), t.pos, decimales);
  } else {
    Falla("Espera variable o n\xFAmero no " + std::string(t.texto), t.pos);
  }
  xToken s = guion::Mira(src_, p, e);
  if (!s.Vacio() && s.texto[0] == ':') {
    p = s.Fin();
    Sufijo(s.texto.substr(1), s.pos, decimales);
  }
  return negativo ? -v : v;
}

// The ":n" that sets the decimals of the expression's result.
void xTraductor::Sufijo(std::string_view sufijo, size_t pos, int& decimales) {
  long long n = 0;
  if (SoloDigitos(sufijo)) {
    n = ParseInt(sufijo).value_or(guion::kMaxDecimales);
  } else {
    std::string* v = Proveedor(Lower(sufijo), false, pos);
    if (!v) Falla("Error variable inexistente " + std::string(sufijo), pos);
    auto m = ParseInt(*v);
    if (!m) Falla("Error no es un n\xFAmero " + *v, pos);
    n = *m;
  }
  decimales = static_cast<int>(std::clamp<long long>(n, 0, guion::kMaxDecimales));
}

// --------------------------------------------------------------------- names

// A local "var" first (read whole, or by its whole or decimal part), then the
// host's provider with the full name.
bool xTraductor::Lee(const std::string& nombre, std::string& valor, size_t pos) {
  std::string minus = Lower(nombre);
  auto [base, calificador] = guion::DivideNombre(minus);
  if (const xVarTexto* v = Local(base); v && !v->esLista) {
    valor = guion::ParteDe(v->valor, calificador);
    return true;
  }
  if (std::string* r = Proveedor(minus, false, pos)) {
    valor = *r;
    return true;
  }
  return false;
}

std::string* xTraductor::Proveedor(const std::string& nombre, bool escribir, size_t pos) {
  if (!Resolver) return nullptr;
  try {
    return Resolver(nombre, escribir);
  } catch (const Error& e) {
    Falla(e.what(), pos);
  }
}

}  // namespace vv
