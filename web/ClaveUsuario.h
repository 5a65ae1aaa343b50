// The stored key of a web password (column CLAVE of WEBUSR and WEBGRUPOS):
// the CRC-32 of code, installation salt and password in eight hexadecimal
// digits with 0 written G and 1 written H. Existing rows only match with the
// salt they were made with: the salt is the setting SAL of [CLAVES] in
// varuvaro.ini (see kernel/Cifrado.h).
#pragma once

#include <string>
#include <string_view>

namespace vv {

// The stored key of `clave` (already lower-cased by the caller) for the user
// `codigo`.
std::string ClaveUsuario(std::string_view codigo, std::string_view clave, std::string_view sal);

// The key stored for a password that a user types, as the logins compare it:
// the password lower-cased, the salt of the installation whose program lives
// in `dirPrograma`. The one place that decides the stored format of new keys.
std::string ClaveGuardada(const std::string& dirPrograma, std::string_view codigo, std::string_view clave);

}  // namespace vv
