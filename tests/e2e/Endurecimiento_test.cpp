// Defences against an outside visitor, through the real program in a demo
// site: oversized values, floods of fields, stored values, lock-outs, keys in
// the log, file modes and a database that is missing or held locked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Site.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Odbc.h"

using vv::test::Answer;
using vv::test::Shell;
using vv::test::Site;

namespace {

namespace fs = std::filesystem;

class Endurecimiento : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_ = new Site(true); }
  static void TearDownTestSuite() { delete site_; }

  static std::string Sql(const std::string& sql) {
    return Shell("sqlite3 '" + site_->Dir() + "/data/lab.db' \"" + sql + "\"");
  }
  // Total size of the site's log files.
  static long long TamanoLog() {
    long long n = 0;
    for (auto& e : fs::directory_iterator(site_->CgiBin() + "log")) n += static_cast<long long>(e.file_size());
    return n;
  }
  static std::string TextoLog() { return Shell("cat " + site_->CgiBin() + "log/*.LOG 2>/dev/null"); }
  // The newest log file of the site.
  static std::string UltimoLog() {
    std::string r;
    fs::file_time_type t{};
    for (auto& e : fs::directory_iterator(site_->CgiBin() + "log"))
      if (r.empty() || e.last_write_time() > t) r = e.path().string(), t = e.last_write_time();
    return r;
  }
  static std::string SesionDe(const Answer& a) {
    size_t p = a.body.find("SESIONID");
    if (p == std::string::npos) return "";
    size_t v = a.body.find("value=\"", p);
    if (v == std::string::npos) return "";
    v += 7;
    return a.body.substr(v, a.body.find('"', v) - v);
  }
  static bool Contiene(const Answer& a, const std::string& t) { return a.body.find(t) != std::string::npos; }

  static Site* site_;
};
Site* Endurecimiento::site_ = nullptr;

// A huge anonymous value grows the log and the page by a few hundred bytes,
// not by its own size.
TEST_F(Endurecimiento, ValoresEnormesNoInflanElLogNiLaPagina) {
  const std::string enorme(2 * 1024 * 1024, 'A');
  struct Caso {
    std::string cuerpo;
  } casos[] = {{"ACCION=" + enorme}, {"ACCION=MENU&PID=" + enorme}, {"ACCION=UNO&USR=1&PWD=" + enorme}};
  for (const auto& c : casos) {
    long long antes = TamanoLog();
    Answer a = site_->Post(c.cuerpo);
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_LT(TamanoLog() - antes, 64 * 1024) << c.cuerpo.substr(0, 20);
    EXPECT_LT(a.body.size(), 64u * 1024) << c.cuerpo.substr(0, 20);
  }
  EXPECT_NE(TextoLog().find("(cortado, 2097152 bytes)"), std::string::npos);
}

// A day's log stops at its cap with one note; later lines are dropped.
TEST_F(Endurecimiento, ElLogDelDiaTieneTope) {
  site_->Get("ACCION=MENU");
  std::string log = UltimoLog();
  ASSERT_FALSE(log.empty());
  // A sparse file just under the cap stands for a day of heavy traffic.
  fs::resize_file(log, static_cast<uintmax_t>(vv::kTopeDiario - 100));
  site_->Get("ACCION=MENU");
  auto tam = fs::file_size(log);
  site_->Get("ACCION=MENU");
  site_->Get("ACCION=OTRA");
  EXPECT_EQ(fs::file_size(log), tam);
  std::string cola = Shell("tail -c 300 '" + log + "'");
  EXPECT_NE(cola.find(std::string(vv::kNotaTope) + "\r\n"), std::string::npos) << cola;
  EXPECT_EQ(cola.find(vv::kNotaTope), cola.rfind(vv::kNotaTope));
  fs::remove(log);
}

