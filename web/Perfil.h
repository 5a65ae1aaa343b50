// User profiles: the rights, access condition, filters, form codes, list
// columns and default patient data of the current user are not typed in
// anywhere; they are derived from the user's WEBUSR row and the settings
// text PARAMETROS of its group in WEBGRUPOS, after each login and again
// before most actions and every report.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;
class SettingsText;

// Fills the members of m.Usuario from the rows of its code and group, and
// gives directory and automatic users their audit identity row (CONSTS
// block IDUSR). A missing WEBUSR or WEBGRUPOS row is not an error; a
// database failure is (vv::Error).
void CargaPerfil(TVIDUZADUDA& m);

// The list filters of a group settings text: for each non-empty FILTRO0 ..
// FILTRO9 ("label=formula\sql"), the label, "=" and the SQL form, joined by
// backslashes.
std::string FiltrosDeGrupo(const SettingsText& parametros);

// Joins two SQL conditions with " AND " (or after a blank when the first is
// empty), as the profile builds the access condition.
std::string AnadeCondicion(const std::string& condicion, const std::string& mas);

// The CONSTS row of block IDUSR that describes an audit identity: inserted
// with the next serial number when the identity has none.
void AseguraIdentidad(TVIDUZADUDA& m, const std::string& identidad, const std::string& descripcion);

}  // namespace vv
