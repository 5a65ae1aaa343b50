// Reports of the external reports service reached through the portal: the
// report PDF behind a link of the external analysis list or of a patient's
// list, given only to the centre or the patient the link belongs to, and the
// external profile and centre that a user's access condition names.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// The external profile and centre of an access condition that points to the
// service (it contains "='#": the text between the first two "#" after the
// first "=", cut at the first apostrophe, split at "/"). False otherwise.
bool PerfilExterno(const std::string& condicion, std::string& perfil, std::string& centro);

// The report PDF bytes of analysis `sid` of date `fecha` for the session's
// user: a user whose condition names an external centre gets the reports of
// that centre, a patient (m.PidPaciente set) the reports the service lists
// for the patient; the centre comes from the session, never from the link
// (`centroPedido` is only logged). Empty with `mensaje` set to the page to
// show when there is none or access is refused.
std::string ObtenInforme(TVIDUZADUDA& m, const std::string& centroPedido, const std::string& sid,
                         const std::string& fecha, std::string& mensaje);

}  // namespace vv
