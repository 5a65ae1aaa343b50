/*
 * Replaces a pattern by building a new string from the unmatched stretches and the replacement,
 * and turns a failed whole-file read or write into an Error that names the path.
 */
#include "kernel/Utiles.h"

#include "platform/Error.h"
#include "platform/Files.h"

namespace vv {

namespace {

// Folds a-z only, so accented letters must match exactly even when case is ignored.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

size_t Find(std::string_view hay, std::string_view needle, size_t from, bool noCase) {
  if (!noCase) return hay.find(needle, from);
  // Adding on the left avoids subtracting unsigned sizes, which would wrap when the needle is
  // longer than the text.
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && FoldAscii(hay[i + k]) == FoldAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string ReemplazaTexto(std::string_view texto, std::string_view patron, std::string_view reemplazo,
                           int flags) {
  if (texto.empty() || patron.empty()) return std::string(texto);
  bool noCase = (flags & kIgnoraMayusculas) != 0;
  std::string out;
  size_t i = 0;
  for (;;) {
    size_t p = Find(texto, patron, i, noCase);
    if (p == std::string_view::npos) break;
    out.append(texto.substr(i, p - i));
    out.append(reemplazo);
    // The search goes on behind the match in the source text, so inserted text is not searched
    // again and replacing "a" by "aa" ends.
    i = p + patron.size();
    if (!(flags & kReemplazaTodo)) break;
  }
  out.append(texto.substr(i));
  return out;
}

std::string LeeFichero(const std::string& ruta) {
  auto t = ReadWholeFile(ruta);
  if (!t) throw Error("No se puede leer el fichero " + ruta);
  return *t;
}

void GrabaFichero(const std::string& ruta, const std::string& texto) {
  if (!WriteWholeFile(ruta, texto)) throw Error("No se puede grabar el fichero " + ruta);
}

}  // namespace vv