// Fields beyond the cap get a clear page at once; below it, a body full of
// IP fields is copied in one pass and the client's own address still wins.
TEST_F(Endurecimiento, CamposSinFin) {
  std::string muchos;
  for (int i = 0; i < 20000; ++i) muchos += "IP=6.6.6.6&";
  Answer a = site_->Post(muchos + "ACCION=MENU");
  EXPECT_NE(a.body.find("Demasiados campos en la petici\xF3n (m\xE1ximo 10000)"), std::string::npos) << a.body;

  std::string bastantes;
  for (int i = 0; i < 9000; ++i) bastantes += "IP=6.6.6.6&";
  Answer b = site_->Post(bastantes + "ACCION=MENU&USR=drapena&PWD=pena2024", "", {{"REMOTE_ADDR", "10.9.8.7"}});
  EXPECT_FALSE(Contiene(b, "Acceso no v\xE1lido")) << b.body.substr(0, 500);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM LOPD1 WHERE TERMINAL='10.9.8.7'"), "1\n");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM LOPD1 WHERE TERMINAL='6.6.6.6'"), "0\n");
}

// A request mark too long to be one is not kept: the session stays usable.
TEST_F(Endurecimiento, ValoresDeSesionAcotados) {
  const std::string largo(100 * 1024, '7');
  Answer a = site_->Post("ACCION=MENU&USR=drapena&PWD=pena2024&ACCIONID=" + largo + "&INTRANET=" + largo);
  std::string id = SesionDe(a);
  ASSERT_FALSE(id.empty()) << a.body.substr(0, 300);
  auto texto = vv::ReadWholeFile(site_->Dir() + "/sesion/" + id + ".AUTH");
  ASSERT_TRUE(texto);
  EXPECT_LT(texto->size(), 4096u);
  Answer b = site_->Post("ACCION=CONSULTA&SESIONID=" + id + "&ACCIONID=" + largo);
  EXPECT_FALSE(Contiene(b, "Acceso no v\xE1lido")) << b.body.substr(0, 300);
  Answer c = site_->Get("ACCION=CONSULTA&SESIONID=" + id);
  EXPECT_FALSE(Contiene(c, "Acceso no v\xE1lido")) << c.body.substr(0, 300);
}

// The analysis number of the access by one analysis is that patient's key:
// it never reaches the log, while the query itself still does.
TEST_F(Endurecimiento, ElLogNoGuardaLaClaveDelAnalisis) {
  Answer a = site_->Get("ACCION=UNO&USR=100006&PWD=3000");
  EXPECT_EQ(a.exitCode, 0);
  Answer b = site_->Get("ACCION=UNO&USR=100006&PWD=2999999");
  std::string log = TextoLog();
  EXPECT_NE(log.find("SELECT MAX(FECHA) FROM ADATOS WHERE SID=? AND PID=?"), std::string::npos);
  EXPECT_EQ(log.find("SID=3000"), std::string::npos);
  EXPECT_EQ(log.find("2999999"), std::string::npos);
}

unsigned Modo(const std::string& ruta) {
  struct stat st {};
  if (stat(ruta.c_str(), &st) != 0) return 07777;
  return st.st_mode & 0777;
}

// Sessions and logs are the portal's alone; generated files may be read by
// the web server's group, by nobody else.
TEST_F(Endurecimiento, ModosDeLosFicheros) {
  Answer a = site_->Get("ACCION=MENU&USR=drapena&PWD=pena2024");
  std::string id = SesionDe(a);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Modo(site_->Dir() + "/sesion/" + id + ".AUTH"), 0600u);
  for (auto& e : fs::directory_iterator(site_->CgiBin() + "log")) EXPECT_EQ(Modo(e.path().string()), 0600u) << e.path();
  Answer b = site_->Get("ACCION=LISTA&SESIONID=" + id + "&DIAS=400&ESTADO=T");
  const std::string marca = "href=\"./pdf/";
  size_t p = b.body.find(marca);
  ASSERT_NE(p, std::string::npos);
  std::string csv = b.body.substr(p + marca.size(), b.body.find('"', p + marca.size()) - p - marca.size());
  EXPECT_EQ(Modo(site_->CgiBin() + "pdf/" + csv), 0640u) << csv;
}

