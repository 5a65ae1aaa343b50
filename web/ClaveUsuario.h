// The stored key of a web password (column CLAVE of WEBUSR and WEBGRUPOS):
// the CRC-32 of code, installation salt and password in eight hexadecimal
// digits with 0 written G and 1 written H. Existing rows only match with the
// salt they were made with: the salt is the setting SAL of [CLAVES] in
// the program's settings file (see kernel/Cifrado.h).
#pragma once

#include <string>
#include <string_view>

namespace vv {

// The stored key of `clave` (already lower-cased by the caller) for the user
// `codigo`.
std::string ClaveUsuario(std::string_view codigo, std::string_view clave, std::string_view sal);

}  // namespace vv
