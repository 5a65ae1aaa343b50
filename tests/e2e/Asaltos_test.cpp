// Findings of an outside probe replayed through the real program in a demo
// site, on SQLite and on PostgreSQL (when VV_TEST_PGSERVER names a server):
// deliveries and logins under a database held write-locked (nothing is
// delivered or let in without its audit row, and the request waits for the
// lock once, not once per statement), and the audit rows of every way a
// report or a patient's results leave the laboratory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "SitioDemo.h"
#include "platform/Files.h"
#include "web/Auditoria.h"

using vv::test::Answer;
using vv::test::Quote;
using vv::test::Shell;

namespace {

const char kVivo[] = "'3000-01-01 00:00:00'";

std::string Parte(const std::string& fila, int n) {
  size_t p = 0;
  for (int i = 0; i < n; ++i) p = fila.find('|', p) + 1;
  return fila.substr(p, fila.find('|', p) - p);
}

class Asaltos : public vv::test::SitioDemoTest {
 protected:
  std::string Sesion(const std::string& usr, const std::string& pwd) const {
    return SitioDemoTest::Sesion("ACCION=ACCESO&USR=" + usr + "&PWD=" + pwd);
  }
  int Cuenta(const std::string& sql) const { return std::atoi(Valor(sql).c_str()); }
  int Filas2(const std::string& modulo) const {
    return Cuenta("SELECT COUNT(*) FROM LOPD2 WHERE MODULO='" + modulo + "'");
  }
  // The generated PDF an answer page points at ("" when none).
  std::string PdfDe(const Answer& a) const {
    std::smatch m;
    if (!std::regex_search(a.body, m, std::regex("url=(pdf/[0-9A-Za-z-]+\\.pdf)"))) return "";
    return S().CgiBin() + m[1].str();
  }
  // Every file of the generated folder, hidden ones aside.
  std::string Generados() const { return Shell("ls " + Quote(S().CgiBin() + "pdf")); }
  // Sets a line of nucleus.ini; the returned text puts the file back.
  std::string AjustaNucleo(const std::string& nombre, const std::string& valor) const {
    std::string ini = S().CgiBin() + "nucleus.ini";
    std::string antes = vv::ReadWholeFile(ini).value_or("");
    Shell("sed -i '/^" + nombre + "=/d' " + Quote(ini) + " && printf '" + nombre + "=" + valor + "\\r\\n' >> " +
          Quote(ini));
    return antes;
  }
};

// Holds the database's write lock for its life: other processes read, but
// every write waits. SQLite: an IMMEDIATE transaction; PostgreSQL: the
// tables a request writes locked in EXCLUSIVE mode (reads go on).
class BloqueoEscritura {
 public:
  BloqueoEscritura(const vv::test::Site& s, const std::string& tipo, const std::string& consulta)
      : marca_(s.Dir() + "/run/bloqueo-escritura") {
    Shell("mkdir -p " + Quote(s.Dir() + "/run"));
    std::string espera = "touch " + marca_ + "\\n";
    std::string bucle = "while [ -e " + marca_ + " ]; do sleep 0.1; done\\n";
    if (tipo == "sqlite") {
      Shell("(printf 'BEGIN IMMEDIATE;\\nINSERT INTO ACCESOS (CODIGO) VALUES (\\047ZZ\\047);\\n.shell " + espera +
            ".shell " + bucle + "ROLLBACK;\\n' | timeout 60 sqlite3 " + Quote(s.Dir() + "/data/lab.db") +
            " >/dev/null 2>&1 &)");
    } else {
      std::string psql = consulta.substr(0, consulta.rfind(" -c"));
      Shell("(printf 'BEGIN;\\nLOCK TABLE LOPD1, LOPD2, LOPD3, AVALOR, BVALOR, PACINTENTOS, WEBUSR, WEBDNILOG IN "
            "EXCLUSIVE MODE;\\n\\\\! " + espera + "\\\\! " + bucle + "ROLLBACK;\\n' | timeout 60 env " + psql +
            " >/dev/null 2>&1 &)");
    }
    for (int i = 0; i < 200 && !vv::FileExists(marca_); ++i) usleep(50000);
  }
  ~BloqueoEscritura() {
    unlink(marca_.c_str());
    usleep(400000);
  }
  bool Tomado() const { return vv::FileExists(marca_); }

 private:
  std::string marca_;
};

double Segundos(std::chrono::steady_clock::time_point desde) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
}