// Once a group is locked or deactivated its right password and a wrong one
// get the same answer, and the counter stays as it is.
TEST_F(Endurecimiento, GrupoBloqueadoMismaRespuesta) {
  struct Caso {
    const char* intentos;
    std::string mensaje;
  } casos[] = {{"6", "N\xFAmero m\xE1ximo de intentos excedido"}, {"1000", "Usuario desactivado"}};
  for (const auto& c : casos) {
    Sql(std::string("UPDATE WEBGRUPOS SET INTENTOS=") + c.intentos + " WHERE CODIGO='HOSP'");
    Answer buena = site_->Get("ACCION=MENU&USR=HOSP&PWD=hospital2024");
    Answer mala = site_->Get("ACCION=MENU&USR=HOSP&PWD=otra");
    EXPECT_TRUE(Contiene(buena, c.mensaje)) << c.intentos;
    EXPECT_TRUE(Contiene(mala, c.mensaje)) << c.intentos;
    EXPECT_EQ(Sql("SELECT INTENTOS FROM WEBGRUPOS WHERE CODIGO='HOSP'"), std::string(c.intentos) + "\n");
  }
  Sql("UPDATE WEBGRUPOS SET INTENTOS=0 WHERE CODIGO='HOSP'");
  EXPECT_FALSE(Contiene(site_->Get("ACCION=MENU&USR=HOSP&PWD=hospital2024"), "Acceso no v\xE1lido"));
}

// Six wrong passwords make ADMIN wait (the seventh, in the wait, is not
// counted); the installer ends the wait from the shell.
TEST_F(Endurecimiento, DesbloqueoDesdeLaConsola) {
  for (int i = 0; i < 7; ++i) site_->Get("ACCION=MENU&USR=ADMIN&PWD=mala");
  EXPECT_TRUE(Contiene(site_->Get("ACCION=MENU&USR=ADMIN&PWD=demo-admin"), "Acceso no v\xE1lido"));
  int rc = -1;
  std::string admin = "'" + site_->CgiBin() + "varuvaro-admin' --site '" + site_->CgiBin() + "' ";
  std::string out = Shell(admin + "desbloquea admin 2>&1", &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("WEBUSR ADMIN: intentos 6 -> 0"), std::string::npos) << out;
  EXPECT_FALSE(Contiene(site_->Get("ACCION=MENU&USR=ADMIN&PWD=demo-admin"), "Acceso no v\xE1lido"));
  Shell(admin + "desbloquea NOEXISTE 2>/dev/null", &rc);
  EXPECT_EQ(rc, 1);
}

// The purge looks through a folder at most once a minute (its stamp file
// says when it last did); old sessions still go at the next purge.
TEST_F(Endurecimiento, PurgaUnaVezPorMinuto) {
  site_->Get("ACCION=MENU");
  std::string viejo = site_->Dir() + "/sesion/20000101000000_VIEJO_00.AUTH";
  ASSERT_TRUE(vv::WriteWholeFile(viejo, "USR=VIEJO\r\n"));
  auto hace = [](int minutos) { return fs::file_time_type::clock::now() - std::chrono::minutes(minutos); };
  fs::last_write_time(viejo, hace(13 * 60));
  site_->Get("ACCION=MENU");
  EXPECT_TRUE(fs::exists(viejo));
  std::string sello = site_->Dir() + "/sesion/.purga";
  ASSERT_TRUE(fs::exists(sello));
  fs::last_write_time(sello, hace(2));
  site_->Get("ACCION=MENU");
  EXPECT_FALSE(fs::exists(viejo));
  EXPECT_GT(fs::last_write_time(sello), hace(1));
}

// The kernel's temporary files and the report barcodes in TMP/ are purged
// like those of tmp/, so reports with barcodes do not fill the disk.
TEST_F(Endurecimiento, PurgaLosTemporalesDelNucleo) {
  std::string dir = site_->CgiBin() + "TMP/";
  fs::create_directories(dir);
  std::string viejo = dir + "CODIGO123.bmp", nuevo = dir + "00000001.tmp";
  ASSERT_TRUE(vv::WriteWholeFile(viejo, "BM"));
  ASSERT_TRUE(vv::WriteWholeFile(nuevo, "x"));
  fs::last_write_time(viejo, fs::file_time_type::clock::now() - std::chrono::minutes(10));
  site_->Get("ACCION=MENU");
  EXPECT_FALSE(fs::exists(viejo));
  EXPECT_TRUE(fs::exists(nuevo));
}

