// The evolution page through the real program in a demo site: fifteen
// analyses of one patient of Dra. Pena paged ten at a time, empty cells,
// pending and out-of-range values, the lists' button, bad fields, and the
// refusal of a patient the session may not see; and the links of the user's
// folder (tag DIR).
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "Site.h"
#include "kernel/Cifrado.h"
#include "platform/Files.h"

namespace vv {
namespace {

using test::Answer;
using test::Shell;
using test::Site;

// Runs SQL on the site's database from a file, so that no quoting of the
// shell gets in the way of the texts.
std::string Sql(const Site& s, const std::string& sql) {
  std::string fichero = s.Dir() + "/run/evolucion.sql";
  WriteWholeFile(fichero, sql);
  return Shell("sqlite3 '" + s.Dir() + "/data/lab.db' < '" + fichero + "' 2>&1");
}

size_t Cuenta(const std::string& texto, const std::string& trozo) {
  size_t n = 0;
  for (size_t p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
  return n;
}

std::string SesionDe(const Answer& a) {
  return vv::test::SesionDe(a.body);
}

// Analysis 9000 + i of patient EVO1 on the first day of the i-th month from
// January 2020, so that the newest is 9014 and POS 10 shows 9004 down to 9000.
std::string Fecha(int i) { return std::to_string((2020 + i / 12) * 10000 + (1 + i % 12) * 100 + 1); }

class Evolucion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new Site(true);
    std::string s = "BEGIN;INSERT INTO PACIENTE (PID,APE1,APE2,NOMBRE,SEXO,FNAC) VALUES "
                    "('EVO1','P<b>REZ','O''NEIL','ANA','M',19700101);";
    for (int i = 0; i < 15; ++i) {
      std::string sid = std::to_string(9000 + i), f = Fecha(i);
      s += "INSERT INTO ADATOS (SID,FECHA,PID,DEMO1,DEMOS,GLOBAL) VALUES (" + sid + "," + f +
           ",'EVO1','M01','4=Visita " + std::to_string(i + 1) + "','H');";
      std::string valor = i == 14 ? "250" : std::to_string(80 + i);
      std::string status = i == 13 ? "P" : "I";
      s += "INSERT INTO AVALOR (SID,FECHA,PRUEBA,MUESTRA,STATUS,VALOR) VALUES (" + sid + "," + f + ",'GLU',''," +
           "'" + status + "','" + valor + "');";
      // Cholesterol only in the third and fifth newest analyses.
      if (i == 12 || i == 10)
        s += "INSERT INTO AVALOR (SID,FECHA,PRUEBA,MUESTRA,STATUS,VALOR) VALUES (" + sid + "," + f +
             ",'COL','','I','" + std::to_string(170 + i) + "');";
    }
    s += "COMMIT;";
    std::string r = Sql(*site_, s);
    EXPECT_EQ(r, "") << r;
    pena_ = new std::string(Login("DRAPENA", "pena2024"));
  }
  static void TearDownTestSuite() {
    delete pena_;
    delete site_;
  }

  static std::string Login(const std::string& usr, const std::string& pwd) {
    Answer a = site_->Get("ACCION=ACCESO&USR=" + usr + "&PWD=" + pwd);
    std::string s = SesionDe(a);
    EXPECT_FALSE(s.empty()) << usr << ": " << a.body.substr(0, 800);
    return s;
  }
  // The page as its buttons are compared here: without the session's form
  // token, which every form of a session carries (tested with the forms).
  static Answer Pide(const std::string& sesion, const std::string& query) {
    Answer a = site_->Get("SESIONID=" + sesion + "&" + query);
    const std::string token = "<input type=\"hidden\" name=\"TOKENFORM\" value=\"" + site_->Token(sesion) + "\">";
    for (size_t i; (i = a.body.find(token)) != std::string::npos;) a.body.erase(i, token.size());
    return a;
  }

