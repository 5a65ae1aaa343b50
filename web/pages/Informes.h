// Report delivery: the report PDF of one analysis (typeset from the report
// engine's document, with background sheet, stored documents appended and an
// optional signature), the incomplete-analysis page, and the stored PDF
// documents of an analysis.
#pragma once

#include <string>
#include <vector>

namespace vv {

class TVIDUZADUDA;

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
