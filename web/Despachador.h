// The action dispatcher: resets the session module, purges old files, checks
// the database, serves the signed request-PDF links and the actions that
// carry their own credentials, checks the session or logs in, runs the
// action's handler and produces the action's page, turning any failure of
// those steps into the error page.
#pragma once

#include <string>
#include <string_view>

namespace vv {

class TVIDUZADUDA;

void ProcesaAccion(TVIDUZADUDA& m);

// The record number as the installation's "sws.ini" wants it for the user
// `codigo` (upper case): for a user named there with "=SI", a number made of
// digits and one final letter becomes the digits without leading zeros.
std::string NormalizaPid(std::string_view sws, std::string_view codigo, std::string_view pid);

// Time stamp of a signed request-PDF link: the hexadecimal C1 written as 14
// decimal digits ddmmyyyyhhnnss and shown "dd/mm/yyyy hh:nn:ss"; `digitos`
// receives the digits. A C1 that is not hexadecimal reads as 0.
std::string SelloPeticion(std::string_view c1, std::string* digitos = nullptr);
// Signature of a request-PDF link: with the installation's secret, the
// HMAC-SHA256 under it of id + user + time stamp (64 upper-case hexadecimal
// digits); without one, as older callers make it, the MD5 of the same text
// (32 digits).
std::string FirmaPeticion(std::string_view id, std::string_view usuario, std::string_view sello,
                          std::string_view secreto = {});
// Whether the 14 digits ddmmyyyyhhnnss of a link's time stamp name a real
// local time no older than `minutos` and not in the future (beyond a minute
// of difference between the two machines' clocks) at the moment `ahora`.
bool SelloVigente(std::string_view digitos, int minutos, long long ahora);

// Patient look-up of HISTORIA: the installation's look-up host when one is
// configured, else the PACIENTE table; the patient's data go into the
// request's fields. True when the patient was found.
bool BuscaPaciente(TVIDUZADUDA& m);

}  // namespace vv
