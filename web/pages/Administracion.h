// User and group administration: saving web users (WEBUSR) and web user
// groups (WEBGRUPOS, whose settings text PARAMETROS carries the members'
// rights), the check of access conditions and list filters, and the user and
// group lists. Every save keeps to the administration rights of Derechos.h,
// whatever the form sends.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Saves the user of the form (fields MODO, CODIGO, XCLAVE1, XCLAVE2,
// DESCRIPCION, GRUPO); returns the message (empty when saved or when MODO
// asks for no save). Nothing is written when there is a message.
std::string GuardaUsuario(TVIDUZADUDA& m);

// Saves the group of the form (fields MODO, CODIGO, XCLAVE1, XCLAVE2,
// DESCRIPCION, COMENTARIO, CONDICION, FILTROS and the setting fields);
// returns the message (empty when saved).
std::string GuardaGrupo(TVIDUZADUDA& m);

// Checks an access condition or filter (a logical formula of the analysis
// columns) by running its SQL form against ADATOS in a transaction that is
// rolled back. True with `sql` the SQL form; false with `mensaje`.
bool ValidaCondicion(TVIDUZADUDA& m, const std::string& formula, std::string& sql, std::string& mensaje);

// Rows of the user list (tag USRLIS).
std::string ListaUsuarios(TVIDUZADUDA& m);

// Rows of the group list (tag GRUPOSLIS).
std::string ListaGrupos(TVIDUZADUDA& m);

// True when `codigo` follows the code rules: 1 to `maximo` characters of
// # % + - . 0-9 A-Z _ Ç Ñ, and "/" when `barra` (group codes).
bool CodigoAdministrable(const std::string& codigo, size_t maximo, bool barra);

}  // namespace vv
