// Result evolution page of a patient (one row per test, one column per
// analysis, ten analyses a page) and the links to the files of the user's
// own folder (tag DIR).
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Evolution page of the patient `pid` from the analysis at `pos` (0 the
// newest), built whole into HtmlSalida. An empty `pid` takes the patient of
// the analysis XSID/XFECHA (the lists' evolution button). Only analyses the
// session may list are shown; a patient with none raises "Acceso denegado".
// With the installation's evo.txt the page is a page of the portal: each
// test with its units and range, a chart per test after [PIE] ([GRAFICOS])
// and the graphs PDF's button ([BOTONGRAFICOS]); paging posts the session.
void PaginaEvolucion(TVIDUZADUDA& m, const std::string& pid, int pos);

// Links to the files of the user's folder (tag DIR).
std::string ListaFicheros(TVIDUZADUDA& m);

}  // namespace vv
