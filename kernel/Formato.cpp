/*
 * Turns laboratory values and reference ranges into marks and printable text, and holds the text,
 * code and file helpers around them. A range list is filtered by method, its lines are matched by
 * population and age, and the value is then judged against each line's limits; MarcaPatologica
 * merges those verdicts into one mark, while TextoValRef prints the limits. Unreadable numbers
 * travel as exceptions from LeeNumero and are caught where a value may also be a word. Texts are
 * handled as single Windows-1252 bytes, so sizes and positions count bytes.
 */
#include "kernel/Formato.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "kernel/Fechas.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"

namespace vv {

namespace {

// Where char is signed, bytes from 0x80 up are negative, and comparisons such as "< 32" would take
// accented letters for control characters.
unsigned char U(char c) { return static_cast<unsigned char>(c); }

bool EsEspecial(char c) { return (c >= '0' && c <= '9') || (U(c) >= 161 && U(c) <= 220); }

// Lower limit / upper limit of a range line, or the open bound.
double Inferior(std::string_view linea) { return NumeroDef(Campo(linea, 4, '\\'), -1e30); }
// The open bounds of 1e30 are recognised later by comparing with 5e29, so both defaults must stay
// well beyond that.
double Superior(std::string_view linea) { return NumeroDef(Campo(linea, 5, '\\'), 1e30); }

// Range lines are split by backslashes: 1 population, 2 and 3 age from and to, 4 and 5 lower and
// upper limit, 6 accepted words, 7 class, 8 text. The class is the first character of field 7, or
// a null character when that is blank.
char Clase(std::string_view linea) {
  std::string k = Trim(Campo(linea, 7, '\\'));
  return k.empty() ? '\0' : k[0];
}

// A missing list, a missing option and anything not starting with S or s all mean no.
bool OpcionSi(const ListaValores* opciones, const char* nombre) {
  if (!opciones) return false;
  std::string v = opciones->Valor(nombre);
  return !v.empty() && (v[0] == 'S' || v[0] == 's');
}

std::string Opcion(const ListaValores* opciones, const char* nombre) {
  return opciones ? opciones->Valor(nombre) : std::string();
}

std::string FormatoOr(std::string_view formato, std::string_view defecto,
                      const std::vector<std::string>& textos) {
  // A configured format that FormatoTextos refuses, such as "(%d)", falls back to the default
  // instead of spoiling the report line.
  if (!formato.empty())
    if (auto r = FormatoTextos(formato, textos)) return *r;
  return FormatoTextos(defecto, textos).value_or("");
}

// Interpretation (I) or automatic comment (Y): the text of the last matching
// line and the count of matching lines.
int BuscaTexto(char clase, char poblacion, std::string_view edad, std::string_view valor, int metodo,
               std::string_view items, std::string& texto) {
  int n = 0;
  for (const auto& l : FiltraMetodo(items, metodo)) {
    if (Clase(l) != clase || !RangoAplicable(poblacion, edad, l) || EnRango(valor, l) != "S")
      continue;
    std::string t = Trim(Campo(l, 8, '\\'));
    // Lines without text are not counted, so they cannot spoil the single match that both callers
    // require.
    if (t.empty()) continue;
    texto = t;
    ++n;
  }
  return n;
}

// Letters of the Windows-1252 upper half folded to their base letter, as the
// name searches store them; 0 for characters that are not letters.
char LetraBase(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if ((c >= 'A' && c <= 'Z')) return static_cast<char>(c);
  if (c == 0x9F || c == 0xDD || c == 0xFD || c == 0xFF) return 'Y';
  if ((c >= 0xC0 && c <= 0xC6) || (c >= 0xE0 && c <= 0xE6)) return 'A';
  // C with cedilla and N with tilde keep their own capitals. ClaveFonetica merges them with C and
  // N itself, while SelectorNombre leaves them distinct.
  if (c == 0xC7 || c == 0xE7) return '\xC7';
  if ((c >= 0xC8 && c <= 0xCB) || (c >= 0xE8 && c <= 0xEB)) return 'E';
  if ((c >= 0xCC && c <= 0xCF) || (c >= 0xEC && c <= 0xEF)) return 'I';
  if (c == 0xD0 || c == 0xF0) return 'D';
  if (c == 0xD1 || c == 0xF1) return '\xD1';
  if ((c >= 0xD2 && c <= 0xD6) || (c >= 0xF2 && c <= 0xF6)) return 'O';
  if ((c >= 0xD9 && c <= 0xDC) || (c >= 0xF9 && c <= 0xFC)) return 'U';
  return 0;
}

// Lower-case letters are not in the set, so callers must pass upper-case text to have it accepted.
bool EnConjunto(char c, std::string_view extra) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || extra.find(c) != std::string_view::npos;
}

}  // namespace

