// The lists of the request mailbox (BUZON): the requests of one patient, the
// number of requests per day, and the search over them, each under the
// user's access condition.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// The action PETICIONLT: the search criteria from the fields PID, NOMBRE,
// SIDACTUAL, FECHAACTUAL and FECHAHASTA (numbers and dates checked).
void SeleccionaPeticiones(TVIDUZADUDA& m);

// Tag CITAS: the requests of the patient of the field PID.
std::string ListaBuzon(TVIDUZADUDA& m);
// Tag LISTAPET: the number of requests per day, newest first, and the total.
std::string ListaPeticiones(TVIDUZADUDA& m);
// Tag LISTAPETLT: the requests found by the criteria of SeleccionaPeticiones;
// without any criterion the request ends with the error page.
std::string ListaPeticionesLT(TVIDUZADUDA& m);

}  // namespace vv