  static Site* site_;
  static std::string* pena_;
};
Site* Evolucion::site_ = nullptr;
std::string* Evolucion::pena_ = nullptr;

const std::string kVacia = "<td>&nbsp;</td>";
const std::string kGlucosa =
    "<th align=left class=cabeza>Glucosa<br><span class=unidades>mg/dL</span> <span class=rango>(70 - 110)</span></th>";

// The start of the button to the evolution page from `pos`, up to its picture.
std::string Boton(const std::string& sesion, const std::string& pos) {
  return "<form class=\"en-linea\" method=\"post\" action=\"varuvaro\"><input type=\"hidden\" name=\"SESIONID\" value=\"" +
         sesion + "\"><input type=\"hidden\" name=\"ACCION\" value=\"EVOLUCION\"><input type=\"hidden\" name=\"PID\" "
         "value=\"EVO1\"><input type=\"hidden\" name=\"POS\" value=\"" + pos + "\"><button type=\"submit\" class=\"pagina\">";
}

TEST_F(Evolucion, DiezAnalisisPorPaginaConEnlaces) {
  Answer a = Pide(*pena_, "ACCION=EVOLUCION&PID=EVO1&POS=0");
  ASSERT_EQ(a.exitCode, 0);
  const std::string& b = a.body;
  EXPECT_EQ(Cuenta(b, "<th align=center>"), 10u) << b;
  EXPECT_NE(b.find("<th align=center>9014<br>1/Mar/2021</th><th align=center>9013<br>1/Feb/2021</th>"),
            std::string::npos)
      << b;
  EXPECT_EQ(b.find("aleft.png"), std::string::npos);
  // Paging posts the session; no address of the page carries it.
  EXPECT_NE(b.find("&nbsp; &nbsp; &nbsp; " + Boton(*pena_, "10") + "<img src=\"public/images/aright.png\""),
            std::string::npos)
      << b;
  EXPECT_EQ(b.find("SESIONID="), std::string::npos);
  // The portal's page: its head, the patient's name as text, menu and exit.
  EXPECT_NE(b.find("<html lang=\"es\">"), std::string::npos);
  EXPECT_NE(b.find("<header class=\"cabecera\">"), std::string::npos);
  EXPECT_NE(b.find("de ANA P&lt;b&gt;REZ O'NEIL</h2>"), std::string::npos) << b;
  EXPECT_NE(b.find("onclick=\"return menu()\""), std::string::npos);
  // Section headings: each level's title is the one under its own parents
  // (second-level code 01 exists under haematology too).
  EXPECT_NE(b.find("<tr><td colspan=11><b><big>BIOQU\xCD" "MICA</big></b><br><b>Bioqu\xED" "mica general</b></td></tr>"
                   "<tr class=tres>" + kGlucosa),
            std::string::npos)
      << b;
  // Newest glucose out of range, the next one pending, then plain values.
  EXPECT_NE(b.find(kGlucosa + "<td align=right><b class=rojo>250</b>&nbsp;</td>"
                   "<td align=right>Pendiente&nbsp;</td><td align=right>92&nbsp;</td>"),
            std::string::npos)
      << b;
  // Cholesterol in the third and fifth columns only, under its own section.
  EXPECT_NE(b.find("<tr><td colspan=11><b>Perfil lip\xED" "dico</b></td></tr><tr class=dos>"
                   "<th align=left class=cabeza>Colesterol total<br><span class=unidades>mg/dL</span> "
                   "<span class=rango>(Inf. 200) Deseable</span></th>" + kVacia + kVacia +
                   "<td align=right>182&nbsp;</td>" + kVacia + "<td align=right>180&nbsp;</td>" + kVacia + kVacia +
                   kVacia + kVacia + kVacia + "</tr>"),
            std::string::npos)
      << b;
  EXPECT_NE(b.find("</tr></table>\r\n</div>"), std::string::npos);
  EXPECT_EQ(b.substr(b.size() - 16), "</body></html>\r\n");
}

// Under the table, a chart per test drawn as the graphs document draws it,
// with the values it shows in words; validated values only. The graphs
// document of the newest analysis is one button away.
TEST_F(Evolucion, GraficoPorPruebaYBotonDelDocumentoDeGraficos) {
  Answer a = Pide(*pena_, "ACCION=EVOLUCION&PID=EVO1&POS=0");
  const std::string& b = a.body;
  EXPECT_EQ(Cuenta(b, "<figure class=grafico>"), 2u) << b.substr(0, 600);
  const std::string img = "<figure class=grafico><img src=\"data:image/png;base64,";
  size_t i = b.find(img);
  ASSERT_NE(i, std::string::npos);
  size_t fin = b.find('"', i + img.size());
  std::string png = DecodificaBase64(b.substr(i + img.size(), fin - i - img.size()));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\xE0", 8));  // 640 x 480
  const std::string alt = "\" width=640 height=480 alt=\"Gr\xE1" "fico de Glucosa (mg/dL): 250 el 01/03/2021; 92 el "
                          "01/01/2021; 91 el 01/12/2020; 90 el 01/11/2020; 89 el 0";
  EXPECT_EQ(b.substr(fin, alt.size()), alt);
  EXPECT_NE(b.find("Gr\xE1" "fico de Colesterol total (mg/dL): 182 el 01/01/2021; 180 el 01/11/2020."), std::string::npos);

  const std::string boton = "<form class=\"en-linea\" method=\"post\" action=\"varuvaro\" target=\"_blank\">"
                            "<input type=\"hidden\" name=\"SESIONID\" value=\"" + *pena_ + "\"><input type=\"hidden\" "
                            "name=\"ACCION\" value=\"INFORME\"><input type=\"hidden\" name=\"TIPO\" value=\"G\"><input "
                            "type=\"hidden\" name=\"XSID\" value=\"9014\"><input type=\"hidden\" name=\"XFECHA\" "
                            "value=\"20210301\"><button type=\"submit\">Gr\xE1" "ficos en PDF";
  EXPECT_NE(b.find(boton), std::string::npos) << b.substr(0, 3000);

  // The button's request gives the graphs document.
  Answer g = site_->Post("SESIONID=" + *pena_ + "&ACCION=INFORME&TIPO=G&XSID=9014&XFECHA=20210301");
  std::smatch r;
  ASSERT_TRUE(std::regex_search(g.body, r, std::regex("url=(pdf/[^\"]+\\.pdf)"))) << g.body.substr(0, 800);
  std::string pdf = site_->CgiBin() + r[1].str();
  std::string texto = Shell("pdftotext -enc Latin1 '" + pdf + "' - ");
  size_t titulo = texto.find("Gr\xE1" "ficos de las pruebas");
  ASSERT_NE(titulo, std::string::npos) << texto;
  EXPECT_NE(texto.find("Glucosa", titulo), std::string::npos) << texto;
}

TEST_F(Evolucion, SegundaPaginaMuestraLosCincoMasAntiguos) {
  Answer a = Pide(*pena_, "ACCION=EVOLUCION&PID=EVO1&POS=10");
  const std::string& b = a.body;
  EXPECT_EQ(Cuenta(b, "<th align=center>"), 5u) << b;
  EXPECT_NE(b.find("<th align=center>9004<br>1/May/2020</th>"), std::string::npos) << b;
  EXPECT_NE(b.find("<th align=center>9000<br>1/Ene/2020</th><tr>"), std::string::npos) << b;
  EXPECT_NE(b.find(Boton(*pena_, "0") + "<img src=\"public/images/aleft.png\""), std::string::npos) << b;
  EXPECT_EQ(b.find("aright.png"), std::string::npos);
  EXPECT_NE(b.find("<tr><td colspan=6>"), std::string::npos) << b;
  EXPECT_EQ(b.find("Colesterol"), std::string::npos);
}

TEST_F(Evolucion, BotonDeLasListasYCamposMalos) {
  // The lists' evolution button names the analysis, not the patient.
  Answer a = Pide(*pena_, "ACCION=EVOLUCION&PID=&XSID=9003&XFECHA=" + Fecha(3) + "&TIPO=E");
  EXPECT_NE(a.body.find("<b>EVO1</b>"), std::string::npos) << a.body.substr(0, 1500);
  struct Caso {
    const char* pos;
    size_t columnas;
  } casos[] = {{"abc", 10}, {"-5", 10}, {"12", 3}, {"99999999999999999999", 10}, {"999999", 0}};
  for (const auto& c : casos) {
    Answer r = Pide(*pena_, std::string("ACCION=EVOLUCION&PID=EVO1&POS=") + c.pos);
    EXPECT_EQ(r.exitCode, 0) << c.pos;
    EXPECT_EQ(Cuenta(r.body, "<th align=center>"), c.columnas) << c.pos;
    EXPECT_NE(r.body.find("</tr></table>"), std::string::npos) << c.pos;
    EXPECT_NE(r.body.find("</body></html>"), std::string::npos) << c.pos;
    // A page with nothing to draw has no graphs button and no placeholder left.
    EXPECT_EQ(r.body.find("[BOTONGRAFICOS]"), std::string::npos) << c.pos;
    EXPECT_EQ(r.body.find("name=\"TIPO\" value=\"G\"") == std::string::npos, c.columnas == 0) << c.pos;
  }
}

TEST_F(Evolucion, PacienteDeOtroMedicoODesconocido) {
  std::string ibanez = Login("DRIBANEZ", "ibanez2024");
  for (const char* q : {"ACCION=EVOLUCION&PID=EVO1", "ACCION=EVOLUCION&PID=NOEXISTE",
                        "ACCION=EVOLUCION&PID=EVO1'%20OR%20'1'='1", "ACCION=EVOLUCION",
                        "ACCION=EVOLUCION&XSID=9003&XFECHA=20200401"}) {
    Answer a = Pide(ibanez, q);
    EXPECT_EQ(a.exitCode, 0) << q;
    EXPECT_NE(a.body.find("Acceso denegado"), std::string::npos) << q << a.body.substr(0, 800);
    EXPECT_EQ(a.body.find("<th align=center>"), std::string::npos) << q;
  }
  Answer a = Pide(*pena_, "ACCION=EVOLUCION&PID=EVO1'%20OR%20'1'='1");
  EXPECT_NE(a.body.find("Acceso denegado"), std::string::npos) << a.body.substr(0, 800);
  a = Pide(*pena_, "ACCION=EVOLUCION&XSID=9003&XFECHA=abc");
  EXPECT_EQ(a.body.find("<th align=center>"), std::string::npos) << a.body.substr(0, 800);
  // No diagnostic copies with patient data are left beside the program.
  EXPECT_FALSE(FileExists(site_->CgiBin() + "sacalo.txt"));
  EXPECT_FALSE(FileExists(site_->CgiBin() + "evoluciona.txt"));
}

TEST_F(Evolucion, SinPlantillaLaCabeceraPropia) {
  std::string evo = site_->CgiBin() + "evo.txt";
  std::string guardada = ReadWholeFile(evo).value_or("");
  std::remove(evo.c_str());
  Answer a = Pide(*pena_, "ACCION=EVOLUCION&PID=EVO1&POS=10");
  WriteWholeFile(evo, guardada);
  EXPECT_EQ(a.body.find("<html><head><style type=\"text/css\"> .cabeza { background-color: #D5D77B;}  .dos    { "
                        "background-color: #F5F79B;} </style></head><body><br><h2>Informe Evoluci\xF3n</h2>\r\n"
                        " N\xBA Historia <b>EVO1</b><table width=95% border=1 cellspacing=0 cellspadding=0>"
                        "<tr class=cabeza><th>Prueba</th><th align=center>9004<br>1/May/2020</th>"),
            0u)
      << a.body.substr(0, 800);
}

TEST_F(Evolucion, CabecerasConDemoteYFicherosDelUsuario) {
  std::string evo = site_->CgiBin() + "evo.txt";
  std::string guardada = ReadWholeFile(evo).value_or("");
  WriteWholeFile(evo, "DEMOTE=4\r\n<table><tr><th>Prueba</th>");
  Answer a = Pide(*pena_, "ACCION=EVOLUCION&PID=EVO1&POS=10");
  WriteWholeFile(evo, guardada);
  EXPECT_EQ(a.body.find("<html><head>"), 0u);
  EXPECT_EQ(a.body.find("DEMOTE"), std::string::npos);
  EXPECT_NE(a.body.find("<th align=center>Visita 5<br>1/May/2020</th>"), std::string::npos) << a.body.substr(0, 900);
}

}  // namespace
}  // namespace vv

