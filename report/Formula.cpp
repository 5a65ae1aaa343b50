#include "report/Formula.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "kernel/Formato.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"

namespace vv {

namespace {

// The no-value marker "-:" and the threshold above which a value prints "-".
constexpr double kSinValor = 1.7e308;
constexpr double kUmbralSinValor = 8.5e307;
// Fixed notation of the printed results holds 18 digits before the point.
constexpr double kMaxFijo = 1e18;
// Nesting of parentheses allowed before the formula counts as overflowing.
constexpr int kMaxProfundidad = 200;

enum class Tk { Op, Texto, Numero, Funcion, Nombre, Fin };

struct Token {
  Tk tipo = Tk::Fin;
  std::string texto;  // operator, text contents, number as written, name, upper-cased function
  size_t pos = 0;     // position just after the token
  double valor = 0;
};

struct Fallo {
  int codigo;  // 0: an arithmetic fault, the evaluation ends without an error number
};

bool EsLetra(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xC7 || c == 0xD1 || c == 0xE7 || c == 0xF1;
}
bool EsDigito(unsigned char c) { return c >= '0' && c <= '9'; }

// Text comparison folds case, accents and blanks so that "Positivo " matches "POSITIVO".
std::string NormalizaTexto(const std::string& s) {
  std::string r;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ToUpper1252(ch));
    if (c < 32) c = ' ';
    else if (c >= 0xC0 && c <= 0xC5) c = 'A';
    else if (c >= 0xC8 && c <= 0xCB) c = 'E';
    else if (c >= 0xCC && c <= 0xCF) c = 'I';
    else if (c >= 0xD2 && c <= 0xD6) c = 'O';
    else if (c >= 0xD9 && c <= 0xDC) c = 'U';
    else if (c == 0xDD || c == 0x9F) c = 'Y';
    else if (c == 0xD0) c = 'D';
    if (c == ' ' && (r.empty() || r.back() == ' ')) continue;
    r += static_cast<char>(c);
  }
  if (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

// Finite result of an arithmetic operation; anything else is the fault the
// processor would raise.
double Comprueba(double v) {
  if (!std::isfinite(v)) throw Fallo{0};
  return v;
}

}  // namespace

// Recursive-descent reader of one formula, evaluating it or rewriting it.
class AnalizadorFormula {
 public:
  AnalizadorFormula(TFormula& f, bool reescribe) : f_(f), s_(f.Formula), reescribe_(reescribe) {}

  // Numeric formula: value and rewritten text.
  void Numerica(double& valor, std::string& txt) {
    Avanza();
    std::string t;
    if (EsOp("?")) {
      bool elegido = false;
      valor = 0;
      while (EsOp("?")) {
        Avanza();
        std::string tc, te;
        bool c = OTermino(tc);
        EsperaOp(":");
        bool activa = !elegido && c;
        double e = Expresion(activa, te);
        if (activa) {
          valor = e;
          elegido = true;
        }
        t += "?" + tc + ":" + te;
      }
      EsperaOp(":");
      std::string te;
      double e = Expresion(!elegido, te);
      if (!elegido) valor = e;
      t += ":" + te;
    } else {
      valor = Expresion(true, t);
    }
    decimales_ = 2;
    if (EsOp(":")) {
      Avanza();
      std::string signo;
      if (EsOp("+") || EsOp("-")) {
        signo = tok_.texto;
        Avanza();
      }
      if (tok_.tipo != Tk::Numero || tok_.texto.find('.') != std::string::npos || tok_.valor > 6)
        throw Fallo{TFormula::ErrEsperaEntero};
      decimales_ = static_cast<int>(tok_.valor) * (signo == "-" ? -1 : 1);
      t += ":" + signo + tok_.texto;
      Avanza();
    }
    if (tok_.tipo != Tk::Fin) throw Fallo{TFormula::ErrSimbolo};
    txt = t;
  }

  bool Logica(std::string& txt) {
    Avanza();
    bool r = OTermino(txt);
    if (tok_.tipo != Tk::Fin) throw Fallo{TFormula::ErrSimbolo};
    return r;
  }

  int decimales_ = 2;

