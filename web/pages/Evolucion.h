// Result evolution page of a patient and the links to the user's own folder.
// Until this family's pages are built, its actions answer the page of
// operations not offered (NoDisponible) and its tags give nothing.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Evolution page of the patient `pid` at position `pos`, built whole into HtmlSalida.
void PaginaEvolucion(TVIDUZADUDA& m, const std::string& pid, int pos);

// Links to the files of the user's folder (tag DIR).
std::string ListaFicheros(TVIDUZADUDA& m);

}  // namespace vv
