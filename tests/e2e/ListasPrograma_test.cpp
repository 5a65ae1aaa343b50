// The list, monitor, state and catalogue pages through the real program in a
// site made by install/mksite with the demo data: logins, routing, templates,
// the CSV file on disk and the answers to bad input.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Site.h"
#include "platform/Files.h"

namespace vv::test {
namespace {

size_t Cuenta(const std::string& texto, const std::string& trozo) {
  size_t n = 0;
  for (size_t p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
  return n;
}

class ListasProgramaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_ = new Site(true); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }

  static std::string Sesion(const std::string& usr, const std::string& pwd) {
    return site_->Sesion("ACCION=ACCESO&USR=" + usr + "&PWD=" + pwd);
  }
  static std::string Sql(const std::string& consulta) {
    return Shell("sqlite3 " + site_->Dir() + "/data/lab.db \"" + consulta + "\"");
  }
  // The analysis numbers of the rows of a list page.
  static std::set<std::string> Numeros(const std::string& html) {
    std::set<std::string> r;
    for (const char* marca : {"<TD align=\"right\">", "<TD align=right>"}) {
      std::string m = marca;
      for (size_t p = html.find(m); p != std::string::npos; p = html.find(m, p + 1)) {
        size_t i = p + m.size(), f = html.find("</TD>", i);
        std::string v = html.substr(i, f - i);
        if (!v.empty() && v.find('/') == std::string::npos) r.insert(v);
      }
    }
    return r;
  }