// ---- Numbers -----------------------------------------------------------

double NumeroDef(std::string_view texto, double def) {
  auto v = ParseDouble(texto);
  return v ? *v : def;
}

// "1/80" reads as 0.0125. A text with a slash is tried as a fraction of whole numbers and nothing
// else, so a zero divisor or a word on either side throws. JuzgaValor and EnRango use the
// exception to tell words from numbers.
double LeeNumero(std::string_view texto) {
  size_t barra = texto.find('/');
  if (barra != std::string_view::npos) {
    auto a = ParseInt(texto.substr(0, barra));
    auto b = ParseInt(texto.substr(barra + 1));
    if (a && b && *b != 0) return static_cast<double>(*a) / static_cast<double>(*b);
  } else if (auto v = ParseDouble(texto)) {
    return *v;
  }
  throw Error("'" + Recorta(texto) + "' no es un n\xFAmero");
}

// Rounds halves away from zero on the exact stored value, not on the typed one: 0.125 with two
// decimals gives "0.13", but 1.005 gives "1.00" because the double lies slightly below it.
std::string FormateaFijo(double valor, int decimales) {
  if (!std::isfinite(valor)) return "";
  if (decimales < 0) decimales = 0;
  if (decimales > 30) decimales = 30;
  // Every double has a finite decimal expansion of at most 1074 fractional
  // digits: print it exactly, then round by hand.
  char buf[1500];
  // The largest double has 309 integer digits, so with the point and 1100 decimals the result fits
  // the buffer. The fixed precision also guarantees a point and a digit at frac[decimales].
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(valor), std::chars_format::fixed, 1100);
  std::string s(buf, res.ptr);
  size_t punto = s.find('.');
  std::string entero = s.substr(0, punto);
  std::string frac = s.substr(punto + 1);
  std::string digitos = entero + frac.substr(0, decimales);
  if (frac[decimales] >= '5') {
    // Carries the rounding leftwards. 9.996 with two decimals starts as "999", turns into "000"
    // and gets a leading 1, "1000".
    size_t i = digitos.size();
    while (i > 0) {
      --i;
      if (digitos[i] == '9') {
        digitos[i] = '0';
      } else {
        ++digitos[i];
        break;
      }
      if (i == 0) digitos.insert(digitos.begin(), '1');
    }
  }
  // Counted from the right because a carry may have added an integer digit: "1000" with two
  // decimals splits into "10" and "00".
  size_t nEntero = digitos.size() - decimales;
  std::string r = digitos.substr(0, nEntero);
  if (decimales > 0) r += "." + digitos.substr(nEntero);
  // A negative value that rounds to zero loses its sign: -0.001 with two decimals prints "0.00".
  if (valor < 0 && r.find_first_not_of("0.") != std::string::npos) r.insert(r.begin(), '-');
  return r;
}

// Accepts %% and %s with an optional minus, width and precision. Any other directive, a lone % at
// the end or too few texts gives nullopt; surplus texts are ignored.
std::optional<std::string> FormatoTextos(std::string_view formato,
                                         const std::vector<std::string>& textos) {
  std::string r;
  size_t arg = 0;
  for (size_t i = 0; i < formato.size(); ++i) {
    if (formato[i] != '%') {
      r += formato[i];
      continue;
    }
    if (++i >= formato.size()) return std::nullopt;
    if (formato[i] == '%') {
      r += '%';
      continue;
    }
    bool izquierda = false;
    if (formato[i] == '-') {
      izquierda = true;
      ++i;
    }
    size_t ancho = 0, precision = std::string::npos;
    // The limit stops the number from growing without end. In "%12345s" reading stops at 1234, the
    // next character is not an s, and the format is refused.
    while (i < formato.size() && formato[i] >= '0' && formato[i] <= '9' && ancho < 1000)
      ancho = ancho * 10 + (formato[i++] - '0');
    if (i < formato.size() && formato[i] == '.') {
      precision = 0;
      ++i;
      while (i < formato.size() && formato[i] >= '0' && formato[i] <= '9' && precision < 1000)
        precision = precision * 10 + (formato[i++] - '0');
    }
    if (i >= formato.size() || (formato[i] != 's' && formato[i] != 'S') || arg >= textos.size())
      return std::nullopt;
    // Precision cuts the text before width pads it: "%5.2s" with "abc" gives three blanks and
    // "ab". Without a precision, npos keeps the whole text.
    std::string t = textos[arg++].substr(0, precision);
    if (t.size() < ancho) {
      if (izquierda) t.append(ancho - t.size(), ' ');
      else t.insert(0, ancho - t.size(), ' ');
    }
    r += t;
  }
  return r;
}

