// The laboratory catalogue pages: the tree of sections, the test search by
// code, optional name or sound, the list of microbiology tests, and the
// fields of one test's page. The same lists, with check boxes, let a request
// form pick tests.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Tags LISTACAT (kind 1) and LISTACAT2 (kind 2): the section tree when the
// fields BUSCADOR and SECTOR are empty, otherwise the tests found.
std::string ListaCatalogo(TVIDUZADUDA& m, int tipo);
// Tag LISTACATM: the microbiology tests.
std::string ListaCatalogoMicro(TVIDUZADUDA& m);
// Actions CATALOGO and AYUDAPRUEBAS: the test of the field CODIGO and its
// published page fields go into the request's fields.
void FichaPrueba(TVIDUZADUDA& m);

}  // namespace vv
