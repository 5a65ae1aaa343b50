// The demo site's signing certificate: made by install/mksite beside the
// program with the PDF module, readable by its owner only, and able to sign
// a report that pdfsig accepts; a site without demo data gets none. The
// programs themselves start without the module's libraries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Files.h"
#include "platform/PdfCanvas.h"
#include "platform/PdfLibreria.h"
#include "Site.h"

namespace vv::test {
namespace {

TEST(FirmaDemo, TheDemoCertificateSignsReports) {
  Site s;
  std::string pfx = s.CgiBin() + "firma/demo.pfx";
  struct stat st{};
  ASSERT_EQ(stat(pfx.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(FileExists(s.CgiBin() + "varuvaro-pdf.so"));

  PdfCanvas pdf;
  pdf.Text(200, 200, "Informe de demostraci\xF3n");
  std::string entrada = s.CgiBin() + "pdf/entrada.pdf", salida = s.CgiBin() + "pdf/firmado.pdf";
  pdf.SaveToFile(entrada);
  pdf::DatosFirma firma;
  firma.pfx = pfx;
  firma.clave = "demo-firma";
  firma.razon = "Informe validado";
  std::string mensaje;
  ASSERT_EQ(pdf::FirmaFichero(entrada, salida, firma, &mensaje), pdf::kFirmaHecha) << mensaje;
  std::string sig = Shell("pdfsig '" + salida + "' 2>&1");
  EXPECT_NE(sig.find("Signature is Valid."), std::string::npos) << sig;
  EXPECT_NE(sig.find("Laboratorio VaruvAro (demostracion)"), std::string::npos) << sig;
}

// Every request is a new process: the programs must not load the PDF
// merge and signing libraries at start, only the module does.
TEST(FirmaDemo, OnlyTheModuleLinksQpdfAndLibcrypto) {
  for (const char* programa : {"varuvaro", "varuvaro-admin"}) {
    std::string libs = Shell(std::string("ldd '") + VV_BUILD_DIR + "/" + programa + "'");
    EXPECT_EQ(libs.find("libqpdf"), std::string::npos) << programa;
    EXPECT_EQ(libs.find("libcrypto"), std::string::npos) << programa;
  }
  std::string modulo = Shell(std::string("ldd '") + VV_BUILD_DIR + "/varuvaro-pdf.so'");
  EXPECT_NE(modulo.find("libqpdf"), std::string::npos);
  EXPECT_NE(modulo.find("libcrypto"), std::string::npos);
}

TEST(FirmaDemo, ASiteWithoutDemoDataHasNoCertificate) {
  Site s(false);
  EXPECT_FALSE(FileExists(s.CgiBin() + "firma/demo.pfx"));
  EXPECT_TRUE(FileExists(s.CgiBin() + "varuvaro-pdf.so"));
}

}  // namespace
}  // namespace vv::test