 private:
  // ---- tokens ----
  void Avanza() {
    size_t i = tok_.pos;
    while (i < s_.size() && (s_[i] == 7 || s_[i] == 10 || s_[i] == 13 || s_[i] == 32)) ++i;
    tok_ = Token{};
    if (i >= s_.size()) {
      tok_.pos = i;
      return;
    }
    unsigned char c = static_cast<unsigned char>(s_[i]);
    if (c < 32) throw Fallo{TFormula::ErrSimbolo};
    if (std::string_view("&()*+,-/:<=>?[]^|").find(static_cast<char>(c)) != std::string_view::npos) {
      tok_.tipo = Tk::Op;
      tok_.texto = std::string(1, static_cast<char>(c));
      if (i + 1 < s_.size() && ((c == '<' && (s_[i + 1] == '=' || s_[i + 1] == '>')) || (c == '>' && s_[i + 1] == '=')))
        tok_.texto += s_[i + 1];
      tok_.pos = i + tok_.texto.size();
      return;
    }
    if (c == '"') {
      size_t f = s_.find('"', i + 1);
      if (f == std::string::npos) throw Fallo{TFormula::ErrEsperaComillas};
      tok_.tipo = Tk::Texto;
      tok_.texto = s_.substr(i + 1, f - i - 1);
      tok_.pos = f + 1;
      return;
    }
    if (EsDigito(c)) {
      size_t f = i;
      while (f < s_.size() && EsDigito(s_[f])) ++f;
      if (f < s_.size() && s_[f] == '.') {
        ++f;
        if (f >= s_.size() || !EsDigito(s_[f])) throw Fallo{TFormula::ErrNumero};
        while (f < s_.size() && EsDigito(s_[f])) ++f;
      }
      tok_.tipo = Tk::Numero;
      tok_.texto = s_.substr(i, f - i);
      auto [p, ec] = std::from_chars(tok_.texto.data(), tok_.texto.data() + tok_.texto.size(), tok_.valor);
      if (ec != std::errc() || !std::isfinite(tok_.valor)) throw Fallo{TFormula::ErrNumero};
      tok_.pos = f;
      return;
    }
    if (c == '@') {
      size_t f = i + 1;
      while (f < s_.size() && (EsLetra(s_[f]) || EsDigito(s_[f]) || s_[f] == '_')) ++f;
      tok_.tipo = Tk::Funcion;
      tok_.texto = Upper(s_.substr(i + 1, f - i - 1));
      if (tok_.texto != "TRUE" && tok_.texto != "FALSE" && tok_.texto != "EXP" && tok_.texto != "LN" &&
          tok_.texto != "LOG")
        throw Fallo{TFormula::ErrEsperaFuncion};
      tok_.pos = f;
      return;
    }
    if (EsLetra(c) || c == '_') {
      size_t f = i + 1;
      while (f < s_.size() && (EsLetra(s_[f]) || EsDigito(s_[f]) || s_[f] == '_' || s_[f] == '.' ||
                               s_[f] == '#' || s_[f] == '%'))
        ++f;
      tok_.tipo = Tk::Nombre;
      tok_.texto = s_.substr(i, f - i);
      tok_.pos = f;
      return;
    }
    throw Fallo{TFormula::ErrSimbolo};
  }

  bool EsOp(std::string_view op) const { return tok_.tipo == Tk::Op && tok_.texto == op; }

  void EsperaOp(std::string_view op) {
    if (!EsOp(op)) throw Fallo{tok_.tipo == Tk::Fin ? TFormula::ErrFinal : TFormula::ErrSimbolo};
    Avanza();
  }

  // The value of a name from the provider (error 7 when it has none); when
  // rewriting, the name is collected and replaced by that value.
  std::string ValorDe(const std::string& nombre) {
    bool existe = true;
    std::string v;
    if (f_.OnVariable) v = f_.OnVariable(f_, nombre, existe);
    else existe = false;
    if (!existe) {
      f_.nombreError_ = nombre;
      throw Fallo{TFormula::ErrVariable};
    }
    if (reescribe_) {
      auto& n = f_.nombres_;
      auto it = std::lower_bound(n.begin(), n.end(), nombre);
      if (it == n.end() || *it != nombre) n.insert(it, nombre);
    }
    return v;
  }

  void Entra() {
    if (++profundidad_ > kMaxProfundidad) throw Fallo{TFormula::ErrDesbordamientoOperacion};
  }

