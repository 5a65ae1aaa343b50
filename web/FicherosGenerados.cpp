#include "web/FicherosGenerados.h"

#include "platform/Cp1252.h"
#include "platform/Digest.h"

namespace vv {

namespace {

constexpr size_t kDigitosAleatorios = 32;

bool EsHexadecimal(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string ParteAleatoria() {
  static const char kDigitos[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : RandomBytes(kDigitosAleatorios / 2)) {
    s += kDigitos[c >> 4];
    s += kDigitos[c & 15];
  }
  return s;
}

bool NombreServible(std::string_view nombre) {
  if (nombre.empty() || nombre[0] == '.' || nombre[0] == '~') return false;
  if (nombre.find_first_of("/\\") != std::string_view::npos) return false;
  size_t punto = nombre.rfind('.');
  if (punto == std::string_view::npos) return false;
  std::string extension = Lower(nombre.substr(punto));
  if (extension != ".pdf" && extension != ".csv") return false;
  std::string_view raiz = nombre.substr(0, punto);
  if (raiz.size() < kDigitosAleatorios) return false;
  for (char c : raiz.substr(raiz.size() - kDigitosAleatorios))
    if (!EsHexadecimal(c)) return false;
  return true;
}

}  // namespace vv
