#include "platform/Digest.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cstdio>

#include "platform/Error.h"

namespace vv {

namespace {

struct Crypto {
  decltype(&::EVP_Digest) EVP_Digest = nullptr;
  decltype(&::EVP_md5) EVP_md5 = nullptr;
  decltype(&::EVP_sha256) EVP_sha256 = nullptr;
  decltype(&::HMAC) HMAC = nullptr;
};

const Crypto& Carga() {
  static Crypto c;
  if (c.EVP_Digest) return c;
  void* lib = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  if (!lib) throw Error("No se puede cargar la biblioteca de cifrado (libcrypto)");
  c.EVP_md5 = reinterpret_cast<decltype(c.EVP_md5)>(dlsym(lib, "EVP_md5"));
  c.EVP_sha256 = reinterpret_cast<decltype(c.EVP_sha256)>(dlsym(lib, "EVP_sha256"));
  c.HMAC = reinterpret_cast<decltype(c.HMAC)>(dlsym(lib, "HMAC"));
  c.EVP_Digest = reinterpret_cast<decltype(c.EVP_Digest)>(dlsym(lib, "EVP_Digest"));
  if (!c.EVP_md5 || !c.EVP_sha256 || !c.HMAC || !c.EVP_Digest)
    throw Error("La biblioteca de cifrado no ofrece MD5 ni SHA-256");
  return c;
}

}  // namespace

std::string Md5Hex(std::string_view datos) {
  const Crypto& c = Carga();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (c.EVP_Digest(datos.data(), datos.size(), md, &len, c.EVP_md5(), nullptr) != 1)
    throw Error("Error calculando MD5");
  std::string hex;
  char buf[3];
  for (unsigned int i = 0; i < len; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", md[i]);
    hex += buf;
  }
  return hex;
}

std::string HmacSha256(std::string_view clave, std::string_view datos) {
  const Crypto& c = Carga();
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!c.HMAC(c.EVP_sha256(), clave.data(), static_cast<int>(clave.size()),
              reinterpret_cast<const unsigned char*>(datos.data()), datos.size(), mac, &len))
    throw Error("Error calculando HMAC");
  return std::string(reinterpret_cast<char*>(mac), len);
}

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out.data() + got, n - got, 0);
    if (r <= 0) throw Error("No hay fuente de n\xFA" "meros aleatorios");
    got += static_cast<size_t>(r);
  }
  return out;
}

}  // namespace vv
