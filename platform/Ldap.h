// Our layer over the directory client library (OpenLDAP's libldap): one
// simple bind that checks a user's password against a directory server.
// The library is loaded with dlopen at the first directory login only: every
// request is a process, and merely linking libldap would cost each of them
// several milliseconds of start-up for a feature few requests use.
#pragma once

#include <string>
#include <string_view>

namespace vv::ldap {

// How the connection to the directory is protected.
enum class Tls {
  Ninguno,   // plain ldap://
  StartTls,  // ldap:// upgraded with the StartTLS extended operation; failure refuses
  Ldaps,     // TLS from the first byte (ldaps://)
};

struct BindOptions {
  std::string uri;       // "ldap://host:port" or "ldaps://host:port"
  std::string dn;        // bind name, Windows-1252 (already escaped where it holds values)
  std::string password;  // Windows-1252
  int networkTimeoutMs = 5000;     // TCP connection
  int operationTimeoutMs = 10000;  // each synchronous operation (StartTLS, bind)
  Tls tls = Tls::Ninguno;
  std::string caFile;  // PEM file of the certificate authorities trusted for TLS; "" = system's
};

struct BindResult {
  int code = -1;        // 0 = the password is right; otherwise the LDAP result code
  std::string mensaje;  // the library's text for the code (for the log)
};

// Binds once with the name and password and unbinds. An empty name or an
// empty password is refused before any contact (an empty password would be
// an anonymous bind, which the server accepts). Never raises: a library that
// cannot be loaded, a server down or slow, a bad URI all give a non-zero code.
BindResult SimpleBind(const BindOptions& o) noexcept;

// Escapes a value for use inside a distinguished name (RFC 4514): the
// characters " + , ; < > \ = are preceded by a backslash, a leading blank or
// "#" and a trailing blank are escaped, and control characters are written
// as a backslash and two hexadecimal digits.
std::string EscapeDnValue(std::string_view value);

// Reads a TLS mode setting: "" / "NO" plain, "STARTTLS", "LDAPS" (any case);
// false for anything else.
bool ParseTls(std::string_view text, Tls& out);

}  // namespace vv::ldap