// ---- Reference ranges --------------------------------------------------

char NormalizaPoblacion(char codigo) {
  // Codes other than H, M, digits and bytes 161 to 220 become X, the unspecified population, so a
  // blank field needs no special case.
  return codigo == 'H' || codigo == 'M' || EsEspecial(codigo) ? codigo : 'X';
}

std::vector<std::string> FiltraMetodo(std::string_view items, int metodo) {
  std::vector<std::string> r;
  std::string prefijo = "#" + IntToStr(metodo) + "#";
  // Lines meant for method 12 start with "#12#". When the list holds that mark, the marked lines
  // replace the general ones; otherwise the lines without a leading # are used.
  bool porMetodo = metodo > 0 && items.find(prefijo) != std::string_view::npos;
  for (auto& l : PartirLineas(items)) {
    if (porMetodo) {
      // The prefix is cut off so that field 1 is again the population for the functions that read
      // the line.
      if (l.compare(0, prefijo.size(), prefijo) == 0) r.push_back(l.substr(prefijo.size()));
    } else if (l.empty() || l[0] != '#') {
      r.push_back(std::move(l));
    }
  }
  return r;
}

bool RangoAplicable(char poblacion, std::string_view edad, std::string_view linea) {
  std::string c = Campo(linea, 1, '\\');
  char l = NormalizaPoblacion(c.empty() ? '\0' : c[0]);
  char p = NormalizaPoblacion(poblacion);
  // X matches H, M and X whichever side it stands on; H and M do not match each other, and a
  // special code matches nothing but itself.
  bool comun = (l == 'X' && (p == 'H' || p == 'M' || p == 'X')) || (p == 'X' && (l == 'H' || l == 'M'));
  if (l != p && !comun) return false;
  std::string desde = Trim(Campo(linea, 2, '\\')), hasta = Trim(Campo(linea, 3, '\\'));
  // A line without age limits, or a patient of unknown age, leaves the population to decide alone.
  if ((desde.empty() && hasta.empty()) || Trim(edad).empty()) return true;
  try {
    int d = EdadEnDias(desde.empty() ? "0d" : desde);
    int h = EdadEnDias(hasta.empty() ? "200a" : hasta);
    int e = EdadEnDias(edad);
    // The upper age is excluded so that adjoining ranges do not overlap: with limits 0a to 14a and
    // 14a to 99a, a patient of exactly 14a falls in the second. An unreadable age makes the line
    // not apply.
    return d <= e && e < h;
  } catch (const Error&) {
    return false;
  }
}

char JuzgaValor(std::string_view valor, std::string_view linea) {
  char signo = '=';
  if (!valor.empty() && (valor[0] == '<' || valor[0] == '>')) {
    signo = valor[0];
    valor.remove_prefix(1);
  }
  double v;
  try {
    v = LeeNumero(valor);
  } catch (const Error&) {
    return Trim(Campo(linea, 6, '\\')).empty() ? 'X' : 'N';
  }
  double bajo = Inferior(linea), alto = Superior(linea);
  // Without either limit the line says nothing about a number, and X tells MarcaPatologica to pass
  // over it.
  if (bajo <= -5e29 && alto >= 5e29) return 'X';
  // A sign marks a value known as a bound. With limits 5 and 10, "<5" is low although 5 itself is
  // normal, and ">10" is high; ">3" and "<12" may lie inside, so they stay N.
  if (v < bajo && signo != '>') return 'L';
  if (v > alto && signo != '<') return 'H';
  if (v == bajo && signo == '<') return 'L';
  if (v == alto && signo == '>') return 'H';
  return 'N';
}

// Unlike JuzgaValor, values with a sign are never in range, so they pick no interpretation or
// comment. Both limits are inclusive.
std::string EnRango(std::string_view valor, std::string_view linea) {
  if (!valor.empty() && (valor[0] == '<' || valor[0] == '>')) return "N";
  try {
    double v = LeeNumero(valor);
    double bajo = Inferior(linea), alto = Superior(linea);
    if (bajo <= -5e29 && alto >= 5e29) return "N";
    return bajo <= v && v <= alto ? "S" : "N";
  } catch (const Error&) {
    // Commas around both the list and the value force whole-word matches: "NEG" is not found in
    // "NEGATIVO". Upper case on both sides makes letter case irrelevant.
    std::string lista = "," + Upper(Campo(linea, 6, '\\')) + ",";
    return lista.find("," + Upper(valor) + ",") != std::string::npos ? "S" : "N";
  }
}