namespace vv {
namespace {

// The user's folder: DIRECTO of the group profile, below the program's
// directory and published under a WEB folder.
TEST_F(Evolucion, FicherosDeLaCarpetaDelUsuario) {
  std::string carpeta = site_->CgiBin() + "WEB/usuarios/pena";
  Shell("mkdir -p '" + carpeta + "/sub' && printf x > '" + carpeta + "/informe 1.pdf' && printf y > '" + carpeta +
        "/a<b>.txt' && printf z > '" + carpeta + "/.oculto'");
  WriteWholeFile(site_->CgiBin() + "DIR.HTM", "DIR:<table><#DIR></table>");
  std::string grupo = Sql(*site_, "SELECT PARAMETROS FROM WEBGRUPOS WHERE CODIGO='CONSULTA1'");
  while (!grupo.empty() && grupo.back() == '\n') grupo.pop_back();
  struct Caso {
    const char* directo;
    const char* filas;
  } casos[] = {
      {"WEB/usuarios/pena",
       "<tr><td><a href=\"/usuarios/pena/a%3Cb%3E.txt\" >a&lt;b&gt;.txt</a></td></tr>"
       "<tr><td><a href=\"/usuarios/pena/informe%201.pdf\" >informe 1.pdf</a></td></tr>"},
      {"WEB\\usuarios\\pena\\", "<tr><td><a href=\"/usuarios/pena/a%3Cb%3E.txt\" >a&lt;b&gt;.txt</a></td></tr>"
                                "<tr><td><a href=\"/usuarios/pena/informe%201.pdf\" >informe 1.pdf</a></td></tr>"},
      // Outside the program's directory, not published, or none: nothing.
      {"WEB/../../..", ""},
      {"tmp", ""},
      {"", ""},
      {"WEB/no/existe", ""},
  };
  auto literal = [](const std::string& t) {
    std::string r = "'";
    for (char ch : t) r += ch == '\'' ? std::string("''") : std::string(1, ch);
    return r + "'";
  };
  for (const auto& c : casos) {
    std::string r = Sql(*site_, "UPDATE WEBGRUPOS SET PARAMETROS=" + literal(grupo + "\r\nDIRECTO=" + c.directo) +
                                    " WHERE CODIGO='CONSULTA1'");
    ASSERT_EQ(r, "") << r;
    std::string s = Login("DRAPENA", "pena2024");
    Answer a = Pide(s, "ACCION=DIR");
    EXPECT_EQ(a.body, std::string("DIR:<table>") + c.filas + "</table>") << c.directo;
  }
  Sql(*site_, "UPDATE WEBGRUPOS SET PARAMETROS=" + literal(grupo) + " WHERE CODIGO='CONSULTA1'");
}

}  // namespace
}  // namespace vv
