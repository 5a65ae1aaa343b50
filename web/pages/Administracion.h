// User and group administration: saving users and groups and the user and
// group lists.
// Until this family's pages are built, its actions answer the page of
// operations not offered (NoDisponible) and its tags give nothing.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Saves the user of the form; returns the message (empty when saved).
std::string GuardaUsuario(TVIDUZADUDA& m);

// Saves the group of the form; returns the message (empty when saved).
std::string GuardaGrupo(TVIDUZADUDA& m);

// Rows of the user list (tag USRLIS).
std::string ListaUsuarios(TVIDUZADUDA& m);

// Rows of the group list (tag GRUPOSLIS).
std::string ListaGrupos(TVIDUZADUDA& m);

}  // namespace vv