  // ---- numeric expressions ----
  double Expresion(bool activa, std::string& txt) {
    std::string t;
    double v;
    if (EsOp("-") && tok_.pos < s_.size() && s_[tok_.pos] == ':') {
      Avanza();
      txt = "-";
      return kSinValor;
    }
    if (EsOp("+") || EsOp("-")) {
      bool menos = EsOp("-");
      t = tok_.texto;
      Avanza();
      std::string tt;
      v = Termino(activa, tt);
      t += tt;
      if (menos) v = -v;
    } else {
      v = Termino(activa, t);
    }
    while (EsOp("+") || EsOp("-")) {
      bool mas = EsOp("+");
      t += tok_.texto;
      Avanza();
      std::string tt;
      double w = Termino(activa, tt);
      t += tt;
      if (activa && !reescribe_) v = Comprueba(mas ? v + w : v - w);
    }
    txt = t;
    return v;
  }

  double Termino(bool activa, std::string& txt) {
    double v = Potencia(activa, txt);
    while (EsOp("*") || EsOp("/")) {
      bool por = EsOp("*");
      txt += tok_.texto;
      Avanza();
      std::string tt;
      double w = Potencia(activa, tt);
      txt += tt;
      if (activa && !reescribe_) {
        if (!por && w == 0) throw Fallo{0};
        v = Comprueba(por ? v * w : v / w);
      }
    }
    return v;
  }

  double Potencia(bool activa, std::string& txt) {
    double v = Primario(activa, txt);
    while (EsOp("^")) {
      txt += "^";
      Avanza();
      std::string tt;
      double w = Primario(activa, tt);
      txt += tt;
      if (activa && !reescribe_) {
        double p = std::pow(v, w);
        if (!std::isfinite(p)) throw Fallo{TFormula::ErrDesbordamientoOperacion};
        v = p;
      }
    }
    return v;
  }

  double Primario(bool activa, std::string& txt) {
    switch (tok_.tipo) {
      case Tk::Fin: throw Fallo{TFormula::ErrFinal};
      case Tk::Texto: throw Fallo{TFormula::ErrEsperaNumero};
      case Tk::Numero: {
        double v = tok_.valor;
        txt = tok_.texto;
        Avanza();
        return v;
      }
      case Tk::Nombre: {
        std::string nombre = tok_.texto;
        Avanza();
        if (reescribe_) {
          txt = ValorDe(nombre);
          return 0;
        }
        txt = nombre;
        if (!activa) return 0;
        auto v = ParseDouble(ValorDe(nombre));
        if (!v) throw Fallo{TFormula::ErrNumero};
        return *v;
      }
      case Tk::Funcion: {
        std::string fn = tok_.texto;
        if (fn == "TRUE" || fn == "FALSE") throw Fallo{TFormula::ErrSimbolo};
        Avanza();
        if (!EsOp("(")) throw Fallo{TFormula::ErrEsperaParentesis};
        Avanza();
        Entra();
        std::string tt;
        double x = Expresion(activa, tt);
        --profundidad_;
        if (!EsOp(")")) throw Fallo{TFormula::ErrFaltaParentesis};
        Avanza();
        txt = (fn == "EXP" ? "@Exp(" : fn == "LN" ? "@Ln(" : "@Log(") + tt + ")";
        if (!activa || reescribe_) return 0;
        double r = fn == "EXP" ? std::exp(x) : x > 0 ? (fn == "LN" ? std::log(x) : std::log10(x)) : NAN;
        if (!std::isfinite(r)) throw Fallo{TFormula::ErrDesbordamientoFuncion};
        return r;
      }
      case Tk::Op:
        if (EsOp("(")) {
          Avanza();
          Entra();
          std::string tt;
          double v = Expresion(activa, tt);
          --profundidad_;
          if (!EsOp(")")) throw Fallo{TFormula::ErrFaltaParentesis};
          Avanza();
          txt = "(" + tt + ")";
          return v;
        }
        throw Fallo{TFormula::ErrSimbolo};
    }
    throw Fallo{TFormula::ErrSimbolo};
  }

  // ---- logical formulas ----
  bool OTermino(std::string& txt) {
    std::vector<std::string> partes(1);
    bool r = YTermino(partes[0]);
    while (EsOp("|")) {
      Avanza();
      partes.emplace_back();
      r = YTermino(partes.back()) || r;
    }
    txt = Une(partes, f_.Formato == tfSQL ? " OR " : "|");
    return r;
  }

