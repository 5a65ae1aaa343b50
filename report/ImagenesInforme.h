// The report engine's picture cache: laboratory pictures (ANAGRAMAS) and user
// signatures (USUARIOS) read once per engine and kept in memory, each under a
// numeric handle that the report document names as "$%.8x.GIF" and the
// typesetter finds through Fotos(). Also the safe names of the picture files
// a report writes (barcodes, result images) from data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/Image.h"

namespace vv {

// A cached picture: its handle (0 when the row had no usable picture), the
// stored size and default scale (percent), and the escaped alternative text.
struct tAnagrama {
  uint32_t handle = 0;
  int alto = 0;
  int ancho = 0;
  int escala = 0;
  std::string alternativo;
};

class CacheAnagramas {
 public:
  // The entry under `clave` (a picture code, or "<" + user code + ">");
  // nullptr when it was never read.
  const tAnagrama* Busca(const std::string& clave) const;
  // Keeps the entry; a picture of more than 10 bytes gets a handle.
  const tAnagrama& Guarda(const std::string& clave, tAnagrama a, std::string datos);
  const MemoryPictures& Fotos() const { return fotos_; }

 private:
  std::map<std::string, tAnagrama> entradas_;
  MemoryPictures fotos_;
};

// The image markup of an in-memory picture: <IMG SRC="$0000000a.GIF">.
std::string NombreFoto(uint32_t handle);

// A piece of a file name made from data (a code, a barcode text): every
// character but ASCII letters, digits, "-" and "_" becomes "_", so that the
// name can neither leave its folder nor carry control characters; at most
// 64 characters.
std::string NombreFicheroSeguro(std::string_view texto);

}  // namespace vv