char MarcaPatologica(char poblacion, std::string_view edad, std::string_view valor, int metodo,
                     std::string_view items) {
  if (valor.empty() || valor == "-") return '-';
  bool fN = false, fNormal = false, fH = false, fL = false, fP = false, fMay = false, fMen = false, fR = false;
  // Every applicable line adds its verdict to the flags, and the mark is chosen after the loop, so
  // the order of the lines does not matter.
  for (const auto& l : FiltraMetodo(items, metodo)) {
    char k = Clase(l);
    if ((k != 'N' && k != 'P' && k != 'R') || !RangoAplicable(poblacion, edad, l)) continue;
    char c = JuzgaValor(valor, l);
    if (c == 'X') continue;
    // For a pathological range the meaning turns round: inside is P, outside counts as N.
    if (k == 'P') {
      c = c == 'N' ? 'P' : 'N';
    } else if (k == 'R') {
      // An R range says nothing while it holds the value; beyond its limits it turns high into >
      // and low into <.
      if (c == 'N') continue;
      c = c == 'H' ? '>' : c == 'L' ? '<' : 'R';
    }
    if (k == 'N' && c == 'N') fNormal = true;
    switch (c) {
      case 'N': fN = true; break;
      case 'H': fH = true; break;
      case 'L': fL = true; break;
      case 'P': fP = true; break;
      case '>': fMay = true; break;
      case '<': fMen = true; break;
      default: fR = true; break;
    }
  }
  // Worked case: 12 against a normal range 4 to 10 and a pathological range 15 to 99. The first
  // sets fH; the second does not hold 12 and sets fN without fNormal, so the mark is H.
  if (fN) {
    // A value that no normal range holds stays high or low when the only
    // "normal" verdict came from a pathological range that does not hold it.
    if (!fP) return fNormal || (!fH && !fL) ? 'N' : fH && fL ? 'I' : fH ? 'H' : 'L';
    if (fH && !fL) return 'H';
    if (fL && !fH) return 'L';
    if (fMay && !fMen && !fL) return '>';
    if (fMen && !fMay && !fH) return '<';
    if (fH && fL) return 'I';
    return 'P';
  }
  // Being beyond an R limit outranks plain high or low: 25 against a normal range 4 to 10 and an R
  // range 2 to 20 sets fH and fMay, and the mark is >. Contradictory directions give I.
  if (fR || fMay || fMen) {
    if (fMay && !fMen && !fL) return '>';
    if (fMen && !fMay && !fH) return '<';
    if ((fMay && fMen) || (fMay && fL) || (fMen && fH)) return 'I';
    return 'R';
  }
  // With no flag set, because no line applied or none could judge, the value passes as normal.
  if (!fP && !fH && !fL) return 'N';
  if (fH && !fL) return 'H';
  if (fL && !fH) return 'L';
  if (fH && fL) return 'I';
  return 'P';
}