// A second portal in the same folder reads the settings named like itself,
// and logs under its own name.
TEST_F(Endurecimiento, AjustesConElNombreDelPrograma) {
  std::string cgi = site_->CgiBin();
  fs::copy_file(cgi + "varuvaro", cgi + "otro", fs::copy_options::overwrite_existing);
  ASSERT_TRUE(vv::WriteWholeFile(cgi + "OTRO.INI", "[ACCESO]\r\nCATALOGO=N\r\n"));
  auto pide = [&](const std::string& programa) {
    return Shell("cd '" + cgi + "' && env -i REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 QUERY_STRING=\"ACCION=CATALOGO&SESIONID=x\" ./" +
                 programa);
  };
  std::string propio = pide("varuvaro"), otro = pide("otro");
  EXPECT_EQ(propio.find("Sesi\xF3n no registrada"), std::string::npos);
  EXPECT_NE(otro.find("Sesi\xF3n no registrada"), std::string::npos) << otro.substr(0, 300);
  EXPECT_NE(Shell("ls '" + cgi + "log'").find("OTRO_"), std::string::npos);
  fs::remove(cgi + "otro");
  fs::remove(cgi + "OTRO.INI");
}

// Patient logins count failures per record number: past the limit the right
// key gets the same refusal as a wrong one, every attempt leaves an audit
// row, and the installer unlocks the number from the shell.
TEST_F(Endurecimiento, PacientesConIntentosYBloqueo) {
  std::string sid = Sql("SELECT MAX(SID) FROM ADATOS WHERE PID='100007'");
  sid.pop_back();
  struct Caso {
    std::string pid, mala, buena;
  } casos[] = {{"100006", "ACCION=PACIENTE&PID=100006&PWD=mala", "ACCION=PACIENTE&PID=100006&PWD=p100006"},
               {"100007", "ACCION=UNO&USR=100007&PWD=999999999", "ACCION=UNO&USR=100007&PWD=" + sid}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.pid);
    std::string rechazo = site_->Get(c.mala).body;
    EXPECT_NE(site_->Get(c.buena).body, rechazo);
    auto filas = [&](const std::string& donde) {
      return std::stoi(Sql("SELECT COUNT(*) FROM LOPD1 WHERE QUIEN='" + c.pid + "'" + donde));
    };
    int antes = filas(""), fallidas = filas(" AND STATUS=3");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(site_->Get(c.mala).body, rechazo);
    EXPECT_EQ(Sql("SELECT INTENTOS FROM PACINTENTOS WHERE PID='" + c.pid + "'"), "6\n");
    EXPECT_EQ(site_->Get(c.buena).body, rechazo);
    EXPECT_EQ(filas(" AND STATUS=3"), fallidas + 7);
    EXPECT_EQ(filas(""), antes + 7);
    int rc = -1;
    Shell("'" + site_->CgiBin() + "varuvaro-admin' --site '" + site_->CgiBin() + "' desbloquea " + c.pid, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(site_->Get(c.buena).body, rechazo);
  }
}

// A patient's access key may be stored as a strong key instead of the text
// the laboratory prints: the patient still logs in with the printed key, in
// any case, and a wrong key is refused.
TEST_F(Endurecimiento, ClaveDePacienteGuardadaFuerte) {
  std::string cgi = site_->CgiBin();
  std::string clave = Shell("'" + cgi + "varuvaro-admin' --site '" + cgi + "' clave 100008 Ab12cd --rondas 1000");
  ASSERT_EQ(clave.rfind("$pbkdf2-sha256$1000$", 0), 0u) << clave;
  clave.pop_back();
  // Through a file: the key's "$" signs must not meet the shell.
  vv::WriteWholeFile(site_->Dir() + "/clave.sql", "UPDATE PACIENTE SET PWD='" + clave + "' WHERE PID='100008';\n");
  Shell("sqlite3 '" + site_->Dir() + "/data/lab.db' < '" + site_->Dir() + "/clave.sql'");
  std::string rechazo = site_->Get("ACCION=PACIENTE&PID=100008&PWD=otra").body;
  EXPECT_NE(site_->Get("ACCION=PACIENTE&PID=100008&PWD=AB12CD").body, rechazo);
  EXPECT_EQ(site_->Get("ACCION=PACIENTE&PID=100008&PWD=" + clave).body, rechazo);
}

