// The stored key of a web password (column CLAVE of WEBUSR and WEBGRUPOS,
// pwd of the identity-number registrations): Argon2id for new keys; the
// PBKDF2 form and the old one, the CRC-32 of code, installation salt and
// password in eight hexadecimal digits with 0 written G and 1 written H, are
// still recognised. Old rows only match with the salt they were made with:
// the salt is the setting SAL of [CLAVES] in the program's settings file
// (see kernel/Cifrado.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Odbc.h"

namespace vv {

// The stored key of `clave` (already lower-cased by the caller) for the user
// `codigo`.
std::string ClaveUsuario(std::string_view codigo, std::string_view clave, std::string_view sal);

// The PBKDF2 stored key of earlier releases: PBKDF2-HMAC-SHA256 of the
// password (lower-cased by the caller) with a random salt of its own joined
// to the code, in the text "$pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and
// hash in hexadecimal). Still verified, and rewritten at the next good login.
constexpr int kIteracionesClave = 600000;
std::string ClaveFuerte(std::string_view codigo, std::string_view clave, int iteraciones = kIteracionesClave);
// The stored key of today: Argon2id of the code and the password (see
// platform/Argon2.h), with the installation's costs.
std::string ClaveArgon2(const std::string& dirPrograma, std::string_view codigo, std::string_view clave);
// Whether a stored key is in a strong form (PBKDF2 or Argon2id).
bool EsClaveFuerte(std::string_view guardada);
// Whether the stored key is already the one a good login would write: Argon2id
// with the installation's costs (or the old form where the installation keeps it).
bool ClaveAlDia(const std::string& dirPrograma, std::string_view guardada);
// Whether the password matches the stored key, in any of its forms. Every
// check costs at least one Argon2id derivation, whatever the form of the key,
// so that the time of an answer does not tell which form, or whether any
// account, lies behind it.
bool ClaveCoincide(std::string_view guardada, std::string_view codigo, std::string_view clave, std::string_view sal);
// The derivation a check of an unknown account pays instead, so that it
// takes as long as a known one's.
void DerivacionFicticia(std::string_view clave);
// Derivations this thread has made so far (a login pays one when none of its
// steps did).
long long DerivacionesHechas();

// The refusal of a request that found every derivation slot of the machine
// taken for longer than the installation allows (nothing was derived).
extern const char* const kServidorOcupado;

// Key settings of an installation (its settings file):
//   [CLAVES] FUERTES=N keeps writing the old 8-character form (for
//            installations whose other programs read CLAVE); otherwise new
//            keys are Argon2id with ARGON2M (KiB, default 19456), ARGON2T
//            (passes, default 2) and ARGON2P (lanes, default 1).
//   [ACCESO] DERIVACIONES: derivations running at once on the machine
//            (default half its processors, at least 1); ESPERADERIVACION:
//            milliseconds a login waits for one before it is refused with
//            kServidorOcupado (default 3000).

// Whether the installation keeps writing the old key form (FUERTES=N).
bool ClavesAntiguas(const std::string& dirPrograma);

// The key stored for a password that a user types, as the logins compare it:
// the password lower-cased; Argon2id when it fits in a column of
// `anchoColumna` characters and the installation does not ask for the old
// form, else the old form with the installation's salt. The one place that
// decides the stored format of new keys.
std::string ClaveGuardada(const std::string& dirPrograma, std::string_view codigo, std::string_view clave,
                          size_t anchoColumna = SIZE_MAX);
// The declared width of the column CLAVE of `tabla` (WEBUSR, WEBGRUPOS): an
// older schema's narrower column keeps the old key form, never a cut one.
size_t AnchoClave(db::Connection& cn, const std::string& tabla);

}  // namespace vv
