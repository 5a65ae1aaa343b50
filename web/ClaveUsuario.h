// The stored key of a web password (column CLAVE of WEBUSR and WEBGRUPOS):
// the CRC-32 of code, installation salt and password in eight hexadecimal
// digits with 0 written G and 1 written H. Existing rows only match with the
// salt they were made with: the salt is the setting SAL of [CLAVES] in
// the program's settings file (see kernel/Cifrado.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Odbc.h"

namespace vv {

// The stored key of `clave` (already lower-cased by the caller) for the user
// `codigo`.
std::string ClaveUsuario(std::string_view codigo, std::string_view clave, std::string_view sal);

// The strong stored key: PBKDF2-HMAC-SHA256 of the password (lower-cased by
// the caller) with a random salt of its own joined to the code, in the
// self-describing text "$pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash
// in hexadecimal; 120 characters with the default iterations). Installations
// turn it on with FUERTES=S in [CLAVES]; old keys keep working.
constexpr int kIteracionesClave = 600000;
constexpr size_t kLargoClaveFuerte = 120;
std::string ClaveFuerte(std::string_view codigo, std::string_view clave, int iteraciones = kIteracionesClave);
// Whether a stored key is in the strong form.
bool EsClaveFuerte(std::string_view guardada);
// Whether the password matches the stored key, in either form (a strong key
// loads libcrypto to be checked; an old one does not).
bool ClaveCoincide(std::string_view guardada, std::string_view codigo, std::string_view clave, std::string_view sal);

// The key stored for a password that a user types, as the logins compare it:
// the password lower-cased; the strong form when the installation whose
// program lives in `dirPrograma` asks for it (FUERTES=S) and it fits in a
// column of `anchoColumna` characters, else the old form with the
// installation's salt. The one place that decides the stored format of new keys.
std::string ClaveGuardada(const std::string& dirPrograma, std::string_view codigo, std::string_view clave,
                          size_t anchoColumna = SIZE_MAX);
// The declared width of the column CLAVE of `tabla` (WEBUSR, WEBGRUPOS): an
// older schema's narrower column keeps the old key form, never a cut one.
size_t AnchoClave(db::Connection& cn, const std::string& tabla);

}  // namespace vv
