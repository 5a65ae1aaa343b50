// Value rules of the text-translation script (xTraductor) that do not depend
// on a running script: how a name splits into variable and qualifier, how
// numbers are written with a fixed number of decimals, and how two values
// compare (numbers as numbers, texts upper-cased, with comma-separated lists).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vv::guion {

// Most decimals a ":n" may ask for.
constexpr int kMaxDecimales = 18;

// "a.b" -> {"a", "b"}; "a.b.c" -> {"a.b", "c"}; "a..b" -> {"a.", "b"}; "a" -> {"a", ""}.
std::pair<std::string, std::string> DivideNombre(const std::string& nombre);
// A local value read with a qualifier: "entero" the part before the decimal
// point, "decimal" the part after it, anything else the whole value.
std::string ParteDe(const std::string& valor, const std::string& calificador);
// The value rounded to 10 significant digits and written in fixed notation
// with `decimales` decimals; halves round away from zero, as the laboratory
// expects of a printed value (1.25 with one decimal is 1.3). Unlike
// FormateaFijo, which rounds the exact stored value, scripts round the
// 10-digit decimal reading, so 2.675 with two decimals is 2.68.
std::string FormatoFijo(double valor, int decimales);
// "=", "!=", "<", "<=", ">", ">=", "!<".
bool OperadorValido(const std::string& op);
// The comparison of a condition, for a valid operator.
bool Compara(const std::string& izq, const std::string& op, const std::string& der);
// The lines of a text file (CR LF or LF), without an empty last line.
std::vector<std::string> Lineas(std::string_view texto);

}  // namespace vv::guion
