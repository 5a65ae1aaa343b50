// Batch report sends to collection centres: the batch PDF of a centre's
// complete reports of one date, the start of a centre's sends (its table
// ENVIOSWEB) with the list of a day's analyses, and the status table of the
// sends (built with the state page, web/pages/Estado.cpp).
// A session acts only on its own centre; the administrator on the one it names.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Batch send of the reports of one date (action INFORMEC): state "C" the
// complete ones not yet sent (marked as in a batch), "R" those sent, "A" the
// day's reports the user may see, any other letter all the centre's rows; a
// date 0 means every date. Leaves FicheroPDF, or the notice page when no
// analysis could be printed; raises vv::Error with the user's message.
void InformeLote(TVIDUZADUDA& m, int fecha, char estado);

// Start or listing of a centre's batch sends, built whole into HtmlSalida (action GRUPOINI).
void IniciaEnvios(TVIDUZADUDA& m);
// The start asked for without the session's form code (a link): a page that
// says why nothing was done and offers the start as a form.
void ConfirmaInicioEnvios(TVIDUZADUDA& m);

// The list of batch sends (tag LISTAESTADO).
std::string EstadoEnvios(TVIDUZADUDA& m);

}  // namespace vv
