// Text and file helpers used throughout the system: pattern replacement and
// whole-file reading and writing.
#pragma once

#include <string>
#include <string_view>

namespace vv {

// Flags of ReemplazaTexto.
constexpr int kReemplazaTodo = 1;     // every occurrence, not only the first
constexpr int kIgnoraMayusculas = 2;  // compare A-Z without regard to case

// Replaces the first (or every) occurrence of `patron` in `texto`. An empty
// text or pattern leaves the text unchanged.
std::string ReemplazaTexto(std::string_view texto, std::string_view patron, std::string_view reemplazo,
                           int flags);

// Reads a whole file; raises vv::Error when it cannot be read.
std::string LeeFichero(const std::string& ruta);
// Creates or truncates the file and writes the text; raises vv::Error on failure.
void GrabaFichero(const std::string& ruta, const std::string& texto);

}  // namespace vv