std::string TextoValRef(char poblacion, std::string_view edad, std::string_view items, int metodo,
                        const ListaValores* idioma, const ListaValores* opciones,
                        const NombresSexo* sexos, std::string* rangoNumerico) {
  std::string numerico;
  bool conPatos = OpcionSi(opciones, "PONPATOS");
  bool primoCom = OpcionSi(opciones, "PRIMOCOM");
  double factor = NumeroDef(Opcion(opciones, "FACTOR"), 1);
  long long decimales = IntDef(Opcion(opciones, "DECIMALES"), 2);
  // Out-of-range settings return to 2 decimals, which also keeps the later cast to int within
  // bounds.
  if (decimales < 0 || decimales > 15) decimales = 2;
  std::string uds = Trim(Opcion(opciones, "UDS"));
  char p = NormalizaPoblacion(poblacion);
  bool poblacionConocida = p != 'X';
  std::string r;
  for (const auto& l : FiltraMetodo(items, metodo)) {
    char k = Clase(l);
    if (!(k == 'N' || (k == 'P' && conPatos)) || !RangoAplicable(poblacion, edad, l)) continue;
    std::string bajo = Trim(Campo(l, 4, '\\')), alto = Trim(Campo(l, 5, '\\'));
    // With a factor of 1 the limits are printed exactly as stored. Otherwise they are multiplied
    // and reformatted: "4" with factor 10 and one decimal becomes "40.0". A limit that is no
    // number is left alone.
    if (std::fabs(factor - 1) > 0.00001) {
      if (auto v = ParseDouble(bajo)) bajo = FormateaFijo(factor * *v, static_cast<int>(decimales));
      if (auto v = ParseDouble(alto)) alto = FormateaFijo(factor * *v, static_cast<int>(decimales));
    }
    std::string rango;
    if (bajo.empty() && !alto.empty()) {
      // The numeric form keeps the first range met: "0:5" for an upper limit alone, "5:-" for a
      // lower limit alone and "4:10" for both.
      if (numerico.empty()) numerico = "0:" + alto;
      rango = FormatoOr(Opcion(opciones, "INFERIOR"), "(Inf. %s)", {alto});
    } else if (!bajo.empty() && alto.empty()) {
      if (numerico.empty()) numerico = bajo + ":-";
      rango = FormatoOr(Opcion(opciones, "SUPERIOR"), "(Sup. %s)", {bajo});
    } else if (!bajo.empty()) {
      if (numerico.empty()) numerico = bajo + ":" + alto;
      rango = FormatoOr(Opcion(opciones, "RANGO"), "(%s - %s)", {bajo, alto});
    }
    std::string etiqueta = Trim(Campo(l, 8, '\\'));
    if (idioma) etiqueta = Trim(Traduce(idioma, etiqueta));
    if (rango.empty() && etiqueta.empty()) continue;
    std::string cola;
    if (!rango.empty() && !uds.empty()) cola = " " + uds;
    // The line's own population is named when the patient's is unknown, since lines for both sexes
    // may then be listed together.
    if (!poblacionConocida) {
      std::string c = Campo(l, 1, '\\');
      std::string nombre = TextoSexoIdioma(idioma, c.empty() ? '\0' : c[0], sexos);
      if (!nombre.empty()) cola += " " + nombre;
    }
    // With no age to choose by, the age limits are printed as well. A range 4 to 10 from 14a to
    // 99a in g/L reads "(4 - 10) g/L", then the two ages in words.
    if (Trim(edad).empty()) {
      // PRIMOCOM moves the label ahead of the ages; it is then cleared so that the final line does
      // not print it twice.
      if (primoCom) {
        cola += " " + etiqueta;
        etiqueta.clear();
      }
      std::string desde = Trim(Campo(l, 2, '\\')), hasta = Trim(Campo(l, 3, '\\'));
      if (!desde.empty() && hasta.empty()) cola += " > " + EdadEnPalabras(idioma, desde);
      else if (desde.empty() && !hasta.empty()) cola += " < " + EdadEnPalabras(idioma, hasta);
      else if (!desde.empty()) cola += " " + EdadEnPalabras(idioma, desde) + " - " + EdadEnPalabras(idioma, hasta);
    }
    if (!r.empty()) r += "\r\n";
    r += Trim(rango + cola + " " + etiqueta);
  }
  // The caller may pass null; otherwise its string is overwritten, with an empty text when no
  // limits were found.
  if (rangoNumerico) *rangoNumerico = numerico;
  return r;
}

std::string TextoInterpretado(char poblacion, std::string_view edad, std::string_view valor,
                              int metodo, const ListaValores* idioma, std::string_view items) {
  if (valor.empty() || valor == "-") return "";
  std::string texto;
  // No match and several matches are treated alike: the value itself is returned. With one match
  // the text serves as a format, so "Positivo (%s)" and 12 give "Positivo (12)". Translation comes
  // first, so the language list must hold the text with its %s.
  if (BuscaTexto('I', poblacion, edad, valor, metodo, items, texto) != 1) return std::string(valor);
  return FormatoTextos(Traduce(idioma, texto), {std::string(valor)}).value_or(std::string(valor));
}

std::string ComentarioAutomatico(char poblacion, std::string_view edad, std::string_view valor,
                                 int metodo, const ListaValores* idioma, std::string_view items) {
  if (valor.empty() || valor == "-") return "";
  std::string texto;
  // Without exactly one matching line there is no comment, whereas TextoInterpretado falls back to
  // the value.
  if (BuscaTexto('Y', poblacion, edad, valor, metodo, items, texto) != 1) return "";
  return FormatoTextos(Traduce(idioma, texto), {std::string(valor)}).value_or(std::string(valor));
}

// ---- HTML and SQL ------------------------------------------------------

std::string EscapaHTML(std::string_view t) {
  static const char* const kEtiquetas[] = {"B", "U", "I", "BR", "SUB", "SUP"};
  std::string r;
  r.reserve(t.size() + 16);
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    // Drops a control character at the start or right after another one, so CR LF gives one <BR>:
    // the CR writes it and the LF disappears.
    if (U(c) < 32 && c != '\r' && (i == 0 || U(t[i - 1]) < 32)) continue;
    switch (c) {
      case '\r': r += "<BR>"; break;
      case '"': r += "&quot;"; break;
      case '&': r += "&amp;"; break;
      case '>': r += "&gt;"; break;
      case '\xA0': r += "&nbsp;"; break;
      case '<': {
        size_t f = t.find('>', i + 1);
        bool etiqueta = false;
        // Known tags without attributes pass through in upper case; five characters are enough for
        // the longest, "/SUB". "<b>" becomes "<B>", while "<b x>" and the sign in "5<7" are
        // escaped.
        if (f != std::string_view::npos && f - i - 1 <= 5) {
          std::string nombre = Upper(t.substr(i + 1, f - i - 1));
          std::string_view n = nombre;
          if (!n.empty() && n[0] == '/') n.remove_prefix(1);
          for (const char* e : kEtiquetas) etiqueta = etiqueta || n == e;
          if (etiqueta) {
            r += "<" + nombre + ">";
            // Jumps to the closing bracket so that it is not escaped as text on the next pass.
            i = f;
          }
        }
        if (!etiqueta) r += "&lt;";
        break;
      }
      default: r += c; break;
    }
  }
  return r;
}

