// Sessions kept in files: the web server keeps nothing between requests, so
// each logged-in user has a small text file in DirSesion named by a session
// identifier that every page carries back in SESIONID. ValidaSesion checks
// that file (or logs in and writes a new one) for every request; the
// anonymous profile "ANONIMO." and the automatic user cover requests without
// a session.
//
// Session file: lines NAME=VALUE separated by CR LF, empty values left out,
// keys in the order USR DESCUSR IP FECHA HORA TUSR ACCIONID INTRANET CITA
// IMPRESO VERINFORMES CONDICION COMPLETOS GRUPO DEMOSL MODELO1..3 PROPIAS
// DEMO0..9 VALIDA CONLOGO DIRECTO. A session identifier is the login time
// "YYYYmmddhhnnss", "_", the user code, "_" and 32 hexadecimal digits of a
// cryptographic random source: time and code alone could be guessed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vv {

class TVIDUZADUDA;
class TListCampos;

// Checks the request's session, or logs in when the action is "ACCESO" or
// there is no SESIONID. Returns true when accepted; otherwise `mensaje` says
// why. Refusals are never raised; a session file that cannot be written is
// (vv::Error), as are database failures of the login.
bool ValidaSesion(TVIDUZADUDA& m, const std::string& clave, const std::string& ip, std::string& mensaje);

// Writes the session file of a patient who logged in by record number
// (m.PidActual) and gives Usuario a new SesionId.
void GrabaSesionPaciente(TVIDUZADUDA& m);

// Ends the session of Usuario.SesionId on the server: its file is removed, so
// the identifier is refused from then on, and a mark left in its place lets a
// later request with it (the browser's Back) say the user logged out rather
// than that the session expired. Nothing happens for the anonymous profile or
// an identifier that cannot name a file.
void CierraSesion(TVIDUZADUDA& m);
// Keeps CitaActual in the session's file, so a reload of the page that
// numbered a request shows the same number.
void GuardaCitaSesion(TVIDUZADUDA& m);
// Whether Usuario.SesionId names a session its user closed with Salir.
bool SesionSalida(const TVIDUZADUDA& m);

// A session identifier that can name a file in DirSesion: not empty, no "/",
// "\", ":", "..", no control characters, not too long. Any other counts as
// a missing session.
bool SesionIdValida(std::string_view id);

// A new session identifier for a login of `codigo` now.
std::string NuevoSesionId(const std::string& codigo);

// A uniform random number from 0 to n-1 (n >= 1) from the system's
// cryptographic source; raises vv::Error when the source fails.
int NumeroAleatorio(int n);

// Fills `buf` with `n` bytes of the system's cryptographic source; raises
// vv::Error when the source fails.
void Aleatorio(void* buf, size_t n);

// Reads a session file into `datos` (trailing blanks of each line trimmed,
// empty lines at the start and end dropped). False when it does not exist,
// cannot be read or is larger than any session file can be.
bool LeeFicheroSesion(const std::string& ruta, TListCampos& datos);

// The text of a session file: NAME=VALUE lines with CR LF, empty values left
// out. Line breaks inside a value become blanks so that a value can never
// add a line of its own.
std::string TextoSesion(const TListCampos& lineas);

}  // namespace vv
