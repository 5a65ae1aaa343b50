// The analysis lists, the CSV copy, the status marks, the monitor, the
// batch-send table and the catalogue, run against a small SQLite laboratory
// database made from the installation's schema and the fixture below.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Site.h"
#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "web/Viduzaduda.h"
#include "web/pages/Catalogo.h"
#include "web/pages/Estado.h"
#include "web/pages/Envios.h"
#include "web/pages/Listas.h"
#include "web/pages/Monitor.h"
#include "web/pages/Peticiones.h"

namespace vv {
namespace {

using test::Shell;

int Dia(int atras) { return FechaAEntero(Ahora() - atras); }
std::string D(int atras) { return std::to_string(Dia(atras)); }
std::string Alta(double atras) { return FormateaFechaHora("yyyy-mm-dd hh:nn:ss", Ahora() - atras); }

size_t Cuenta(const std::string& texto, const std::string& trozo) {
  size_t n = 0;
  for (size_t p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
  return n;
}

std::string Paciente(const std::string& pid, const std::string& ape1, const std::string& ape2,
                     const std::string& nombre, const std::string& sexo, int fnac) {
  return "INSERT INTO PACIENTE (PID,APE1,APE2,NOMBRE,SELECTOR,SEXO,FNAC,EXTRA0) VALUES (" + ComillasSQL(pid) + "," +
         ComillasSQL(ape1) + "," + ComillasSQL(ape2) + "," + ComillasSQL(nombre) + "," +
         ComillasSQL(SelectorNombre(ape1 + " " + ape2 + " " + nombre)) + "," + ComillasSQL(sexo) + "," +
         std::to_string(fnac) + ",'600111222');\n";
}

// An analysis: number, days back, patient, doctor (DEMO1), bed (DEMO2),
// global state, tests.
std::string Analisis(int sid, int atras, const std::string& pid, const std::string& medico, const std::string& cama,
                     const std::string& global = "V", const std::string& pruebas = "+GLU\\+UREA\\") {
  return "INSERT INTO ADATOS (SID,FECHA,PID,DEMO1,DEMO2,DEMOS,PRUEBAS,GLOBAL,ALTA) VALUES (" + std::to_string(sid) +
         "," + D(atras) + "," + ComillasSQL(pid) + "," + ComillasSQL(medico) + "," + ComillasSQL(cama) + "," +
         ComillasSQL("1=Dra. " + medico + "\r\n2=Cama " + cama) + "," + ComillasSQL(pruebas) + "," +
         ComillasSQL(global) + ",'" + Alta(atras + 0.01) + "');\n";
}

std::string Resultado(int sid, int atras, const std::string& prueba, const std::string& status,
                      const std::string& comentario = "") {
  return "INSERT INTO AVALOR (SID,FECHA,PRUEBA,MUESTRA,STATUS,VALOR,COMENTARIO) VALUES (" + std::to_string(sid) + "," +
         D(atras) + "," + ComillasSQL(prueba) + ",''," + ComillasSQL(status) + ",'1'," + ComillasSQL(comentario) + ");\n";
}

// A request of the mailbox: locator, days back, patient, doctor, global state.
std::string Buzon(const std::string& loc, int atras, const std::string& pid, const std::string& ape1,
                  const std::string& medico, const std::string& global = "V", const std::string& baja = "") {
  return "INSERT INTO BUZON (LOCALIZADOR,LOC,FECHA,PID,APE1,APE2,NOMBRE,SELECTOR,PRUEBAS,DEMO1,GLOBAL" +
         std::string(baja.empty() ? "" : ",BAJA") + ") VALUES (" + ComillasSQL(loc) + "," +
         ComillasSQL("*" + std::to_string(std::stoi(loc.substr(1)))) + "," + D(atras) + "," + ComillasSQL(pid) + "," + ComillasSQL(ape1) +
         ",'<b>X</b>','ANA'," + ComillasSQL(SelectorNombre(ape1 + " X ANA")) + ",'+GLU\\+UREA\\'," +
         ComillasSQL(medico) + "," + ComillasSQL(global) + (baja.empty() ? "" : "," + ComillasSQL(baja)) + ");\n";
}

std::string Fixture() {
  std::string s = "BEGIN;\n";
  s += Paciente("1001", "GARCIA", "LOPEZ", "ANA", "M", 19800512);
  s += Paciente("1002", "O'BRIEN", "<b>MU\xD1OZ</b>", "JOS\xC9", "H", 19700101);
  s += Paciente("2001", "PEREZ", "PRIETO", "LUIS", "H", 19600101);
  s += Paciente("0000000123", "SAPIENTE", "", "EVA", "M", 19900101);
  s += Paciente("-", "ANULADO", "", "X", "H", 19900101);
  s += Paciente("1003", "=SUMA(A1)", "", "@X", "H", 19900101) + Analisis(508, 4, "1003", "M01", "C4");
  // Dra. M01's analyses, one per status mark.
  s += Analisis(501, 1, "1001", "M01", "C1", "A") + Resultado(501, 1, "GLU", "H") + Resultado(501, 1, "UREA", "H") +
       Resultado(501, 1, "INC", "H", "Muestra <hemolizada>");
  s += Analisis(502, 2, "1001", "M01", "C1", "A") + Resultado(502, 2, "GLU", "V") + Resultado(502, 2, "UREA", "P");
  s += Analisis(503, 3, "1001", "M01", "C1") + Resultado(503, 3, "GLU", "V") + Resultado(503, 3, "UREA", "V");
  s += Analisis(504, 0, "1002", "M01", "=HYPERLINK(\"x\")", "A");
  s += Analisis(505, 0, "1002", "M01", "C2") + Resultado(505, 0, "GLU", "h") + Resultado(505, 0, "UREA", "h");
  s += Analisis(506, 40, "0000000123", "M01", "C3");
  s += Analisis(507, 0, "-", "M01", "C3");
  // Another doctor's analysis of another patient, and of a shared patient.
  s += Analisis(601, 0, "2001", "M02", "C9", "A") + Resultado(601, 0, "GLU", "H");
  s += Analisis(602, 1, "1001", "M02", "PAG", "A");
  // 21 analyses of one ward for the paging by patient field.
  for (int i = 0; i < 21; ++i) s += Analisis(700 + i, 5 + i, "1001", "M01", "PAG");
  s += "INSERT INTO PRUEBAS (CODIGO,DESCRIPCION,OPCIONAL,CLASE,MUESTRA,SECCION1,SECCION2,SECCION3,SELECCIONABLE,SOUNDEX)"
       " VALUES ('GLU','Glucosa','GLUC','1','SU','01','02','','S',''),"
       "('UREA','Urea','','1','SU','01','02','','S',''),('XGL','Sobrecarga oral','GLU','1','SU','01','','','S',''),"
       "('HEMO','Hemograma <completo>','','#','SA','02','','','R',''),('INC','Incidencia','','1','','','','','N',''),"
       "('CULT','Cultivo de orina','','1','*','03','','','S',''),('OCULTA','Prueba GLU oculta','','1','SU','01','','','N',''),"
       "('CURVA','Curva de glucemia','','1','SU','01','02','03','S','');\n";
  s += "INSERT INTO SECCION (SECCION1,SECCION2,SECCION3,DESCRIPCION,GRUPO) VALUES ('','','','Laboratorio',0),"
       "('01','','','Bioqu\xEDmica',1),('01','02','','Glucosa y derivados',2),('01','02','03','Curvas',3),"
       "('02','','','Hematolog\xED" "a',4);\n";
  s += "INSERT INTO CATALOGO (CODIGO,ESTADO,DATOS) VALUES ('GLU','S','xPRECIO=12\r\nxPLAZO=1 d\xED" "a'),('UREA','N','xPRECIO=9');\n";
  s += "INSERT INTO CONSTS (BLOQUE,ITEMS,LIBRE) VALUES ('SISTEMA','PIDFMT','%.10d');\n";
  // Batch sends of centre C01: today (mixed), two days ago (complete), a month ago (all sent: purged).
  s += "INSERT INTO ENVIOSWEB (CENTRO,FECHA,SID,COMPLETO,ENVIADO) VALUES ('C01'," + D(0) + ",1,1,1),('C01'," + D(0) +
       ",2,1,-1),('C01'," + D(0) + ",3,0,0),('C01'," + D(2) + ",4,1,0),('C01'," + D(30) + ",5,1,1),('C01'," + D(30) +
       ",6,1,1),('C02'," + D(0) + ",7,1,0);\n";
  // Tests inside a container and a code the catalogue does not know.
  s += Analisis(509, 6, "1003", "M01", "C4", "V", "+GLU@XGL\\+NOEXISTE\\+UREA\\");
  // An old analysis of patient 1003, outside the recent reports.
  s += Analisis(531, 200, "1003", "M01", "C4");
  // The request mailbox: Dra. M01's requests, a removed one and another doctor's.
  s += Buzon("W0101", 0, "1001", "GARCIA", "M01") + Buzon("W0102", 3, "1001", "GARCIA", "M01", "A") +
       Buzon("W0103", 0, "1002", "O'BRIEN", "M01") + Buzon("W0104", 0, "1001", "GARCIA", "M01", "V", "2020-01-01 00:00:00") +
       Buzon("W0201", 0, "2001", "PEREZ", "M02");
  return s + "COMMIT;\n";
}

const char* kNucleus =
    "T3000='3000-01-01 00:00:00'\nformato=yyyy-mm-dd hh:nn:ss\nglobal=GLOBAL\nTipo=SQLITE\nEXTRA0=Tel\xE9" "fono\n";

class ListasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/vvlistas.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    MakeDir(dir_ + "/cgi-bin");
    MakeDir(dir_ + "/sesion");
    std::string sql = dir_ + "/fixture.sql";
    ASSERT_TRUE(WriteWholeFile(sql, Fixture()));
    int rc = 1;
    Shell("sqlite3 -bail " + dir_ + "/lab.db < " + VV_SOURCE_DIR + "/install/schema/sqlite.sql && sqlite3 -bail " +
              dir_ + "/lab.db < " + sql,
          &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(WriteWholeFile(dir_ + "/cgi-bin/varuvaro.ini", "[DEMOS]\n1=M\xE9" "dico\n2=Cama\n"));
    PonNucleus("");
  }
  static void TearDownTestSuite() {
    if (!getenv("VV_KEEP_SITES")) Shell("rm -rf '" + dir_ + "'");
  }
  static void PonNucleus(const std::string& extra) {
    std::string base = "base=DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=" + dir_ + "/lab.db\n";
    ASSERT_TRUE(WriteWholeFile(dir_ + "/cgi-bin/nucleus.ini", base + kNucleus + extra));
  }
  void TearDown() override { PonNucleus(""); }

  // A session module of Dra. M01 (a web user whose condition is her doctor code).
  std::unique_ptr<TVIDUZADUDA> Modulo(const std::string& condicion = "DEMO1='M01'") {
    m_.reset();
    m_ = std::make_unique<TVIDUZADUDA>(dir_ + "/cgi-bin/");
    m_->LeeConfiguracion();
    m_->Usuario.Codigo = "ADMIN";
    m_->Usuario.Tipo = TUSRWEB::kAdministrador;
    m_->Usuario.SesionId = "S1";
    m_->Usuario.Condicion = condicion;
    m_->Usuario.Valida = true;
    m_->Usuario.Filtros = "Urgentes=DEMO3='U'\\Cama 1=DEMO2='C1'";
    m_->Usuario.DemosL = "DEMO1,DEMO2";
    return std::move(m_);
  }
  // Runs the list action with the given fields and renders the tag.
  std::string Lista(TVIDUZADUDA& m, const std::vector<std::pair<std::string, std::string>>& campos,
                    std::string* pagina = nullptr) {
    for (auto& [n, v] : campos) m.ListCampos.Pon(n, v);
    std::string p = "LISTA.HTM";
    SeleccionaLista(m, p);
    if (pagina) *pagina = p;
    return PintaLista(m);
  }
  std::string Csv(const TVIDUZADUDA& m) { return ReadWholeFile(m.DirPDF + NombreCsv(m) + ".csv").value_or("<none>"); }

  static std::string dir_;
  std::unique_ptr<TVIDUZADUDA> m_;
};
std::string ListasTest::dir_;

TEST_F(ListasTest, ModoPorNumeroMuestraUnAnalisisConSuMarca) {
  auto m = Modulo();
  std::string html = Lista(*m, {{"SID", "501"}});
  EXPECT_EQ(m->ModoLista, 'N');
  EXPECT_NE(html.find("<TD>1001</TD><TD>GARCIA LOPEZ,ANA</TD><TD align=center><img src=\"public/images/azul.gif\""),
            std::string::npos) << html;
  EXPECT_NE(html.find("<TD align=\"right\">501</TD><TD align=\"right\">" + TextoFecha(Dia(1)) + "</TD>"), std::string::npos);
  EXPECT_NE(html.find("<TD><span title=\"Dra. M01\">M01</span></TD><TD><span title=\"Cama C1\">C1</span></TD>"),
            std::string::npos);
  EXPECT_NE(html.find("title=\"Glucosa\">GLU</span> , <span"), std::string::npos);
  EXPECT_NE(html.find("<TD COLSPAN=\"11\">Total An\xE1lisis: 1</TD>"), std::string::npos);
}

// Test names come from the catalogue whether the page looks them up all at
// once (rows of analyses) or one by one (rows of a patient).
TEST_F(ListasTest, DescripcionesDeLasPruebas) {
  for (const char* campo : {"SID", "PID"}) {
    auto m = Modulo();
    std::string html = Lista(*m, {{campo, std::string(campo) == "SID" ? "509" : "1003"}});
    EXPECT_NE(html.find("onclick=\"VisualizaPrueba('GLU','S1')\" title=\"Glucosa en Sobrecarga oral\">GLU@XGL</span> , "
                        "<span class=\"pruebas\" onmouseout=\"unresalta()\" onmouseover=\"resalta()\" "
                        "onclick=\"VisualizaPrueba('NOEXISTE','S1')\" title=\"+NOEXISTE no encontrado\">NOEXISTE</span> , "),
              std::string::npos) << campo << html;
    EXPECT_NE(html.find("title=\"Urea\">UREA</span>"), std::string::npos) << campo;
  }
}

// Status marks: all reported (H, and the printed lower-case h), some pending,
// validated only, and no results at all.
TEST_F(ListasTest, MarcasDeEstado) {
  struct Caso {
    int sid;
    char letra;
    const char* icono;
  } casos[] = {{501, 'I', "azul"}, {505, 'I', "azul"}, {502, 'P', "naranja"}, {503, 'C', "verde"}, {504, 'N', "rojo"}};
  for (const auto& c : casos) {
    auto m = Modulo();
    std::string html = Lista(*m, {{"SID", std::to_string(c.sid)}});
    EXPECT_NE(html.find(std::string("public/images/") + c.icono + ".gif"), std::string::npos) << c.sid;
    EXPECT_NE(Csv(*m).find("\"" + std::string(1, c.letra) + "\",\"" + std::to_string(c.sid) + "\""), std::string::npos)
        << c.sid;
    // The same statement serves a second analysis and the first again.
    TAjustesLista ajustes = LeeAjustesLista(*m);
    TEstadosAnalisis estados(*m, ajustes);
    long long dia = Dia(c.sid == 501 ? 1 : c.sid == 502 ? 2 : c.sid == 503 ? 3 : 0);
    EXPECT_EQ(estados.Letra(c.sid, dia), c.letra);
    EXPECT_EQ(estados.Letra(504, Dia(0)), 'N');
    EXPECT_EQ(estados.Letra(c.sid, dia), c.letra);
  }
  // The paged mode counts the results of the rows it shows, not in the query.
  auto d = Modulo();
  std::string html = Lista(*d, {{"DEMOS", "C1"}});
  EXPECT_EQ(d->ModoLista, 'D');
  std::string csv = Csv(*d);
  for (const char* marca : {"\"I\",\"501\"", "\"P\",\"502\"", "\"C\",\"503\""}) EXPECT_NE(csv.find(marca), std::string::npos) << marca;
  EXPECT_NE(html.find("verde.gif"), std::string::npos);
}

// A doctor never sees another doctor's analyses, whatever the selection.
TEST_F(ListasTest, CondicionDelUsuarioEnTodosLosModos) {
  const std::vector<std::vector<std::pair<std::string, std::string>>> selecciones = {
      {{"SID", "601"}}, {{"SID", "602"}}, {{"PID", "2001"}}, {{"NOMBRE", "PEREZ"}},
      {{"FECHA", D(1)}}, {{"DEMOS", "C9"}}, {{"DIAS", "3"}, {"ESTADO", "T"}}};
  for (const auto& sel : selecciones) {
    auto m = Modulo();
    std::string html = Lista(*m, sel);
    EXPECT_EQ(html.find(">601<"), std::string::npos) << sel[0].first;
    EXPECT_EQ(html.find(">602<"), std::string::npos) << sel[0].first;
    EXPECT_EQ(html.find("PEREZ"), std::string::npos) << sel[0].first;
    EXPECT_EQ(Csv(*m).find("601"), std::string::npos);
  }
}

TEST_F(ListasTest, SesionDePacienteSoloVeSusAnalisis) {
  auto m = Modulo("");
  m->PidPaciente = "1002";
  std::string html = Lista(*m, {{"FECHA", D(0)}});
  EXPECT_NE(html.find(">505<"), std::string::npos);
  EXPECT_EQ(html.find(">601<"), std::string::npos);
  EXPECT_EQ(html.find(">1001<"), std::string::npos);
  // An OR inside the access condition cannot widen the patient's own limit.
  auto o = Modulo("DEMO1='M01' OR 1=1");
  o->PidPaciente = "1002";
  html = Lista(*o, {{"FECHA", D(0)}});
  EXPECT_EQ(o->ListaResultados.size(), 2u);
  EXPECT_EQ(html.find(">601<"), std::string::npos);
}

TEST_F(ListasTest, ModoPorHistoriaYFormatosDeHistoria) {
  auto m = Modulo();
  std::string html = Lista(*m, {{"PID", "123"}});
  EXPECT_EQ(m->ModoLista, 'P');
  EXPECT_NE(html.find("<TD>0000000123</TD>"), std::string::npos) << html;
  EXPECT_NE(html.find("<TD align=right>506</TD>"), std::string::npos);
  EXPECT_NE(html.find("<TR class=\"info\" align=\"right\"><TD COLSPAN=\"11\">Total An\xE1lisis: 1</TD></TR>"),
            std::string::npos);
  // The user SAP searches the padded record number.
  auto s = Modulo();
  s->Usuario.Codigo = "SAP";
  Lista(*s, {{"PID", "123"}});
  EXPECT_EQ(s->ListCampos.Valor("PID"), "0000000123");
  // Patient 1001: every analysis of Dra. M01 (24), none of M02; continuation rows.
  auto p = Modulo();
  html = Lista(*p, {{"PID", "1001"}});
  EXPECT_EQ(Cuenta(html, "<TD>&nbsp;</TD><TD>&nbsp;</TD>"), 23u);
  EXPECT_NE(html.find("Total An\xE1lisis: 24</TD>"), std::string::npos);
  EXPECT_EQ(html.find(">602<"), std::string::npos);
  EXPECT_EQ(Cuenta(Csv(*p), "\r\n"), 25u);
}

TEST_F(ListasTest, BusquedaPorNombre) {
  struct Caso {
    const char* nombre;
    size_t filas;
  } casos[] = {{"garcia", 1}, {"O'BRIEN", 1}, {"o'brien <b>mu\xF1oz", 1}, {"%", 0}, {"_", 0}, {"\\", 0},
               {"\x80\xFF", 0}, {"PEREZ", 0}, {"", 0}};
  for (const auto& c : casos) {
    auto m = Modulo();
    std::string pagina;
    std::string html = Lista(*m, {{"NOMBRE", c.nombre}}, &pagina);
    if (*c.nombre == 0) continue;
    EXPECT_EQ(m->ModoLista, 'A');
    EXPECT_EQ(pagina, "LISTA2.HTM");
    EXPECT_EQ(m->ListaResultados.size(), c.filas) << c.nombre;
  }
  auto m = Modulo();
  std::string html = Lista(*m, {{"NOMBRE", "o'brien"}});
  // Names are escaped: the markup stored in the row is shown as text.
  EXPECT_NE(html.find("O'BRIEN &lt;b&gt;MU\xD1OZ&lt;/b&gt;,JOS\xC9"), std::string::npos) << html;
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("onclick=\"HazParametros('1002')\""), std::string::npos);
  EXPECT_NE(html.find("<TD>Hombre</TD><TD align=\"right\">" + TextoFecha(19700101) + "</TD>"), std::string::npos) << html;
}

TEST_F(ListasTest, ModoPorFechaYRangos) {
  auto m = Modulo();
  std::string html = Lista(*m, {{"FECHA", D(3)}, {"HASTA", D(1)}});
  EXPECT_EQ(m->ModoLista, 'F');
  EXPECT_EQ(m->ListaResultados.size(), 3u);
  // Newest first.
  EXPECT_LT(html.find(">501<"), html.find(">503<"));
  // A reversed range lists nothing; typed dates are read as dates.
  auto r = Modulo();
  Lista(*r, {{"FECHA", D(1)}, {"HASTA", D(3)}});
  EXPECT_EQ(r->ListaResultados.size(), 0u);
  auto t = Modulo();
  Lista(*t, {{"FECHA", TextoFecha(Dia(3))}});
  EXPECT_EQ(t->ListaResultados.size(), 1u);
  // Texts that are not numbers never reach the query.
  for (const char* campo : {"FECHA", "HASTA", "SID", "DESDE", "DIAS"}) {
    auto b = Modulo();
    EXPECT_THROW(Lista(*b, {{campo, "1 OR 1=1"}}), Error) << campo;
  }
}

TEST_F(ListasTest, UltimosAnalisisPorDias) {
  auto m = Modulo();
  Lista(*m, {{"DIAS", "2"}});
  EXPECT_EQ(m->ModoLista, 'M');
  // Only the analyses still open (global state A) of the last two days.
  std::vector<std::string> sids;
  for (auto& f : m->ListaResultados) sids.push_back(f[2]);
  EXPECT_EQ(sids, (std::vector<std::string>{"504", "501"}));
  auto t = Modulo();
  Lista(*t, {{"DIAS", "2"}, {"ESTADO", "T"}});
  EXPECT_EQ(t->ListaResultados.size(), 3u);
}

// Paging by patient field: 21 rows, pages of 20, every row reachable.
TEST_F(ListasTest, PaginacionAlcanzaTodasLasFilas) {
  struct Caso {
    const char* desde;
    size_t primera;  // first SID shown is 700 + primera (newest first)
    size_t filas;
    bool ant, sig;
    const char* pagina;
  } casos[] = {{"", 0, 20, false, true, "1 de 2"},   {"0", 0, 20, false, true, "1 de 2"},
               {"20", 20, 1, true, false, "2 de 2"}, {"19", 19, 2, true, false, "2 de 2"},
               {"21", 0, 20, false, true, "1 de 2"}, {"500", 0, 20, false, true, "1 de 2"},
               {"-3", 0, 20, false, true, "1 de 2"}};
  for (const auto& c : casos) {
    auto m = Modulo();
    std::string html = Lista(*m, {{"DEMOS", "PAG"}, {"DESDE", c.desde}});
    EXPECT_EQ(m->ModoLista, 'D');
    // The database gives the page and the first row of the next one.
    EXPECT_TRUE(m->ListaPaginada);
    EXPECT_EQ(m->ListaResultados.size(), c.filas + (c.sig ? 1u : 0u)) << c.desde;
    EXPECT_EQ(Cuenta(html, "<TR class=impar") + Cuenta(html, "<TR class=par"), c.filas) << c.desde;
    EXPECT_NE(html.find("<TD align=\"right\">" + std::to_string(700 + c.primera) + "</TD>"), std::string::npos) << c.desde;
    EXPECT_EQ(!m->TextoAnterior.empty(), c.ant) << c.desde;
    EXPECT_EQ(!m->TextoSiguiente.empty(), c.sig) << c.desde;
    EXPECT_EQ(IndicadorPagina(*m), std::string("P\xE1gina ") + c.pagina) << c.desde;
  }
  // A list without pages is one page; an empty list shows no indicator.
  auto u = Modulo();
  Lista(*u, {{"DIAS", "2"}});
  EXPECT_EQ(IndicadorPagina(*u), "P\xE1gina 1 de 1");
  auto v = Modulo();
  Lista(*v, {{"PID", "999999"}});
  EXPECT_EQ(IndicadorPagina(*v), "");
  // A list read whole and paged while it is shown (dialects without paging).
  auto w = Modulo();
  w->ListaResultados.assign(45, {"1001"});
  w->TamPagina = 20;
  for (auto [desde, pagina] : {std::pair{0, "1 de 3"}, {20, "2 de 3"}, {40, "3 de 3"}, {45, "1 de 3"}, {5, "2 de 3"}}) {
    w->FechaDesde = desde;
    EXPECT_EQ(IndicadorPagina(*w), std::string("P\xE1gina ") + pagina) << desde;
  }
  auto m = Modulo();
  Lista(*m, {{"DEMOS", "PAG' OR '1'='1"}, {"DESDE", "0"}});
  EXPECT_EQ(m->ListaResultados.size(), 0u);
  auto p = Modulo();
  Lista(*p, {{"DEMOS", "PAG"}, {"DESDE", "0"}});
  // The next page posts the session: no address carries it.
  EXPECT_EQ(p->TextoSiguiente,
            "<a href=\"#\" border=0 title=\"Siguientes\" onclick=\"return enviaConSesion({accion: 'lista', Demos: "
            "'PAG', desde: '20', SESIONID: 'S1'})\"><img src=\"public/images/Siguiente.png\" width=16 "
            "alt=\"Siguientes\"></a>");
}

TEST_F(ListasTest, FiltroSoloSiEsDelUsuario) {
  auto m = Modulo();
  Lista(*m, {{"FECHA", D(3)}, {"HASTA", D(0)}, {"FILTRO", "DEMO2='C1'"}});
  EXPECT_EQ(m->ListaResultados.size(), 3u);
  auto s = Modulo();
  Lista(*s, {{"FECHA", D(3)}, {"HASTA", D(0)}, {"FILTRO", "*"}});
  EXPECT_EQ(s->ListaResultados.size(), 5u);
  auto b = Modulo();
  EXPECT_THROW(Lista(*b, {{"FILTRO", "1=1) OR (1=1"}}), Error);
  auto c = Modulo();
  EXPECT_THROW(Lista(*c, {{"FILTRO", "demo2='c1'"}}), Error);
}

TEST_F(ListasTest, FicheroCsv) {
  auto m = Modulo();
  Lista(*m, {{"FECHA", D(0)}});
  std::string csv = Csv(*m);
  std::string cab = "\"N\xBA Historia\",\"Nombre\",\"E\",\"An\xE1lisis\",\"Fecha\",\"M\xE9" "dico\",\"Cama\",\"Pruebas\"\r\n";
  EXPECT_EQ(csv.substr(0, cab.size()), cab);
  // Quotes doubled; a cell that starts like a formula is made inert.
  EXPECT_NE(csv.find("\"1002\",\"O'BRIEN <b>MU\xD1OZ</b>,JOS\xC9\",\"N\",\"504\",\"" + TextoFecha(Dia(0)) +
                     "\",\"Dra. M01\",\"Cama =HYPERLINK(\"\"x\"\")\",\"GLU,UREA\"\r\n"),
            std::string::npos)
      << csv;
  auto f = Modulo();
  Lista(*f, {{"SID", "508"}});
  EXPECT_NE(Csv(*f).find("\r\n\"1003\",\"'=SUMA(A1) ,@X\",\"N\",\"508\","), std::string::npos) << Csv(*f);
  // The file's name is not the session's and differs between sessions.
  std::string n1 = NombreCsv(*f);
  f->Usuario.SesionId = "S2";
  std::string n2 = NombreCsv(*f);
  EXPECT_EQ(n1.size(), 32u);
  EXPECT_EQ(n1.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(n1, n2);
  EXPECT_EQ(BotonCsv(*f), " <a href=\"./pdf/" + n2 + ".csv\" border=0><img src=\"public/images/csv.gif\" alt=\"CSV\"></a>");
}

TEST_F(ListasTest, MarcasDeIncidenciaBloqueoYWeb) {
  PonNucleus("INCI=INC\nBLOQUEO=BLOQUEADO\nWEB=A.EXTRA0\n");
  auto m = Modulo();
  std::string html = Lista(*m, {{"PID", "1001"}});
  EXPECT_NE(html.find("<img src=\"public/images/warning.png\" title=\"Muestra &lt;hemolizada&gt;\" alt=\"Incidencia\">"), std::string::npos)
      << html;
  EXPECT_NE(html.find("<img src=\"public/images/web.gif\"  hint=\"\" alt=\"Web\">"), std::string::npos);
  EXPECT_NE(html.find("web.gif\"  hint=\"\" alt=\"Web\"><img src=\"public/images/nada.gif\"  hint=\"\" alt=\"\">"
                      "<img src=\"public/images/nada.gif\"  hint=\"\" alt=\"\">"),
            std::string::npos);
  Shell("sqlite3 " + dir_ + "/lab.db \"UPDATE ADATOS SET BLOQUEADO='1' WHERE SID=502\"");
  auto b = Modulo();
  html = Lista(*b, {{"PID", "1001"}});
  EXPECT_EQ(Cuenta(html, "Candado.png"), 1u);
  Shell("sqlite3 " + dir_ + "/lab.db \"UPDATE ADATOS SET BLOQUEADO='0' WHERE SID=502\"");
}

TEST_F(ListasTest, ListaExternaDaUnMensajeClaro) {
  auto m = Modulo("DEMO0='#PERFIL/C01'");
  try {
    Lista(*m, {});
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("servicio externo"), std::string::npos);
  }
}

TEST_F(ListasTest, Monitor) {
  auto m = Modulo();
  m->Usuario.Filtros = "Cama 1=DEMO2='C1'\\Urgentes=DEMO3='U'";
  m->ListCampos.Pon("DIAS", "3");
  m->ListCampos.Pon("PID", "1001");
  SeleccionaMonitor(*m);
  EXPECT_EQ(m->ModoLista, 'M');
  std::string html = TablaMonitor(*m);
  // Only bed C1 and still open: 501 and 502.
  EXPECT_EQ(m->ListaResultados.size(), 2u);
  EXPECT_NE(html.find("<TR class=\"cablistado\" align=\"right\"><TD COLSPAN=\"11\">Total An\xE1lisis: 2</TD></TR>\r\n"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("naranja.gif"), std::string::npos);
  auto s = Modulo();
  s->Usuario.DemosL = "";
  s->Usuario.Filtros = "";
  SeleccionaMonitor(*s);
  EXPECT_NE(TablaMonitor(*s).find("<TD COLSPAN=\"9\">"), std::string::npos);
}

TEST_F(ListasTest, EstadoDeEnvios) {
  auto m = Modulo();
  m->Usuario.Grupo = "C01";
  std::string html = EstadoEnvios(*m);
  std::string hoy = TextoFecha(Dia(0)), ant = TextoFecha(Dia(2));
  // Today: 3 analyses, 1 incomplete, the unconfirmed one (-1) now counts as sent.
  EXPECT_NE(html.find("<tr class=\"impar\" align=\"center\"><TD><input type=\"image\" src=\"public/images/consulta.gif\" "
                      "alt=\"Consulta An\xE1lisis " + hoy + "\" border=\"0\" onclick=\"return HazParametros(" + D(0) +
                      ",'L','')\"></TD><td align=\"right\">" + hoy + "</td><td>1</td><TD>0</TD><TD></TD><TD>2</TD>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<tr class=\"par\"   align=\"center\">"), std::string::npos);
  EXPECT_NE(html.find("alt=\"Informes Completos " + ant + "\""), std::string::npos);
  // The month-old date, all sent, is gone; a total row follows.
  EXPECT_EQ(html.find(TextoFecha(Dia(30))), std::string::npos);
  EXPECT_NE(html.find("<td colspan=2></td><td>1</td>"), std::string::npos);
  EXPECT_EQ(Shell("sqlite3 " + dir_ + "/lab.db \"SELECT COUNT(*) FROM ENVIOSWEB WHERE CENTRO='C01'\""), "4\n");
  EXPECT_EQ(html.find(">7<"), std::string::npos);
}

TEST_F(ListasTest, ArbolDeSecciones) {
  auto m = Modulo();
  std::string html = ListaCatalogo(*m, "LISTACAT");
  EXPECT_EQ(html.find("<TABLE class=\"seccion\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\">\r\n"), 0u);
  EXPECT_NE(html.find("<tr ID=\"01\" style=\"display:none\"><td>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
                      "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; <img src=\"public/images/dos.gif\" border=\"0\" "
                      "onclick=\"visualiza('01_02')\" onmouseover=\"over()\" alt=\"\"> <input type=\"image\" "
                      "src=\"public/images/consulta.gif\" alt=\"B\xFAsqueda en Glucosa y derivados\" "
                      "onclick=\"seccion('01-02-')\"> Glucosa y derivados </td></tr>\r\n"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<tr ID=\"01_02\" style=\"display:none\">"), std::string::npos);
  EXPECT_NE(html.find("<tr ><td> <img src=\"public/images/cero.gif\" border=\"0\"  alt=\"\">"), std::string::npos);
  EXPECT_NE(html.find("onclick=\"visualiza('01')\""), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 9), "</TABLE\r\n");
}

TEST_F(ListasTest, BusquedaEnCatalogo) {
  struct Caso {
    const char* accion;
    int tipo;
    bool libre;
    const char* buscador;
    const char* sector;
    std::vector<std::string> codigos;
    size_t casillas;
    const char* nombreSeccion = "";
  } casos[] = {
      {"CATALOGOL", 2, true, "glu", "", {"GLU", "XGL"}, 0},        // code contains GLU, or optional name GLU
      {"MASPRUEBAS", 2, true, "GLU", "", {"GLU", "XGL"}, 2},
      {"CATALOGOL", 1, true, "GLU", "", {"GLU"}, 0},               // open catalogue: published only
      {"CATALOGOL", 1, false, "GLU", "", {"GLU", "XGL"}, 0},
      {"CATALOGOL", 2, true, "", "01-02-", {"CURVA", "GLU", "UREA"}, 0},
      {"CATALOGOL", 2, true, "%", "", {}, 0},
      {"CATALOGOL", 2, true, "'\x80", "", {}, 0},
      {"MASPRUEBAS", 2, true, "CULT", "", {"CULT"}, 0},           // sample "*": no check box
      // A section's magnifier takes in its subsections; a level-3 code is exact.
      {"CATALOGOL", 2, true, "", "01--", {"CURVA", "GLU", "XGL", "UREA"}, 0},
      {"CATALOGOL", 2, true, "", "02--", {"HEMO"}, 0},
      {"CATALOGOL", 2, true, "", "01-02-03", {"CURVA"}, 0},
      {"CATALOGOL", 2, true, "", "01-02", {"CURVA", "GLU", "UREA"}, 0},
      // The section search by name: words in any case, with or without accents.
      {"CATALOGOL", 2, true, "", "", {"CURVA", "GLU", "XGL", "UREA"}, 0, "bioquimica"},
      {"CATALOGOL", 2, true, "", "", {"CURVA", "GLU", "UREA"}, 0, "  derivados GLUCOSA "},
      {"CATALOGOL", 2, true, "", "", {"CURVA"}, 0, "curvas"},
      {"CATALOGOL", 2, true, "", "", {}, 0, "microbiolog\xED" "a"},
      {"CATALOGOL", 2, true, "", "", {}, 0, "%"},
      {"CATALOGOL", 2, true, "GLU", "", {"GLU", "XGL"}, 0, "hematolog\xED" "a"},   // the code search comes first
      {"MASPRUEBAS", 2, true, "", "", {"HEMO"}, 1, "HEMATOLOG\xCD" "A"},
  };
  for (const auto& c : casos) {
    auto m = Modulo();
    m->CatalogoLibre = c.libre;
    m->ListCampos.Pon("ACCION", c.accion);
    m->ListCampos.Pon("BUSCADOR", c.buscador);
    m->ListCampos.Pon("SECTOR", c.sector);
    m->ListCampos.Pon("NOMBRESECCION", c.nombreSeccion);
    std::string html = ListaCatalogo(*m, c.tipo == 1 ? "LISTACAT" : "LISTACAT2");
    std::vector<std::string> hallados;
    const std::string marca = "return prueba('";
    for (size_t p = html.find(marca); p != std::string::npos; p = html.find(marca, p + 1))
      hallados.push_back(html.substr(p + marca.size(), html.find('\'', p + marca.size()) - p - marca.size()));
    EXPECT_EQ(hallados, c.codigos) << c.buscador << c.sector << c.nombreSeccion;
    EXPECT_EQ(Cuenta(html, "type=\"checkbox\""), c.casillas) << c.buscador;
  }
  auto m = Modulo();
  m->ListCampos.Pon("ACCION", "MASPRUEBAS");
  m->ListCampos.Pon("BUSCADOR", "GLU");
  std::string html = ListaCatalogo(*m, "LISTACAT2");
  EXPECT_NE(html.find("<TR class=\"impar\"><TD><input type=\"checkbox\" name=\"PRU-GLU\" id=\"GLU\" value=\"Glucosa\">"
                      "</TD><TD><input type=\"image\" src=\"public/images/prueba.gif\" alt=\"Ficha de GLU\" "
                      "border=\"0\" onclick=\"return prueba('GLU')\"></TD><TD>GLU</TD><TD>Glucosa</TD><TD align=\"right\">GLUC</TD><TD>Glucosa y "
                      "derivados</TD></TR>\r\n"),
            std::string::npos)
      << html;
}

TEST_F(ListasTest, MicrobiologiaYFichaDePrueba) {
  auto m = Modulo();
  std::string html = ListaCatalogo(*m, "LISTACATM");
  EXPECT_NE(html.find("<TR class=\"impar\"><TD><input type=\"checkbox\" name=\"PRU-CULT\" id=\"CULT\" value=\"Cultivo de "
                      "orina\"></TD><TD><input type=\"image\" src=\"public/images/prueba.gif\" alt=\"Ficha de "
                      "CULT\" border=\"0\" onclick=\"return prueba('CULT')\"><TD>CULT</TD>"),
            std::string::npos)
      << html;
  EntradaCatalogo(*m, "GLU");
  EXPECT_EQ(m->ListCampos.Valor("DESCRIPCION"), "Glucosa");
  EXPECT_EQ(m->ListCampos.Valor("CLASE"), "1");
  EXPECT_EQ(m->ListCampos.Valor("PRECIO"), "12");
  EXPECT_EQ(m->ListCampos.Valor("PLAZO"), "1 d\xED" "a");
  auto u = Modulo();
  EntradaCatalogo(*u, "UREA");
  EXPECT_EQ(u->ListCampos.Valor("DESCRIPCION"), "Urea");
  EXPECT_EQ(u->ListCampos.Valor("PRECIO"), "");
  auto n = Modulo();
  size_t antes = n->ListCampos.Cuenta();
  EntradaCatalogo(*n, "NOEXISTE");
  EXPECT_EQ(n->ListCampos.Cuenta(), antes);
}

// A patient's recent reports: the user's analyses of the last half year,
// newest first, each with its status and report button.
TEST_F(ListasTest, InformesRecientesDelPaciente) {
  auto m = Modulo();
  m->ListCampos.Pon("PID", "1001");
  std::string html = EtiquetaLista(*m, "INFORMES");
  EXPECT_EQ(html.rfind("<tr class=\"cablistado\" align=\"center\"><td>E</td><td>An\xE1lisis</td><td>Fecha</td>"
                       "<td>Pruebas</td><td>&nbsp;</td></tr>", 0), 0u) << html;
  EXPECT_NE(html.find("<tr class=\"impar\" valign=\"top\"><td align=\"center\"><img src=\"public/images/azul.gif\""),
            std::string::npos) << html;
  EXPECT_NE(html.find("</td><td align=\"right\">501</td><td align=\"right\">" + TextoFecha(Dia(1)) + "</td><td><span"),
            std::string::npos);
  EXPECT_NE(html.find("alt=\"Informe 501 " + TextoFecha(Dia(1)) + " \" border=\"0\" onclick=\"return HazParametros(501," +
                      D(1) + ",'')\"></TD></tr>\r\n"), std::string::npos);
  EXPECT_EQ(Cuenta(html, "<tr class=\"impar\"") + Cuenta(html, "<tr class=\"par\""), 24u);
  EXPECT_LT(html.find(">501<"), html.find(">503<"));
  EXPECT_EQ(html.find(">602<"), std::string::npos);  // another doctor's
  // Analyses older than half a year are left out; a patient with none of the
  // user's analyses, no patient and "-" give nothing at all.
  auto v = Modulo();
  v->ListCampos.Pon("PID", "1003");
  html = EtiquetaLista(*v, "INFORMES");
  EXPECT_NE(html.find(">508<"), std::string::npos);
  EXPECT_EQ(html.find(">531<"), std::string::npos);
  for (const char* pid : {"2001", "", "-", "' OR '1'='1"}) {
    auto o = Modulo();
    o->ListCampos.Pon("PID", pid);
    EXPECT_EQ(EtiquetaLista(*o, "INFORMES"), "") << pid;
  }
  // A patient's session sees only its own.
  auto p = Modulo("");
  p->PidPaciente = "1002";
  p->ListCampos.Pon("PID", "1001");
  EXPECT_EQ(EtiquetaLista(*p, "INFORMES"), "");
}

TEST_F(ListasTest, SolicitudesDelPaciente) {
  auto m = Modulo();
  m->ListCampos.Pon("PID", "1001");
  std::string html = EtiquetaLista(*m, "CITAS");
  EXPECT_EQ(html.rfind("<tr class=\"cablistado\" align=\"center\"><td>Solicitud</td><td>Fecha</td><td>Pruebas</td>"
                       "<td></td></tr><tr class=\"impar\" align=\"right\" valign=\"top\"><td>101</td><td>" +
                       TextoFecha(Dia(0)) + "</td><td align=\"left\"><span class=\"pruebas\"", 0), 0u) << html;
  EXPECT_NE(html.find("alt=\"Modificar Solicitud 101 " + TextoFecha(Dia(0)) + "\" onclick=\"peticion(101,'" + D(0) +
                      "')\"></td></tr>\r\n<tr class=\"par\""), std::string::npos) << html;
  EXPECT_NE(html.find("<td>102</td>"), std::string::npos);
  EXPECT_EQ(html.find("<td>104</td>"), std::string::npos);  // removed
  // Another doctor's patient: the header alone.
  auto o = Modulo();
  o->ListCampos.Pon("PID", "2001");
  EXPECT_EQ(EtiquetaLista(*o, "CITAS").find("<td>201</td>"), std::string::npos);
}

TEST_F(ListasTest, SolicitudesPorDia) {
  auto m = Modulo();
  std::string html = EtiquetaLista(*m, "LISTAPET");
  std::string hoy = TextoFecha(Dia(0));
  EXPECT_EQ(html.rfind("<tr class=\"impar\" align=\"right\"><td align=\"right\"><input type=\"image\" "
                       "src=\"public/images/consulta.gif\" alt=\"Consulta Solicitudes " + hoy + "\" onclick=\"busqueda('" +
                       D(0) + "')\"></td><td>" + hoy + "</td><td>2</td><td align=\"center\"><input type=\"image\" "
                       "src=\"public/images/peticiones.gif\" alt=\"Crear Solicitud para " + hoy +
                       "\" onclick=\"return peticion('" + D(0) + "')\"></td></tr>\r\n<tr class=\"par\"", 0), 0u)
      << html;
  EXPECT_NE(html.find("<td>" + TextoFecha(Dia(3)) + "</td><td>1</td>"), std::string::npos);
  EXPECT_EQ(html.substr(html.rfind("<tr")),
            "<tr class=\"cablistado\" align=\"right\"><td colspan=\"2\">Total Solicitudes</td><td>3</td><td></td></tr>");
}

TEST_F(ListasTest, BusquedaDeSolicitudes) {
  struct Caso {
    std::vector<std::pair<std::string, std::string>> campos;
    std::vector<std::string> numeros;
  } casos[] = {
      {{{"PID", "1001"}}, {"101", "102"}},
      {{{"NOMBRE", "o'brien"}}, {"103"}},
      {{{"NOMBRE", "%"}}, {}},
      {{{"SIDACTUAL", "103"}}, {"103"}},
      {{{"SIDACTUAL", "103"}, {"FECHAACTUAL", D(3)}}, {}},
      {{{"FECHAACTUAL", TextoFecha(Dia(0))}}, {"101", "103"}},
      {{{"PID", "2001"}}, {}},
  };
  for (const auto& c : casos) {
    auto m = Modulo();
    for (auto& [n, v] : c.campos) m->ListCampos.Pon(n, v);
    SeleccionaPeticiones(*m);
    std::string html = EtiquetaLista(*m, "LISTAPETLT");
    std::vector<std::string> vistos;
    for (size_t p = html.find("<td align=\"right\">"); p != std::string::npos; p = html.find("<td align=\"right\">", p + 1)) {
      std::string v = html.substr(p + 18, html.find('<', p + 18) - p - 18);
      if (!v.empty() && v.find('/') == std::string::npos) vistos.push_back(v);
    }
    EXPECT_EQ(vistos, c.numeros) << c.campos[0].first << "=" << c.campos[0].second;
    EXPECT_NE(html.find("<td colspan=\"4\">Total Solicitudes</td><td>" + std::to_string(c.numeros.size()) + "</td>"),
              std::string::npos);
  }
  // Row bytes, names escaped.
  auto m = Modulo();
  m->ListCampos.Pon("PID", "1002");
  SeleccionaPeticiones(*m);
  std::string html = EtiquetaLista(*m, "LISTAPETLT");
  EXPECT_EQ(html.rfind("<TR class=\"cablistado\"><TD>N\xBA Historia</TD><TD>Nombre</TD><TD>Solicitud</TD><TD>Fecha</TD>"
                       "<TD></TD></TR>\r\n<tr class=\"impar\"><td>1002</td><td>O'BRIEN &lt;b&gt;X&lt;/b&gt;, ANA</td>"
                       "<td align=\"right\">103</td>", 0), 0u) << html;
  // Without the validated ones; with no criterion, or one that is not a number.
  auto v = Modulo();
  v->Usuario.Valida = false;
  v->ListCampos.Pon("PID", "1001");
  SeleccionaPeticiones(*v);
  EXPECT_EQ(EtiquetaLista(*v, "LISTAPETLT").find(">102<"), std::string::npos);
  auto n = Modulo();
  SeleccionaPeticiones(*n);
  EXPECT_THROW(EtiquetaLista(*n, "LISTAPETLT"), Error);
  auto b = Modulo();
  b->ListCampos.Pon("SIDACTUAL", "1 OR 1=1");
  EXPECT_THROW(SeleccionaPeticiones(*b), Error);
}

}  // namespace
}  // namespace vv
