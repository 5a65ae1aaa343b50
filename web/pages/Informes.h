// Report delivery: the report PDF of one analysis and the stored documents of
// an analysis.
// Until this family's pages are built, its actions answer the page of
// operations not offered (NoDisponible) and its tags give nothing.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Report of the analysis `sid` of date `fecha`; `anteriores` lists earlier dates
// (each followed by ","), `tipo` is the kind letter. Leaves FicheroPDF or HtmlGenerado.
void GeneraInforme(TVIDUZADUDA& m, long long sid, int fecha, const std::string& anteriores, char tipo);

// Stored document of the test `prueba` of an analysis (action PDF).
void EntregaDocumento(TVIDUZADUDA& m, long long sid, int fecha, const std::string& prueba);

}  // namespace vv
