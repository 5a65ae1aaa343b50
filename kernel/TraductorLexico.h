// Lexical helpers of the text-translation script (xTraductor): the token rule
// of the language and the scans that find where a statement, a bracketed part,
// a quoted text or a comment ends. Everything works on positions in the one
// script text, so an error found deep inside a block still knows its place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vv::guion {

constexpr size_t npos = std::string_view::npos;

struct xToken {
  size_t pos = 0;         // 0-based index in the script
  std::string_view texto; // empty at the end of the range
  bool Vacio() const { return texto.empty(); }
  bool Es(std::string_view t) const { return texto == t; }
  size_t Fin() const { return pos + texto.size(); }
};

// True for the characters that are a token by themselves.
bool EsSeparador(char c);
inline bool EsBlanco(char c) { return static_cast<unsigned char>(c) <= 32; }
// Letters of the code page: A-Z, a-z and the accented letters.
bool EsLetra(char c);

// Skips blanks and control characters from p up to fin.
size_t SaltaBlancos(std::string_view s, size_t p, size_t fin);
// The token at or after p (blanks skipped), not reaching beyond fin; p moves
// behind it. At the end of the range the token is empty and p == fin.
xToken Siguiente(std::string_view s, size_t& p, size_t fin);
// The same without moving p.
xToken Mira(std::string_view s, size_t p, size_t fin);

// Index of the quote closing the quoted text that opens at `abre`, or npos.
size_t FinComillas(std::string_view s, size_t abre, size_t fin);
// When a comment ("//" or "/*") starts at p: the index behind it; else p.
size_t FinComentario(std::string_view s, size_t p, size_t fin);
// Index of the bracket that closes the one at `abre` ("(" or "{"), skipping
// quoted texts and comments; npos when it is not closed before fin.
size_t Cierre(std::string_view s, size_t abre, size_t fin);
// Index of the ";" that ends the statement or expression starting at p,
// skipping quoted texts and comments; fin when there is none.
size_t FinSentencia(std::string_view s, size_t p, size_t fin);

}  // namespace vv::guion
