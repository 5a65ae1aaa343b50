#include "web/ClaveUsuario.h"

#include <zlib.h>

#include <optional>

#include <cstdio>

#include "kernel/Cifrado.h"
#include "platform/Cp1252.h"
#include "platform/Digest.h"

namespace vv {

namespace {

const char* const kPrefijoFuerte = "$pbkdf2-sha256$";
constexpr size_t kBytesSal = 16;
constexpr size_t kBytesHash = 32;
// Bounds on the iterations a stored key may ask for: a key written by hand
// or damaged must not cost a request minutes.
constexpr long long kMaxIteraciones = 10000000;

std::string Hex(std::string_view b) {
  static const char* d = "0123456789abcdef";
  std::string r;
  for (unsigned char c : b) r += d[c >> 4], r += d[c & 15];
  return r;
}

std::optional<std::string> DeHex(std::string_view h) {
  if (h.size() % 2) return std::nullopt;
  auto v = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  std::string r;
  for (size_t i = 0; i < h.size(); i += 2) {
    int a = v(h[i]), b = v(h[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    r += static_cast<char>(a * 16 + b);
  }
  return r;
}

std::string Deriva(std::string_view codigo, std::string_view clave, std::string_view sal, int iteraciones) {
  return Pbkdf2Sha256(clave, std::string(sal) + std::string(codigo), iteraciones, kBytesHash);
}

// Compares without stopping at the first difference.
bool Iguales(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

}  // namespace

std::string ClaveFuerte(std::string_view codigo, std::string_view clave, int iteraciones) {
  std::string sal = RandomBytes(kBytesSal);
  return kPrefijoFuerte + std::to_string(iteraciones) + "$" + Hex(sal) + "$" +
         Hex(Deriva(codigo, clave, sal, iteraciones));
}

bool EsClaveFuerte(std::string_view guardada) { return guardada.starts_with(kPrefijoFuerte); }

bool ClaveCoincide(std::string_view guardada, std::string_view codigo, std::string_view clave, std::string_view sal) {
  if (!EsClaveFuerte(guardada)) return ClaveUsuario(codigo, clave, sal) == guardada;
  std::string_view resto = guardada.substr(std::string_view(kPrefijoFuerte).size());
  size_t a = resto.find('$'), b = a == std::string_view::npos ? a : resto.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  auto iteraciones = ParseInt(resto.substr(0, a));
  auto salBytes = DeHex(resto.substr(a + 1, b - a - 1));
  auto hash = DeHex(resto.substr(b + 1));
  if (!iteraciones || *iteraciones < 1 || *iteraciones > kMaxIteraciones || !salBytes || !hash) return false;
  return Iguales(Deriva(codigo, clave, *salBytes, static_cast<int>(*iteraciones)), *hash);
}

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

std::string ClaveGuardada(const std::string& dirPrograma, std::string_view codigo, std::string_view clave,
                          size_t anchoColumna) {
  ClavesCifrado claves = ClavesDeInstalacion(dirPrograma);
  if (claves.fuertes) {
    std::string fuerte = ClaveFuerte(codigo, Lower(clave));
    if (fuerte.size() <= anchoColumna) return fuerte;
  }
  return ClaveUsuario(codigo, Lower(clave), claves.sal);
}

size_t AnchoClave(db::Connection& cn, const std::string& tabla) {
  return db::Query(cn, "SELECT CLAVE FROM " + tabla + " WHERE 1=0").ColumnSize(0);
}

}  // namespace vv
