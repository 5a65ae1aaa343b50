// The analysis lists: the selection of the actions LISTA and LISTANOMBRE
// (and of the monitor and the patient login) turned into one query over the
// user's analyses, the rows kept in the session module, the list tags that
// render them, and the CSV copy of the list that the page links.
#pragma once

#include <array>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Odbc.h"
#include "web/pages/Estado.h"

namespace vv {

class TVIDUZADUDA;

// The kernel settings that shape the list queries (nucleus.ini).
struct TAjustesLista {
  std::string T3000;      // literal of BAJA for live rows
  std::string SqlTop;     // row-limit clause placed after SELECT, one %d
  std::string Web;        // patient column list of the web mark
  std::string Web1;       // second such list
  std::string Bloqueo;    // ADATOS column of the lock mark
  std::string Inci;       // test whose comment is the incidence mark
  std::string Global = "GLOBAL";  // analysis global-state column
  std::string Condicion;  // extra condition appended to analysis queries
  std::string Formato;    // date-time pattern of SQL literals
  std::string TipoWeb;    // "NoPruebas" drops the tests column
  std::string Tipo;       // database type, upper case
  std::array<std::string, 5> Extra;  // captions of EXTRA0..EXTRA4
  bool SinPruebas() const { return TipoWeb == "NoPruebas"; }
};

// The settings of the current installation.
TAjustesLista LeeAjustesLista(const TVIDUZADUDA& m);

// Fills a format of the list texts: each "%s" or "%d" takes the next value in
// order (numbers are given already as text); "%%" is one "%". Missing values
// leave the rest of the format empty of them.
std::string Rellena(std::string_view formato, std::initializer_list<std::string_view> valores);

// Reads a selection number of the request field `campo`: empty is 0, a
// negative number 0; with `fecha` a date may also come typed ("15/03/2024")
// or from a date input ("2024-03-15"). Any other text raises "Valor no
// válido en CAMPO", so that no text reaches the SQL.
long long NumeroCampo(const TVIDUZADUDA& m, const char* campo, bool fecha);

// The limits every list puts on the rows of the table aliased B: the user's
// access condition, the validation rule (global state not "A") when
// `conValida` and the user does not see unvalidated analyses, and a patient
// session's own record number (bound: its value goes into `params`).
std::string CondicionUsuario(const TVIDUZADUDA& m, const TAjustesLista& a, bool conValida, db::Params& params);

// A configured SQL fragment joined to a condition: a fragment that brings its
// own AND goes as it stands, any other is parenthesised; empty gives "".
std::string AnadeFragmento(std::string_view fragmento);

// The row-limit clause of the database for n rows (empty when the installation
// has none; the query is then limited by the driver).
std::string ClausulaTop(const TAjustesLista& a, int n);

// The row limit written after ORDER BY for the databases that know LIMIT and
// have no clause after SELECT (SQLite, PostgreSQL): the server then stops
// computing rows past the limit instead of leaving it to the driver.
std::string ClausulaLimite(const TAjustesLista& a, int n);

// The SQL LIKE pattern that matches texts beginning with `prefijo`, its own
// wildcards and the escape character escaped (used with ESCAPE '\').
std::string PatronComienzo(std::string_view prefijo);

// List selection of the actions LISTA and LISTANOMBRE (and of the patient
// login) from the fields PID, NOMBRE, SID, FECHA, DESDE, HASTA and DEMOS;
// `pagina` becomes "LISTA2.HTM" for a search by name alone.
void SeleccionaLista(TVIDUZADUDA& m, std::string& pagina);
// Rows of the list tags (upper case): LISTA and INFORMES here, the request
// and mailbox lists LISTAPET, LISTAPETLT and CITAS in Peticiones.h.
std::string EtiquetaLista(TVIDUZADUDA& m, const std::string& etiqueta);
// Turns the selection and the user's condition into the rows of the list.
// `todasVisibles`: every row will be drawn as an analysis (the monitor), so
// the query itself counts the results of each; otherwise only the modes
// that show every row do.
void PreparaLista(TVIDUZADUDA& m, bool todasVisibles = false);
// The external reports service list (its client is not installed yet).
void PreparaListaExterna(TVIDUZADUDA& m);

// Tag LISTA: the rows of the list (patients for a name search), and the CSV.
std::string PintaLista(TVIDUZADUDA& m);
// The same, appended to the page being produced.
void PintaListaEn(TVIDUZADUDA& m, std::string& html);
void PintaListaAnalisis(TVIDUZADUDA& m, std::string& html);
std::string PintaListaPacientes(TVIDUZADUDA& m);
// Tag PAGINA, anywhere on a list or monitor page: the page indicator of the
// rows the page shows; nothing when the list is empty.
std::string IndicadorPagina(TVIDUZADUDA& m);
// Tag INFORMES: the recent reports of the patient of the field PID.
std::string ListaInformes(TVIDUZADUDA& m);

// The file name (without directory) of the session's CSV copy of its list:
// derived from the session with a key kept by the installation, so that no
// one can compute it from another session's identifier.
std::string NombreCsv(const TVIDUZADUDA& m);
// The text of the tag BOTONCSV: the link to that file.
std::string BotonCsv(const TVIDUZADUDA& m);
// One CSV value: quoted, with a leading "=", "+", "-" or "@" made inert for
// spreadsheets by an apostrophe.
std::string ValorCsv(std::string_view v);

// Test list helpers shared with the monitor.
// Test descriptions looked up once per request.
class TDescripciones {
 public:
  TDescripciones(TVIDUZADUDA& m, const TAjustesLista& a) : m_(m), a_(a) {}
  // DESCRIPCION of the test, " en " and that of its container; the item and
  // " no encontrado" when unknown.
  std::string DescribePrueba(std::string_view item);
  // Looks up, a hundred codes a query, the tests of the test lists a page is
  // about to show, so that drawing them asks the database nothing more.
  void Precarga(const std::vector<std::string_view>& listas);
  // The clickable name of one test item ("CODE" or "CODE@CONTAINER"): the
  // same tests recur on every row of a list, so each is drawn once.
  const std::string& EnlacePrueba(std::string_view prueba);
  // The clickable names of a whole test list, " , " between them: the rows
  // of a page repeat the same few lists (the laboratory's profiles), so
  // each is drawn once. Valid until the next call.
  const std::string& EnlacesPruebas(std::string_view pruebas);
  // A built-in fragment after the installation's substitutions: the list
  // draws the same buttons on every row, so each is substituted once.
  const std::string& Sustituido(const char* fragmento);
  // The status mark of an analysis whose row was read without its counts.
  char Estado(long long sid, long long fecha) { return estados_.Letra(sid, fecha); }

