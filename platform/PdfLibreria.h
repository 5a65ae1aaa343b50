// Our layer over the PDF library of report delivery: appending stored PDF
// documents to a report file (compressing the result) and signing a report
// with a PKCS#12 certificate. The libraries behind it (qpdf, libcrypto) are
// loaded by the first call, so requests that neither merge nor sign never
// pay for them.
#pragma once

#include <string>

namespace vv::pdf {

// Appends the pages of the PDF document `documento` (its bytes) after the
// pages of the PDF file `ruta`, compresses every page's content and writes
// the result over `ruta`, in one step: on any failure (a corrupt document,
// a library that cannot be loaded) the file is left as it was and vv::Error
// is raised with a Spanish message.
void AnadeDocumento(const std::string& ruta, const std::string& documento);

// Results of FirmaFichero.
enum ResultadoFirma : int {
  kFirmaHecha = 1,
  kFirmaEntradaIlegible = 2,      // the file to sign cannot be read or is not a PDF
  kFirmaCertificadoIlegible = 3,  // the certificate file is missing or unreadable
  kFirmaClaveIncorrecta = 4,      // wrong password, or no private key and certificate inside
  kFirmaFallida = 5,              // the signature could not be made
  kFirmaSalidaNoGrabable = 6,     // the signed file cannot be written
  kFirmaSinModulo = 7,            // the PDF module cannot be loaded
};

struct DatosFirma {
  std::string pfx;        // path of the PKCS#12 certificate file (relative: to the program's directory)
  std::string clave;      // its password (never logged)
  std::string razon;      // signing reason
  std::string sitio;      // signing location
  std::string contacto;   // signer contact
  std::string campo = "First Name";  // signature field name
  // PAdES baseline B-B (SubFilter ETSI.CAdES.detached, the signer's
  // certificate bound by its hash, the signing time in the PDF only); false:
  // the older adbe.pkcs7.detached form.
  bool pades = true;
};

// Signs the PDF file `entrada` into the new file `salida` with a detached
// CMS signature over the whole file (legacy algorithms of old certificate
// files accepted). Answers 1 on success, else an error number (the file
// `salida` is then not left behind); `mensaje` receives a Spanish
// description of the failure without the password.
int FirmaFichero(const std::string& entrada, const std::string& salida, const DatosFirma& firma,
                 std::string* mensaje = nullptr);

}  // namespace vv::pdf
