// Analysis lists and their CSV export: the list selection of the actions LISTA and
// LISTANOMBRE and the rows of the list tags.
// Until this family's pages are built, its actions answer the page of
// operations not offered (NoDisponible) and its tags give nothing.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// List selection from the fields PID, NOMBRE, SID, FECHA, DESDE, HASTA and DEMOS;
// may change the page (a name-only list uses "LISTA2.HTM").
void SeleccionaLista(TVIDUZADUDA& m, std::string& pagina);

// Rows of the tags LISTA, LISTAPET, LISTAPETLT, CITAS and INFORMES (upper case).
std::string EtiquetaLista(TVIDUZADUDA& m, const std::string& etiqueta);

}  // namespace vv
