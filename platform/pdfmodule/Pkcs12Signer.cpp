#include "platform/pdfmodule/Pkcs12Signer.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/PdfLibreria.h"
#include "platform/pdfmodule/ModuleFailure.h"

namespace vv::pdfmodule {

using namespace vv::pdf;  // the result codes of FirmaFichero

namespace {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;

void FreeChain(STACK_OF(X509) * chain) { sk_X509_pop_free(chain, X509_free); }
using ChainPtr = std::unique_ptr<STACK_OF(X509), Deleter<FreeChain>>;

// OpenSSL's reason for the last failure, for the log. The password never
// appears in OpenSSL's error texts.
std::string LastError(const char* what) {
  unsigned long e = ERR_peek_last_error();
  char buf[256] = "";
  if (e) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return std::string(what) + (e ? std::string(": ") + buf : "");
}

// Once an explicit provider is loaded OpenSSL no longer falls back to the
// default one, so both are loaded: legacy for RC2/3DES, default for the rest.
// They stay loaded for the life of the process.
void LoadProviders() {
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");  // if missing, old files fail to parse
  static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
  (void)legacy;
  (void)standard;
}

// A PKCS#12 file without a password may be protected with the empty one or
// with none at all; OpenSSL treats the two differently.
bool PasswordOpens(PKCS12* p12, const std::string& password) {
  if (!PKCS12_mac_present(p12)) return true;
  if (PKCS12_verify_mac(p12, password.c_str(), -1)) return true;
  return password.empty() && PKCS12_verify_mac(p12, nullptr, 0);
}

}  // namespace

struct Pkcs12Signer::Keys {
  KeyPtr key;
  CertPtr cert;
  ChainPtr chain;
};

Pkcs12Signer::Pkcs12Signer(std::string_view pfx, const std::string& password) : keys_(std::make_unique<Keys>()) {
  LoadProviders();
  ERR_clear_error();
  if (pfx.size() > INT_MAX) throw ModuleFailure(kFirmaCertificadoIlegible, "certificado demasiado grande");
  BioPtr bio(BIO_new_mem_buf(pfx.data(), static_cast<int>(pfx.size())));
  Pkcs12Ptr p12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
  if (!p12) throw ModuleFailure(kFirmaCertificadoIlegible, LastError("no es un fichero PKCS#12"));
  if (!PasswordOpens(p12.get(), password))
    throw ModuleFailure(kFirmaClaveIncorrecta, LastError("la clave no abre el certificado"));
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;
  int parsed = PKCS12_parse(p12.get(), password.c_str(), &key, &cert, &chain);
  keys_->key.reset(key);
  keys_->cert.reset(cert);
  keys_->chain.reset(chain);
  if (!parsed) throw ModuleFailure(kFirmaCertificadoIlegible, LastError("no se puede leer el certificado"));
  if (!key || !cert) throw ModuleFailure(kFirmaClaveIncorrecta, "el fichero no contiene clave privada y certificado");
  if (!X509_check_private_key(cert, key))
    throw ModuleFailure(kFirmaClaveIncorrecta, LastError("la clave privada no corresponde al certificado"));
}

Pkcs12Signer::~Pkcs12Signer() = default;

namespace {

// OpenSSL always adds a signing-time attribute when it signs. PAdES
// baseline signatures must not carry one, so it is taken out and the signed
// attributes are signed again: their DER is a SET OF, whose members are
// sorted by their encodings.
void SignWithoutSigningTime(CMS_SignerInfo* si, EVP_PKEY* key) {
  int at = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
  if (at >= 0) X509_ATTRIBUTE_free(CMS_signed_delete_attr(si, at));
  std::vector<std::string> attrs;
  size_t total = 0;
  for (int i = 0; i < CMS_signed_get_attr_count(si); ++i) {
    unsigned char* der = nullptr;
    int n = i2d_X509_ATTRIBUTE(CMS_signed_get_attr(si, i), &der);
    if (n <= 0) throw ModuleFailure(kFirmaFallida, LastError("i2d_X509_ATTRIBUTE"));
    attrs.emplace_back(reinterpret_cast<char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
    total += static_cast<size_t>(n);
  }
  std::sort(attrs.begin(), attrs.end());
  std::string set(1, '\x31');
  if (total < 0x80) {
    set += static_cast<char>(total);
  } else {
    std::string len;
    for (size_t n = total; n > 0; n >>= 8) len.insert(len.begin(), static_cast<char>(n & 0xFF));
    set += static_cast<char>(0x80 | len.size());
    set += len;
  }
  for (const std::string& a : attrs) set += a;

  std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
  size_t n = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(set.data());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) <= 0 ||
      EVP_DigestSign(ctx.get(), nullptr, &n, in, set.size()) <= 0)
    throw ModuleFailure(kFirmaFallida, LastError("EVP_DigestSign"));
  std::vector<unsigned char> firma(n);
  if (EVP_DigestSign(ctx.get(), firma.data(), &n, in, set.size()) <= 0)
    throw ModuleFailure(kFirmaFallida, LastError("EVP_DigestSign"));
  if (!ASN1_STRING_set(CMS_SignerInfo_get0_signature(si), firma.data(), static_cast<int>(n)))
    throw ModuleFailure(kFirmaFallida, LastError("ASN1_STRING_set"));
}

}  // namespace

std::string Pkcs12Signer::SignDetached(std::string_view data, bool cades) const {
  ERR_clear_error();
  const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP;
  BioPtr in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags | CMS_PARTIAL));
  if (!in || !cms) throw ModuleFailure(kFirmaFallida, LastError("CMS_sign"));
  CMS_SignerInfo* si =
      CMS_add1_signer(cms.get(), keys_->cert.get(), keys_->key.get(), EVP_sha256(), flags | (cades ? CMS_CADES : 0));
  if (!si) throw ModuleFailure(kFirmaFallida, LastError("CMS_add1_signer"));
  // The chain helps a reader build the path to a trusted root; a chain that
  // repeats a certificate (refused by OpenSSL) is no reason not to sign.
  for (int i = 0; keys_->chain && i < sk_X509_num(keys_->chain.get()); ++i)
    CMS_add1_cert(cms.get(), sk_X509_value(keys_->chain.get(), i));
  ERR_clear_error();
  if (!CMS_final(cms.get(), in.get(), nullptr, flags)) throw ModuleFailure(kFirmaFallida, LastError("CMS_final"));
  if (cades) SignWithoutSigningTime(si, keys_->key.get());
  unsigned char* der = nullptr;
  int n = i2d_CMS_ContentInfo(cms.get(), &der);
  if (n <= 0) throw ModuleFailure(kFirmaFallida, LastError("i2d_CMS_ContentInfo"));
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return out;
}

}  // namespace vv::pdfmodule
