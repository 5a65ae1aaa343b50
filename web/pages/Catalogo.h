// The laboratory catalogue pages: the tree of sections, the test search by
// code, optional name or sound, the tests of the sections found by name, the
// list of microbiology tests, and the fields of one test's page. The same
// lists, with check boxes, let a request form pick tests.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Actions CATALOGO and AYUDAPRUEBAS: the columns of the test `codigo` and
// its published page fields go into the request's fields.
void EntradaCatalogo(TVIDUZADUDA& m, const std::string& codigo);
// Tags LISTACAT (first kind) and LISTACAT2 (second kind): the section tree
// when the fields BUSCADOR, SECTOR and NOMBRESECCION are empty, otherwise
// the tests found (a section's tests include its subsections'); LISTACATM:
// the microbiology tests. `etiqueta` in upper case.
std::string ListaCatalogo(TVIDUZADUDA& m, const std::string& etiqueta);

}  // namespace vv
