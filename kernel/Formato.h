// Result value formatting and the small text services shared by the portal
// and the report engine: reference ranges of a test (lines of PRUEBAS.ITEMS)
// and the judgement of a value against them, reference-range and
// interpretation texts, HTML and SQL quoting, the translation of fixed texts,
// identity-number letters and the search keys of names.
//
// The functions work on plain values: the kernel passes its settings (the
// population names SEXO0..SEXO9) and keeps the RangoNumerico left by
// TextoValRef. None of them raises except LeeNumero.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/ListaValores.h"

namespace vv {

// Names of the special populations "0" to "9" (kernel settings SEXO0..SEXO9).
using NombresSexo = std::array<std::string, 10>;

// ---- Numbers -----------------------------------------------------------

// The text read as a number ("." decimal separator), or the default.
double NumeroDef(std::string_view texto, double def);
// A number; "a/b" (integers) reads as a divided by b. Raises vv::Error when
// the text is not a number (b = 0 included).
double LeeNumero(std::string_view texto);
// The value with `decimales` decimals in fixed notation, "." as separator.
// Halves of the exact stored value round away from zero, whatever the C
// library does; -0 prints without sign.
std::string FormateaFijo(double valor, int decimales);
// printf-like formatting of texts: only %s (with optional "-", width and
// precision) and %% are accepted; nullopt when the format asks for anything
// else or for more texts than given.
std::optional<std::string> FormatoTextos(std::string_view formato,
                                         const std::vector<std::string>& textos);

// ---- Reference ranges --------------------------------------------------

// Population code as the ranges compare it: H, M, a digit, 161..220, else X.
char NormalizaPoblacion(char codigo);
// The lines of ITEMS that count for the method (prefix "#n#").
std::vector<std::string> FiltraMetodo(std::string_view items, int metodo);
bool RangoAplicable(char poblacion, std::string_view edad, std::string_view linea);
// L, H, N or X (line without limits, or a word against a line without normal words).
char JuzgaValor(std::string_view valor, std::string_view linea);
// "S" or "N".
std::string EnRango(std::string_view valor, std::string_view linea);
// Pathological mark: - N H L P I > < R.
char MarcaPatologica(char poblacion, std::string_view edad, std::string_view valor, int metodo,
                     std::string_view items);
// The printed reference ranges, lines joined by CR LF. `rangoNumerico`, when
// given, receives low:high of the first applicable line with limits (the
// deviation bar of the result lines), or the empty text.
std::string TextoValRef(char poblacion, std::string_view edad, std::string_view items, int metodo,
                        const ListaValores* idioma, const ListaValores* opciones,
                        const NombresSexo* sexos = nullptr, std::string* rangoNumerico = nullptr);
// The value, or the interpretation text of the one I line that holds it.
std::string TextoInterpretado(char poblacion, std::string_view edad, std::string_view valor,
                              int metodo, const ListaValores* idioma, std::string_view items);
// The comment of the one Y line that holds the value, or empty.
std::string ComentarioAutomatico(char poblacion, std::string_view edad, std::string_view valor,
                                 int metodo, const ListaValores* idioma, std::string_view items);

// ---- HTML and SQL ------------------------------------------------------

// HTML text keeping the tags B, U, I, BR, SUB and SUP; CR becomes "<BR>".
std::string EscapaHTML(std::string_view texto);
// HTML text with every markup character escaped.
std::string EscapaTexto(std::string_view texto);
// One table cell; width 1..99 percent, colour -1 for none, style + - = C D I.
std::string CeldaHTML(std::string_view texto, int ancho, int color, char estilo, bool cabecera);
// SQL text literal: quotes around, apostrophes doubled.
std::string ComillasSQL(std::string_view texto);

// ---- Texts -------------------------------------------------------------

std::string Traduce(const ListaValores* idioma, std::string_view texto);
std::string LimpiaBlancos(std::string_view texto);
void RecortaLineas(std::vector<std::string>& lineas);
std::string LineasSinAsterisco(std::string_view texto);
// Lines of a text separated by CR LF or LF.
std::vector<std::string> PartirLineas(std::string_view texto);
// The n-th (1-based) part between separators; empty when missing.
std::string Campo(std::string_view texto, int n, char separador);
int CuentaPartes(std::string_view texto, char separador);
std::string ReemplazaTodo(std::string_view nuevo, std::string_view texto, std::string_view viejo);
std::string CambiaCaracter(std::string_view texto, char viejo, char nuevo);
char PrimerCaracter(std::string_view texto);
std::string NombreCampoDemo(int indice);
int IndiceCampoDemo(std::string_view nombre);
std::string TextoSexo(char codigo, const NombresSexo* sexos = nullptr);
std::string TextoSexoIdioma(const ListaValores* idioma, char codigo, const NombresSexo* sexos = nullptr);

// ---- Identity numbers, codes, names -------------------------------------

// Check letter of a Spanish identity number (X, Y, Z foreigner prefixes), or "-".
std::string LetraDNI(std::string_view numero);
bool DNIValido(std::string_view dni);
bool CodigoValido(std::string_view texto, int maximo);
bool NombreValido(std::string_view texto);
// Phonetic key of a test name (at most 20 characters) and its LIKE pattern.
std::string ClaveFonetica(std::string_view texto);
std::string PatronFonetico(std::string_view texto);
// Normalised name of the patient and mailbox searches (at most 50 characters).
std::string SelectorNombre(std::string_view texto);

// ---- Files -------------------------------------------------------------

// The trimmed path ending in one "/" (empty stays empty).
std::string ConBarraFinal(std::string_view ruta);
// The program's directory + "TMP/", created when missing; empty on failure.
std::string DirTemporal();
// Names (full paths) of the files matching the mask ("dir/*.pdf") last
// written more than `minutos` minutes ago.
std::vector<std::string> FicherosAntiguos(const std::string& mascara, int minutos);
// Deletes those files; answers how many could not be deleted.
int BorraAntiguos(const std::string& mascara, int minutos);
// The program's version "a.b.c.d", empty when it has none.
std::string VersionPrograma();

}  // namespace vv
