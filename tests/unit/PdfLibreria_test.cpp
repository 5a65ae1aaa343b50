// The PDF merge and signing layer against the real tools: qpdf counts and
// checks the pages, pdftotext reads their order, pdfsig verifies the
// signature, and the certificates come from the openssl command.
#include "platform/PdfLibreria.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/PdfCanvas.h"

namespace vv::pdf {
namespace {

struct Resultado {
  int estado;
  std::string salida;
};

// Runs a shell command and collects its standard output and error.
Resultado Ejecuta(const std::string& orden) {
  Resultado r{-1, ""};
  FILE* p = popen(("(" + orden + ") 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.salida.append(buf, n);
  int st = pclose(p);
  r.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string Comillas(const std::string& s) { return "'" + s + "'"; }

// A PDF of the project's own canvas with one line of text per page.
std::string HazPdf(const std::string& ruta, const std::vector<std::string>& paginas) {
  PdfCanvas pdf;
  for (size_t i = 0; i < paginas.size(); ++i) {
    if (i) pdf.NewPage();
    pdf.Text(200, 200, paginas[i]);
  }
  pdf.SaveToFile(ruta);
  return ruta;
}

std::string Paginas(const std::string& ruta) { return Ejecuta("qpdf --show-npages " + Comillas(ruta)).salida; }
std::string Texto(const std::string& ruta) { return Ejecuta("pdftotext -enc UTF-8 " + Comillas(ruta) + " -").salida; }
bool QpdfLimpio(const std::string& ruta) { return Ejecuta("qpdf --check " + Comillas(ruta)).estado == 0; }

class PdfLibreria : public ::testing::Test {
 protected:
  // One key pair for all tests (key generation is the slow part), exported
  // as a current PKCS#12, as an RC2/3DES one and as one without the key.
  static void SetUpTestSuite() {
    char t[] = "/tmp/vvpdflib-cert.XXXXXX";
    certs_ = std::string(mkdtemp(t)) + "/";
    std::string d = Comillas(certs_);
    std::string orden =
        "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 30"
        " -subj '/CN=Laboratorio de pruebas/O=VaruvAro' >/dev/null"
        " && openssl pkcs12 -export -inkey key.pem -in cert.pem -passout pass:s3creto-Xyz -out firma.pfx"
        " && openssl pkcs12 -export -legacy -inkey key.pem -in cert.pem -passout pass:s3creto-Xyz -out legado.pfx"
        " && openssl pkcs12 -export -nokeys -in cert.pem -passout pass:s3creto-Xyz -out sinclave.pfx"
        " && openssl pkcs12 -export -inkey key.pem -in cert.pem -passout 'pass:contrase\xC3\xB1" "a \xE2\x82\xAC'"
        " -out acentos.pfx"
        // A chain certificate of about 12 KB, so the signature outgrows its first room.
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout grande.key"
        " -out grande.pem -days 30 -subj /CN=Intermedia -addext \"subjectAltName=$(for i in $(seq 300);"
        " do printf 'DNS:servidor-%03d.laboratorio.example.org,' $i; done)DNS:fin.example.org\" >/dev/null"
        " && openssl pkcs12 -export -inkey key.pem -in cert.pem -certfile grande.pem -passout pass:s3creto-Xyz"
        " -out cadena.pfx"
        " && printf 'esto no es un certificado' > roto.pfx";
    Resultado r = Ejecuta(orden);
    ASSERT_EQ(r.estado, 0) << r.salida;
  }
  static void TearDownTestSuite() { std::system(("rm -rf " + Comillas(certs_)).c_str()); }

  void SetUp() override {
    char t[] = "/tmp/vvpdflib.XXXXXX";
    dir_ = std::string(mkdtemp(t)) + "/";
    logAnterior_ = DameLog().Fichero();
    DameLog().SetFichero(dir_ + "log/varuvaro");
    MakeDir(dir_ + "log");
  }
  void TearDown() override {
    DameLog().SetFichero(logAnterior_);
    std::system(("rm -rf " + Comillas(dir_)).c_str());
  }

  DatosFirma Firma(const std::string& pfx = "firma.pfx") const {
    DatosFirma f;
    f.pfx = certs_ + pfx;
    f.clave = "s3creto-Xyz";
    f.razon = "Validaci\xF3n de resultados \x80";
    f.sitio = "M\xE1laga";
    f.contacto = "laboratorio@example.org";
    return f;
  }
  std::string Log() const {
    return ReadWholeFile(DameLog().NombreDelDia(std::chrono::system_clock::now())).value_or("");
  }

  static std::string certs_;
  std::string dir_;
  std::string logAnterior_;
};

std::string PdfLibreria::certs_;

TEST_F(PdfLibreria, AppendsTheDocumentPagesAfterTheReportCompressed) {
  std::string informe = HazPdf(dir_ + "informe.pdf", {"Informe del paciente"});
  // The stored document comes uncompressed, as some scanners write them.
  HazPdf(dir_ + "doc.pdf", {"Adjunto uno", "Adjunto dos", "Adjunto tres"});
  ASSERT_EQ(Ejecuta("qpdf --stream-data=uncompress " + Comillas(dir_ + "doc.pdf") + " " +
                    Comillas(dir_ + "plano.pdf")).estado, 0);
  std::string documento = *ReadWholeFile(dir_ + "plano.pdf");
  ASSERT_NE(documento.find("(Adjunto dos)"), std::string::npos);

  AnadeDocumento(informe, documento);

  EXPECT_EQ(Paginas(informe), "4\n");
  std::string texto = Texto(informe);
  size_t a = texto.find("Informe del paciente"), b = texto.find("Adjunto uno"), c = texto.find("Adjunto dos"),
         d = texto.find("Adjunto tres");
  ASSERT_NE(d, std::string::npos) << texto;
  EXPECT_TRUE(a < b && b < c && c < d) << texto;
  EXPECT_TRUE(QpdfLimpio(informe));
  EXPECT_EQ(ReadWholeFile(informe)->find("(Adjunto dos)"), std::string::npos) << "content left uncompressed";
  EXPECT_EQ(MatchMask(dir_, "*").size(), 3u) << "a temporary file was left behind";
}

TEST_F(PdfLibreria, RefusesABrokenDocumentAndLeavesTheReportAsItWas) {
  std::string informe = HazPdf(dir_ + "informe.pdf", {"Informe"});
  std::string antes = *ReadWholeFile(informe);
  const std::string casos[] = {
      "",
      "esto no es un PDF",
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n",
      antes.substr(0, 20),
  };
  for (const std::string& doc : casos) {
    try {
      AnadeDocumento(informe, doc);
      ADD_FAILURE() << "accepted: " << doc.substr(0, 40);
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "El documento adjunto no es un PDF v\xE1lido") << doc.substr(0, 40);
    }
    EXPECT_EQ(*ReadWholeFile(informe), antes);
    EXPECT_EQ(MatchMask(dir_, "*").size(), 1u);
  }
}

TEST_F(PdfLibreria, SignaturesCoverTheWholeFileAndVerify) {
  struct Caso {
    const char* nombre;
    const char* pfx;
    bool unido;  // sign a report with an appended document
    const char* clave = "s3creto-Xyz";
    bool objetos = false;  // the input keeps its objects in object streams
    bool pkcs7 = false;    // the older signature form ([FIRMA] FORMATO=PKCS7)
  } casos[] = {
      {"plain report", "firma.pfx", false},
      {"merged report", "firma.pfx", true},
      {"input with object streams", "firma.pfx", true, "s3creto-Xyz", true},
      {"signature larger than its first room", "cadena.pfx", false},
      {"legacy RC2/3DES certificate file", "legado.pfx", false},
      {"certificate name in another letter case", "FIRMA.PFX", false},
      {"accented password, made in UTF-8", "acentos.pfx", false, "contrase\xF1" "a \x80"},
      {"older PKCS#7 form", "firma.pfx", true, "s3creto-Xyz", false, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::string entrada = HazPdf(dir_ + "entrada.pdf", {"Informe firmado"});
    if (c.unido) AnadeDocumento(entrada, *ReadWholeFile(HazPdf(dir_ + "doc.pdf", {"A1", "A2", "A3"})));
    if (c.objetos) {
      ASSERT_EQ(Ejecuta("qpdf --object-streams=generate --replace-input " + Comillas(entrada)).estado, 0);
      ASSERT_NE(ReadWholeFile(entrada)->find("/ObjStm"), std::string::npos);
    }
    std::string salida = dir_ + "firmado.pdf";
    std::string mensaje;
    DatosFirma firma = Firma(c.pfx);
    firma.clave = c.clave;
    firma.pades = !c.pkcs7;
    ASSERT_EQ(FirmaFichero(entrada, salida, firma, &mensaje), kFirmaHecha) << mensaje;

    Resultado sig = Ejecuta("pdfsig " + Comillas(salida));
    EXPECT_NE(sig.salida.find("Signature Field Name: First Name"), std::string::npos) << sig.salida;
    EXPECT_NE(sig.salida.find(c.pkcs7 ? "Signature Type: adbe.pkcs7.detached" : "Signature Type: ETSI.CAdES.detached"),
              std::string::npos)
        << sig.salida;
    EXPECT_NE(sig.salida.find("Signing Hash Algorithm: SHA-256"), std::string::npos) << sig.salida;
    EXPECT_NE(sig.salida.find("Signature is Valid."), std::string::npos) << sig.salida;
    EXPECT_NE(sig.salida.find("Total document signed"), std::string::npos) << sig.salida;
    // The room left for the signature: 8192 bytes as hexadecimal plus its
    // brackets, or more when the certificate chain needs it.
    long fin1 = 0, inicio2 = 0;
    size_t rangos = sig.salida.find("Signed Ranges: ");
    ASSERT_NE(rangos, std::string::npos);
    ASSERT_EQ(std::sscanf(sig.salida.c_str() + rangos, "Signed Ranges: [0 - %ld], [%ld", &fin1, &inicio2), 2);
    if (std::string(c.pfx) == "cadena.pfx")
      EXPECT_GT(inicio2 - fin1, 2 * 8192 + 2);
    else
      EXPECT_EQ(inicio2 - fin1, 2 * 8192 + 2);
    EXPECT_TRUE(QpdfLimpio(salida));
    EXPECT_EQ(Paginas(salida), c.unido ? "4\n" : "1\n");
    // The Windows-1252 texts reach the /Sig dictionary as proper text strings.
    std::string json = Ejecuta("qpdf --json=2 --json-key=qpdf " + Comillas(salida)).salida;
    EXPECT_NE(json.find("\"/Reason\": \"u:Validaci\xC3\xB3n de resultados \xE2\x82\xAC\""), std::string::npos);
    EXPECT_NE(json.find("\"/Location\": \"u:M\xC3\xA1laga\""), std::string::npos);
    EXPECT_NE(json.find("\"/ContactInfo\": \"u:laboratorio@example.org\""), std::string::npos);
    std::string compacto;
    for (char ch : json)
      if (ch != ' ' && ch != '\n') compacto += ch;
    EXPECT_NE(compacto.find("\"/Rect\":[0,0,0,0],\"/Subtype\":\"/Widget\",\"/T\":\"u:FirstName\""),
              std::string::npos) << "an invisible widget named First Name";
    std::remove(salida.c_str());
  }
}

// The bytes a signature covers and the DER of the CMS in its /Contents, as
// pdfsig's byte ranges give them.
void PartesFirma(const std::string& pdf, std::string& cubierto, std::string& der) {
  size_t clave = pdf.rfind("/ByteRange");
  ASSERT_NE(clave, std::string::npos);
  long a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(std::sscanf(pdf.c_str() + pdf.find('[', clave), "[%ld %ld %ld %ld]", &a, &b, &c, &d), 4);
  cubierto = pdf.substr(static_cast<size_t>(a), static_cast<size_t>(b)) + pdf.substr(static_cast<size_t>(c), static_cast<size_t>(d));
  std::string hex = pdf.substr(static_cast<size_t>(b) + 1, static_cast<size_t>(c - b - 2));
  der.clear();
  for (size_t i = 0; i + 1 < hex.size(); i += 2) der += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
}

// A laboratory's certificate issued by an intermediate CA of a root the
// reader trusts: the PAdES signature carries the chain, binds the signer's
// certificate by its hash (ESS signing-certificate-v2) and leaves the
// signing time to the PDF's /M; OpenSSL verifies it up to the root alone.
TEST_F(PdfLibreria, PadesSignatureWithAnIntermediateCa) {
  std::string d = Comillas(dir_);
  Resultado r = Ejecuta(
      "cd " + d + " && printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' > ca.ext"
      " && printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n' > hoja.ext"
      " && openssl req -x509 -newkey rsa:2048 -nodes -keyout raiz.key -out raiz.pem -days 30 -subj /CN=Raiz"
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign >/dev/null"
      " && openssl req -new -newkey rsa:2048 -nodes -keyout inter.key -out inter.csr -subj /CN=Intermedia >/dev/null"
      " && openssl x509 -req -in inter.csr -CA raiz.pem -CAkey raiz.key -CAcreateserial -days 30 -extfile ca.ext"
      " -out inter.pem"
      " && openssl req -new -newkey rsa:2048 -nodes -keyout lab.key -out lab.csr -subj '/CN=Laboratorio/O=VaruvAro'"
      " >/dev/null"
      " && openssl x509 -req -in lab.csr -CA inter.pem -CAkey inter.key -CAcreateserial -days 30 -extfile hoja.ext"
      " -out lab.pem"
      " && openssl pkcs12 -export -inkey lab.key -in lab.pem -certfile inter.pem -passout pass:s3creto-Xyz"
      " -out cadena-ca.pfx");
  ASSERT_EQ(r.estado, 0) << r.salida;
  DatosFirma firma = Firma();
  firma.pfx = dir_ + "cadena-ca.pfx";
  std::string salida = dir_ + "firmado.pdf", mensaje;
  ASSERT_EQ(FirmaFichero(HazPdf(dir_ + "entrada.pdf", {"Glucosa 95 mg/dL"}), salida, firma, &mensaje), kFirmaHecha)
      << mensaje;

  Resultado sig = Ejecuta("pdfsig " + Comillas(salida));
  EXPECT_NE(sig.salida.find("Signature Type: ETSI.CAdES.detached"), std::string::npos) << sig.salida;
  EXPECT_NE(sig.salida.find("Signature is Valid."), std::string::npos) << sig.salida;
  EXPECT_NE(sig.salida.find("Signer Certificate Common Name: Laboratorio"), std::string::npos) << sig.salida;
  EXPECT_NE(sig.salida.find("Signing Time: "), std::string::npos) << sig.salida;  // from /M

  std::string cubierto, der;
  PartesFirma(*ReadWholeFile(salida), cubierto, der);
  ASSERT_FALSE(der.empty());
  ASSERT_TRUE(WriteWholeFile(dir_ + "cubierto.bin", cubierto));
  // The room is zero-padded after the DER; OpenSSL reads the first object.
  ASSERT_TRUE(WriteWholeFile(dir_ + "firma.der", der));
  std::string cms = Ejecuta("openssl cms -cmsout -print -inform DER -in " + Comillas(dir_ + "firma.der")).salida;
  EXPECT_NE(cms.find("id-smime-aa-signingCertificateV2"), std::string::npos) << cms;
  EXPECT_EQ(cms.find("signingTime"), std::string::npos) << cms;
  EXPECT_NE(cms.find("messageDigest"), std::string::npos) << cms;
  EXPECT_NE(cms.find("CN=Intermedia"), std::string::npos) << "the chain travels with the signature";
  Resultado v = Ejecuta("openssl cms -verify -binary -inform DER -in " + Comillas(dir_ + "firma.der") + " -content " +
                        Comillas(dir_ + "cubierto.bin") + " -CAfile " + Comillas(dir_ + "raiz.pem") +
                        " -purpose any -out /dev/null");
  EXPECT_EQ(v.estado, 0) << v.salida;
  EXPECT_NE(v.salida.find("Verification successful"), std::string::npos) << v.salida;
}

TEST_F(PdfLibreria, AChangedByteBreaksTheSignature) {
  std::string salida = dir_ + "firmado.pdf";
  ASSERT_EQ(FirmaFichero(HazPdf(dir_ + "entrada.pdf", {"Glucosa 95 mg/dL"}), salida, Firma()), kFirmaHecha);
  std::string pdf = *ReadWholeFile(salida);
  size_t en = pdf.find("/MediaBox");
  ASSERT_NE(en, std::string::npos);
  pdf[en + 1] = 'm';  // one byte of the page dictionary, still a readable PDF
  ASSERT_TRUE(WriteWholeFile(salida, pdf));
  Resultado sig = Ejecuta("pdfsig " + Comillas(salida));
  EXPECT_EQ(sig.salida.find("Signature is Valid."), std::string::npos) << sig.salida;
  EXPECT_NE(sig.salida.find("Digest Mismatch"), std::string::npos) << sig.salida;
}

// The module keeps the certificates it opened; the same file signs again
// from memory, yet another password or other bytes under the same name are
// opened anew.
TEST_F(PdfLibreria, AKeptCertificateServesOnlyItsOwnBytesAndPassword) {
  std::string entrada = HazPdf(dir_ + "entrada.pdf", {"Informe"});
  DatosFirma firma = Firma();
  firma.pfx = dir_ + "propio.pfx";
  ASSERT_TRUE(WriteWholeFile(firma.pfx, *ReadWholeFile(certs_ + "firma.pfx")));
  auto firmante = [&]() -> std::string {
    std::string salida = dir_ + "firmado.pdf", mensaje;
    if (FirmaFichero(entrada, salida, firma, &mensaje) != kFirmaHecha) return "no firmado: " + mensaje;
    Resultado sig = Ejecuta("pdfsig " + Comillas(salida));
    std::remove(salida.c_str());
    if (sig.salida.find("Signature is Valid.") == std::string::npos) return "no v\xE1lido: " + sig.salida;
    size_t cn = sig.salida.find("Signer Certificate Common Name: ");
    return cn == std::string::npos ? sig.salida : sig.salida.substr(cn, sig.salida.find('\n', cn) - cn);
  };
  EXPECT_EQ(firmante(), "Signer Certificate Common Name: Laboratorio de pruebas");
  EXPECT_EQ(firmante(), "Signer Certificate Common Name: Laboratorio de pruebas");

  firma.clave = "otra-clave";
  EXPECT_EQ(FirmaFichero(entrada, dir_ + "firmado.pdf", firma), kFirmaClaveIncorrecta);

  // A renewed certificate, with a key of its own, written over the same file.
  firma.clave = "s3creto-Xyz";
  Resultado r = Ejecuta("cd " + Comillas(dir_) +
                        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout otro.key"
                        " -out otro.pem -days 30 -subj '/CN=Laboratorio renovado' >/dev/null"
                        " && openssl pkcs12 -export -inkey otro.key -in otro.pem -passout pass:s3creto-Xyz"
                        " -out propio.pfx");
  ASSERT_EQ(r.estado, 0) << r.salida;
  EXPECT_EQ(firmante(), "Signer Certificate Common Name: Laboratorio renovado");
}

TEST_F(PdfLibreria, FailuresAnswerTheirNumberAndLeaveNoSignedFile) {
  std::string entrada = HazPdf(dir_ + "entrada.pdf", {"Informe"});
  std::string noPdf = dir_ + "nopdf.pdf";
  ASSERT_TRUE(WriteWholeFile(noPdf, "no soy un PDF"));
  struct Caso {
    const char* nombre;
    std::string entrada, pfx, clave, salida;
    int esperado;
  } casos[] = {
      {"input missing", dir_ + "falta.pdf", "firma.pfx", "s3creto-Xyz", dir_ + "s.pdf", kFirmaEntradaIlegible},
      {"input not a PDF", noPdf, "firma.pfx", "s3creto-Xyz", dir_ + "s.pdf", kFirmaEntradaIlegible},
      {"certificate missing", entrada, "falta.pfx", "s3creto-Xyz", dir_ + "s.pdf", kFirmaCertificadoIlegible},
      {"certificate not PKCS#12", entrada, "roto.pfx", "s3creto-Xyz", dir_ + "s.pdf", kFirmaCertificadoIlegible},
      {"wrong password", entrada, "firma.pfx", "otra-clave", dir_ + "s.pdf", kFirmaClaveIncorrecta},
      {"wrong password, legacy file", entrada, "legado.pfx", "", dir_ + "s.pdf", kFirmaClaveIncorrecta},
      {"no private key", entrada, "sinclave.pfx", "s3creto-Xyz", dir_ + "s.pdf", kFirmaClaveIncorrecta},
      {"output folder missing", entrada, "firma.pfx", "s3creto-Xyz", dir_ + "no/hay/s.pdf",
       kFirmaSalidaNoGrabable},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    DatosFirma f = Firma(c.pfx);
    f.clave = c.clave;
    std::string mensaje;
    EXPECT_EQ(FirmaFichero(c.entrada, c.salida, f, &mensaje), c.esperado) << mensaje;
    EXPECT_FALSE(mensaje.empty());
    EXPECT_EQ(mensaje.find("s3creto"), std::string::npos) << mensaje;
    EXPECT_FALSE(FileExists(c.salida));
  }
  EXPECT_EQ(MatchMask(dir_, "*").size(), 2u) << "a temporary file was left behind";
  EXPECT_EQ(Log().find("s3creto"), std::string::npos);
  EXPECT_NE(Log().find("FirmaFichero"), std::string::npos);
}

}  // namespace
}  // namespace vv::pdf
