#include "platform/Ldap.h"

#include <sys/time.h>

#include <cstdio>

#include <ldap.h>

#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/SharedLibrary.h"

namespace vv::ldap {

namespace {

// The entry points we use, resolved from the shared library at first use.
struct Biblioteca {
  decltype(&::ldap_initialize) initialize = nullptr;
  decltype(&::ldap_set_option) set_option = nullptr;
  decltype(&::ldap_start_tls_s) start_tls_s = nullptr;
  decltype(&::ldap_sasl_bind_s) sasl_bind_s = nullptr;
  decltype(&::ldap_unbind_ext_s) unbind_ext_s = nullptr;
  decltype(&::ldap_err2string) err2string = nullptr;
};

Biblioteca Load() {
  const LibraryName nombre{"Directorio", "libldap"};
  // liblber first and global, so that libldap finds its encoder.
  OpenLibrary(nombre, {"liblber-2.5.so.0"}, {}, SymbolScope::kGlobal);
  Biblioteca b;
  OpenLibrary(nombre, {"libldap-2.5.so.0"},
              {
                  {b.initialize, "ldap_initialize"},
                  {b.set_option, "ldap_set_option"},
                  {b.start_tls_s, "ldap_start_tls_s"},
                  {b.sasl_bind_s, "ldap_sasl_bind_s"},
                  {b.unbind_ext_s, "ldap_unbind_ext_s"},
                  {b.err2string, "ldap_err2string"},
              });
  return b;
}

// The library, or nullptr with the reason in `error` (for the log) when it
// cannot be loaded: a directory that cannot be asked refuses the login.
const Biblioteca* Lib(std::string& error) {
  try {
    static const Biblioteca b = Load();
    return &b;
  } catch (const Error& e) {
    error = e.what();
    return nullptr;
  }
}

// Owns one LDAP session handle.
class Sesion {
 public:
  explicit Sesion(const Biblioteca& b) : b_(b) {}
  ~Sesion() {
    if (ld_) b_.unbind_ext_s(ld_, nullptr, nullptr);
  }
  Sesion(const Sesion&) = delete;
  Sesion& operator=(const Sesion&) = delete;
  LDAP** Direccion() { return &ld_; }
  LDAP* get() const { return ld_; }

 private:
  const Biblioteca& b_;
  LDAP* ld_ = nullptr;
};

timeval Intervalo(int ms) {
  if (ms < 1) ms = 1;
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return tv;
}

BindResult Resultado(const Biblioteca& b, int code) {
  BindResult r;
  r.code = code;
  const char* t = b.err2string(code);
  r.mensaje = t ? t : "";
  return r;
}

// Session options: protocol 3, no referrals, time-outs, and the TLS context.
int Prepara(const Biblioteca& b, LDAP* ld, const BindOptions& o) {
  int version = LDAP_VERSION3;
  timeval red = Intervalo(o.networkTimeoutMs);
  timeval op = Intervalo(o.operationTimeoutMs);
  int rc = b.set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  if (rc == LDAP_OPT_SUCCESS) rc = b.set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  if (rc == LDAP_OPT_SUCCESS) rc = b.set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &red);
  if (rc == LDAP_OPT_SUCCESS) rc = b.set_option(ld, LDAP_OPT_TIMEOUT, &op);
  if (rc != LDAP_OPT_SUCCESS || o.tls == Tls::Ninguno) return rc;
  int exige = LDAP_OPT_X_TLS_DEMAND;
  rc = b.set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &exige);
  if (rc == LDAP_OPT_SUCCESS && !o.caFile.empty())
    rc = b.set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, o.caFile.c_str());
  int servidor = 0;
  if (rc == LDAP_OPT_SUCCESS) rc = b.set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &servidor);
  return rc;
}

}  // namespace

BindResult SimpleBind(const BindOptions& o) noexcept {
  try {
    if (o.dn.empty() || o.password.empty()) return BindResult{LDAP_INVALID_CREDENTIALS, "Invalid credentials"};
    std::string error;
    const Biblioteca* lib = Lib(error);
    if (!lib) return BindResult{LDAP_NOT_SUPPORTED, error};
    const Biblioteca& b = *lib;
    BindOptions e = o;
    // An ldaps:// address is TLS whatever the mode says.
    if (StartsWithNoCase(e.uri, "ldaps://")) e.tls = Tls::Ldaps;
    if (e.tls == Tls::Ldaps && StartsWithNoCase(e.uri, "ldap://")) e.uri = "ldaps://" + e.uri.substr(7);
    Sesion s(b);
    int rc = b.initialize(s.Direccion(), e.uri.c_str());
    if (rc != LDAP_SUCCESS || !s.get()) return Resultado(b, rc != LDAP_SUCCESS ? rc : LDAP_LOCAL_ERROR);
    rc = Prepara(b, s.get(), e);
    if (rc != LDAP_SUCCESS) return Resultado(b, rc);
    if (e.tls == Tls::StartTls) {
      rc = b.start_tls_s(s.get(), nullptr, nullptr);
      if (rc != LDAP_SUCCESS) return Resultado(b, rc);
    }
    std::string dn = Utf8De1252(o.dn);  // the directory speaks UTF-8
    std::string clave = Utf8De1252(o.password);
    berval cred{};
    cred.bv_val = clave.data();
    cred.bv_len = clave.size();
    rc = b.sasl_bind_s(s.get(), dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
    return Resultado(b, rc);
  } catch (...) {
    return BindResult{LDAP_LOCAL_ERROR, "error local"};
  }
}

std::string EscapeDnValue(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    bool especial = c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' || c == '\\' ||
                    c == '=';
    bool borde = (i == 0 && (c == ' ' || c == '#')) || (i + 1 == value.size() && c == ' ');
    if (c < 0x20 || c == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "\\%02X", c);
      out += hex;
    } else {
      if (especial || borde) out += '\\';
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool ParseTls(std::string_view text, Tls& out) {
  std::string t = Upper(Trim(text));
  if (t.empty() || t == "NO") out = Tls::Ninguno;
  else if (t == "STARTTLS") out = Tls::StartTls;
  else if (t == "LDAPS") out = Tls::Ldaps;
  else return false;
  return true;
}

}  // namespace vv::ldap