// Under a write lock a report, a patient's analysis link and a staff login
// all fail as one: no PDF (not even a temporary one), no session, and the
// request answers after the lock limit once (2 s here), not after the limit
// of every statement that writes (five and more of them for the link).
TEST_P(Asaltos, NadaSinSuAuditoriaBajoBloqueo) {
  std::string analisis = Valor(std::string("SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.PID='100006' AND A.BAJA=") +
                               kVivo + " AND NOT EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND "
                               "V.FECHA=A.FECHA AND V.STATUS IN ('D','F','P','R','d','r')) ORDER BY A.FECHA DESC");
  ASSERT_FALSE(analisis.empty());
  std::string sid = Parte(analisis, 0), fecha = Parte(analisis, 1);
  std::string sesion = Sesion("ADMIN", "demo-admin");
  ASSERT_FALSE(sesion.empty());
  std::string ini = S().CgiBin() + "nucleus.ini";
  std::string antes = AjustaNucleo("TiempoBloqueo", "2");
  AjustaNucleo("TiempoBloqueoPeticion", "2");
  std::string generados = Generados();
  int lopd2 = Cuenta("SELECT COUNT(*) FROM LOPD2");
  {
    BloqueoEscritura bloqueo(S(), GetParam(), Consulta());
    ASSERT_TRUE(bloqueo.Tomado());
    struct Caso {
      std::string nombre, query;
    } casos[] = {
        {"informe", "ACCION=INFORME&XSID=" + sid + "&XFECHA=" + fecha + "&SESIONID=" + sesion},
        {"enlace del paciente", "ACCION=UNO&USR=100006&PWD=" + sid},
        {"entrada", "ACCION=ACCESO&USR=DRAPENA&PWD=pena2024"},
    };
    for (const Caso& c : casos) {
      auto inicio = std::chrono::steady_clock::now();
      Answer a = S().Get(c.query);
      double s = Segundos(inicio);
      EXPECT_EQ(PdfDe(a), "") << c.nombre << ": " << a.body.substr(0, 300);
      std::string abierta = vv::test::SesionDe(a.body);
      EXPECT_TRUE(abierta.empty() || abierta == sesion) << c.nombre << ": " << abierta;
      EXPECT_LT(s, 4.5) << c.nombre;
      EXPECT_EQ(Generados(), generados) << c.nombre;
    }
  }
  vv::WriteWholeFile(ini, antes);
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LOPD2"), lopd2);
  // Once the lock is gone the same link delivers, with its row.
  Answer a = S().Get("ACCION=UNO&USR=100006&PWD=" + sid);
  EXPECT_NE(PdfDe(a), "") << a.body.substr(0, 300);
  EXPECT_GT(Cuenta("SELECT COUNT(*) FROM LOPD2 WHERE SID=" + sid + " AND FECHA=" + fecha + " AND MODULO='W'"), 0);
}

