// Message digests: MD5 through OpenSSL's libcrypto, loaded on first use, so
// that only the requests that check a signed link pay for loading it; the
// HMAC-SHA256 of the list files is computed here without it.
#pragma once

#include <string>
#include <string_view>

namespace vv {

// MD5 of the bytes as 32 upper-case hexadecimal digits; raises vv::Error
// when libcrypto cannot be loaded.
std::string Md5Hex(std::string_view datos);
// HMAC-SHA256 of the data under the key, as 32 raw bytes.
std::string HmacSha256(std::string_view clave, std::string_view datos);
// PBKDF2-HMAC-SHA256 (RFC 8018) of the password under the salt, `largo` raw
// bytes, through libcrypto (loaded on first use); raises vv::Error when it
// cannot be loaded.
std::string Pbkdf2Sha256(std::string_view clave, std::string_view sal, int iteraciones, size_t largo);
// HMAC-SHA256 of the data under the key through libcrypto, as 64 upper-case
// hexadecimal digits (the check value of signed links made by other
// systems); raises vv::Error when libcrypto cannot be loaded.
std::string HmacSha256Hex(std::string_view clave, std::string_view datos);
// Whether two texts are equal, in a time that depends only on their lengths:
// a check value compared byte by byte would tell an attacker how many of its
// first bytes were right.
bool IgualesTiempoConstante(std::string_view a, std::string_view b);
// Bytes from the kernel's cryptographic random source (getrandom).
std::string RandomBytes(size_t n);

}  // namespace vv
