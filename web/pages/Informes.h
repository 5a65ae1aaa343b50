// Report delivery: the report PDF of one analysis (typeset from the report
// engine's document, with background sheet, stored documents appended and an
// optional signature), the incomplete-analysis page, and the stored PDF
// documents of an analysis.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vv {

class TVIDUZADUDA;
class TDMImprime;
class TKestoHTML;

// Report of the analysis `sid` of date `fecha`; `anteriores` lists other dates
// of the same analysis number (each followed by ","), `tipo` is the kind
// letter ('x' link or patient access, 'E' with evolution, 'G' graphs). Leaves
// FicheroPDF, or HtmlGenerado with the incomplete page; raises vv::Error with
// the user's message when the report is refused or cannot be made.
void GeneraInforme(TVIDUZADUDA& m, long long sid, int fecha, const std::string& anteriores, char tipo);

// Stored document of the test `prueba` of an analysis (action PDF).
void EntregaDocumento(TVIDUZADUDA& m, long long sid, int fecha, const std::string& prueba);

// Opens a fresh PDF document for `fichero` and sets the typesetter up to draw
// on it inside the laboratory's margins (CONSTS SISTEMA/MARGENES).
void PreparaPDF(TVIDUZADUDA& m, const std::string& fichero);

// The report model chosen by condition: the model of the first destination
// (by ORDEN, then CODIGO) whose CONDICION holds for the loaded analysis.
std::string ModeloPorCondicion(TVIDUZADUDA& m);

// What the CABECERAS row of a model says besides its header and footer.
struct ModeloCabeceras {
  std::string parametros;  // the row's report parameters as stored
  std::string fondoPdf;    // FONDOPDF, upper case ("NO": no background sheet)
  std::string pfx;         // PFX: the model signs with its own certificate
};
// Reads the model's header and footer templates into the report engine and
// its report parameters (none unless they hold a "="); empty when the model
// has no row.
ModeloCabeceras LeeCabeceras(TVIDUZADUDA& m, const std::string& modelo);

// The test codes the laboratory never prints (LOCAL SISTEMA/NOIMPRIMIR).
std::vector<std::string> NoImprimir(TVIDUZADUDA& m);

// The background sheet drawn under every report page while it lives: a
// report template expanded by its own engine over the whole page.
struct HojaFondo {
  explicit HojaFondo(TKestoHTML& p);
  ~HojaFondo();
  HojaFondo(const HojaFondo&) = delete;
  HojaFondo& operator=(const HojaFondo&) = delete;
  TKestoHTML& principal;
  std::unique_ptr<TDMImprime> motor;
  std::unique_ptr<TKestoHTML> kesto;
};
// The laboratory's sheet text `item` (LOCAL HOJAS).
std::string TextoHoja(TVIDUZADUDA& m, const std::string& item);
// Typesets the sheet text and puts it under the report's pages; nothing when
// the text is empty or fails (the report goes on without it).
void PonHojaFondo(TVIDUZADUDA& m, const std::string& texto, HojaFondo& hoja);

// Lays the engine's document out and draws its pages after what the PDF
// writer holds; a nothing-to-report analysis gives exactly one page.
void DibujaDocumento(TVIDUZADUDA& m, const std::string& html);

// One result to be marked printed: its test and sample and the new letter.
struct MarcaImpreso {
  std::string prueba;
  std::string muestra;
  char estado = 'H';
};
// The printed marks that the engine's last run earns the loaded analysis:
// the results printed for the first time move from validated to printed.
std::vector<MarcaImpreso> ResultadosImpresos(TVIDUZADUDA& m);
// Writes those marks for the analysis (sid, fecha): AVALOR status and BVALOR
// printed-by and printed-when.
void ActualizaImpreso(TVIDUZADUDA& m, long long sid, int fecha, const std::vector<MarcaImpreso>& marcas);

// The page shown instead of the report of an incomplete analysis: the
// laboratory's text for `item` (HOJAS, then the analysis' language) or the
// built-in one.
std::string PaginaIncompleto(TVIDUZADUDA& m, const std::string& item);

// Stored document bytes: as they are, or Base64-decoded when marked "B64".
std::string DecodificaDatos(const std::string& texto);

}  // namespace vv
