#include "web/ClaveUsuario.h"

#include <zlib.h>

#include <cstdio>

#include "kernel/Cifrado.h"
#include "platform/Cp1252.h"

namespace vv {

std::string ClaveUsuario(std::string_view codigo, std::string_view clave, std::string_view sal) {
  std::string datos;
  datos.reserve(codigo.size() + sal.size() + clave.size());
  datos.append(codigo).append(sal).append(clave);
  // zlib's crc32 is the IEEE 802.3 one (reflected, initial and final complement).
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(datos.data());
  size_t resto = datos.size();
  while (resto > 0) {
    uInt n = resto > 1u << 30 ? 1u << 30 : static_cast<uInt>(resto);
    crc = crc32(crc, p, n);
    p += n;
    resto -= n;
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
  std::string r(hex, 8);
  for (char& c : r) {
    if (c == '0') c = 'G';
    else if (c == '1') c = 'H';
  }
  return r;
}

std::string ClaveGuardada(const std::string& dirPrograma, std::string_view codigo, std::string_view clave) {
  return ClaveUsuario(codigo, Lower(clave), ClavesDeInstalacion(dirPrograma).sal);
}

}  // namespace vv