 private:
  std::string Descripcion(const std::string& codigo, bool& hallada);
  TVIDUZADUDA& m_;
  const TAjustesLista& a_;
  std::map<std::string, std::pair<bool, std::string>> cache_;
  std::map<std::string, std::string, std::less<>> enlaces_;
  static constexpr size_t kListasGuardadas = 256;
  std::map<std::string, std::string, std::less<>> listas_;
  std::string suelta_;  // a list drawn when listas_ is full
  std::map<const char*, std::string> sustituidos_;
  TEstadosAnalisis estados_{m_, a_};
};
// The test list text as clickable names (HTML-escaped), appended to `html`
// or returned.
void PruebasHtmlEn(const TAjustesLista& a, TDescripciones& d, std::string_view pruebas, std::string& html);
std::string PruebasHtml(TVIDUZADUDA& m, const TAjustesLista& a, TDescripciones& d,
                        std::string_view pruebas);
// The test list text as the CSV shows it.
std::string PruebasTexto(std::string_view pruebas);
std::string IconoWeb(const TAjustesLista& a, std::string_view valorWeb);
std::string IconoBloqueo(const TAjustesLista& a, std::string_view valor);

// The report and evolution buttons of an analysis row.
std::string BotonesInforme(TDescripciones& d, long long sid, long long fecha, const std::string& nombre);
// The report button alone (the patient's recent reports).
std::string BotonInforme(TDescripciones& d, long long sid, long long fecha, const std::string& nombre);
// The text of an integer date ("" when it is not one).
std::string FechaTexto(long long fecha);
// A value placed in a URL's query: all but letters, digits and "-_." as %XX.
std::string UrlCodifica(std::string_view v);
// The table cell of a report's button reached by its link code (ACCION
// INFORMEWEB or INFORMESGLAC): a form posted to a new window with the code,
// the centre when given and the session, none of them in an address.
std::string BotonInformeEnlace(const char* accion, const std::string& kode, const std::string& centro,
                               const std::string& sesion, const std::string& sid);
// A value placed inside a JavaScript string of an HTML attribute.
std::string TextoJs(std::string_view v);

// Positions of the fields of a list row, after the optional web fields.
struct TPosicionesFila {
  size_t web = 0, web1 = 0;  // 0: absent
  size_t sid = 0, fecha = 0, pruebas = 0, bloqueo = 0;
  size_t demos = 0;          // first DemosL field
  size_t total = 0, pendientes = 0, informados = 0;  // status counts
  size_t inci = 0;           // incidence comment (0: absent)
};
TPosicionesFila PosicionesFila(const TAjustesLista& a, size_t nDemos);

// Where the cells of an analysis row go: the page and the CSV text, each
// row appended in place (a long list's page is written once, not copied
// row by row).
struct TCeldasAnalisis {
  std::string& html;
  std::string& csv;
};
// Appends the cells of one analysis row after record number and name
// (status, number, date, list columns, tests, buttons, row end) and its CSV
// values.
void FilaAnalisis(TVIDUZADUDA& m, const TAjustesLista& a, TDescripciones& d, const std::vector<std::string>& fila,
                  const TPosicionesFila& p, size_t nDemos, TCeldasAnalisis c);
// The total line of the lists and the monitor.
std::string LineaTotal(TVIDUZADUDA& m, const char* clase, size_t nDemos, long long n);
// The header of the analysis lists and the monitor.
std::string CabeceraLista(TVIDUZADUDA& m, const TAjustesLista& a, const std::vector<std::string>& demos);
// The row class of the n-th line written (from 0): "impar", "par".
std::string ClaseFila(size_t n);

// The entries of the user's list columns (DemosL) that are shown.
std::vector<std::string> EntradasDemos(const std::string& demosL);
// The caption of a list column (DEMOn or EXTRAn), HTML-escaped.
std::string TituloColumna(const TVIDUZADUDA& m, const TAjustesLista& a, const std::string& entrada);
// Reads "DEMOSL.txt" of the program's directory into Usuario.DemosL.
void LeeDemosL(TVIDUZADUDA& m);

}  // namespace vv
