// The graphs document of a report: the report's header followed by one chart
// per numeric test of the analysis, drawn over the patient's earlier
// analyses, typeset on the open PDF.
#pragma once

#include <functional>
#include <string>

namespace vv {

class TVIDUZADUDA;

// Draws the document on the session's PDF writer for the loaded analysis.
// `codigosImpresos` is the report engine's comma list of quoted printed test
// codes; `puedeVer` (sid, fecha) tells which earlier analyses of the patient
// the user may see, the only ones whose values enter the charts.
void GraficosPruebas(TVIDUZADUDA& m, const std::string& codigosImpresos,
                     const std::function<bool(long long, int)>& puedeVer);

}  // namespace vv
