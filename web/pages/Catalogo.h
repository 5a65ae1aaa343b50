// The laboratory's catalogue pages: the entry of one test and the catalogue lists.
// Until this family's pages are built, its actions answer the page of
// operations not offered (NoDisponible) and its tags give nothing.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Loads the catalogue entry of the test `codigo` (actions CATALOGO, AYUDAPRUEBAS).
void EntradaCatalogo(TVIDUZADUDA& m, const std::string& codigo);

// Rows of the tags LISTACAT, LISTACAT2 and LISTACATM (upper case).
std::string ListaCatalogo(TVIDUZADUDA& m, const std::string& etiqueta);

}  // namespace vv