// Unlike EscapaHTML it lets no tag through, leaves line ends as they are and turns a no-break
// space into a plain one.
std::string EscapaTexto(std::string_view t) {
  std::string r;
  r.reserve(t.size() + 16);
  for (char c : t) {
    switch (c) {
      case '"': r += "&quot;"; break;
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '\xA0': r += ' '; break;
      default: r += c; break;
    }
  }
  return r;
}

std::string CeldaHTML(std::string_view texto, int ancho, int color, char estilo, bool cabecera) {
  std::string contenido = EscapaHTML(texto);
  // An empty cell gets a no-break space and becomes a plain TD without style, even when a heading
  // was asked for; width and colour still apply.
  if (contenido.empty()) {
    contenido = "&nbsp;";
    cabecera = false;
    estilo = '\0';
  }
  std::string abre = cabecera ? "<TH" : "<TD";
  // Widths outside 1 to 99 percent are left out, as is a negative colour. Colour 255 is written as
  // #0000FF.
  if (ancho >= 1 && ancho <= 99) abre += " WIDTH=\"" + IntToStr(ancho) + "%\"";
  if (color >= 0) {
    char b[16];
    std::snprintf(b, sizeof b, "%.6X", static_cast<unsigned>(color));
    abre += " BGCOLOR=\"#" + std::string(b) + "\"";
  }
  switch (estilo) {
    case '+': contenido = "<BIG>" + contenido + "</BIG>"; break;
    case '-': contenido = "<SMALL>" + contenido + "</SMALL>"; break;
    case '=': contenido = "<TT>" + contenido + "</TT>"; break;
    case 'C': case 'c': abre += " ALIGN=\"CENTER\""; break;
    case 'D': case 'd': abre += " ALIGN=\"RIGHT\""; break;
    case 'I': case 'i': abre += " ALIGN=\"LEFT\""; break;
    default: break;
  }
  return abre + ">" + contenido + (cabecera ? "</TH>" : "</TD>");
}

// Adds the surrounding quotes itself and doubles the inner ones, so O'Neil becomes 'O''Neil'.
// Callers must not quote the result again.
std::string ComillasSQL(std::string_view texto) {
  std::string r = "'";
  for (char c : texto) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + "'";
}

// ---- Texts -------------------------------------------------------------

std::string Traduce(const ListaValores* idioma, std::string_view texto) {
  std::string nombre = Trim(texto);
  if (!idioma || nombre.empty()) return std::string(texto);
  // An equals sign is looked up as an underscore, so the language list must store such texts in
  // that form.
  for (char& c : nombre)
    if (c == '=') c = '_';
  std::string v = Trim(idioma->Valor(nombre));
  // A blank translation returns the original text with its outer blanks, not the trimmed lookup
  // name.
  return v.empty() ? std::string(texto) : v;
}

