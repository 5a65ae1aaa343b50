// The audit trail that data-protection rules require: LOPD1 records every
// login attempt, LOPD2 every report consulted or sent. The Registra*
// functions never raise: a failed insert is written to the diagnostic log
// and they answer false, so that the caller refuses what the row stands for
// (a login, a delivery); AnotaConsulta raises instead, for deliveries that
// write their rows in the transaction that delivers.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Login statuses of LOPD1.
constexpr int kAccesoFallido = 3;
constexpr int kAccesoCorrecto = 4;

// The answer to a login whose audit row cannot be written: the login is
// refused, since no access may go unrecorded.
inline constexpr const char* kAccesoSinRegistro =
    "No se ha podido registrar el acceso; int\xE9ntelo de nuevo en unos minutos";

// One LOPD1 row: now, the user's audit code (the code given, when the login
// failed before any profile was loaded), the client address and the status.
// False when the row could not be written.
bool RegistraAcceso(TVIDUZADUDA& m, const std::string& terminal, int status) noexcept;

// What a LOPD2 row says was consulted (its MODULO).
inline constexpr const char* kModuloInforme = "W";      // a report, composed or archived
inline constexpr const char* kModuloDocumento = "WD";   // a document stored with the analysis
inline constexpr const char* kModuloEvolucion = "WE";   // a column of the evolution page
inline constexpr const char* kModuloGraficos = "WG";    // an analysis drawn in the graphs document
inline constexpr const char* kModuloLista = "WL";       // a list exported as CSV (analysis 0 of date 0)

// One LOPD2 row: now, the user's audit code, the analysis date and number,
// the module. Raises vv::Error when it cannot be written.
void AnotaConsulta(TVIDUZADUDA& m, long long sid, int fecha, const char* modulo = kModuloInforme);
// The same row, never raising; false when it could not be written.
bool RegistraConsulta(TVIDUZADUDA& m, const std::string& sid, int fecha) noexcept;

// One LOPD3 row: now, the user's audit code, the record number looked up by
// the request form (HISTORIA), the client address and whether a patient was
// found (1) or not (0). Every look-up of a patient's identity is recorded,
// as every consulted report is.
void RegistraBusqueda(TVIDUZADUDA& m, const std::string& pid, bool encontrado) noexcept;

}  // namespace vv