  static Site* site_;
};
Site* ListasProgramaTest::site_ = nullptr;

TEST_F(ListasProgramaTest, UnMedicoSoloVeSusAnalisisYSuCsv) {
  std::string s = Sesion("DRAPENA", "pena2024");
  ASSERT_FALSE(s.empty());
  Answer a = site_->Get("ACCION=LISTA&SESIONID=" + s + "&DIAS=400&ESTADO=T");
  ASSERT_EQ(a.Header("Status"), "200 OK");
  ASSERT_NE(a.body.find("<#LISTA>"), 0u);
  std::set<std::string> vistos = Numeros(a.body);
  ASSERT_FALSE(vistos.empty()) << a.body;
  // Every analysis listed belongs to the doctor of the user (DEMO1 M01).
  std::string suyos = Sql("SELECT SID FROM ADATOS WHERE DEMO1='M01' AND BAJA='3000-01-01 00:00:00'");
  for (const auto& sid : vistos) EXPECT_NE(suyos.find(sid + "\n"), std::string::npos) << sid;

  // The CSV link names a file that exists, is not named after the session,
  // and is another for another session.
  const std::string marca = "href=\"./pdf/";
  size_t p = a.body.find(marca);
  ASSERT_NE(p, std::string::npos);
  std::string nombre = a.body.substr(p + marca.size(), a.body.find('"', p + marca.size()) - p - marca.size());
  EXPECT_EQ(nombre.find(s), std::string::npos);
  auto csv = ReadWholeFile(site_->CgiBin() + "pdf/" + nombre);
  ASSERT_TRUE(csv.has_value()) << nombre;
  EXPECT_EQ(csv->rfind("\"N\xBA Historia\",\"Nombre\",\"E\",\"An\xE1lisis\",\"Fecha\",", 0), 0u);
  EXPECT_EQ(csv->substr(csv->size() - 2), "\r\n");
  std::string otra = Sesion("DRIBANEZ", "ibanez2024");
  Answer b = site_->Get("ACCION=LISTA&SESIONID=" + otra + "&DIAS=400&ESTADO=T");
  EXPECT_EQ(b.body.find(nombre), std::string::npos);
  std::string deIbanez = Sql("SELECT SID FROM ADATOS WHERE DEMO1='M02' AND BAJA='3000-01-01 00:00:00'");
  for (const auto& sid : Numeros(b.body)) EXPECT_NE(deIbanez.find(sid + "\n"), std::string::npos) << sid;
}

TEST_F(ListasProgramaTest, EntradaIncorrectaDaUnMensaje) {
  std::string s = Sesion("DRAPENA", "pena2024");
  struct Caso {
    std::string consulta;
    std::string texto;
  } casos[] = {
      {"ACCION=LISTA&FECHA=1%20OR%201=1", "Valor no v\xE1lido en FECHA"},
      {"ACCION=LISTA&SID=-5", "Total An\xE1lisis"},
      {"ACCION=LISTA&DEMOS=X&DESDE=99999999999999999999", "Valor no v\xE1lido en DESDE"},
      {"ACCION=LISTA&FILTRO=1%3D1", "no es uno de los filtros del usuario"},
      {"ACCION=LISTANOMBRE&NOMBRE=%27%22%3C%80%FF", "Pacientes encontrados"},
      {"ACCION=LISTA&FECHA=20991231&HASTA=19000101", "Total An\xE1lisis: 0"},
      {"ACCION=MONITOR&DIAS=abc", "as no v\xE1lido"},
  };
  for (const auto& c : casos) {
    Answer a = site_->Get(c.consulta + "&SESIONID=" + s);
    EXPECT_EQ(a.exitCode, 0) << c.consulta;
    EXPECT_EQ(a.Header("Status"), "200 OK") << c.consulta;
    EXPECT_NE(a.body.find(c.texto), std::string::npos) << c.consulta << "\n" << a.body.substr(0, 3000);
  }
  // Without a session no list is shown.
  Answer n = site_->Get("ACCION=LISTA&DIAS=400&ESTADO=T");
  EXPECT_EQ(n.body.find("Total An\xE1lisis"), std::string::npos);
}

TEST_F(ListasProgramaTest, MonitorEstadoYCatalogo) {
  std::string s = Sesion("DRLOPEZ", "lopez2024");
  Answer m = site_->Get("ACCION=MONITOR&DIAS=30&ESTADO=T&SESIONID=" + s);
  EXPECT_NE(m.body.find("<TR class=\"cablistado\" align=\"right\"><TD COLSPAN="), std::string::npos) << m.body;
  std::string c = Sesion("C01USR", "centro2024");
  Answer e = site_->Get("ACCION=ESTADO&SESIONID=" + c);
  EXPECT_NE(e.body.find("onclick=\"return HazParametros("), std::string::npos) << e.body;
  // The open catalogue answers without a session (the pages send "-").
  Answer t = site_->Get("ACCION=CATALOGOL&SESIONID=-");
  EXPECT_NE(t.body.find("<TABLE class=\"seccion\""), std::string::npos) << t.body;
  Answer b = site_->Get("ACCION=CATALOGOL&SESIONID=-&BUSCADOR=GLU");
  EXPECT_NE(b.body.find("return prueba('"), std::string::npos) << b.body;
  // The monitor and the lists say where paging is.
  EXPECT_NE(m.body.find("<span class=\"pagina\" role=\"status\">P\xE1gina 1 de 1</span>"), std::string::npos);
  // The centre's service AP has more than two pages of analyses.
  Answer h = site_->Get("ACCION=LISTA&DEMOS=AP&desde=20&SESIONID=" + c);
  EXPECT_NE(h.body.find(">P\xE1gina 2 de "), std::string::npos) << h.body.substr(0, 4000);
  EXPECT_EQ(h.body.find(">P\xE1gina 2 de 2<"), std::string::npos);
  EXPECT_NE(h.body.find("title=\"Anteriores\""), std::string::npos);
  EXPECT_NE(h.body.find("title=\"Siguientes\""), std::string::npos);
}

// The collection centre's first filter is "Todos": without scripts its
// pages start from every analysis, and its urgent ones are a choice.
TEST_F(ListasProgramaTest, ElCentroEmpiezaPorTodos) {
  std::string c = Sesion("C01USR", "centro2024");
  for (const char* accion : {"LISTA&DIAS=99", "MONITOR&DIAS=99"}) {
    Answer a = site_->Get(std::string("ACCION=") + accion + "&SESIONID=" + c);
    EXPECT_NE(a.body.find("<select name=\"FILTRO\"><option value=\"\" selected>Todos</option><option value=\""),
              std::string::npos) << accion;
    size_t p = a.body.find("<select name=\"FILTRO\">");
    ASSERT_NE(p, std::string::npos) << accion;
    EXPECT_EQ(Cuenta(a.body.substr(p, a.body.find("</select>", p) - p), "<option"), 2u) << accion;
  }
}

// A top-level section's magnifier and the search by section name list the
// tests of the section's subsections; a test search still wins.
TEST_F(ListasProgramaTest, CatalogoPorSeccion) {
  std::string vivo = " AND BAJA='3000-01-01 00:00:00' AND SELECCIONABLE IN ('S','R')";
  ASSERT_EQ(Sql("SELECT COUNT(*) FROM PRUEBAS WHERE SECCION1='02' AND SECCION2=''" + vivo), "0\n");
  std::string c = Sesion("C01USR", "centro2024");
  struct Caso {
    const char* consulta;
    const char* secciones;  // the tests expected, as a condition on PRUEBAS
  } casos[] = {
      {"SECTOR=02--", "SECCION1='02'"},
      {"SECTOR=02-01-", "SECCION1='02' AND SECCION2='01'"},
      // "Sedimento y bioquímica de orina" (04/02) is found by name too.
      {"NOMBRESECCION=bioqu%EDmica", "SECCION1='02' OR (SECCION1='04' AND SECCION2='02')"},
      {"NOMBRESECCION=BIOQUIMICA", "SECCION1='02' OR (SECCION1='04' AND SECCION2='02')"},
      {"NOMBRESECCION=general+bioquimica", "SECCION1='02' AND SECCION2='01'"},
  };
  for (const auto& k : casos) {
    std::string esperadas = Sql(std::string("SELECT COUNT(*) FROM PRUEBAS WHERE (") + k.secciones + ")" + vivo);
    ASSERT_NE(esperadas, "0\n") << k.consulta;
    Answer a = site_->Get("ACCION=MASPRUEBAS&SESIONID=" + c + "&" + k.consulta);
    EXPECT_EQ(std::to_string(Cuenta(a.body, "return prueba('")) + "\n", esperadas) << k.consulta;
  }
  Answer r = site_->Get("ACCION=CATALOGOL&SESIONID=-&NOMBRESECCION=bioquimica");
  EXPECT_NE(r.body.find("value=\"bioquimica\""), std::string::npos);
}

// The request pages of a doctor: requests per day, the search of one day,
// a patient's requests and recent reports; users without the right are
// refused, and the administrator sees every request.
TEST_F(ListasProgramaTest, SolicitudesYDerechos) {
  std::string s = Sesion("DRAPENA", "pena2024");
  Answer l = site_->Get("ACCION=PETICIONL&SESIONID=" + s);
  EXPECT_NE(l.body.find("<td colspan=\"2\">Total Solicitudes</td><td>4</td>"), std::string::npos) << l.body;
  std::string hoy = Shell("date +%Y%m%d");
  hoy.pop_back();
  Answer d = site_->Get("ACCION=PETICIONLT&FECHAACTUAL=" + hoy + "&SESIONID=" + s);
  EXPECT_NE(d.body.find("<td colspan=\"4\">Total Solicitudes</td><td>1</td>"), std::string::npos) << d.body;
  EXPECT_NE(d.body.find("alt=\"Solicitud 5001 del "), std::string::npos);
  Answer v = site_->Get("ACCION=PETICIONLT&SESIONID=" + s);
  EXPECT_NE(v.body.find("Indique el n\xFAmero de historia"), std::string::npos) << v.body;

  std::string pid = Sql("SELECT PID FROM BUZON WHERE LOCALIZADOR='W5001'");
  pid.pop_back();
  Answer h = site_->Get("ACCION=HISTORIA&PID=" + pid + "&SESIONID=" + s);
  EXPECT_NE(h.body.find("onclick=\"peticion(5001,'" + hoy + "')\""), std::string::npos) << h.body;
  EXPECT_NE(h.body.find("<td>An\xE1lisis</td>"), std::string::npos) << h.body;

  // The request form, also for a record number the look-up does not find.
  for (const std::string& q : {std::string("ACCION=PETICION&FECHA=") + hoy, std::string("ACCION=HISTORIA&PID=NOEXISTE")}) {
    Answer f = site_->Get(q + "&SESIONID=" + s);
    EXPECT_NE(f.body.find("name=\"PRU-HEMOGRAMA\""), std::string::npos) << q << f.body;
  }

  std::string a = Sesion("ADMIN", "demo-admin");
  Answer t = site_->Get("ACCION=PETICIONL&SESIONID=" + a);
  EXPECT_NE(t.body.find("<td colspan=\"2\">Total Solicitudes</td><td>6</td>"), std::string::npos) << t.body;

  // Dr. Ibanez has neither the request nor the monitor right.
  std::string i = Sesion("DRIBANEZ", "ibanez2024");
  for (const char* accion : {"PETICIONL", "PETICIONLT&PID=1", "HISTORIA&PID=1", "MONITOR"}) {
    Answer r = site_->Get(std::string("ACCION=") + accion + "&SESIONID=" + i);
    EXPECT_NE(r.body.find("no tiene permiso"), std::string::npos) << accion;
    EXPECT_EQ(r.body.find("Total Solicitudes"), std::string::npos) << accion;
  }
}

}  // namespace
}  // namespace vv::test
