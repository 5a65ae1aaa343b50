// Batch report sends to collection centres: the batch of one date, the start
// page of a centre's sends and the list of sends.
// Until this family's pages are built, its actions answer the page of
// operations not offered (NoDisponible) and its tags give nothing.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Batch send of the reports of one date (action INFORMEC).
void InformeLote(TVIDUZADUDA& m, int fecha, char estado);

// Start or listing of a centre's batch sends, built whole into HtmlSalida (action GRUPOINI).
void IniciaEnvios(TVIDUZADUDA& m);

// The list of batch sends (tag LISTAESTADO).
std::string EstadoEnvios(TVIDUZADUDA& m);

}  // namespace vv
