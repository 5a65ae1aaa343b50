#include "platform/Code39.h"

#include <cstdint>

#include "platform/Cp1252.h"

namespace vv {

namespace {

// Code 39 characters and their nine elements (bar, space, bar ...), "1" for
// a wide element.
struct Simbolo {
  char c;
  const char* elementos;
};
constexpr Simbolo kTabla[] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"}, {'4', "000110001"},
    {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"}, {'8', "100100100"}, {'9', "001100100"},
    {'A', "100001001"}, {'B', "001001001"}, {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"},
    {'F', "001011000"}, {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"}, {'O', "100010010"},
    {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"}, {'S', "001000110"}, {'T', "000010110"},
    {'U', "110000001"}, {'V', "011000001"}, {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"},
    {'Z', "011010000"}, {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'$', "010101000"},
    {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"}, {'*', "010010100"},
};

const char* Elementos(char c) {
  for (const auto& s : kTabla)
    if (s.c == c) return s.elementos;
  return nullptr;
}

// Base letter of an accented Windows-1252 letter (upper case), else 0.
char LetraBase(unsigned char c) {
  if (c >= 0xC0 && c <= 0xC5) return 'A';
  if (c == 0xC7) return 'C';
  if (c >= 0xC8 && c <= 0xCB) return 'E';
  if (c >= 0xCC && c <= 0xCF) return 'I';
  if (c == 0xD1) return 'N';
  if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8) return 'O';
  if (c >= 0xD9 && c <= 0xDC) return 'U';
  if (c == 0xDD || c == 0x9F) return 'Y';
  if (c == 0x8A) return 'S';
  if (c == 0x8E) return 'Z';
  return 0;
}

void Pon16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Pon32(std::string& s, uint32_t v) {
  Pon16(s, v & 0xFFFF);
  Pon16(s, v >> 16);
}

}  // namespace

std::string TextoCode39(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (char c : Upper(texto)) {
    if (char b = LetraBase(static_cast<unsigned char>(c))) c = b;
    // The asterisk is the start and stop character: never part of the text.
    r += c != '*' && Elementos(c) ? c : '-';
  }
  return r;
}

std::optional<std::string> ModulosCode39(std::string_view texto) {
  std::string r;
  std::string completo = "*" + std::string(texto) + "*";
  for (size_t i = 0; i < completo.size(); ++i) {
    const char* e = Elementos(completo[i]);
    if (!e || (completo[i] == '*' && i != 0 && i + 1 != completo.size())) return std::nullopt;
    if (i > 0) r += '0';
    for (int j = 0; j < 9; ++j) r.append(e[j] == '1' ? 3 : 1, j % 2 == 0 ? '1' : '0');
  }
  return r;
}

std::string BmpDeModulos(const std::string& modulos, int alto) {
  const uint32_t ancho = static_cast<uint32_t>(modulos.size());
  const uint32_t fila = (ancho * 3 + 3) / 4 * 4;
  const uint32_t datos = fila * static_cast<uint32_t>(alto);
  std::string s;
  s.reserve(54 + datos);
  s += "BM";
  Pon32(s, 54 + datos);
  Pon32(s, 0);
  Pon32(s, 54);
  Pon32(s, 40);
  Pon32(s, ancho);
  Pon32(s, static_cast<uint32_t>(alto));
  Pon16(s, 1);
  Pon16(s, 24);
  Pon32(s, 0);
  Pon32(s, datos);
  Pon32(s, 2835);
  Pon32(s, 2835);
  Pon32(s, 0);
  Pon32(s, 0);
  std::string linea;
  for (char m : modulos) linea.append(3, m == '1' ? '\0' : '\xFF');
  linea.resize(fila, '\0');
  for (int y = 0; y < alto; ++y) s += linea;
  return s;
}

}  // namespace vv