// The same on PostgreSQL (when VV_TEST_PGSERVER names a test server): a
// table held locked by another session stops the request at the lock limit.
TEST(EndurecimientoBase, BaseBloqueadaPostgres) {
  const char* servidor = std::getenv("VV_TEST_PGSERVER");
  if (!servidor) GTEST_SKIP() << "VV_TEST_PGSERVER not set";
  std::string base = "vvbloqueo" + std::to_string(getpid());
  std::string conexion = std::string(servidor) + " dbname=" + base;
  Site s(true, "--postgres '" + conexion + "' --crear-pg");
  Shell("sed -i 's/^TiempoBloqueo=.*/TiempoBloqueo=1\\r/' '" + s.CgiBin() + "nucleus.ini'");
  Shell("(printf 'BEGIN;\\nLOCK TABLE WEBUSR IN ACCESS EXCLUSIVE MODE;\\nSELECT pg_sleep(15);\\nCOMMIT;\\n' | "
        "psql -X -q '" + conexion + "' >/dev/null 2>&1 &)");
  usleep(1500000);
  Answer a = s.Get("ACCION=MENU&USR=drapena&PWD=pena2024");
  EXPECT_NE(a.body.find(vv::db::kBaseOcupada), std::string::npos) << a.body.substr(0, 400);
  Shell("psql -X -q '" + std::string(servidor) + " dbname=postgres' -c 'DROP DATABASE " + base +
        " WITH (FORCE)' >/dev/null 2>&1");
}

// A database server that stops answering in the middle of an exchange (here
// a relay that freezes on the login's read of the web users) is out of reach of
// the database's own limits: the request's watchdog ends the request with
// an error page and a log line instead of holding it for good.
TEST(EndurecimientoBase, ServidorQueDejaDeResponder) {
  const char* servidor = std::getenv("VV_TEST_PGSERVER");
  const char* puertoPg = std::getenv("VV_PG_PORT");
  if (!servidor || !puertoPg) GTEST_SKIP() << "VV_TEST_PGSERVER not set";
  std::string base = "vvcongela" + std::to_string(getpid());
  std::string conexion = std::string(servidor) + " dbname=" + base;
  Site s(true, "--postgres '" + conexion + "' --crear-pg");
  std::string fuente = VV_SOURCE_DIR;
  std::string dir = s.Dir() + "/congela";
  Shell("mkdir -p '" + dir + "' && (setsid '" + fuente + "/tests/pg/congela.py' " + puertoPg +
        " webusr > '" + dir + "/puerto' 2>/dev/null & echo $! > '" + dir + "/pid')");
  std::string puerto;
  for (int i = 0; i < 100 && puerto.empty(); ++i) {
    usleep(50000);
    puerto = Shell("head -1 '" + dir + "/puerto'");
    while (!puerto.empty() && puerto.back() == '\n') puerto.pop_back();
  }
  ASSERT_FALSE(puerto.empty());
  Shell("sed -i 's/Port=" + std::string(puertoPg) + ";/Port=" + puerto + ";/' '" + s.CgiBin() + "nucleus.ini'");
  Shell("sed -i '/^\\[ACCESO\\]/a TIEMPOPETICION=3' '" + s.CgiBin() + "varuvaro.ini'");

  auto inicio = std::chrono::steady_clock::now();
  Answer a = s.Get("ACCION=MENU&USR=drapena&PWD=pena2024");
  auto segundos = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio).count();
  Shell("kill $(cat '" + dir + "/pid') 2>/dev/null");
  EXPECT_LT(segundos, 30);
  EXPECT_NE(a.body.find("tiempo l\xEDmite (3 segundos)"), std::string::npos) << a.headers << a.body.substr(0, 400);
  EXPECT_EQ(a.Header("Content-Length"), std::to_string(a.body.size()));
  std::string log = Shell("cat '" + s.CgiBin() + "'log/*.LOG");
  EXPECT_NE(log.find("Peticion interrumpida: tiempo limite de 3 s superado"), std::string::npos);
  Shell("psql -X -q '" + std::string(servidor) + " dbname=postgres' -c 'DROP DATABASE " + base +
        " WITH (FORCE)' >/dev/null 2>&1");
}

