// The demo's report of a patient on anticoagulants through
// `varuvaro-admin informe --pdf`: the letterhead logo and the validator's
// signature from the database, the protein electrophoresis stored as a
// result, the history of earlier analyses, the dosing calendar with its
// tablet pictures and the free-form document block. The PDF tools read the
// pictures and the text back.
#include <gtest/gtest.h>

#include <string>

#include "Site.h"
#include "platform/Files.h"
#include "platform/Odbc.h"

using vv::test::Shell;
using vv::test::Site;

namespace {

int Cuenta(const std::string& texto, const std::string& trozo) {
  int n = 0;
  for (size_t p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(InformeImagenes, PacienteAnticoaguladoDeLaDemo) {
  Site sitio;
  std::string base = "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=" + sitio.Dir() + "/data/lab.db";
  std::string fecha;
  {
    vv::db::Connection cn(base);
    vv::db::Query q(cn, "SELECT FECHA FROM ADATOS WHERE SID=77003 AND PID='ACO-1'", {}, 1);
    ASSERT_TRUE(q.Next());
    fecha = q.Get(0);
  }
  std::string html = sitio.Dir() + "/aco.html", pdf = sitio.Dir() + "/aco.pdf";
  int rc = -1;
  std::string out = Shell(sitio.CgiBin() + "varuvaro-admin --site " + sitio.CgiBin() + " informe 77003 " + fecha +
                              " --html " + html + " --pdf " + pdf + " 2>&1",
                          &rc);
  ASSERT_EQ(rc, 0) << out;

  std::string doc = vv::ReadWholeFile(html).value_or("");
  EXPECT_NE(doc.find("<IMG SRC=\"$00000001.GIF\" WIDTH=\"120\" HEIGHT=\"36\" ALT=\"Laboratorio VaruvAro\">"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("<IMG SRC=\"" + sitio.CgiBin() + "tmp/TMP77003PROTEL.gif\" width=\"95%\">"), std::string::npos);
  EXPECT_NE(doc.find("<XR GLU-2="), std::string::npos);
  EXPECT_NE(doc.find("<TABLE BORDER=1 CELLPADDING=3 CELLSPACING=0>"), std::string::npos);
  EXPECT_NE(doc.find("<xml>\r\npie=160\r\nmode=\r\ncbt=TIT=*|80,20,1000,40|#<B>Informe de proteinograma</B>\xFE"),
            std::string::npos);

  EXPECT_EQ(Shell("qpdf --check " + pdf + " >/dev/null 2>&1; echo $?"), "0\n");
  // Each picture once per page it is on: logo, signature, electrophoresis
  // and the tablets of the calendar.
  std::string imagenes = Shell("pdfimages -list " + pdf);
  EXPECT_GE(Cuenta(imagenes, "   200    60 "), 1) << imagenes;
  EXPECT_GE(Cuenta(imagenes, "   120    40 "), 1) << imagenes;
  EXPECT_EQ(Cuenta(imagenes, "   800   200 "), 1) << imagenes;
  EXPECT_GE(Cuenta(imagenes, "    40    40 "), 3) << imagenes;

  std::string texto = Shell("pdftotext -layout -enc Latin1 " + pdf + " -");
  for (const char* t : {"Lunes", "Domingo", "Fecha", "Hemoglobina glicosilada", "Proteinograma", "104", "118", "132",
                        "Pauta de anticoagulaci\xF3n", "Tratamiento: Sintrom 4 mg",
                        "Patr\xF3n electrofor\xE9tico dentro de la normalidad", "Alb\xFAmina"})
    EXPECT_NE(texto.find(t), std::string::npos) << t << "\n" << texto;
  // The document's own footer stands above the page footer of the report.
  std::string n = Shell("pdfinfo " + pdf + " | awk '/^Pages:/{printf \"%s\", $2}'");
  std::string ultima = Shell("pdftotext -layout -enc Latin1 -f " + n + " -l " + n + " " + pdf + " -");
  size_t pieDocumento = ultima.find("     Dra. Luc\xED" "a Vega Ortu\xF1o"), piePagina = ultima.find("Validado por:");
  EXPECT_NE(pieDocumento, std::string::npos) << ultima;
  EXPECT_LT(pieDocumento, piePagina) << ultima;
  // The plan reaches the calendar only: none of its name=value lines is printed.
  EXPECT_EQ(texto.find("ANTICOAGULANTE="), std::string::npos) << texto;
  EXPECT_EQ(texto.find("=0.75"), std::string::npos) << texto;
}
