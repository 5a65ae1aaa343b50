// The kernel settings that sessions, logins, profiles and audit rows need
// from nucleus.ini: the BAJA literal of live rows, the date-time pattern of
// SQL texts, the extra analysis condition, the global-state column and the
// alternative patient and analysis keys. Read here until the laboratory data
// kernel owns them; the names are the kernel's.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

struct AjustesNucleoSesion {
  std::string T3000 = "'01/01/3000 00:00:00'";  // SQL literal of a live row's BAJA
  std::string Formato = "mm/dd/yyyy hh:nn:ss";  // pattern of date-times written into SQL
  std::string Condicion;                        // extra SQL condition on analyses
  std::string Global = "GLOBAL";                // ADATOS column of the global state
  std::string UsaUno;                           // alternative analysis key column
  std::string UsaDos;                           // alternative patient key column
};

// Reads nucleus.ini of the program's directory; a missing file gives the
// built-in values above.
AjustesNucleoSesion LeeAjustesNucleo(const TVIDUZADUDA& m);

// True for a plain SQL column name (letters, digits, "_", starting with a
// letter, at most 30 characters): settings that name columns enter SQL text.
bool EsNombreColumna(const std::string& s);

}  // namespace vv
