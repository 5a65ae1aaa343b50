#include "platform/Digest.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <cstdio>

#include "platform/Error.h"

namespace vv {

namespace {

struct Crypto {
  decltype(&::EVP_Digest) EVP_Digest = nullptr;
  decltype(&::EVP_md5) EVP_md5 = nullptr;
};

const Crypto& Carga() {
  static Crypto c;
  if (c.EVP_Digest) return c;
  void* lib = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  if (!lib) throw Error("No se puede cargar la biblioteca de cifrado (libcrypto)");
  c.EVP_md5 = reinterpret_cast<decltype(c.EVP_md5)>(dlsym(lib, "EVP_md5"));
  c.EVP_Digest = reinterpret_cast<decltype(c.EVP_Digest)>(dlsym(lib, "EVP_Digest"));
  if (!c.EVP_md5 || !c.EVP_Digest) throw Error("La biblioteca de cifrado no ofrece MD5");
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

}  // namespace vv
