#include "platform/pdfmodule/CertificateCache.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>

#include "platform/PdfLibreria.h"
#include "platform/pdfmodule/ModuleFailure.h"
#include "platform/pdfmodule/Pkcs12Signer.h"

namespace vv::pdfmodule {

namespace {

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The key of a file and password: SHA-256 over the file's length, its bytes
// and the password. The length keeps the boundary between the two, so no
// other file and password reach the same text.
std::array<unsigned char, 32> KeyOf(std::string_view pfx, const std::string& password) {
  unsigned char size[8];
  uint64_t n = pfx.size();
  for (unsigned char& b : size) {
    b = static_cast<unsigned char>(n & 0xFF);
    n >>= 8;
  }
  std::array<unsigned char, 32> key{};
  unsigned int length = 0;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || !EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) ||
      !EVP_DigestUpdate(ctx.get(), size, sizeof size) || !EVP_DigestUpdate(ctx.get(), pfx.data(), pfx.size()) ||
      !EVP_DigestUpdate(ctx.get(), password.data(), password.size()) ||
      !EVP_DigestFinal_ex(ctx.get(), key.data(), &length) || length != key.size())
    throw ModuleFailure(vv::pdf::kFirmaFallida, "no se puede calcular el resumen del certificado");
  return key;
}

}  // namespace

std::shared_ptr<const Pkcs12Signer> CertificateCache::FindLocked(const Digest& key) {
  auto hit = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (hit == entries_.end()) return nullptr;
  std::rotate(entries_.begin(), hit, hit + 1);
  return entries_.front().signer;
}

std::shared_ptr<const Pkcs12Signer> CertificateCache::Signer(std::string_view pfx, const std::string& password) {
  Digest key = KeyOf(pfx, password);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto signer = FindLocked(key)) return signer;
  }
  // Opened outside the lock: it is the slow part, and a signer being used
  // elsewhere stays alive through its shared pointer even if dropped here.
  auto signer = std::make_shared<const Pkcs12Signer>(pfx, password);
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto other = FindLocked(key)) return other;
  entries_.insert(entries_.begin(), Entry{key, signer});
  if (entries_.size() > kMaxEntries) entries_.pop_back();
  return signer;
}

// Never destroyed: OpenSSL cleans itself up at exit before this module's
// static objects go, and its keys must not be freed after that.
CertificateCache& Certificates() {
  union Kept {
    Kept() : cache() {}
    ~Kept() {}
    CertificateCache cache;
  };
  static Kept kept;
  return kept.cache;
}

}  // namespace vv::pdfmodule
