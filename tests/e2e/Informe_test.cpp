// `varuvaro-admin informe` on a demo site made by install/mksite: the report
// engine composes a demo analysis from the SQLite database, the typesetter
// puts it on A4, and the PDF tools read it back.
#include <gtest/gtest.h>

#include <string>

#include "Site.h"
#include "platform/Files.h"
#include "platform/Odbc.h"

using vv::test::Shell;
using vv::test::Site;

namespace {

class InformeAdmin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sitio = new Site(); }
  static void TearDownTestSuite() {
    delete sitio;
    sitio = nullptr;
  }

  static std::string Base() {
    return "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=" + sitio->Dir() + "/data/lab.db";
  }
  static std::string Admin(const std::string& args, int* rc) {
    return Shell(sitio->CgiBin() + "varuvaro-admin --site " + sitio->CgiBin() + " " + args + " 2>&1", rc);
  }

  static Site* sitio;
};

Site* InformeAdmin::sitio = nullptr;

// The demo analysis with most validated results, its patient's first name
// and one of its numeric values.
struct Demo {
  std::string sid, fecha, nombre, valor;
};

Demo EligeAnalisis(vv::db::Connection& cn) {
  Demo d;
  vv::db::Query q(cn,
                  "SELECT V.SID, V.FECHA, COUNT(*) FROM AVALOR V WHERE V.BAJA='3000-01-01 00:00:00' "
                  "AND V.STATUS IN ('V','I','H','G') GROUP BY V.SID, V.FECHA ORDER BY 3 DESC, 1, 2",
                  {}, 1);
  if (!q.Next()) return d;
  d.sid = q.Get(0);
  d.fecha = q.Get(1);
  vv::db::Query p(cn,
                  "SELECT P.NOMBRE FROM ADATOS A JOIN PACIENTE P ON P.PID=A.PID AND P.BAJA=A.BAJA "
                  "WHERE A.SID=? AND A.FECHA=? AND A.BAJA='3000-01-01 00:00:00'",
                  {d.sid, d.fecha}, 1);
  if (p.Next()) d.nombre = p.Get(0);
  vv::db::Query v(cn,
                  "SELECT VALOR FROM AVALOR WHERE SID=? AND FECHA=? AND BAJA='3000-01-01 00:00:00' "
                  "AND STATUS IN ('V','I','H','G') AND VALOR GLOB '[0-9]*.[0-9]*' ORDER BY ORDEN",
                  {d.sid, d.fecha}, 1);
  if (v.Next()) d.valor = v.Get(0);
  return d;
}

}  // namespace

TEST_F(InformeAdmin, ComponeYCompaginaUnAnalisisDeLaDemo) {
  vv::db::Connection cn(Base());
  Demo d = EligeAnalisis(cn);
  ASSERT_FALSE(d.sid.empty());
  ASSERT_FALSE(d.nombre.empty());
  ASSERT_FALSE(d.valor.empty());
  // The demo's report header says nothing of the patient: the root section
  // gets a line with the name, whatever else the header holds.
  cn.Execute("UPDATE SECCION SET CABECERA='<P>Paciente: [NOMBRE] [APELLIDOS]</P>' || COALESCE(CABECERA,'') "
             "WHERE SECCION1='' AND SECCION2='' AND SECCION3='' AND BAJA='3000-01-01 00:00:00'");

  std::string html = sitio->Dir() + "/informe.html", pdf = sitio->Dir() + "/informe.pdf";
  int rc = -1;
  std::string out = Admin("informe " + d.sid + " " + d.fecha + " --html " + html + " --pdf " + pdf, &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out.rfind(pdf + ": ", 0), 0u) << out;
  EXPECT_NE(out.find(" p\xE1ginas\n"), std::string::npos) << out;

  auto doc = vv::ReadWholeFile(html);
  ASSERT_TRUE(doc);
  EXPECT_NE(doc->find("<TITLE>Informe " + d.sid + "</TITLE>"), std::string::npos);
  EXPECT_NE(doc->find("<XP NOMBRE>" + d.nombre + "</XP>"), std::string::npos);
  EXPECT_NE(doc->find("</BODY>"), std::string::npos);

  EXPECT_EQ(Shell("qpdf --check " + pdf + " >/dev/null 2>&1; echo $?"), "0\n");
  std::string texto = Shell("pdftotext -layout -enc Latin1 " + pdf + " -");
  EXPECT_NE(texto.find(d.nombre), std::string::npos) << texto;
  EXPECT_NE(texto.find(d.valor), std::string::npos) << d.valor << "\n" << texto;
  EXPECT_EQ(texto.find("Nada que informar"), std::string::npos);

  // A typed date names the same analysis.
  std::string f = d.fecha;
  std::string tecleada = f.substr(6, 2) + "/" + f.substr(4, 2) + "/" + f.substr(0, 4);
  out = Admin("informe " + d.sid + " " + tecleada + " --html " + html, &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out, html + ": " + std::to_string(doc->size()) + " caracteres\n");
}

TEST_F(InformeAdmin, ErroresEnCastellano) {
  struct Caso {
    const char* args;
    const char* mensaje;
  } casos[] = {
      {"informe 999999 20240101 --html /dev/null", "No existe el an\xE1lisis 999999 de 20240101"},
      {"informe 1 32/13/2024 --html /dev/null", "Fecha no v\xE1lida: 32/13/2024"},
      {"informe X1 20240101 --html /dev/null", "El an\xE1lisis debe ser un n\xFAmero entero: X1"},
      {"informe 1 20240101", "uso: informe SID FECHA"},
  };
  for (const auto& c : casos) {
    int rc = 0;
    std::string out = Admin(c.args, &rc);
    EXPECT_EQ(rc, 1) << c.args;
    EXPECT_NE(out.find(c.mensaje), std::string::npos) << c.args << ": " << out;
  }
}

TEST_F(InformeAdmin, UnAnalisisSinResultadosEsUnaPaginaSinElAviso) {
  vv::db::Connection cn(Base());
  Demo d = EligeAnalisis(cn);
  cn.Execute("UPDATE AVALOR SET BAJA='2020-01-01 00:00:00' WHERE SID=? AND FECHA=?", {d.sid, d.fecha});
  std::string html = sitio->Dir() + "/vacio.html", pdf = sitio->Dir() + "/vacio.pdf";
  int rc = -1;
  std::string out = Admin("informe " + d.sid + " " + d.fecha + " --html " + html + " --pdf " + pdf, &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out, pdf + ": 1 p\xE1ginas\n");
  EXPECT_NE(vv::ReadWholeFile(html).value_or("").find("\xA1Nada que informar!"), std::string::npos);
  EXPECT_EQ(Shell("pdftotext " + pdf + " - | grep -c 'Nada que informar'"), "0\n");
}

// The installer names the site as mksite made it (its top folder) or the
// program's own folder: both reach the same database.
TEST_F(InformeAdmin, ElSitioSeNombraPorSuCarpetaOPorSuCgiBin) {
  for (const std::string& dir : {sitio->Dir(), sitio->Dir() + "/", sitio->CgiBin()}) {
    int rc = 0;
    std::string out = Shell(sitio->CgiBin() + "varuvaro-admin --site " + dir +
                                " informe 999999 20240101 --html /dev/null 2>&1",
                            &rc);
    EXPECT_EQ(rc, 1) << dir;
    EXPECT_NE(out.find("No existe el an\xE1lisis 999999"), std::string::npos) << dir << ": " << out;
  }
}
