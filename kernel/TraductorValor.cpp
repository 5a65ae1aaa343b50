/*
 * Holds the value rules of the scripts as functions without state: splitting names and numbers at
 * a point, writing a number with fixed decimals, comparing two values and cutting a text into
 * lines. FormatoFijo rounds on a string of decimal digits, and Compara treats its operands as
 * numbers only when both parse as such.
 */
#include "kernel/TraductorValor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Cp1252.h"

namespace vv::guion {

std::pair<std::string, std::string> DivideNombre(const std::string& nombre) {
  size_t punto = nombre.rfind('.');
  if (punto == std::string::npos) return {nombre, ""};
  return {nombre.substr(0, punto), nombre.substr(punto + 1)};
}

std::string ParteDe(const std::string& valor, const std::string& calificador) {
  size_t punto = valor.find('.');
  if (calificador == "entero") return punto == std::string::npos ? valor : valor.substr(0, punto);
  if (calificador == "decimal") return punto == std::string::npos ? std::string() : valor.substr(punto + 1);
  return valor;
}

// Works on the decimal digits of the value already rounded to 10 significant
// digits, so that the second rounding (to the decimals asked) is a decimal one
// and does not depend on how the binary value happens to fall.
std::string FormatoFijo(double valor, int decimales) {
  if (decimales < 0) decimales = 0;
  if (decimales > kMaxDecimales) decimales = kMaxDecimales;
  bool negativo = valor < 0;
  std::string entera = "0";
  std::string fraccion;
  // Zero, infinities and NaN skip this block and are written as 0 with the decimals asked.
  if (valor != 0 && std::isfinite(valor)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9e", std::fabs(valor));
    std::string s(buf);
    size_t e = s.find('e');
    int exponente = std::atoi(s.c_str() + e + 1);
    // Drops the point of the mantissa: 2.675 prints as "2.675000000e+00" and gives "2675000000",
    // with one digit before the decimal point.
    std::string digitos = s.substr(0, 1) + s.substr(2, e - 2);  // 10 digits
    int largoEntero = exponente + 1;
    if (largoEntero <= 0) {
      // Small values need their leading zeros back: 0.05 has exponent -2, so largoEntero is -1 and
      // one zero is put in front, giving the fraction "05000000000".
      digitos.insert(0, static_cast<size_t>(-largoEntero), '0');
      largoEntero = 0;
    } else if (largoEntero > static_cast<int>(digitos.size())) {
      digitos.append(static_cast<size_t>(largoEntero) - digitos.size(), '0');
    }
    entera = "0" + digitos.substr(0, static_cast<size_t>(largoEntero));  // room for a carry
    fraccion = digitos.substr(static_cast<size_t>(largoEntero));
  }
  // Only the first dropped digit decides, and it must be read before the resize cuts it off.
  bool sube = fraccion.size() > static_cast<size_t>(decimales) && fraccion[decimales] >= '5';
  fraccion.resize(static_cast<size_t>(decimales), '0');
  if (sube) {
    std::string todo = entera + fraccion;
    size_t i = todo.size();
    while (i > 0) {
      --i;
      // A 9 turns into 0 and passes the carry to the left. For 9.96 with one decimal, "09" and "9"
      // join as "099", become "100" and split again into "10" and "0", giving "10.0".
      if (todo[i] == '9') {
        todo[i] = '0';
      } else {
        ++todo[i];
        break;
      }
    }
    entera = todo.substr(0, entera.size());
    fraccion = todo.substr(entera.size());
  }
  size_t nz = entera.find_first_not_of('0');
  entera = nz == std::string::npos ? "0" : entera.substr(nz);
  // A negative value that rounds to zero loses its sign: -0.04 with one decimal is "0.0".
  bool cero = entera == "0" && fraccion.find_first_not_of('0') == std::string::npos;
  std::string r = negativo && !cero ? "-" + entera : entera;
  if (decimales > 0) r += "." + fraccion;
  return r;
}

bool OperadorValido(const std::string& op) {
  return op == "=" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=" || op == "!<";
}

namespace {

// True when `valor` is one of the comma-separated items of `lista`.
bool EnLista(const std::string& valor, const std::string& lista) {
  size_t inicio = 0;
  for (;;) {
    size_t coma = lista.find(',', inicio);
    // Items are compared whole and untrimmed, so a blank after a comma belongs to the item.
    if (lista.compare(inicio, coma == std::string::npos ? std::string::npos : coma - inicio, valor) == 0)
      return true;
    if (coma == std::string::npos) return false;
    inicio = coma + 1;
  }
}

}  // namespace

bool Compara(const std::string& izq, const std::string& op, const std::string& der) {
  auto a = ParseDouble(izq);
  auto b = ParseDouble(der);
  if (a && b) {
    if (op == "=") return *a == *b;
    if (op == "!=") return *a != *b;
    if (op == ">") return *a > *b;
    if (op == ">=") return *a >= *b;
    if (op == "<" || op == "!<") return *a < *b;
    if (op == "<=") return *a <= *b;
    return false;
  }
  std::string x = Upper(izq);
  std::string y = Upper(der);
  bool listaDer = y.find(',') != std::string::npos;
  bool listaIzq = x.find(',') != std::string::npos;
  if (op == "=") return x == y || (listaDer && EnLista(x, y)) || (listaIzq && !listaDer && EnLista(y, x));
  if (op == "!=") return x != y && !(listaDer && EnLista(x, y));
  if (op == ">") return x > y;
  if (op == ">=") return x >= y;
  if (op == "<") return x < y;
  if (op == "<=") return x <= y;
  // For texts, "!<" is "<" except that an empty left side fails.
  if (op == "!<") return x < y && !x.empty();
  return false;
}

std::vector<std::string> Lineas(std::string_view texto) {
  std::vector<std::string> r;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    size_t fin = texto.find('\n', inicio);
    if (fin == std::string_view::npos) fin = texto.size();
    // The test fin > inicio keeps the look back for a carriage return inside the current line, and
    // inside the text when the first line is empty.
    size_t corte = fin > inicio && texto[fin - 1] == '\r' ? fin - 1 : fin;
    r.emplace_back(texto.substr(inicio, corte - inicio));
    inicio = fin + 1;
  }
  return r;
}

}  // namespace vv::guion
