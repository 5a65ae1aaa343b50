// Patient access by identity number: registration, confirmation, login with the
// list of the patient's analyses, new password, and the record of report views.
// Each operation returns the page text: a page file of the program's
// directory (NoDNI.htm, EnvioDNI.htm, DNILista.htm ...) with its [DNI],
// [EMAIL], [ERROR], [NOMBRE], [STAMP] and [LISTA] marks filled, escaped.
// Registrations live in WEBDniAcceso (this laboratory's patients) and
// WEBDniAccesoB (patients pre-registered by outside centres); a confirmation
// code (its time, ":" and 128 random bits) travels only in the mail built
// from WEBMAIL.txt, and the account is saved only once that mail is sent.
// Failed logins and wrong access codes count in PACINTENTOS per number.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Registration of a patient (action REGISTROWEB).
std::string RegistraDNI(TVIDUZADUDA& m, const std::string& dni, const std::string& clave, const std::string& email,
                        const std::string& codigo, const std::string& publi);

// New password of a registered patient (action WEBNUEVACLAVE).
std::string NuevaClaveDNI(TVIDUZADUDA& m, const std::string& dni, const std::string& clave, const std::string& email);

// Login of a registered patient (action ACCESOWEB).
std::string AccesoDNI(TVIDUZADUDA& m, const std::string& dni, const std::string& clave);

// Confirmation of a registration (action CONFIRMADNI).
std::string ConfirmaDNI(TVIDUZADUDA& m, const std::string& dni, const std::string& confirma);

// Records that a patient viewed a report.
void RegistraVistaInforme(TVIDUZADUDA& m, const std::string& dni, const std::string& tipo, const std::string& sid,
                          const std::string& fecha);

}  // namespace vv
