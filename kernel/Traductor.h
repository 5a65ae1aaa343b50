// xTraductor: the interpreter of the small text-translation scripts that
// laboratories keep in their own tables (the "WEB" process script run before
// every web report, the per-test scripts that rewrite a printed value). A
// script has local variables, text joins, fixed-decimal arithmetic, text and
// number comparisons, if/elseif/else, while and blocks; it reaches the host's
// values by name through a variable provider, so the interpreter knows
// nothing of the kernel. A run stops at the first error, with its Spanish
// message and its 1-based position in the script.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/TraductorLexico.h"

namespace vv {

// A variable declared by the script: "var" holds one text, "text" a list.
struct xVarTexto {
  std::string nombre;  // lower case
  bool esLista = false;
  std::string valor;
  std::vector<std::string> lineas;
};

class xTraductor {
 public:
  // The host's variable provider: the text behind a (lower-case) name, to be
  // read or, with `escribir`, assigned; nullptr when the name is unknown or
  // not writable. The text must stay valid until the statement ends.
  using TResolver = std::function<std::string*(const std::string& nombre, bool escribir)>;
  // Receives the text of the script's message(...) calls.
  using TAlMensaje = std::function<void(const std::string& texto)>;
  // Runs seek/test/traductor/log/itemfact/sql/select; false fails the script.
  using TAlFuncion = std::function<bool(const std::string& funcion, const std::string& argumento)>;
  // Told after the script assigned a provider's name, for hosts whose value
  // behind a name is not itself a text (a result's one-letter status).
  using TAlEscribir = std::function<void(const std::string& nombre)>;

  xTraductor() = default;
  xTraductor(const xTraductor&) = delete;
  xTraductor& operator=(const xTraductor&) = delete;

  // Runs the script; false with Mensaje and PosicionError at the first error
  // (the statements before it have taken effect). Never raises: a failure of
  // the host's provider (a failing query) fails the run at the name that asked.
  bool Ejecuta(std::string_view guion);

  std::string Mensaje;   // "" after a successful run
  int PosicionError = 0; // 1-based, 0 when none

  TResolver Resolver;
  TAlMensaje AlMensaje;
  TAlFuncion AlFuncion;
  TAlEscribir AlEscribir;
  std::vector<std::string> ListaHtml;  // the built-in list "html"

  // Directory that the lists' load and save may reach (the installation's tmp
  // directory as a rule); empty refuses them. Names with ".." or a leading "/"
  // are refused whatever the directory.
  std::string DirFicheros;

  // Bounds on what a script may cost: loop rounds over the whole run, the
  // length of one text, nesting, and a work budget (characters scanned and
  // produced) that keeps huge scripts and runaway loops from hanging a request.
  long long MaxVueltas = 100000;
  size_t MaxTexto = 4u << 20;
  int MaxAnidamiento = 100;
  long long MaxTrabajo = 100'000'000;
  size_t MaxGuion = 16u << 20;

  // Local variables in declaration order.
  const std::vector<xVarTexto>& Variables() const { return variables_; }
  const xVarTexto* Variable(std::string_view nombre) const;

 private:
  // Statements.
  void Sentencias(size_t& p, size_t fin, bool ejecuta);
  void Sentencia(size_t& p, size_t fin, bool ejecuta);
  void Bloque(const guion::xToken& llave, size_t& p, size_t fin, bool ejecuta);
  void Si(size_t& p, size_t fin, bool ejecuta);
  void Mientras(const guion::xToken& mientras, size_t& p, size_t fin, bool ejecuta);
  size_t Parentesis(size_t& p, size_t fin, const char* mensaje);
  void Asignacion(const guion::xToken& nombre, size_t& p, size_t fin);
  void Funcion(const guion::xToken& nombre, size_t& p, size_t fin);
  void FuncionLista(const guion::xToken& nombre, size_t punto, size_t& p, size_t fin);
  size_t Argumento(const guion::xToken& nombre, size_t& p, size_t fin, size_t& fa);
  void Carga(std::vector<std::string>& lista, const std::string& fichero, size_t pos);
  void Graba(const std::vector<std::string>& lista, const std::string& fichero, size_t pos);
  std::string RutaFichero(const std::string& fichero, size_t pos) const;

  // Conditions.
  bool Condicion(size_t b, size_t e);
  bool Cadena(size_t b, size_t e);
  bool Comparacion(size_t b, size_t e);

  // Expressions.
  std::string Expresion(size_t b, size_t e);
  std::string Texto(size_t b, size_t e);
  std::string Numero(size_t b, size_t e);
  double Suma(size_t& p, size_t e, int& decimales);
  double Producto(size_t& p, size_t e, int& decimales);
  double Operando(size_t& p, size_t e, int& decimales);
  void Sufijo(std::string_view sufijo, size_t pos, int& decimales);
  std::string Ancho(std::string valor, std::string_view ancho, size_t pos);

  // Names.
  bool Lee(const std::string& nombre, std::string& valor, size_t pos);
  xVarTexto* Local(const std::string& nombre);
  std::string* Proveedor(const std::string& nombre, bool escribir, size_t pos);

  [[noreturn]] void Falla(const std::string& mensaje, size_t pos) const;
  [[noreturn]] void Agota(const std::string& mensaje, size_t pos);
  void Gasta(size_t unidades, size_t pos);
  void Limita(const std::string& valor, size_t producido, size_t pos);

  struct Nivel {
    explicit Nivel(xTraductor& t, size_t pos);
    ~Nivel() { --t_.anidamiento_; }
    xTraductor& t_;
  };

  std::string_view src_;
  std::vector<xVarTexto> variables_;
  std::unordered_map<std::string, size_t> indice_;
  long long vueltas_ = 0;
  long long trabajo_ = 0;
  int anidamiento_ = 0;
  bool agotado_ = false;  // a bound was hit: not an error an optional comparison may swallow
};

}  // namespace vv
