// Code 39 barcodes of the report (analysis numbers, record numbers): the bar
// pattern of a text and the black-on-white picture of it as a BMP file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vv {

// The text as Code 39 can carry it: letters upper-cased, accented letters
// folded to their base letter, any other character outside the symbology's
// 43 characters replaced by "-".
std::string TextoCode39(std::string_view texto);

// The module row of the symbol of `texto` (already in Code 39's alphabet),
// with start and stop characters and no check character: one entry per
// pixel column, true for a bar. Narrow elements are one module, wide ones
// three, with a narrow gap between characters. nullopt when a character is
// outside the alphabet.
std::optional<std::string> ModulosCode39(std::string_view texto);

// A 24-bit BMP file of the module row drawn `alto` pixels high.
std::string BmpDeModulos(const std::string& modulos, int alto);

}  // namespace vv
