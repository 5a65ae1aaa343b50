// The audit trail that data-protection rules require: LOPD1 records every
// login attempt, LOPD2 every report consulted or sent. A failed insert is
// written to the diagnostic log and the request goes on: these functions
// never raise.
#pragma once

#include <string>

namespace vv {

class TVIDUZADUDA;

// Login statuses of LOPD1.
constexpr int kAccesoFallido = 3;
constexpr int kAccesoCorrecto = 4;

// One LOPD1 row: now, the user's audit code (the code given, when the login
// failed before any profile was loaded), the client address and the status.
void RegistraAcceso(TVIDUZADUDA& m, const std::string& terminal, int status) noexcept;

// One LOPD2 row: now, the user's audit code, the analysis date and number,
// module "W".
void RegistraConsulta(TVIDUZADUDA& m, const std::string& sid, int fecha) noexcept;

// One LOPD3 row: now, the user's audit code, the record number looked up by
// the request form (HISTORIA), the client address and whether a patient was
// found (1) or not (0). Every look-up of a patient's identity is recorded,
// as every consulted report is.
void RegistraBusqueda(TVIDUZADUDA& m, const std::string& pid, bool encontrado) noexcept;

}  // namespace vv
