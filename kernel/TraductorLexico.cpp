/*
 * Cuts a script into tokens and finds where its quoted texts, comments, brackets and statements
 * end. The functions keep no state: they take the whole text with absolute positions, so the index
 * one returns can be handed to the next. Cierre and FinSentencia step over quoted texts and
 * comments as units, so a bracket or ";" inside them does not count.
 */
#include "kernel/TraductorLexico.h"

#include "platform/Cp1252.h"

namespace vv::guion {

bool EsSeparador(char c) {
  switch (c) {
    case '!': case '"': case '\'': case '&': case '(': case ')': case '*': case '+': case '-':
    case '/': case ';': case '<': case '=': case '>': case '[': case ']': case '^': case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

bool EsLetra(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return static_cast<unsigned char>(c) >= 0x80 && ToUpper1252(c) != ToLower1252(c);
}

size_t SaltaBlancos(std::string_view s, size_t p, size_t fin) {
  while (p < fin && EsBlanco(s[p])) ++p;
  return p;
}

xToken Siguiente(std::string_view s, size_t& p, size_t fin) {
  p = SaltaBlancos(s, p, fin);
  xToken t;
  t.pos = p;
  if (p >= fin) {
    p = fin;
    t.pos = fin;
    return t;
  }
  size_t q = p + 1;
  if (EsSeparador(s[p])) {
    // "+=" is the one two-character token that starts with a separator; "<=" comes out as "<" and
    // then "=".
    if (s[p] == '+' && q < fin && s[q] == '=') ++q;
  } else {
    while (q < fin && !EsBlanco(s[q]) && !EsSeparador(s[q])) ++q;
  }
  t.texto = s.substr(p, q - p);
  p = q;
  return t;
}

xToken Mira(std::string_view s, size_t p, size_t fin) { return Siguiente(s, p, fin); }

size_t FinComillas(std::string_view s, size_t abre, size_t fin) {
  // The closing quote must be of the same kind as the opening one, and there is no escape
  // character.
  size_t q = s.substr(0, fin).find(s[abre], abre + 1);
  return q == std::string_view::npos ? npos : q;
}

size_t FinComentario(std::string_view s, size_t p, size_t fin) {
  if (p + 1 >= fin || s[p] != '/') return p;
  std::string_view r = s.substr(0, fin);
  if (s[p + 1] == '/') {
    size_t q = r.find('\n', p + 2);
    return q == std::string_view::npos ? fin : q + 1;
  }
  if (s[p + 1] == '*') {
    size_t q = r.find("*/", p + 2);
    return q == std::string_view::npos ? fin : q + 2;
  }
  return p;
}

namespace {

// The position after the quoted text or comment that begins at `p`; `p`
// itself when none begins there; npos for a quote left open.
size_t SaltaLiteral(std::string_view s, size_t p, size_t fin) {
  if (s[p] == '"' || s[p] == '\'') {
    size_t q = FinComillas(s, p, fin);
    return q == npos ? npos : q + 1;
  }
  return s[p] == '/' ? FinComentario(s, p, fin) : p;
}

}  // namespace

size_t Cierre(std::string_view s, size_t abre, size_t fin) {
  const char a = s[abre];
  const char c = a == '(' ? ')' : a == '{' ? '}' : ']';
  size_t nivel = 0;
  for (size_t p = abre; p < fin;) {
    size_t q = SaltaLiteral(s, p, fin);
    if (q == npos) return npos;
    if (q != p) {
      p = q;
      continue;
    }
    char x = s[p];
    // The first character read is the opening bracket itself, which raises nivel to 1 before a
    // closing one can lower it. Brackets of other kinds are not counted.
    if (x == a) {
      ++nivel;
    } else if (x == c && --nivel == 0) {
      return p;
    }
    ++p;
  }
  return npos;
}

size_t FinSentencia(std::string_view s, size_t p, size_t fin) {
  while (p < fin) {
    if (s[p] == ';') return p;
    size_t q = SaltaLiteral(s, p, fin);
    if (q == npos) return fin;
    p = q != p ? q : p + 1;
  }
  return fin;
}

}  // namespace vv::guion
