// Administration and list rights of the current user: which user and group
// rows the user may load, save or (de)activate, and which list filter
// conditions a request may ask for. The pages of users, groups and lists and
// the dispatcher all ask here, so that the rules live in one place.
#pragma once

#include <string_view>

#include "platform/Odbc.h"
#include "web/Usuario.h"

namespace vv {

// True when `usuario` may administer the web user `codigo`: the administrator
// any user; a group login the users of its own group other than ADMIN; an
// ordinary web user only their own row. Reads the row's group when needed.
bool PuedeAdministrarUsuario(const TUSRWEB& usuario, db::Connection& cn, std::string_view codigo);

// True when `usuario` may administer groups (only the administrator).
bool PuedeAdministrarGrupo(const TUSRWEB& usuario);

// True when the user's rights allow the action (name in upper case): the
// monitor needs the monitor right, the reports-by-date page the state right,
// and the request mailbox and the patient look-up of the request pages the
// request right. Other actions are not bound to a right here.
bool PuedeUsarAccion(const TUSRWEB& usuario, std::string_view accion);

// The list pages send the chosen filter's SQL condition back as the option
// value; the list code accepts only a value equal, byte for byte, to one of
// the conditions of the user's own filters (Usuario.Filtros).
bool FiltroPermitido(const TUSRWEB& usuario, std::string_view valor);

}  // namespace vv