  bool YTermino(std::string& txt) {
    std::vector<std::string> partes(1);
    bool r = Relacion(partes[0]);
    while (EsOp("&")) {
      Avanza();
      partes.emplace_back();
      r = Relacion(partes.back()) && r;
    }
    txt = Une(partes, f_.Formato == tfSQL ? " AND " : "&");
    return r;
  }

  static std::string Une(const std::vector<std::string>& partes, const char* sep) {
    if (partes.size() == 1) return partes[0];
    std::string r = "(";
    for (size_t i = 0; i < partes.size(); ++i) r += (i ? sep : "") + partes[i];
    return r + ")";
  }

  bool Relacion(std::string& txt) {
    if (tok_.tipo == Tk::Fin) throw Fallo{TFormula::ErrFinal};
    if (EsOp("(")) {
      Avanza();
      Entra();
      bool r = OTermino(txt);
      --profundidad_;
      if (!EsOp(")")) throw Fallo{TFormula::ErrFaltaParentesis};
      Avanza();
      return r;
    }
    if (tok_.tipo == Tk::Funcion && (tok_.texto == "TRUE" || tok_.texto == "FALSE")) {
      bool r = tok_.texto == "TRUE";
      txt = f_.Formato == tfSQL ? (r ? "1=1" : "1=2") : (r ? "@true" : "@false");
      Avanza();
      return r;
    }
    if (tok_.tipo != Tk::Nombre) throw Fallo{TFormula::ErrEsperaVariable};
    std::string nombre = tok_.texto;
    Avanza();
    if (EsOp("=") || EsOp("<>")) return ComparaTextos(nombre, txt);
    if (EsOp("<") || EsOp(">") || EsOp("<=") || EsOp(">=")) return ComparaNumero(nombre, txt);
    throw Fallo{tok_.tipo == Tk::Fin ? TFormula::ErrFinal : TFormula::ErrEsperaOperadorLogico};
  }

  bool ComparaTextos(const std::string& nombre, std::string& txt) {
    bool igual = EsOp("=");
    Avanza();
    std::vector<std::string> textos;
    for (;;) {
      if (tok_.tipo == Tk::Fin) throw Fallo{TFormula::ErrFinal};
      if (tok_.tipo != Tk::Texto) throw Fallo{TFormula::ErrEsperaTexto};
      textos.push_back(tok_.texto);
      Avanza();
      if (!EsOp(",")) break;
      Avanza();
    }
    std::string valor = ValorDe(nombre);
    if (reescribe_) {
      txt = Reescribe(valor, igual, textos);
      return false;
    }
    std::string v = NormalizaTexto(valor);
    bool alguno = false;
    for (const auto& t : textos) alguno = alguno || NormalizaTexto(t) == v;
    return igual ? alguno : !alguno;
  }

  std::string Reescribe(const std::string& nombre, bool igual, const std::vector<std::string>& textos) {
    bool sql = f_.Formato == tfSQL;
    std::string lista;
    for (size_t i = 0; i < textos.size(); ++i) {
      std::string t = Upper(textos[i]);
      lista += (i ? "," : "") + (sql ? ComillasSQL(t) : "\"" + t + "\"");
    }
    if (!sql || textos.size() == 1) return nombre + (igual ? "=" : "<>") + lista;
    return (igual ? "" : "NOT ") + nombre + " IN  (" + lista + ")";
  }

  bool ComparaNumero(const std::string& nombre, std::string& txt) {
    std::string op = tok_.texto;
    Avanza();
    std::string tt;
    double r = Expresion(true, tt);
    std::string valor = ValorDe(nombre);
    if (reescribe_) {
      txt = valor + op + tt;
      return false;
    }
    std::string v = Trim(valor);
    char calif = '=';
    if (!v.empty() && (v[0] == '<' || v[0] == '>')) {
      calif = v[0];
      v.erase(0, 1);
    }
    auto x = ParseDouble(v);
    if (!x) throw Fallo{TFormula::ErrNumero};
    bool menor = op[0] == '<';
    if (calif == '=') {
      if (op == "<") return *x < r;
      if (op == "<=") return *x <= r;
      if (op == ">") return *x > r;
      return *x >= r;
    }
    // A bound such as "<5" decides only the comparisons it can answer.
    if (calif == '<') {
      if (*x <= r) return menor;
      throw Fallo{TFormula::ErrComparacion};
    }
    if (*x >= r) return !menor;
    throw Fallo{TFormula::ErrComparacion};
  }

