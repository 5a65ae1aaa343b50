// Test request forms: the form itself (tag CITACION) and the display value of a
// request field that the field tags of every template show.
// Until this family's pages are built, its actions answer the page of
// operations not offered (NoDisponible) and its tags give nothing.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Display value of the field `nombre` (and sub-field `subnombre`), HTML-escaped.
std::string ValorCampo(TVIDUZADUDA& m, const std::string& nombre, const std::string& subnombre);

// The request form (tag CITACION), shifted by `desplaza`.
std::string FormularioPeticion(TVIDUZADUDA& m, int desplaza);

}  // namespace vv
