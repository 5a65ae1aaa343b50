// The dispatcher and the page templates through the real program in a demo
// site: routing of actions before and after the session check, the error
// guard, the signed request-PDF link, record-number normalisation, patient
// limits, user activation, and the patient look-up host (a real peer on
// loopback started by the test).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "tests/Loopback.h"
#include "Site.h"
#include "platform/Files.h"
#include "platform/Cp1252.h"
#include "web/Despachador.h"

using vv::test::Answer;
using vv::test::Shell;
using vv::test::Site;

namespace {

std::string Sql(const Site& s, const std::string& sql) {
  std::string out = Shell("sqlite3 '" + s.Dir() + "/data/lab.db' \"" + sql + "\" 2>&1");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string LogText(const Site& s) { return Shell("cat " + s.CgiBin() + "log/*.LOG 2>/dev/null"); }

std::string Has(const std::string& body, const std::string& texto) {
  return body.find(texto) != std::string::npos ? "si" : "no: " + body.substr(0, 600);
}

// The session identifier that a page carries in its hidden SESIONID field.
std::string SesionDe(const Answer& a) {
  return vv::test::SesionDe(a.body);
}

// A patient look-up host for one or more connections on a free loopback port.
class HostPacientes {
 public:
  enum Modo { kResponde, kCalla };
  HostPacientes(Modo modo, std::string respuesta) : modo_(modo), respuesta_(std::move(respuesta)) {
    fd_ = vv::test::EscuchaLoopback(4, port_);
    hilo_ = std::thread([this] { Atiende(); });
  }
  ~HostPacientes() {
    fin_ = true;
    shutdown(fd_, SHUT_RDWR);
    hilo_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  std::string Recibido() const { return recibido_; }
  int Conexiones() const { return conexiones_; }

 private:
  void Atiende() {
    while (!fin_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      ++conexiones_;
      char buf[512];
      ssize_t n = read(c, buf, sizeof buf);
      if (n > 0) recibido_.append(buf, static_cast<size_t>(n));
      if (modo_ == kResponde) {
        ssize_t w = write(c, respuesta_.data(), respuesta_.size());
        (void)w;
      } else {
        for (int i = 0; i < 80 && !fin_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      close(c);
    }
  }
  Modo modo_;
  std::string respuesta_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> fin_{false};
  std::atomic<int> conexiones_{0};
  std::string recibido_;
  std::thread hilo_;
};

class Paginas : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new Site(true);
    // Pages of later issues, reduced to the tags these tests look at.
    vv::WriteWholeFile(site_->CgiBin() + "USR.HTM", "USR:<p id=\"e\"><#ERROR></p><#_CODIGO>|<#_INTENTOS>|<#_CLAVE>");
    vv::WriteWholeFile(site_->CgiBin() + "GRUPO.HTM", "GRUPO:<#_CODIGO>|<#_DESCRIPCION>|<#_CLAVE>");
    vv::WriteWholeFile(site_->CgiBin() + "HISTORIA.HTM",
                       "HISTORIA:<#_NOMBRE>|<#_APE1>|IP=<#_IP>|S=<#SESIONID>|F=<#_SESIONID>");
    vv::WriteWholeFile(site_->CgiBin() + "PETICION.HTM", "PETICION:<#_NOMBRE>");
    vv::WriteWholeFile(site_->CgiBin() + "PETICIONL.HTM", "PETICIONL:<#_NOMBRE>");
  }
  static void TearDownTestSuite() { delete site_; }

  static std::string Login(const std::string& usr, const std::string& pwd) {
    Answer a = site_->Get("ACCION=ACCESO&USR=" + usr + "&PWD=" + pwd);
    std::string s = SesionDe(a);
    EXPECT_FALSE(s.empty()) << usr << ": " << a.body.substr(0, 800);
    return s;
  }
  static Answer Pide(const std::string& sesion, const std::string& query) {
    return site_->Get("SESIONID=" + sesion + "&" + query);
  }
  static Site* site_;
};
Site* Paginas::site_ = nullptr;

TEST_F(Paginas, ActionsBeforeTheSessionCheck) {
  struct Caso {
    const char* query;
    const char* texto;
  } casos[] = {
      {"", "name=\"USR\""},
      {"ACCION=registroweb&USR=X", "Email &quot;&quot; err\xF3neo"},
      {"ACCION=WebNuevaClave&USR=X", "El DNI X no est"},
      {"ACCION=ACCESOWEB&USR=X", "El DNI X o la contrase\xF1" "a no son correctos"},
      {"ACCION=confirmadni&DNI=1", "no es el \xFAltimo enviado"},
      {"ACCION=MENU&SESIONID=20990101000000_NADIE", "Sesi\xF3n caducada: vuelva a entrar (Sesi\xF3n no registrada)"},
      {"ACCION=LISTA&USR=admin&PWD=mal", "Acceso no v\xE1lido: (ADMIN)   Usuario y/o contrase\xF1" "a incorrectos"},
      {"ACCION=UNO&USR=100006&PWD=999999", "No se ha podido completar"},
      {"ACCION=LISTA&USR=%3Cb%3Ex&PWD=x", "Acceso no v\xE1lido: (&lt;B&gt;X)"},
  };
  for (const auto& c : casos) {
    Answer a = site_->Get(c.query);
    EXPECT_EQ(a.Header("Content-Type"), "text/html") << c.query;
    EXPECT_EQ(Has(a.body, c.texto), "si") << c.query;
  }
}

TEST_F(Paginas, RoutingAfterTheSessionCheck) {
  std::string s = Login("ADMIN", "demo-admin");
  struct Caso {
    const char* query;
    const char* texto;
  } casos[] = {
      {"ACCION=MENU", "public/images/usrbig.gif\"        alt=\"Configuraci\xF3n de Usuarios\""},
      {"ACCION=menuesp", "check(6)"},
      {"ACCION=lista", "Consulta de an\xE1lisis"},
      {"ACCION=ListaNombre", "Pacientes encontrados"},
      {"ACCION=ft", "Operaci\xF3n desconocida: ft"},
      {"ACCION=NOEXISTE", "Operaci\xF3n no disponible"},
      {"ACCION=CONSULTA", "Consulta de resultados"},
      {"ACCION=INFORME&XSID=3000&XFECHA=20240101", "Acceso denegado al an\xE1lisis"},
      {"ACCION=INFORMEC&FECHA=20240101", "Estado de env\xEDo no v\xE1lido"},
      {"ACCION=PDF&XSID=1&XFECHA=1", "Acceso denegado al an\xE1lisis"},
      {"ACCION=EVOLUCION&PID=1", "Acceso denegado"},
      {"ACCION=GRUPOINI", "Operaci\xF3n de env\xEDos no v\xE1lida"},
      {"ACCION=MONITOR", "Monitorizaci\xF3n"},
      {"ACCION=CATALOGO&CODIGO=GLU", "Cat\xE1logo - Glucosa"},
      {"ACCION=USRLIS", "Total Usuarios: "},
      {"ACCION=GRUPOLIS", "Total Grupos: "},
  };
  for (const auto& c : casos) {
    Answer a = Pide(s, c.query);
    EXPECT_EQ(a.exitCode, 0) << c.query;
    EXPECT_EQ(Has(a.body, c.texto), "si") << c.query;
  }
}

TEST_F(Paginas, MenuOfAWebUserOffersOnlyItsRights) {
  Answer a = Pide(Login("DRAPENA", "pena2024"), "ACCION=MENU");
  EXPECT_EQ(Has(a.body, "Cambio de Contrase\xF1" "a"), "si");
  EXPECT_EQ(a.body.find("check(6)"), std::string::npos);
  EXPECT_EQ(a.body.find("check(7)"), std::string::npos);
}

TEST_F(Paginas, ErrorGuardShowsTheMessageOrTheOneLinePage) {
  Site s(true);
  std::string sesion = SesionDe(s.Get("ACCION=ACCESO&USR=ADMIN&PWD=demo-admin"));
  ASSERT_FALSE(sesion.empty());
  // A database error inside an action (a table gone while the site runs).
  vv::WriteWholeFile(s.CgiBin() + "USR.HTM", "<#ERROR>");
  Shell("sqlite3 '" + s.Dir() + "/data/lab.db' 'ALTER TABLE WEBUSR RENAME TO WEBUSR_X'");
  Answer a = s.Get("SESIONID=" + sesion + "&ACCION=USR&CODIGO=DRAPENA");
  Shell("sqlite3 '" + s.Dir() + "/data/lab.db' 'ALTER TABLE WEBUSR_X RENAME TO WEBUSR'");
  EXPECT_EQ(Has(a.body, "No se ha podido completar"), "si");
  EXPECT_NE(LogText(s).find(sesion + " - "), std::string::npos);
  // A template with an unbalanced tag keeps the rest of its text.
  vv::WriteWholeFile(s.CgiBin() + "index.htm", "<p><#ERROR></p><#USR sin cerrar");
  EXPECT_EQ(s.Get("").body, "<p></p><#USR sin cerrar");
  // The error page itself missing: the one-line page of the request cycle.
  unlink((s.CgiBin() + "error.htm").c_str());
  unlink((s.CgiBin() + "CONSULTA.HTM").c_str());
  Answer b = s.Get("SESIONID=" + sesion + "&ACCION=CONSULTA");
  EXPECT_EQ(b.body, "<html><body>No existe la plantilla error.htm</body></html>");
  // The database unreachable: the one-line page with the driver's reason.
  std::string ini = vv::ReadWholeFile(s.CgiBin() + "nucleus.ini").value_or("");
  size_t base = ini.find("Database=");
  ASSERT_NE(base, std::string::npos);
  ini.replace(base, ini.find_first_of("\r\n", base) - base, "Database=/no/existe/lab.db");
  vv::WriteWholeFile(s.CgiBin() + "nucleus.ini", ini);
  Answer c = s.Get("ACCION=MENU");
  EXPECT_EQ(c.exitCode, 0);
  EXPECT_EQ(c.Header("Status"), "200 OK");
  EXPECT_EQ(c.body.rfind("<html><body>", 0), 0u) << c.body;
  EXPECT_NE(LogText(s).find("intenta abrir base"), std::string::npos);
}

// C1 of a request link made `desfase` seconds from now: the local time
// ddmmyyyyhhnnss read as a decimal number, written in hexadecimal.
std::string C1(long desfase) {
  std::time_t t = std::time(nullptr) + desfase;
  std::tm tm{};
  localtime_r(&t, &tm);
  char digitos[16];
  std::strftime(digitos, sizeof digitos, "%d%m%Y%H%M%S", &tm);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%llX", std::stoull(digitos));
  return hex;
}

std::string SecretoPeticion(const Site& s) {
  std::string v = Shell("sed -n 's/^PETICION=//p' '" + s.CgiBin() + "varuvaro.ini' | tr -d '\\r\\n'");
  return v;
}

// A request link: the calling system's check value is the HMAC-SHA256 under
// the site's secret, as the README tells it to make it (openssl here); stamps
// from another time, the old unkeyed digest and other users' links are
// refused, and the PDF lands under a name nobody can guess.
TEST_F(Paginas, SignedRequestPdf) {
  Sql(*site_, "INSERT INTO PDFCINSERT (ID, PDF) VALUES ('REQ-1', 'B64JVBERi0xLjQgcHJ1ZWJh')");
  std::string secreto = SecretoPeticion(*site_);
  ASSERT_GE(secreto.size(), 32u);
  auto hmac = [&](const std::string& c1, const std::string& usr) {
    std::string sello = vv::SelloPeticion(c1);
    std::string f = Shell("printf '%s' " + vv::test::Quote("REQ-1" + usr + sello) + " | openssl dgst -sha256 -hmac " +
                          vv::test::Quote(secreto) + " | sed 's/.* //' | tr a-f A-F");
    f.pop_back();
    return f;
  };
  std::string ahora = C1(0), viejo = C1(-11 * 60), futuro = C1(5 * 60);
  std::string md5 = vv::FirmaPeticion("REQ-1", "DOC", vv::SelloPeticion(ahora));
  struct Caso {
    std::string query;
    bool entrega;
  } casos[] = {
      {"PETICION=REQ-1&USR=DOC&C1=" + ahora + "&C2=" + hmac(ahora, "DOC"), true},
      {"PETICION=REQ-1&USR=DOC&C1=" + vv::Lower(ahora) + "&C2=" + vv::Lower(hmac(ahora, "DOC")), true},
      {"PETICION=REQ-1&USR=DOC&C1=" + C1(-9 * 60) + "&C2=" + hmac(C1(-9 * 60), "DOC"), true},
      {"PETICION=REQ-1&USR=DOC&C1=" + ahora + "&C2=" + md5, false},
      {"PETICION=REQ-1&USR=OTRO&C1=" + ahora + "&C2=" + hmac(ahora, "DOC"), false},
      {"PETICION=REQ-1&USR=DOC&C1=" + viejo + "&C2=" + hmac(viejo, "DOC"), false},
      {"PETICION=REQ-1&USR=DOC&C1=" + futuro + "&C2=" + hmac(futuro, "DOC"), false},
      {"PETICION=REQ-1&USR=DOC&C1=ZZ&C2=" + hmac("0", "DOC"), false},
      {"PETICION=REQ-1&USR=DOC&C1=0&C2=" + hmac("0", "DOC"), false},
      {"PETICION=REQ-1&USR=DOC&C1=C11B37C5FC0&C2=" + hmac("C11B37C5FC0", "DOC"), false},  // 13/03/1999
      {"PETICION=NOHAY&USR=DOC&C1=" + ahora + "&C2=" + hmac(ahora, "DOC"), false},
      {"PETICION=..%2Fnucleus&USR=DOC&C1=" + ahora + "&C2=" + hmac(ahora, "DOC"), false},
  };
  for (const auto& c : casos) {
    Shell("rm -f '" + site_->CgiBin() + "pdf/'REQ-1*");
    Answer a = site_->Get(c.query);
    EXPECT_EQ(Has(a.body, c.entrega ? "pdf/REQ-1-" : "Solicitud no disponible"), "si") << c.query;
    std::vector<std::string> ficheros = vv::MatchMask(site_->CgiBin() + "pdf/", "REQ-1*");
    ASSERT_EQ(ficheros.size(), c.entrega ? 1u : 0u) << c.query;
    if (!c.entrega) continue;
    EXPECT_EQ(vv::ReadWholeFile(ficheros[0]).value_or("-"), "%PDF-1.4 prueba");
    std::string nombre = vv::BaseName(ficheros[0]);
    EXPECT_EQ(nombre.size(), std::string("REQ-1-.pdf").size() + 32) << nombre;
    EXPECT_EQ(Has(a.body, "pdf/" + nombre), "si");
    // The name is the only key to the file: the ft action serves it, and
    // nothing else the request's number would let anyone guess.
    EXPECT_EQ(site_->Get("ACCION=ft&FILE=" + nombre).body, "%PDF-1.4 prueba");
  }
  EXPECT_EQ(site_->Get("ACCION=ft&FILE=REQ-1.pdf").Header("Content-Type"), "text/html");
}

// An installation without the secret keeps the links its callers make today
// (the MD5 digest), with the same limits on the time stamp.
TEST_F(Paginas, SignedRequestPdfWithoutSecret) {
  Sql(*site_, "INSERT INTO PDFCINSERT (ID, PDF) VALUES ('REQ-2', 'B64JVBERi0xLjQgcHJ1ZWJh')");
  std::string ini = site_->CgiBin() + "varuvaro.ini";
  std::string antes = vv::ReadWholeFile(ini).value_or("");
  Shell("sed -i '/^PETICION=/d' '" + ini + "'");
  std::string ahora = C1(0), viejo = C1(-3600);
  auto md5 = [](const std::string& c1) { return vv::FirmaPeticion("REQ-2", "DOC", vv::SelloPeticion(c1)); };
  EXPECT_EQ(Has(site_->Get("PETICION=REQ-2&USR=DOC&C1=" + ahora + "&C2=" + md5(ahora)).body, "pdf/REQ-2-"), "si");
  EXPECT_EQ(Has(site_->Get("PETICION=REQ-2&USR=DOC&C1=" + viejo + "&C2=" + md5(viejo)).body, "Solicitud no disponible"),
            "si");
  EXPECT_EQ(Has(site_->Get("PETICION=REQ-2&USR=DOC&C1=ZZ&C2=" + md5("0")).body, "Solicitud no disponible"), "si");
  vv::WriteWholeFile(ini, antes);
}

TEST_F(Paginas, RecordNumberNormalisationFollowsSwsIni) {
  vv::WriteWholeFile(site_->CgiBin() + "sws.ini", "DRAPENA=SI\r\n");
  std::string s = Login("DRAPENA", "pena2024");
  struct Caso {
    const char* pid;
    const char* despues;
  } casos[] = {{"00012345x", "despues:12345"}, {"12A45", "despues:12A45"}, {"12345", "despues:12345"}};
  for (const auto& c : casos) {
    Pide(s, std::string("ACCION=MENU&PID=") + c.pid);
    EXPECT_NE(LogText(*site_).rfind(c.despues), std::string::npos) << c.pid;
  }
  std::string admin = Login("ADMIN", "demo-admin");
  Pide(admin, "ACCION=MENU&PID=00077x");
  EXPECT_NE(LogText(*site_).rfind("despues:00077x"), std::string::npos);
  unlink((site_->CgiBin() + "sws.ini").c_str());
  EXPECT_EQ(Has(Pide(s, "ACCION=MENU&PID=1").body, "No existe el fichero sws.ini"), "si");
  vv::WriteWholeFile(site_->CgiBin() + "sws.ini", "");
}

TEST_F(Paginas, PatientSessionReachesOnlyItsOwnAnalyses) {
  std::string otra = Sql(*site_, "SELECT SID||'|'||FECHA FROM ADATOS WHERE PID<>'100006' LIMIT 1");
  std::string propia = Sql(*site_, "SELECT SID||'|'||FECHA FROM ADATOS WHERE PID='100006' LIMIT 1");
  ASSERT_NE(otra.find('|'), std::string::npos);
  ASSERT_NE(propia.find('|'), std::string::npos);
  Answer login = site_->Get("ACCION=PACIENTE&PID=100006&PWD=P100006");
  std::string s = SesionDe(login);
  ASSERT_FALSE(s.empty()) << login.body.substr(0, 500);
  auto informe = [&](const std::string& sf) {
    size_t b = sf.find('|');
    return Pide(s, "ACCION=INFORME&XSID=" + sf.substr(0, b) + "&XFECHA=" + sf.substr(b + 1)).body;
  };
  EXPECT_EQ(Has(informe(otra), "Acceso denegado al an\xE1lisis"), "si");
  EXPECT_EQ(Has(informe(propia), "url=pdf/"), "si");
  size_t b = otra.find('|');
  EXPECT_EQ(Has(Pide(s, "ACCION=PDF&XSID=" + otra.substr(0, b) + "&XFECHA=" + otra.substr(b + 1)).body,
                "Acceso denegado al an\xE1lisis"),
            "si");
}

TEST_F(Paginas, UserActivationByTheAdministratorOnly) {
  Sql(*site_, "UPDATE WEBUSR SET INTENTOS=7 WHERE CODIGO='DRASANZ'");
  std::string pena = Login("DRAPENA", "pena2024");
  Answer web = site_->Cambia(pena, "ACCION=USRLIS&CODIGO=DRASANZ&ACTIVAR.X=3");
  EXPECT_EQ(Has(web.body, "Acceso no v\xE1lido: (DRAPENA)"), "si");
  EXPECT_EQ(Sql(*site_, "SELECT INTENTOS FROM WEBUSR WHERE CODIGO='DRASANZ'"), "7");

  std::string admin = Login("ADMIN", "demo-admin");
  // A link, a form of another site or a form without the session's code
  // changes nothing and says why; a doctor is not moved into another group.
  std::string grupo = Sql(*site_, "SELECT GRUPO FROM WEBUSR WHERE CODIGO='DRASANZ'");
  struct Caso {
    std::string nombre;
    Answer a;
  } rechazos[] = {
      {"GET", Pide(admin, "ACCION=USRLIS&CODIGO=DRASANZ&ACTIVAR.X=3")},
      {"POST sin codigo", site_->Post("SESIONID=" + admin + "&ACCION=USRLIS&CODIGO=DRASANZ&ACTIVAR.X=3")},
      {"POST con otro codigo", site_->Post("SESIONID=" + admin + "&ACCION=USRLIS&CODIGO=DRASANZ&ACTIVAR.X=3&TOKENFORM=" +
                                           std::string(32, '0'))},
      {"GET que cambia el grupo", Pide(admin, "ACCION=USRLIS&MODIFICAR.X=1&MODO=MODIFICAR&CODIGO=DRASANZ&GRUPO=LAB"
                                              "&DESCRIPCION=Dr.%20Sanz")},
  };
  for (const Caso& c : rechazos) {
    EXPECT_EQ(Has(c.a.body, "No se ha hecho ning\xFAn cambio"), "si") << c.nombre;
    EXPECT_EQ(Sql(*site_, "SELECT INTENTOS FROM WEBUSR WHERE CODIGO='DRASANZ'"), "7") << c.nombre;
    EXPECT_EQ(Sql(*site_, "SELECT GRUPO FROM WEBUSR WHERE CODIGO='DRASANZ'"), grupo) << c.nombre;
  }
  // The session's pages carry the code in their forms.
  std::string menu = Pide(admin, "ACCION=MENU").body;
  EXPECT_EQ(Has(menu, "name=\"TOKENFORM\" value=\"" + site_->Token(admin) + "\""), "si");
  Answer a = site_->Cambia(admin, "ACCION=USRLIS&CODIGO=DRASANZ&ACTIVAR.X=3");
  EXPECT_EQ(Has(a.body, "USR:<p id=\"e\"></p>DRASANZ|0|"), "si");
  EXPECT_EQ(Sql(*site_, "SELECT INTENTOS FROM WEBUSR WHERE CODIGO='DRASANZ'"), "0");
  site_->Cambia(admin, "ACCION=USRLIS&CODIGO=DRASANZ&DESACTIVAR.X=3");
  EXPECT_EQ(Sql(*site_, "SELECT INTENTOS FROM WEBUSR WHERE CODIGO='DRASANZ'"), "1000");
  Sql(*site_, "UPDATE WEBUSR SET INTENTOS=2 WHERE CODIGO='DRASANZ'");
}

TEST_F(Paginas, UserAndGroupRowsLoadOnlyWithinTheRightsAndNeverTheKey) {
  std::string admin = Login("ADMIN", "demo-admin");
  Answer u = Pide(admin, "ACCION=USR&CODIGO=DRAPENA");
  EXPECT_EQ(Has(u.body, "USR:<p id=\"e\"></p>DRAPENA|"), "si");
  EXPECT_EQ(u.body.back(), '|');  // the stored key stays out of the fields
  Answer g = Pide(admin, "ACCION=GRUPO&CODIGO=HOSP");
  EXPECT_EQ(Has(g.body, "GRUPO:HOSP|"), "si");
  EXPECT_EQ(g.body.back(), '|');

  std::string web = Login("DRAPENA", "pena2024");
  Answer otro = Pide(web, "ACCION=USR&CODIGO=ADMIN");  // a web user always gets its own row
  EXPECT_EQ(Has(otro.body, "DRAPENA|"), "si");
  Answer grupo = Pide(web, "ACCION=GRUPO&CODIGO=HOSP");
  EXPECT_EQ(grupo.body, "GRUPO:HOSP||");  // only the request's own field, no row
}

TEST_F(Paginas, PatientLookUpHost) {
  std::string s = Login("ADMIN", "demo-admin");
  auto configura = [&](int port) {
    Sql(*site_, "DELETE FROM CONSTS WHERE BLOQUE='SISTEMA' AND ITEMS='HOST'");
    Sql(*site_, "INSERT INTO CONSTS (BLOQUE, ITEMS, LIBRE) VALUES ('SISTEMA', 'HOST', 'HOSTADDR=127.0.0.1' || char(13,10) || "
                "'HOSTPORT=" + std::to_string(port) + "')");
  };
  std::string pacienteBd = Sql(*site_, "SELECT NOMBRE FROM PACIENTE WHERE PID='100006'");
  {  // found: the answer fills the fields, never IP, USR or SESIONID
    HostPacientes h(HostPacientes::kResponde,
                    "PID=h77\r\nNOMBRE=Ana <b>\r\nAPE1=Ruiz\r\nIP=6.6.6.6\r\nSESIONID=robada\r\nUSR=OTRO\r\n");
    configura(h.Port());
    Answer a = Pide(s, "ACCION=HISTORIA&PID=H77");
    EXPECT_EQ(h.Recibido(), "PID=H77\r\n");
    EXPECT_EQ(a.body, "HISTORIA:Ana &lt;b&gt;|Ruiz|IP=127.0.0.1|S=" + s + "|F=" + s);
  }
  {  // not found: the request form
    HostPacientes h(HostPacientes::kResponde, "PID=OTRO\r\nNOMBRE=Nadie\r\n");
    configura(h.Port());
    EXPECT_EQ(Pide(s, "ACCION=HISTORIA&PID=H77").body, "PETICION:");
    EXPECT_EQ(Pide(s, "ACCION=HISTORIA&PID=H77&BORRAR.X=1").body, "PETICIONL:");
  }
  {  // a key with a line break is never sent; the database answers instead
    HostPacientes h(HostPacientes::kResponde, "PID=100006\r\nNOMBRE=Falso\r\n");
    configura(h.Port());
    EXPECT_EQ(Pide(s, "ACCION=HISTORIA&PID=100006%0D%0ANOMBRE%3DX").body, "PETICION:");
    EXPECT_EQ(h.Conexiones(), 0);
  }
  int cerrado;
  {
    HostPacientes h(HostPacientes::kResponde, "");
    cerrado = h.Port();
  }
  configura(cerrado);  // down: the database answers, without the patient's password
  vv::WriteWholeFile(site_->CgiBin() + "HISTORIA.HTM", "HISTORIA:<#_NOMBRE>|<#_PWD>|");
  EXPECT_EQ(Pide(s, "ACCION=HISTORIA&PID=100006").body, "HISTORIA:" + pacienteBd + "||");
  {  // silent: the read limit ends the wait and the database answers
    HostPacientes h(HostPacientes::kCalla, "");
    configura(h.Port());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Pide(s, "ACCION=HISTORIA&PID=100006").body.rfind("HISTORIA:" + pacienteBd + "|", 0), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
  }
  Sql(*site_, "DELETE FROM CONSTS WHERE BLOQUE='SISTEMA' AND ITEMS='HOST'");
}

}  // namespace