// Every way a patient's results leave the laboratory leaves its audit row:
// the archived report (signed like a composed one), a stored document, each
// analysis shown by the evolution page and drawn by the graphs document, and
// each list exported as CSV.
TEST_P(Asaltos, CadaEntregaConSuAuditoria) {
  std::string sesion = Sesion("DRAPENA", "pena2024");
  ASSERT_FALSE(sesion.empty());
  auto pide = [&](const std::string& q) { return S().Get(q + "&SESIONID=" + sesion); };

  std::string archivado = Valor("SELECT SID, FECHA FROM DOCUMENTOS WHERE PRUEBA='KALDREN'");
  ASSERT_FALSE(archivado.empty());
  std::string asid = Parte(archivado, 0), afecha = Parte(archivado, 1);
  int antes = Cuenta("SELECT COUNT(*) FROM LOPD2 WHERE SID=" + asid + " AND FECHA=" + afecha + " AND MODULO='W'");
  std::string pdf = PdfDe(pide("ACCION=INFORME&XSID=" + asid + "&XFECHA=" + afecha));
  ASSERT_NE(pdf, "");
  EXPECT_EQ(Cuenta("SELECT COUNT(*) FROM LOPD2 WHERE SID=" + asid + " AND FECHA=" + afecha + " AND MODULO='W'"),
            antes + 1);
  std::string firma = Shell("pdfsig " + Quote(pdf) + " 2>&1");
  EXPECT_NE(firma.find("Signature #1"), std::string::npos) << firma;
  EXPECT_EQ(firma.find("Signature #2"), std::string::npos) << firma;
  EXPECT_NE(Shell("pdftotext " + Quote(pdf) + " - 2>/dev/null").find("Informe archivado"), std::string::npos);
  // An archived report signed already keeps its own signature, byte for byte.
  std::string original = Valor("SELECT DATOS FROM DOCUMENTOS WHERE PRUEBA='KALDREN'");
  std::string firmado = Shell("base64 -w0 " + Quote(pdf));
  Ejecuta("UPDATE DOCUMENTOS SET DATOS='B64" + firmado + "' WHERE PRUEBA='KALDREN'");
  std::string otra = PdfDe(pide("ACCION=INFORME&XSID=" + asid + "&XFECHA=" + afecha));
  Ejecuta("UPDATE DOCUMENTOS SET DATOS='" + original + "' WHERE PRUEBA='KALDREN'");
  ASSERT_NE(otra, "");
  EXPECT_EQ(Shell("md5sum < " + Quote(otra)), Shell("md5sum < " + Quote(pdf)));

  std::string documento =
      Valor("SELECT D.SID, D.FECHA, D.PRUEBA FROM DOCUMENTOS D, ADATOS A WHERE D.PRUEBA NOT IN ('KALDREN', '-') "
            "AND A.SID=D.SID AND A.FECHA=D.FECHA AND A.DEMO1='M01' ORDER BY D.SID");
  ASSERT_FALSE(documento.empty());
  int wd = Filas2(vv::kModuloDocumento);
  EXPECT_NE(PdfDe(pide("ACCION=PDF&XSID=" + Parte(documento, 0) + "&XFECHA=" + Parte(documento, 1) +
                       "&PRUEBA=" + Parte(documento, 2))),
            "");
  EXPECT_EQ(Filas2(vv::kModuloDocumento), wd + 1);

  // The doctor's follow-up patient: the one of hers with most analyses.
  std::string seguido = Parte(Valor(std::string("SELECT PID, COUNT(*) FROM ADATOS WHERE DEMO1='M01' AND BAJA=") +
                                    kVivo + " GROUP BY PID ORDER BY 2 DESC"),
                              0);
  int we = Filas2(vv::kModuloEvolucion);
  Answer evo = pide("ACCION=EVOLUCION&PID=" + seguido + "&POS=0");
  int columnas = 0;
  for (size_t p = evo.body.find("<th align=center>"); p != std::string::npos; p = evo.body.find("<th align=center>", p + 1))
    ++columnas;
  EXPECT_EQ(columnas, 10) << evo.body.substr(evo.body.find("<body"), 1500);
  EXPECT_EQ(Filas2(vv::kModuloEvolucion), we + columnas);

  std::string evolucion = Valor(std::string("SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.PID='") + seguido +
                                "' AND A.DEMO1='M01' AND A.BAJA=" + kVivo + " AND NOT EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID"
                                " AND V.FECHA=A.FECHA AND V.STATUS IN ('D','F','P','R','d','r')) ORDER BY A.FECHA DESC");
  int wg = Filas2(vv::kModuloGraficos);
  EXPECT_NE(PdfDe(pide("ACCION=INFORME&XSID=" + Parte(evolucion, 0) + "&XFECHA=" + Parte(evolucion, 1) + "&TIPO=G")),
            "");
  // The analysis itself and the earlier ones of the patient drawn with it.
  EXPECT_GT(Filas2(vv::kModuloGraficos), wg + 1);

  int wl = Filas2(vv::kModuloLista);
  Answer lista = pide("ACCION=LISTA");
  EXPECT_NE(lista.body.find(".csv"), std::string::npos);
  EXPECT_EQ(Filas2(vv::kModuloLista), wl + 1);

  // A patient's analysis link: one row for its one report, in the patient's name.
  std::string propio = Valor(std::string("SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.PID='100006' AND A.BAJA=") +
                             kVivo + " AND NOT EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND "
                             "V.FECHA=A.FECHA AND V.STATUS IN ('D','F','P','R','d','r')) ORDER BY A.FECHA DESC");
  ASSERT_FALSE(propio.empty());
  std::string usid = Parte(propio, 0);
  std::string filasUno = "SELECT COUNT(*) FROM LOPD2 WHERE SID=" + usid + " AND FECHA=" + Parte(propio, 1) +
                         " AND QUIEN='100006' AND MODULO='W'";
  int wu = Cuenta(filasUno);
  EXPECT_NE(PdfDe(S().Get("ACCION=UNO&USR=100006&PWD=" + usid)), "");
  EXPECT_EQ(Cuenta(filasUno), wu + 1);
}

