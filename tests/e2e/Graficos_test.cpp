// Charts through the real programs on a demo site: the graphs document
// (ACCION INFORME with TIPO=G) read back with the PDF tools, and the chart
// tokens and curve tables of report templates (varuvaro-admin informe).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Site.h"

using vv::test::Answer;
using vv::test::Quote;
using vv::test::Shell;
using vv::test::Site;

namespace {

const char kVivo[] = "'3000-01-01 00:00:00'";

int Cuenta(const std::string& texto, const std::string& trozo) {
  int n = 0;
  for (size_t p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
  return n;
}

class Graficos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sitio = new Site(); }
  static void TearDownTestSuite() {
    delete sitio;
    sitio = nullptr;
  }

  static std::string Sql(const std::string& sql) {
    std::string out = Shell("sqlite3 -separator '|' " + Quote(sitio->Dir() + "/data/lab.db") + " " + Quote(sql));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  static std::string Sesion() {
    Answer a = sitio->Get("ACCION=ACCESO&USR=ADMIN&PWD=demo-admin");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(a.body, m, std::regex("name=\"SESIONID\" value=\"([^\"]+)\"")));
    return m.size() > 1 ? m[1].str() : "";
  }
  // Files the site holds outside its report and log folders.
  static std::string Ficheros() {
    return Shell("cd " + Quote(sitio->CgiBin()) + " && find . -type f -not -path './pdf/*' -not -path './log/*' -not -name '.purga' | sort");
  }
  // A complete analysis with validated numeric results whose patient has
  // most earlier analyses: "SID|FECHA".
  static std::string AnalisisConHistoria() {
    return Sql(std::string("SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.BAJA=") + kVivo +
               " AND NOT EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA AND V.STATUS IN "
               "('D','F','P','R','d','r') AND V.BAJA=" + kVivo + ")"
               " AND EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA AND V.STATUS IN "
               "('V','I','H','G') AND V.VALOR GLOB '[0-9]*' AND V.BAJA=" + kVivo + ")"
               " ORDER BY (SELECT COUNT(*) FROM ADATOS B WHERE B.PID=A.PID AND B.FECHA<A.FECHA AND B.BAJA=" + kVivo +
               ") DESC, A.FECHA DESC, A.SID LIMIT 1");
  }
  static std::string Admin(const std::string& args, int* rc) {
    return Shell(sitio->CgiBin() + "varuvaro-admin --site " + sitio->CgiBin() + " " + args + " 2>&1", rc);
  }

  static Site* sitio;
};

Site* Graficos::sitio = nullptr;

TEST_F(Graficos, DocumentoDeGraficosEnPdf) {
  std::string a = AnalisisConHistoria();
  ASSERT_NE(a.find('|'), std::string::npos) << a;
  std::string sid = a.substr(0, a.find('|')), fecha = a.substr(a.find('|') + 1);
  std::string antes = Ficheros();
  Answer r = sitio->Get("ACCION=INFORME&XSID=" + sid + "&XFECHA=" + fecha + "&TIPO=G&SESIONID=" + Sesion());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.body, m, std::regex("url=(pdf/[0-9A-Za-z-]+\\.pdf)"))) << r.body;
  std::string pdf = sitio->CgiBin() + m[1].str();

  EXPECT_NE(Shell("pdftotext " + Quote(pdf) + " -").find("Gr\xC3\xA1" "ficos de las pruebas"), std::string::npos);
  std::string imagenes = Shell("pdfimages -list " + Quote(pdf));
  EXPECT_GE(Cuenta(imagenes, "     640   480 "), 1) << imagenes;
  int rc = -1;
  Shell("qpdf --check " + Quote(pdf) + " >/dev/null 2>&1", &rc);
  EXPECT_EQ(rc, 0);
  // The charts never reach the disk: no picture is left behind.
  EXPECT_EQ(Ficheros(), antes);
}