// The request form's look-up by record number shows the patient's identity
// to any user with the request right, but that patient's reports only within
// the user's own condition; every look-up leaves an audit row.
TEST_F(Endurecimiento, HistoriaDentroDeLaCondicion) {
  std::string ajeno = Sql("SELECT PID FROM ADATOS GROUP BY PID HAVING SUM(DEMO0='HOSP')=0 ORDER BY COUNT(*) DESC LIMIT 1");
  ASSERT_FALSE(ajeno.empty());
  ajeno.pop_back();
  std::string id = SesionDe(site_->Get("ACCION=MENU&USR=drlopez&PWD=lopez2024"));
  ASSERT_FALSE(id.empty());
  std::string antes = Sql("SELECT COUNT(*) FROM LOPD3 WHERE PID='" + ajeno + "' AND STATUS=1");
  Answer a = site_->Get("ACCION=HISTORIA&SESIONID=" + id + "&PID=" + ajeno, {{"REMOTE_ADDR", "10.7.7.7"}});
  std::string ape1 = Sql("SELECT APE1 FROM PACIENTE WHERE PID='" + ajeno + "'");
  ape1.pop_back();
  EXPECT_TRUE(Contiene(a, ape1)) << a.body.substr(0, 400);
  std::string sids = Sql("SELECT SID FROM ADATOS WHERE PID='" + ajeno + "'");
  for (size_t i = 0, f; (f = sids.find('\n', i)) != std::string::npos; i = f + 1)
    EXPECT_FALSE(Contiene(a, "XSID=" + sids.substr(i, f - i))) << sids.substr(i, f - i);
  EXPECT_EQ(std::stoi(Sql("SELECT COUNT(*) FROM LOPD3 WHERE PID='" + ajeno + "' AND STATUS=1 AND TERMINAL='10.7.7.7'")),
            std::stoi(antes) + 1);
  site_->Get("ACCION=HISTORIA&SESIONID=" + id + "&PID=NOEXISTE9");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM LOPD3 WHERE PID='NOEXISTE9' AND STATUS=0"), "1\n");
}

// A site made with PBKDF2 keys still logs in with them; an old key logs in
// and is written again as Argon2id, unless its column is too narrow to hold
// it whole.
TEST(EndurecimientoClaves, ClavesFuertes) {
  Site s(true, "--rondas-demo 600000");
  auto sql = [&](const std::string& q) { return Shell("sqlite3 '" + s.Dir() + "/data/lab.db' \"" + q + "\""); };
  const std::string fuerte = "$pbkdf2-sha256$600000$";
  EXPECT_EQ(sql("SELECT CLAVE FROM WEBUSR WHERE CODIGO='DRAPENA'").rfind(fuerte, 0), 0u);
  EXPECT_EQ(s.Get("ACCION=MENU&USR=drapena&PWD=pena2024").body.find("Acceso no v\xE1lido"), std::string::npos);
  EXPECT_NE(s.Get("ACCION=MENU&USR=drapena&PWD=Pena2025").body.find("Acceso no v\xE1lido"), std::string::npos);
  const std::string argon2 = "$argon2id$v=19$m=19456,t=2,p=1$";
  EXPECT_EQ(sql("SELECT CLAVE FROM WEBUSR WHERE CODIGO='DRAPENA'").rfind(argon2, 0), 0u);

  // The old key of the same salt, made by the tool on settings with FUERTES=N.
  std::string ini = *vv::ReadWholeFile(s.CgiBin() + "varuvaro.ini");
  std::string sal = ini.substr(ini.find("SAL=") + 4, 8);
  std::string viejo = s.Dir() + "/viejo/";
  fs::create_directories(viejo);
  ASSERT_TRUE(vv::WriteWholeFile(viejo + "varuvaro.ini", "[CLAVES]\nSAL=" + sal + "\nFUERTES=N\n"));
  auto antigua = [&](const std::string& codigo, const std::string& clave) {
    std::string k = Shell("'" + s.CgiBin() + "varuvaro-admin' --site '" + viejo + "' clave " + codigo + " " + clave);
    return k.substr(0, k.find('\n'));
  };
  std::string k = antigua("DRIBANEZ", "ibanez2024");
  ASSERT_EQ(k.size(), 8u);
  sql("UPDATE WEBUSR SET CLAVE='" + k + "' WHERE CODIGO='DRIBANEZ'");
  EXPECT_EQ(s.Get("ACCION=MENU&USR=dribanez&PWD=ibanez2024").body.find("Acceso no v\xE1lido"), std::string::npos);
  EXPECT_EQ(sql("SELECT CLAVE FROM WEBUSR WHERE CODIGO='DRIBANEZ'").rfind(argon2, 0), 0u);
  EXPECT_EQ(s.Get("ACCION=MENU&USR=dribanez&PWD=ibanez2024").body.find("Acceso no v\xE1lido"), std::string::npos);

  // An older schema whose CLAVE holds 20 characters keeps the old key.
  sql("ALTER TABLE WEBGRUPOS RENAME TO VIEJOS; CREATE TABLE WEBGRUPOS (CODIGO VARCHAR(10) NOT NULL, DESCRIPCION "
      "VARCHAR(80), CLAVE VARCHAR(20), INTENTOS INTEGER DEFAULT 0, PARAMETROS TEXT, COMENTARIO TEXT, PRIMARY KEY "
      "(CODIGO)); INSERT INTO WEBGRUPOS SELECT * FROM VIEJOS;");
  std::string g = antigua("HOSP", "hospital2024");
  sql("UPDATE WEBGRUPOS SET CLAVE='" + g + "' WHERE CODIGO='HOSP'");
  EXPECT_EQ(s.Get("ACCION=MENU&USR=HOSP&PWD=hospital2024").body.find("Acceso no v\xE1lido"), std::string::npos);
  EXPECT_EQ(sql("SELECT CLAVE FROM WEBGRUPOS WHERE CODIGO='HOSP'"), g + "\n");

  // The program itself does not link libcrypto: only requests that check a key load it.
  EXPECT_EQ(Shell(std::string("readelf -d '") + VV_BUILD_DIR + "/varuvaro'").find("libcrypto"), std::string::npos);
}

