// HMAC-SHA256 against the published test vectors and, across the padding
// boundaries of the 64-byte block, against the openssl command.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/Digest.h"

namespace vv {
namespace {

std::string Hex(const std::string& b) {
  std::string r;
  char t[3];
  for (unsigned char c : b) {
    std::snprintf(t, sizeof t, "%02x", c);
    r += t;
  }
  return r;
}

TEST(Digest, HmacSha256VectoresPublicados) {
  struct Caso {
    std::string clave, datos, mac;
  } casos[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : casos) EXPECT_EQ(Hex(HmacSha256(c.clave, c.datos)), c.mac) << c.datos;
}

TEST(Digest, HmacSha256EnLosBordesDelBloque) {
  for (size_t n : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
    std::string datos(n, 'x');
    std::string orden = "printf '%s' '" + datos + "' | openssl dgst -sha256 -mac HMAC -macopt key:clave -hex";
    FILE* p = popen(orden.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    std::string salida = fgets(buf, sizeof buf, p) ? buf : "";
    pclose(p);
    ASSERT_GE(salida.size(), 65u) << salida;
    EXPECT_EQ(Hex(HmacSha256("clave", datos)), salida.substr(salida.size() - 65, 64)) << n;
  }
}

}  // namespace
}  // namespace vv
