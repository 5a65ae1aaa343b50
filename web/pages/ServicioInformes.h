// Client of the external reports service: the PDF of one report of an outside
// centre.
// Until this family's pages are built, its actions answer the page of
// operations not offered (NoDisponible) and its tags give nothing.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// The report PDF bytes of an analysis of `centro`; empty with `mensaje` set when
// the service has none.
std::string ObtenInforme(TVIDUZADUDA& m, const std::string& centro, const std::string& sid, const std::string& fecha,
                         std::string& mensaje);

}  // namespace vv
