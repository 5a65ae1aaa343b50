// The action dispatcher: resets the session module, purges old files, checks
// the database, checks the session or logs in, runs the action's handler and
// produces the action's page.
#pragma once

namespace vv {

class TVIDUZADUDA;

void ProcesaAccion(TVIDUZADUDA& m);

}  // namespace vv
