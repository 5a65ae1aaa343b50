#include "kernel/CondicionAnalisis.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Cp1252.h"

namespace vv {

namespace {

// Parentheses do not nest, but a "(" inside one opens another level; the
// depth is bounded all the same.
constexpr int kMaxNivel = 32;

enum class Op { Ninguno, Igual, Distinto, Desde, Hasta };

struct Comparacion {
  Op op = Op::Ninguno;
  std::string nombre;
  std::string resto;  // the text after the operator
};

// The comparison's operator is the first of "=", "<>", "SID>" and "SID<" in
// the text ("SID>" and "SID<" take a following "=" with them).
Comparacion Separa(const std::string& s) {
  Comparacion c;
  size_t igual = s.find('='), distinto = s.find("<>");
  size_t desde = FindNoCase(s, "SID>"), hasta = FindNoCase(s, "SID<");
  size_t p = std::min({igual, distinto, desde, hasta});
  if (p == std::string::npos) return c;
  size_t largo = 1;
  if (p == desde || p == hasta) {
    c.op = p == desde ? Op::Desde : Op::Hasta;
    c.nombre = "SID";
    largo = 4 + (p + 4 < s.size() && s[p + 4] == '=' ? 1 : 0);
  } else if (p == distinto) {
    c.op = Op::Distinto;
    largo = 2;
  } else {
    c.op = Op::Igual;
  }
  if (c.nombre.empty()) c.nombre = Upper(Trim(s.substr(0, p)));
  c.resto = s.substr(p + largo);
  return c;
}

// The values of a DEMO comparison: words separated by blanks, or texts
// between double quotes.
std::vector<std::string> Valores(const std::string& t) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < t.size()) {
    if (t[i] == ' ' || t[i] == '\t') {
      ++i;
      continue;
    }
    size_t fin;
    if (t[i] == '"') {
      fin = t.find('"', i + 1);
      out.push_back(t.substr(i + 1, fin == std::string::npos ? std::string::npos : fin - i - 1));
      i = fin == std::string::npos ? t.size() : fin + 1;
    } else {
      fin = t.find_first_of(" \t\"", i);
      out.push_back(t.substr(i, fin == std::string::npos ? std::string::npos : fin - i));
      i = fin == std::string::npos ? t.size() : fin;
    }
  }
  return out;
}

bool Evalua(const std::string& texto, const Tadatos& a, int nivel);

// SID>=n: true when the analysis' number reaches n; a following "&" hands the
// answer to the rest of the condition, anything else after it is not read.
bool ComparaSid(const Comparacion& c, const Tadatos& a, int nivel) {
  size_t fin = c.resto.find_first_of("|&");
  auto n = ParseInt(Trim(c.resto.substr(0, fin)));
  auto sid = ParseInt(a.Sid);
  if (!n || *n <= 0 || !sid) return false;
  if (c.op == Op::Hasta) return *n >= *sid;
  if (*sid < *n) return false;
  if (fin == std::string::npos) return true;
  if (c.resto[fin] != '&') return false;
  return nivel < kMaxNivel && Evalua(c.resto.substr(fin + 1), a, nivel + 1);
}

bool Evalua(const std::string& texto, const Tadatos& a, int nivel) {
  bool r = false;
  std::string s = Trim(texto);
  while (!s.empty()) {
    std::string siguiente;
    char union_ = 0;
    if (s[0] == '(') {
      size_t cierre = s.find(')');
      std::string dentro = s.substr(1, cierre == std::string::npos ? std::string::npos : cierre - 1);
      r = nivel < kMaxNivel && Evalua(dentro, a, nivel + 1);
      std::string tras = cierre == std::string::npos ? std::string() : Trim(s.substr(cierre + 1));
      if (!tras.empty() && (tras[0] == '|' || tras[0] == '&')) {
        union_ = tras[0];
        tras.erase(0, 1);
      }
      siguiente = tras;
    } else {
      Comparacion c = Separa(s);
      if (c.op == Op::Desde || c.op == Op::Hasta) return ComparaSid(c, a, nivel);
      if (c.op == Op::Ninguno || c.nombre.size() < 5 || c.nombre.compare(0, 4, "DEMO") != 0) return r;
      auto n = ParseInt(std::string_view(c.nombre).substr(4));
      if (!n || *n < 0 || *n > 34) return r;
      const std::string& dato = a.Datos[static_cast<size_t>(*n)];
      if (dato.empty()) return r;
      size_t fin = c.resto.find_first_of("|&");
      bool igual = false;
      for (const auto& v : Valores(c.resto.substr(0, fin))) igual = igual || v == dato;
      r = c.op == Op::Igual ? igual : !igual;
      if (fin == std::string::npos) return r;
      union_ = c.resto[fin];
      siguiente = c.resto.substr(fin + 1);
    }
    if ((union_ == '&' && !r) || (union_ == '|' && r)) return r;
    s = Trim(siguiente);
  }
  return r;
}

}  // namespace

bool CondicionAnalisis(std::string_view condicion, const Tadatos& analisis) {
  return Evalua(std::string(condicion), analisis, 0);
}

}  // namespace vv