// A wrong key leaves one audit row of a failed login, whether the code names
// a web user, a group or nothing at all; a known account's counter goes up by
// one with it.
TEST_P(Asaltos, CadaIntentoFallidoUnaFila) {
  struct Caso {
    std::string codigo, tabla;
  } casos[] = {{"DRLOPEZ", "WEBUSR"}, {"C01", "WEBGRUPOS"}, {"NOEXISTE", ""}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    std::string filas = "SELECT COUNT(*) FROM LOPD1 WHERE QUIEN='" + c.codigo + "' AND STATUS=3";
    std::string intentos = "SELECT INTENTOS FROM " + c.tabla + " WHERE CODIGO='" + c.codigo + "'";
    int f = Cuenta(filas);
    std::string n = c.tabla.empty() ? "" : Valor(intentos);
    Answer a = S().Get("ACCION=ACCESO&USR=" + c.codigo + "&PWD=mala");
    EXPECT_NE(a.body.find("Usuario y/o contrase\xF1" "a incorrectos"), std::string::npos) << a.body.substr(0, 300);
    EXPECT_EQ(Cuenta(filas), f + 1);
    if (c.tabla.empty()) continue;
    EXPECT_EQ(Cuenta(intentos), std::atoi(n.c_str()) + 1);
    Ejecuta("UPDATE " + c.tabla + " SET INTENTOS=" + n + " WHERE CODIGO='" + c.codigo + "'");
  }
}

INSTANTIATE_TEST_SUITE_P(Bases, Asaltos, ::testing::Values("sqlite", "postgresql"));

// A database server that freezes while the report's audit row is written (a
// relay that stops answering at the first statement naming LOPD2): the
// request's time limit ends it, and neither the row nor the report, nor any
// of its temporary files, is left behind.
TEST(AsaltosBase, InformeCortadoNoDejaNiFilaNiFichero) {
  const char* servidor = std::getenv("VV_TEST_PGSERVER");
  const char* puertoPg = std::getenv("VV_PG_PORT");
  if (!servidor || !puertoPg) GTEST_SKIP() << "VV_TEST_PGSERVER not set";
  std::string base = "vvcorte" + std::to_string(getpid());
  std::string conexion = std::string(servidor) + " dbname=" + base;
  vv::test::Site s(true, "--postgres '" + conexion + "' --crear-pg");
  auto psql = [&](const std::string& sql) {
    std::string r = Shell("psql -X -q -A -t '" + conexion + "' -c " + Quote(sql) + " 2>/dev/null");
    while (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
  };
  std::string sid = psql(std::string("SELECT A.SID FROM ADATOS A WHERE A.PID='100006' AND A.BAJA=") + kVivo +
                         " AND NOT EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA AND "
                         "V.STATUS IN ('D','F','P','R','d','r')) ORDER BY A.FECHA DESC LIMIT 1");
  ASSERT_FALSE(sid.empty());
  std::string dir = s.Dir() + "/congela";
  Shell("mkdir -p '" + dir + "' && (setsid '" + std::string(VV_SOURCE_DIR) + "/tests/pg/congela.py' " + puertoPg +
        " lopd2 > '" + dir + "/puerto' 2>/dev/null & echo $! > '" + dir + "/pid')");
  std::string puerto;
  for (int i = 0; i < 100 && puerto.empty(); ++i) {
    usleep(50000);
    puerto = Shell("head -1 '" + dir + "/puerto'");
    while (!puerto.empty() && puerto.back() == '\n') puerto.pop_back();
  }
  ASSERT_FALSE(puerto.empty());
  Shell("sed -i 's/Port=" + std::string(puertoPg) + ";/Port=" + puerto + ";/' '" + s.CgiBin() + "nucleus.ini'");
  Shell("sed -i '/^\\[ACCESO\\]/a TIEMPOPETICION=4' '" + s.CgiBin() + "varuvaro.ini'");
  std::string antes = Shell("ls -A '" + s.CgiBin() + "pdf' | grep -v '^\\.'");
  Answer a = s.Get("ACCION=UNO&USR=100006&PWD=" + sid);
  Shell("kill $(cat '" + dir + "/pid') 2>/dev/null");
  EXPECT_NE(a.body.find("tiempo l\xEDmite"), std::string::npos) << a.body.substr(0, 400);
  EXPECT_EQ(Shell("ls -A '" + s.CgiBin() + "pdf' | grep -v '^\\.'"), antes);
  EXPECT_NE(Shell("cat '" + s.CgiBin() + "'log/*.LOG").find("Informe escrito"), std::string::npos);
  EXPECT_EQ(psql("SELECT COUNT(*) FROM LOPD2 WHERE SID=" + sid), "0");
  Shell("psql -X -q '" + std::string(servidor) + " dbname=postgres' -c 'DROP DATABASE " + base +
        " WITH (FORCE)' >/dev/null 2>&1");
}

}  // namespace