// The installer's tool run on a site logs in that site, never beside itself
// or in the directory it was run from.
TEST(EndurecimientoHerramientas, LaHerramientaEscribeEnSuSitio) {
  Site s(true);
  std::string cwd = s.Dir() + "/run";
  int rc = -1;
  Shell("cd '" + cwd + "' && '" + std::string(VV_BUILD_DIR) + "/varuvaro-admin' --site '" + s.CgiBin() +
            "' desbloquea ADMIN >/dev/null 2>&1",
        &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(Shell("cat '" + s.CgiBin() + "log/'VARUVARO-ADMIN_*").find("Desbloqueado desde la consola WEBUSR ADMIN"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(cwd));
}

// A database file that is not there is an error that says so; the driver
// never leaves a new empty database in its place.
TEST(EndurecimientoBase, BaseQueNoExiste) {
  Site s(false);
  std::string db = s.Dir() + "/data/lab.db";
  fs::remove(db);
  Answer a = s.Get("ACCION=MENU&USR=ADMIN&PWD=x");
  EXPECT_NE(a.body.find("No se puede conectar con la base de datos"), std::string::npos) << a.body;
  EXPECT_FALSE(fs::exists(db));
}

// A database held locked by another process: the request gives up after the
// configured wait with a clear page and a log line, instead of waiting for
// the lock to end.
TEST(EndurecimientoBase, BaseBloqueada) {
  Site s(true);
  Shell("sed -i 's/^TiempoBloqueo=.*/TiempoBloqueo=1\\r/' '" + s.CgiBin() + "nucleus.ini'");
  std::string db = s.Dir() + "/data/lab.db";
  std::string listo = s.Dir() + "/run/bloqueada";
  // The lock is held until the test removes the mark file (at most 60 s).
  Shell("(printf 'BEGIN EXCLUSIVE;\\nCREATE TABLE ZZBLOQUEO(A);\\n.shell touch " + listo +
        "\\n.shell while [ -e " + listo + " ]; do sleep 0.2; done\\nROLLBACK;\\n' | timeout 60 sqlite3 '" + db +
        "' >/dev/null 2>&1 &)");
  for (int i = 0; i < 100 && !fs::exists(listo); ++i) usleep(100000);
  ASSERT_TRUE(fs::exists(listo));
  Answer a = s.Get("ACCION=MENU&USR=drapena&PWD=pena2024");
  fs::remove(listo);
  EXPECT_NE(a.body.find(vv::db::kBaseOcupada), std::string::npos) << a.body.substr(0, 400);
  std::string log = Shell("cat " + s.CgiBin() + "log/*.LOG");
  EXPECT_NE(log.find(vv::db::kBaseOcupada), std::string::npos);
}

}  // namespace
