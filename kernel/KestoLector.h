// Reader of the report document for the typesetter: turns the HTML subset
// with its layout comments, entities, page fields and pictures into blocks.
// Nesting errors, unknown tags and bad numbers are tolerated; every buffer
// it fills is bounded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kernel/KestoModelo.h"

namespace vv {
class MemoryPictures;
}

namespace vv::kesto {

struct AjustesLector {
  int escala = 120;
  int divisor = 120;
  std::string fuenteVariable = "Arial";
  std::string fuenteFija = "Courier New";
  std::string dirImagenes;                // prefix of GIF names
  std::vector<std::string> dirsPermitidos;  // the only directories pictures are read from
  const MemoryPictures* fotos = nullptr;
};

// Reads the whole text into a document.
Documento LeeDocumento(std::string_view texto, const AjustesLector& ajustes);

// The bytes of a picture a document names: "$hex" or decimal handles come
// from the in-memory pictures, GIF names from under the pictures directory,
// other names are files read only inside the permitted directories. Empty
// when the picture is not available.
std::string DatosImagen(const std::string& src, const AjustesLector& ajustes);

// The character an entity name stands for, or '#' for an unknown name.
char Entidad(std::string_view nombre);

}  // namespace vv::kesto
