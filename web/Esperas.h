// Lock-out waits: past the login limit an account, or a client address, is
// not locked for good but made to wait, longer at each further failure (by
// default 1, 5, 15 and then 60 minutes). During a wait nothing is checked or
// derived and every key, right or wrong, gets the refusal of a wrong one.
//
// Accounts count their failures where they always have (INTENTOS of WEBUSR
// and WEBGRUPOS, PACINTENTOS for patients), so that the administration page
// and "varuvaro-admin desbloquea", which put the counter back to 0, end a
// wait. The time a wait started, and everything about client addresses, is
// kept in small files of the session folder (accesos/), which every web
// server of an installation shares: no table of the laboratory's database
// changes shape. The same files count the confirmation mails sent per
// identity number and per mailbox.
//
// Settings ([ACCESO] of the settings file): INTENTOS, failures an account
// may make before its first wait (default 5); INTENTOSIP, the same for one
// client address (default 50; a hospital's users may share one); ESPERAS,
// the minutes of the successive waits (default 1,5,15,60); CORREOSDNI and
// CORREOSEMAIL, confirmation mails per hour to one identity number and to
// one mailbox (default 3 each).
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Kinds of accounts, each its own name space.
enum class Cuenta : char { kUsuario = 'U', kGrupo = 'G', kPaciente = 'P' };

// Seconds the account must still wait, given its failure counter; an
// account over the limit whose wait has no start yet (counted by an older
// release, or set by hand) starts it now.
long long EsperaCuenta(TVIDUZADUDA& m, Cuenta tipo, const std::string& codigo, long long intentos);
// Records that a checked key of the account was wrong (its counter is kept
// by the caller): a wait that this failure begins starts now.
void AnotaFalloCuenta(TVIDUZADUDA& m, Cuenta tipo, const std::string& codigo);

// Seconds the request's client address must still wait.
long long EsperaDireccion(TVIDUZADUDA& m);
// Counts one checked failure from the request's client address.
void AnotaFalloDireccion(TVIDUZADUDA& m);

// Whether one more confirmation mail may go to this identity number and this
// mailbox within the hour; when so it is counted (the caller sends it).
bool CorreoPermitido(TVIDUZADUDA& m, const std::string& dni, const std::string& email);

}  // namespace vv