std::string LimpiaBlancos(std::string_view texto) {
  std::string r;
  for (char c : texto) {
    if (U(c) < 32) c = ' ';
    // Dropping blanks at the start and after another blank leaves at most one at the end, which
    // the last step removes.
    if (c == ' ' && (r.empty() || r.back() == ' ')) continue;
    r += c;
  }
  if (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

void RecortaLineas(std::vector<std::string>& lineas) {
  // Right-trimming comes first so that lines of blanks count as empty. Empty lines between texts
  // are kept.
  for (auto& l : lineas) l = TrimRight(l);
  while (!lineas.empty() && lineas.back().empty()) lineas.pop_back();
  size_t i = 0;
  while (i < lineas.size() && lineas[i].empty()) ++i;
  lineas.erase(lineas.begin(), lineas.begin() + static_cast<long>(i));
}

std::vector<std::string> PartirLineas(std::string_view texto) {
  return ListaValores(texto).Lineas();
}

std::string LineasSinAsterisco(std::string_view texto) {
  std::vector<std::string> lineas = PartirLineas(texto);
  RecortaLineas(lineas);
  std::string r;
  // A flag is needed because r may still be empty after a kept line: when the first line has an
  // asterisk, the next kept one can be blank.
  bool primera = true;
  for (const auto& l : lineas) {
    if (l.find('*') != std::string::npos) continue;
    if (!primera) r += "\r\n";
    r += l;
    primera = false;
  }
  return r;
}

// Fields count from 1. A missing field and an empty one both return an empty text: in "A,B,,D",
// field 3 and field 9 look the same.
std::string Campo(std::string_view texto, int n, char separador) {
  if (n < 1) return "";
  size_t i = 0;
  for (int k = 1; k < n; ++k) {
    size_t f = texto.find(separador, i);
    if (f == std::string_view::npos) return "";
    i = f + 1;
  }
  if (i >= texto.size()) return "";
  size_t f = texto.find(separador, i);
  return std::string(texto.substr(i, f == std::string_view::npos ? std::string_view::npos : f - i));
}

// A trailing separator counts one more, empty part: "a,b," has 3.
int CuentaPartes(std::string_view texto, char separador) {
  if (texto.empty()) return 0;
  int n = 1;
  for (char c : texto) n += c == separador;
  return n;
}

std::string ReemplazaTodo(std::string_view nuevo, std::string_view texto, std::string_view viejo) {
  // An empty search text would be found at the same place forever, so it returns early. Inserted
  // text is not searched again: replacing "aa" by "b" in "aaa" gives "ba".
  if (viejo.empty()) return std::string(texto);
  std::string r;
  size_t i = 0;
  for (;;) {
    size_t f = texto.find(viejo, i);
    if (f == std::string_view::npos) break;
    r.append(texto.substr(i, f - i));
    r.append(nuevo);
    i = f + viejo.size();
  }
  r.append(texto.substr(i));
  return r;
}

std::string CambiaCaracter(std::string_view texto, char viejo, char nuevo) {
  std::string r(texto);
  for (char& c : r)
    if (c == viejo) c = nuevo;
  return r;
}

char PrimerCaracter(std::string_view texto) { return texto.empty() ? '\0' : texto[0]; }

std::string NombreCampoDemo(int indice) {
  if (indice >= 0 && indice <= 9) return "DEMO" + IntToStr(indice);
  if (indice >= 10 && indice <= 14) return "EXTRA" + IntToStr(indice - 10);
  return "";
}

// Inverts NombreCampoDemo by trying its 15 names, so both stay in step if the names change.
int IndiceCampoDemo(std::string_view nombre) {
  for (int i = 0; i <= 14; ++i)
    if (EqualsNoCase(nombre, NombreCampoDemo(i))) return i;
  return -1;
}

std::string TextoSexo(char codigo, const NombresSexo* sexos) {
  if (codigo == 'H') return "Hombre";
  if (codigo == 'M') return "Mujer";
  if (codigo >= '0' && codigo <= '9') return sexos ? (*sexos)[codigo - '0'] : std::string();
  return "";
}

std::string TextoSexoIdioma(const ListaValores* idioma, char codigo, const NombresSexo* sexos) {
  return Traduce(idioma, TextoSexo(codigo, sexos));
}

// ---- Identity numbers, codes, names -------------------------------------

std::string LetraDNI(std::string_view numero) {
  std::string t(numero);
  // A leading X counts as nothing, Y as 1 and Z as 2. "Y0000001" becomes 10000001, whose remainder
  // by 23 is 15, the letter S.
  if (!t.empty() && t[0] == 'X') t.erase(0, 1);
  else if (!t.empty() && t[0] == 'Y') t[0] = '1';
  else if (!t.empty() && t[0] == 'Z') t[0] = '2';
  auto n = ParseInt(t);
  if (!n || *n < 1 || *n > 999999999) return "-";
  return std::string(1, "TRWAGMYFPDXBNJZSQVHLCKE"[*n % 23]);
}

bool DNIValido(std::string_view dni) {
  std::string t = Upper(dni);
  if (t.size() < 2) return false;
  char l = t.back();
  if (l < 'A' || l > 'Z') return false;
  t.pop_back();
  // LetraDNI answers "-" for a bad number, which cannot equal a letter, so no separate check is
  // needed.
  return LetraDNI(t) == std::string(1, l);
}

bool CodigoValido(std::string_view texto, int maximo) {
  if (texto.empty() || texto.size() > 255 || static_cast<long>(texto.size()) > maximo) return false;
  for (char c : texto)
    if (!EnConjunto(c, "#%+-./_\xC7\xD1")) return false;
  return true;
}

bool NombreValido(std::string_view texto) {
  if (texto.empty() || texto.size() > 10) return false;
  char c0 = texto[0];
  // A digit cannot come first, though it may follow; the total length is limited to 10 bytes.
  if (!((c0 >= 'A' && c0 <= 'Z') || c0 == '_' || c0 == '\xC7' || c0 == '\xD1')) return false;
  for (char c : texto.substr(1))
    if (!EnConjunto(c, "#%._\xC7\xD1")) return false;
  return true;
}

// Keeps the first sounding letter of each word and codes later consonants as digits by sound.
// "VACA" and "BACA" both give "B3": V is folded to B, C is 3 and the vowels drop out.
std::string ClaveFonetica(std::string_view texto) {
  std::string r;
  bool inicio = true;
  char anterior = '0';
  for (char original : texto) {
    char c = LetraBase(U(original));
    if (c == 'G') c = 'J';
    else if (c == 'V' || c == 'W') c = 'B';
    else if (c == '\xC7') c = 'C';
    char k;
    if (c == 0) {
      k = '0';
      inicio = true;
    } else if (inicio) {
      // An initial H is silent: it emits nothing and leaves inicio set, so the next letter opens
      // the word. "HERNANDEZ" starts with E and gives "E87753".
      k = c == 'H' ? '0' : c;
    } else {
      switch (c) {
        case 'B': k = '2'; break;
        case 'C': case 'K': case 'Q': case 'S': case 'X': case 'Z': k = '3'; break;
        case 'D': case 'P': case 'T': k = '5'; break;
        case 'F': k = '1'; break;
        case 'J': k = '4'; break;
        case 'L': k = '6'; break;
        case 'M': case 'N': case '\xD1': k = '7'; break;
        case 'R': k = '8'; break;
        default: k = '0'; break;  // vowels, Y and H
      }
    }
    if (k != '0' && k != anterior) {
      r += k;
      inicio = false;
      if (r.size() == 20) break;
    }
    // Remembering silent letters too lets a vowel separate equal sounds: "ANNA" gives "A7", but
    // "BANANA" gives "B77".
    anterior = k;
  }
  return r;
}

std::string PatronFonetico(std::string_view texto) {
  // Cutting the key to 18 leaves room for both percent signs within 20 characters. "B3" becomes
  // "%B3%", while a single letter is anchored at the start as "B%".
  std::string k = ClaveFonetica(texto).substr(0, 18);
  if (!k.empty()) k += '%';
  if (k.size() > 2) k.insert(k.begin(), '%');
  return k;
}

std::string SelectorNombre(std::string_view texto) {
  // The blanks at both ends let the particles below match at the start and end of the name as
  // well.
  std::string s = " ";
  for (char original : texto) {
    unsigned char u = U(original);
    char c = (u >= '0' && u <= '9') ? original : LetraBase(u);
    if (c == 0) c = ' ';
    if (c == ' ' && s.back() == ' ') continue;
    s += c;
  }
  if (s.back() != ' ') s += ' ';
  // Single blanks between words are what make these matches work. "CASA DE LA VILLA" loses DE,
  // then LA, and ends as "CASA VILLA".
  for (const char* palabra : {" DE ", " DEL ", " LA ", " LAS ", " LOS ", " SAN "})
    s = ReemplazaTodo(" ", s, palabra);
  return Trim(s).substr(0, 50);
}

// ---- Files -------------------------------------------------------------

std::string ConBarraFinal(std::string_view ruta) {
  // An empty path stays empty instead of turning into the root, while "/" alone is kept.
  std::string r = Trim(ruta);
  if (r.empty()) return r;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r.back() != '/') r += '/';
  return r;
}

std::string DirTemporal() {
  std::string dir = DirOf(ProgramPath()) + "TMP/";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The error code is not consulted; what counts is whether the directory exists now. An empty
  // text means no temporary directory can be used.
  return IsDirectory(dir) ? dir : std::string();
}

std::vector<std::string> FicherosAntiguos(const std::string& mascara, int minutos) {
  std::string dir = DirOf(mascara);
  std::vector<std::string> r;
  std::time_t limite = std::time(nullptr) - static_cast<std::time_t>(minutos) * 60;
  for (const auto& ruta : MatchMask(dir, BaseName(mascara))) {
    struct stat st {};
    // A file that vanishes between the listing and stat is skipped.
    if (::stat(ruta.c_str(), &st) == 0 && st.st_mtime < limite) r.push_back(ruta);
  }
  return r;
}

int BorraAntiguos(const std::string& mascara, int minutos) {
  int fallos = 0;
  for (const auto& f : FicherosAntiguos(mascara, minutos)) {
    std::error_code ec;
    // The error_code form does not throw. It also returns false when the file is already gone, so
    // a file removed meanwhile by someone else counts as a failure.
    if (!std::filesystem::remove(f, ec)) ++fallos;
  }
  return fallos;
}

std::string VersionPrograma() {
#ifdef VV_VERSION
  return VV_VERSION;
#else
  return "";
#endif
}

}  // namespace vv