  TFormula& f_;
  const std::string& s_;
  bool reescribe_;
  Token tok_;
  int profundidad_ = 0;
};

namespace {

// The printed numeric result and its value read back; error 5 when fixed
// notation cannot hold it.
void FormateaResultado(double v, int decimales, double& numero, std::string& texto) {
  if (v > kUmbralSinValor) {
    numero = v;
    texto = "-";
    return;
  }
  if (decimales < 0) {
    // Halves go away from zero on both sides: -1250 to hundreds is -1300.
    double unidad = std::pow(10.0, -decimales);
    v = std::copysign(std::trunc(std::fabs(v) / unidad + 0.5) * unidad, v);
    decimales = 0;
  }
  if (!(std::fabs(v) < kMaxFijo)) throw Fallo{TFormula::ErrDesbordamientoOperacion};
  texto = FormateaFijo(v, decimales);
  numero = ParseDouble(texto).value_or(0);
}

}  // namespace

void TFormula::Evalua() noexcept {
  error_ = 0;
  nombreError_.clear();
  logico_ = false;
  numero_ = 0;
  texto_.clear();
  try {
    AnalizadorFormula a(*this, false);
    std::string txt;
    if (Tipo == tfLogica) {
      logico_ = a.Logica(txt);
      texto_ = logico_ ? "SI" : "NO";
    } else {
      double v;
      a.Numerica(v, txt);
      FormateaResultado(v, a.decimales_, numero_, texto_);
    }
  } catch (const Fallo& f) {
    error_ = f.codigo;
    logico_ = false;
    numero_ = 0;
    texto_.clear();
  } catch (...) {
    // A provider that throws ends the evaluation like an arithmetic fault.
    logico_ = false;
    numero_ = 0;
    texto_.clear();
  }
}

void TFormula::ReescribeFormula() noexcept {
  error_ = 0;
  nombreError_.clear();
  texto_.clear();
  nombres_.clear();
  try {
    AnalizadorFormula a(*this, true);
    std::string txt;
    if (Tipo == tfLogica) {
      a.Logica(txt);
    } else {
      double v;
      a.Numerica(v, txt);
    }
    texto_ = txt;
  } catch (const Fallo& f) {
    error_ = f.codigo;
    texto_.clear();
  } catch (...) {
    texto_.clear();
  }
}

std::string TFormula::TextoError() const {
  switch (error_) {
    case 0: return "";
    case ErrSimbolo: return "S\xEDmbolo inesperado";
    case ErrEsperaParentesis: return "Espera par\xE9ntesis";
    case ErrFaltaParentesis: return "Falta par\xE9ntesis";
    case ErrEsperaOperadorLogico: return "Espera operador l\xF3gico";
    case ErrDesbordamientoOperacion: return "Desbordamiento en operaci\xF3n";
    case ErrDesbordamientoFuncion: return "Desbordamiento en funci\xF3n";
    case ErrVariable: return "Variable \"" + nombreError_ + "\" no definida";
    case ErrNumero: return "N\xFAmero incorrecto";
    case ErrEsperaFuncion: return "Espera funci\xF3n";
    case ErrEsperaEntero: return "Espera entero de -6 a +6";
    case ErrEsperaComillas: return "Espera comillas";
    case ErrEsperaTexto: return "Espera texto";
    case ErrEsperaVariable: return "Espera variable";
    case ErrEsperaNumero: return "Espera n\xFAmero";
    case ErrComparacion: return "Comparaci\xF3n indeterminada";
    case ErrFinal: return "Final inesperado";
    default: return "Error " + IntToStr(error_);
  }
}

double EvaluaNumero(const std::string& formula) {
  TFormula f;
  f.Formula = formula;
  f.Tipo = tfNumerica;
  f.Evalua();
  if (f.Error() != 0) throw Error(f.TextoError(), f.Error());
  return f.ResultadoNumerico();
}

}  // namespace vv
