#include "kernel/Codabar.h"

#include <cstring>

#include "platform/Cp1252.h"
#include "platform/Log.h"

namespace vv {

namespace {

constexpr char kJuego[] = "0123456789-$:/.+ABCD";

// Bar, space, bar, space, bar, space, bar of each character of kJuego;
// '1' is a wide element.
constexpr const char* kPatrones[20] = {
    "0000011", "0000110", "0001001", "1100000", "0010010", "1000010", "0100001",
    "0100100", "0110000", "1001000", "0001100", "0011000", "1000101", "1010001",
    "1010100", "0010101", "0011010", "0101001", "0001011", "0001110"};

const char* Patron(char c) {
  const char* p = c == '\0' ? nullptr : std::strchr(kJuego, c);
  return p ? kPatrones[p - kJuego] : nullptr;
}

bool EsArranque(char c) { return c >= 'A' && c <= 'D'; }

// Walks the symbol's elements, calling `barra(x, ancho)` for each bar, and
// answers the total width; characters are separated by a narrow space.
template <typename F>
int Recorre(const std::string& simbolo, F barra) {
  int x = 0;
  for (size_t i = 0; i < simbolo.size(); ++i) {
    if (i > 0) x += kCodabarEstrecha;
    const char* p = Patron(simbolo[i]);
    for (int e = 0; e < 7; ++e) {
      int ancho = p[e] == '1' ? kCodabarAncha : kCodabarEstrecha;
      if (e % 2 == 0) barra(x, ancho);
      x += ancho;
    }
  }
  return x;
}

}  // namespace

std::string SimboloCodabar(std::string_view texto) {
  std::string s;
  for (char c : UpperAscii(texto))
    if (Patron(c)) s += c;
  if (s.empty() || !EsArranque(s.front())) s.insert(s.begin(), 'A');
  if (s.size() < 2 || !EsArranque(s.back())) s += 'B';
  return s;
}

int AnchoCodabar(std::string_view texto) {
  return Recorre(SimboloCodabar(texto), [](int, int) {});
}

int DibujaCodabar(Canvas& lienzo, double x, double y, double alto, std::string_view texto) {
  std::string simbolo = SimboloCodabar(texto);
  size_t validos = 0;
  for (char c : UpperAscii(texto)) validos += Patron(c) ? 1 : 0;
  if (validos != texto.size()) Escribe("Codabar: caracteres no codificables en \"" + std::string(texto) + "\"");
  return Recorre(simbolo, [&](int bx, int ancho) {
    lienzo.Rectangle(x + bx, y, x + bx + ancho, y + alto, true, 0x000000, 0, 0);
  });
}

}  // namespace vv
