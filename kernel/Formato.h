// Result value formatting and the small text services shared by the portal
// and the report engine: reference ranges of a test and the judgement of a
// value against them, reference-range and interpretation texts, HTML and SQL
// quoting, the translation of fixed texts, identity-number letters and the
// search keys of names.
#pragma once

#include <string>
#include <string_view>

#include "kernel/ListaValores.h"

namespace vv {

// The translation of a fixed text through the report's language list (which
// may be null); the text itself when the list has none.
std::string Traduce(const ListaValores* idioma, std::string_view texto);

}  // namespace vv
