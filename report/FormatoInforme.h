// Text services of the report engine that need no database: the checked
// formatter that fills the laboratory's format settings (HDRTD, FMTSEC,
// PATOLOGICOS, FLAGEXTERNO, EXTERNO ...), and the markup of test titles
// (Greek letters) and units (superscripts and subscripts).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vv {

// One value given to a format setting: a text (%s) or a whole number (%d).
using ArgumentoFormato = std::variant<std::string, long long>;

// Fills a format written by the laboratory with our own values. Accepts %%,
// %s and %d with an optional "-" (and "0" for %d), a width and, for %s, a
// precision. The format fails (nullopt) when it asks for any other
// conversion, for more values than given, or for a value of the other kind,
// so that a mistyped setting can never read what it was not given.
std::optional<std::string> FormatoAjuste(std::string_view formato, const std::vector<ArgumentoFormato>& valores);

// A catalogue title as the report prints it: HTML-escaped, and each word in
// square brackets replaced: alfa, beta, gamma, delta, micro (any case) by the
// Greek letter in the Symbol font, any other word by itself without brackets.
std::string MarcaTitulo(std::string_view titulo);

// Units as the report prints them: trimmed, "^" opens a superscript and "_"
// a subscript that close before the next character that is not a digit;
// control characters and " & < > are dropped. "10^9/L" -> "10<sup>9</sup>/L".
std::string MarcaUnidades(std::string_view unidades);

// The lines of a comment that count for the report: those that do not begin
// with "*", right-trimmed, blank lines dropped at both ends (`sinVacias`:
// every blank line dropped), joined by CR LF.
std::string LineasComentario(std::string_view texto, bool sinVacias);

// A sample code with its aliquot suffix (a colon and one last character not
// above "9", or a colon and digits) removed: "ORINA:2" and "ORINA:12" -> "ORINA".
std::string MuestraBase(std::string_view codigo);

}  // namespace vv
