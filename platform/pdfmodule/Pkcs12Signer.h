// The signer's certificate and private key read from a PKCS#12 (PFX) file,
// and the detached CMS signature (SHA-256) they make over a PDF's bytes.
// Old files exported with RC2/3DES (Windows, "openssl pkcs12 -legacy") are
// read too: OpenSSL keeps those algorithms in its "legacy" provider.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vv::pdfmodule {

class Pkcs12Signer {
 public:
  // Raises ModuleFailure with kFirmaCertificadoIlegible when the bytes are
  // not a PKCS#12 file, kFirmaClaveIncorrecta when the password does not
  // open it or it lacks a matching key and certificate.
  Pkcs12Signer(std::string_view pfx, const std::string& password);
  ~Pkcs12Signer();
  Pkcs12Signer(const Pkcs12Signer&) = delete;
  Pkcs12Signer& operator=(const Pkcs12Signer&) = delete;

  // DER of a CMS SignedData without content (detached), with the signer's
  // certificate and chain. `cades`: a CAdES signature as PAdES baseline B-B
  // wants it (the ESS signing-certificate-v2 attribute, no signing-time
  // attribute: the time is the PDF's); otherwise the signing time is in it.
  // Raises ModuleFailure(kFirmaFallida).
  std::string SignDetached(std::string_view data, bool cades) const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
};

}  // namespace vv::pdfmodule
