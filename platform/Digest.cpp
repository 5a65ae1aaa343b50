#include "platform/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <cstdint>
#include <cstdio>

#include "platform/Error.h"
#include "platform/SharedLibrary.h"

namespace vv {

namespace {

struct Crypto {
  decltype(&::EVP_Digest) EVP_Digest = nullptr;
  decltype(&::EVP_md5) EVP_md5 = nullptr;
  decltype(&::EVP_sha256) EVP_sha256 = nullptr;
  decltype(&::PKCS5_PBKDF2_HMAC) PKCS5_PBKDF2_HMAC = nullptr;
  decltype(&::HMAC) HMAC = nullptr;
};

Crypto Load() {
  Crypto c;
  OpenLibrary({"Cifrado", "libcrypto"}, {"libcrypto.so.3"},
              {
                  {c.EVP_Digest, "EVP_Digest"},
                  {c.EVP_md5, "EVP_md5"},
                  {c.EVP_sha256, "EVP_sha256"},
                  {c.PKCS5_PBKDF2_HMAC, "PKCS5_PBKDF2_HMAC"},
                  {c.HMAC, "HMAC"},
              });
  return c;
}

const Crypto& Carga() {
  static const Crypto c = Load();
  return c;
}

}  // namespace

std::string Pbkdf2Sha256(std::string_view clave, std::string_view sal, int iteraciones, size_t largo) {
  const Crypto& c = Carga();
  std::string out(largo, '\0');
  if (iteraciones < 1 ||
      c.PKCS5_PBKDF2_HMAC(clave.data(), static_cast<int>(clave.size()), reinterpret_cast<const unsigned char*>(sal.data()),
                          static_cast<int>(sal.size()), iteraciones, c.EVP_sha256(), static_cast<int>(largo),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
    throw Error("Error calculando la clave derivada");
  return out;
}

namespace {

// A digest in upper-case hexadecimal, as the link codes are written.
std::string HexMayusculas(const unsigned char* md, unsigned int len) {
  static constexpr char kDigitos[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex += kDigitos[md[i] >> 4];
    hex += kDigitos[md[i] & 0xF];
  }
  return hex;
}

}  // namespace

std::string HmacSha256Hex(std::string_view clave, std::string_view datos) {
  const Crypto& c = Carga();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!c.HMAC(c.EVP_sha256(), clave.data(), static_cast<int>(clave.size()),
              reinterpret_cast<const unsigned char*>(datos.data()), datos.size(), md, &len))
    throw Error("Error calculando HMAC-SHA256");
  return HexMayusculas(md, len);
}

bool IgualesTiempoConstante(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diferencia = 0;
  for (size_t i = 0; i < a.size(); ++i)
    diferencia |= static_cast<unsigned char>(a[i] ^ b[i]);
  // Read through a volatile so that the compiler cannot end the loop early.
  volatile unsigned char resultado = diferencia;
  return resultado == 0;
}

std::string Md5Hex(std::string_view datos) {
  const Crypto& c = Carga();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (c.EVP_Digest(datos.data(), datos.size(), md, &len, c.EVP_md5(), nullptr) != 1)
    throw Error("Error calculando MD5");
  return HexMayusculas(md, len);
}

namespace {

// SHA-256 (FIPS 180-4), kept here so that the list requests, which name
// their CSV file with an HMAC, do not pay for loading libcrypto (~6 ms).
class Sha256 {
 public:
  void Anade(std::string_view d) {
    for (char c : d) {
      bloque_[lleno_++] = static_cast<unsigned char>(c);
      if (lleno_ == 64) Procesa();
    }
    bits_ += 8ull * d.size();
  }
  std::string Final() {
    unsigned long long bits = bits_;
    bloque_[lleno_++] = 0x80;
    if (lleno_ > 56) {
      while (lleno_ < 64) bloque_[lleno_++] = 0;
      Procesa();
    }
    while (lleno_ < 56) bloque_[lleno_++] = 0;
    for (int i = 7; i >= 0; --i) bloque_[lleno_++] = static_cast<unsigned char>(bits >> (8 * i));
    Procesa();
    std::string r;
    for (uint32_t h : h_)
      for (int i = 3; i >= 0; --i) r += static_cast<char>(h >> (8 * i));
    return r;
  }

 private:
  static uint32_t Rot(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
  void Procesa() {
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(bloque_[4 * i]) << 24 | uint32_t(bloque_[4 * i + 1]) << 16 | uint32_t(bloque_[4 * i + 2]) << 8 |
             uint32_t(bloque_[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = Rot(w[i - 15], 7) ^ Rot(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = Rot(w[i - 2], 17) ^ Rot(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t t1 = h + (Rot(e, 6) ^ Rot(e, 11) ^ Rot(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      uint32_t t2 = (Rot(a, 2) ^ Rot(a, 13) ^ Rot(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    uint32_t v[8] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i) h_[i] += v[i];
    lleno_ = 0;
  }

  uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char bloque_[64] = {};
  size_t lleno_ = 0;
  unsigned long long bits_ = 0;
};

}  // namespace

std::string HmacSha256(std::string_view clave, std::string_view datos) {
  std::string k(clave);
  if (k.size() > 64) {
    Sha256 h;
    h.Anade(k);
    k = h.Final();
  }
  k.resize(64, '\0');
  std::string ipad(k), opad(k);
  for (size_t i = 0; i < 64; ++i) ipad[i] ^= 0x36, opad[i] ^= 0x5c;
  Sha256 interior;
  interior.Anade(ipad);
  interior.Anade(datos);
  Sha256 exterior;
  exterior.Anade(opad);
  exterior.Anade(interior.Final());
  return exterior.Final();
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