TEST_F(Graficos, TokensDeGraficoEnLaPlantilla) {
  std::string a = AnalisisConHistoria();
  std::string sid = a.substr(0, a.find('|')), fecha = a.substr(a.find('|') + 1);
  // Two tests of the analysis, for the charts to read.
  std::string codigos = Sql("SELECT GROUP_CONCAT(PRUEBA) FROM (SELECT PRUEBA FROM AVALOR WHERE SID=" + sid +
                            " AND FECHA=" + fecha + " AND VALOR GLOB '[0-9]*' AND BAJA=" + kVivo +
                            " ORDER BY ORDEN LIMIT 2)");
  ASSERT_NE(codigos.find(','), std::string::npos) << codigos;
  std::string c1 = codigos.substr(0, codigos.find(',')), c2 = codigos.substr(codigos.find(',') + 1);
  std::string seccion = Sql("SELECT SECCION1 FROM PRUEBAS WHERE CODIGO='" + c1 + "' AND BAJA=" + kVivo);
  std::string plantilla = "[GRAFICO\r\nEXISTE=" + c1 + "\r\nTITULO=Serie\r\nANCHO=99999\r\nPUNTOS:\r\n1," + c1 +
                          "\r\n2," + c2 + "\r\n3,NOESNUMERO\r\nFIN:]\r\n"
                          "[GRAFICO2\r\nEXISTE=" + c1 + "\r\nPUNTOS:\r\n" + c1 + ",A\r\n-,\r\n" + c2 + ",B\r\n]\r\n"
                          "[GRAFICO4\r\nPERFIL=NOPEDIDO\r\nEXISTE=" + c2 + "\r\nPUNTOS:\r\n" + c1 + ",A,\r\n" + c2 + ",B,FF00\r\n]\r\n"
                          "[GRAFICO\r\nEXISTE=NOHAY\r\nPUNTOS:\r\n1,2\r\n]";
  Sql("UPDATE SECCION SET CABECERA=" + Quote("") + "||'" + plantilla + "' WHERE SECCION1='" + seccion +
      "' AND SECCION2='' AND SECCION3='' AND BAJA=" + kVivo);
  std::string html = sitio->Dir() + "/graficos.html", pdf = sitio->Dir() + "/graficos.pdf";
  int rc = -1;
  std::string out = Admin("informe " + sid + " " + fecha + " --html " + html + " --pdf " + pdf, &rc);
  ASSERT_EQ(rc, 0) << out;
  std::string doc = Shell("cat " + Quote(html));
  EXPECT_EQ(Cuenta(doc, "<center><img src=\"$"), 2) << doc.substr(0, 4000);  // line chart and profile
  EXPECT_EQ(Cuenta(doc, "\"></center>"), 2);
  std::string imagenes = Shell("pdfimages -list " + Quote(pdf));
  // ANCHO beyond the limit is drawn 2000 pixels wide.
  EXPECT_EQ(Cuenta(imagenes, "    2000   400 "), 1) << imagenes;
  EXPECT_EQ(Cuenta(imagenes, "     600   400 "), 1) << imagenes;  // the profile
  EXPECT_EQ(Cuenta(imagenes, "     400   400 "), 1) << imagenes;  // the pie, ALTO on each side
  Shell("qpdf --check " + Quote(pdf) + " >/dev/null 2>&1", &rc);
  EXPECT_EQ(rc, 0);
}

TEST_F(Graficos, TablaDeCurva) {
  std::string a = AnalisisConHistoria();
  std::string sid = a.substr(0, a.find('|')), fecha = a.substr(a.find('|') + 1);
  std::string curva = "@=*,GLU,0,30,60,120,240\r\nGLU=90\r\nGLU+30=140\r\nGLU+60=<120\r\nGLU+120=95\r\nGLU+240=-";
  Sql("DELETE FROM AVALOR WHERE SID=" + sid + " AND FECHA=" + fecha + " AND PRUEBA='GLU'");
  Sql("INSERT INTO AVALOR (SID, FECHA, PRUEBA, MUESTRA, ORDEN, STATUS, VALOR, BINARIO, TIPOBIN) VALUES (" + sid +
      ", " + fecha + ", 'GLU', '', 1, 'V', '', '" + curva + "', 'C')");
  std::string html = sitio->Dir() + "/curva.html";
  int rc = -1;
  std::string out = Admin("informe " + sid + " " + fecha + " --html " + html, &rc);
  ASSERT_EQ(rc, 0) << out;
  std::string doc = Shell("cat " + Quote(html));
  EXPECT_NE(doc.find("<CENTER><TABLE CELLPADDING=\"5\" CELLSPACING=\"0\"><TR BGCOLOR=\"#DDDDDD\" ALIGN=CENTER>"
                     "<TH>&nbsp;</TH><TH>Basal</TH><TH>30m</TH><TH>60m</TH><TH>120m</TH><TH>Unidades</TH></TR>"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("<TD>90</TD><TD>140</TD><TD>&lt;120</TD><TD>95</TD><TD>mg/dL</TD></TR></TABLE></CENTER><BR>"),
            std::string::npos);
}

}  // namespace
