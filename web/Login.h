// Logins: web users (WEBUSR), web user groups (WEBGRUPOS) and users of a
// company directory, with failed-attempt counters and lock-out; and the two
// patient accesses of the dispatcher, by record number and password and by
// the number of one analysis.
//
// Login settings: the text LIBRE of the CONSTS row with BLOQUE "LOGON" and
// ITEMS "*", NAME=VALUE lines:
//   ldap=1              greater than 0 turns the directory login on
//   ldap-dn=uid=%s,ou=people,dc=example,dc=org
//                       bind name; exactly one %s, replaced by the user code
//                       escaped for a DN ("%%" stands for "%")
//   ldap-srv=host       directory server: host, host:port or an ldap:// or
//                       ldaps:// address (port 389, or 636 for ldaps)
//   ldap-tls=NO         NO (plain), STARTTLS (upgrade the connection; a
//                       server that cannot is refused) or LDAPS (TLS from
//                       the first byte); certificates are always verified
//   ldap-ca=/path.pem   certificate authorities trusted for TLS (default:
//                       the system's)
//   ldap-timeout=5      seconds allowed for the connection and for each
//                       directory operation (1 to 60)
#pragma once

#include <functional>
#include <string>

namespace vv {

class TVIDUZADUDA;
class SettingsText;

// Login results.
constexpr int kLoginAceptado = 0;
constexpr int kLoginIncorrecto = 5;
constexpr int kLoginIntentos = 6;
constexpr int kLoginDesactivado = 7;

// The refusal text of a login result ("Usuario y/o contraseña incorrectos"
// for any code other than 6 and 7).
std::string MensajeLogin(int codigo);

// The login settings (CONSTS block "LOGON", item "*").
SettingsText LeeAjustesLogin(TVIDUZADUDA& m);

// The login chain for m.Usuario.Codigo: the directory (when on, never for
// ADMIN), then the web user, then the group. Returns the code of the last
// step tried; sets Usuario.Tipo on success.
int LoginCadena(TVIDUZADUDA& m, const std::string& clave, const std::string& ip, const SettingsText& ajustes);

// One simple bind to the directory; 0 on success (Tipo 3), otherwise the
// directory's result code. Never raises.
int LoginLDAP(TVIDUZADUDA& m, const std::string& clave, const SettingsText& ajustes);

// The WEBUSR step: 0, 5, 6 or 7, with the attempt counter kept in INTENTOS.
// A wrong key's count is written with the attempt's audit row (LOPD1, with
// terminal ip) and Usuario.FalloRegistrado says so.
int LoginUsuario(TVIDUZADUDA& m, const std::string& clave, const std::string& ip);

// The WEBGRUPOS step, counting as LoginUsuario does; a failing counter
// update raises.
int LoginGrupo(TVIDUZADUDA& m, const std::string& clave, const std::string& ip);

// The bind name for a user code: the ldap-dn format with the escaped code in
// place of its one "%s". False when the format does not have exactly one.
bool NombreLDAP(const std::string& formato, const std::string& codigo, std::string& dn);

// Failed patient logins per patient key (record number or identity number)
// in PACINTENTOS: whether that key is past the login limit, and the count of
// one attempt with its audit row (a locked key's count stays as it is). A
// right key whose audit row cannot be written raises: no login goes
// unrecorded.
bool PacienteBloqueado(TVIDUZADUDA& m, const std::string& pid);
void AnotaIntentoPaciente(TVIDUZADUDA& m, const std::string& pid, bool correcto, bool bloqueado);

// Patient login by record number (action PACIENTE): the record number is
// field PID (or USR), the password Usuario.ClaveDada. On success writes the
// patient's session file and returns true; otherwise `pagina` becomes
// "errorno.htm".
bool CompruebaPaciente(TVIDUZADUDA& m, std::string& pagina);

// The action PACIENTE: CompruebaPaciente, then the analysis list of the
// patient (which may change `pagina`).
void AccesoPaciente(TVIDUZADUDA& m, std::string& pagina);

// The report handler called by AccesoAnalisis with the analysis number, its
// date and the earlier dates of the same number ("yyyymmdd," each).
using InformeAnalisis = std::function<void(const std::string& sid, int fecha, const std::string& anteriores)>;

// Access to one analysis by its number (action UNO; field USR the patient's
// identifier, the password the analysis number). `pagina` becomes "*", "-"
// (the handler left HtmlGenerado) or "error.htm" when there is no such
// analysis of that patient. The report is made by `informe`; the audit row
// follows it.
void AccesoAnalisis(TVIDUZADUDA& m, std::string& pagina, const InformeAnalisis& informe);

// The action UNO with the portal's report handler (GeneraInforme, kind "x").
void AccesoAnalisis(TVIDUZADUDA& m, std::string& pagina);

}  // namespace vv
