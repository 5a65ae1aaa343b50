// Analysis status and monitor pages: the monitor selection and the monitor table.
// Until this family's pages are built, its actions answer the page of
// operations not offered (NoDisponible) and its tags give nothing.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Monitor selection of the action MONITOR.
void SeleccionaMonitor(TVIDUZADUDA& m);

// The monitor table (tag MONITOR).
std::string TablaMonitor(TVIDUZADUDA& m);

}  // namespace vv
