// Sessions and logins through the real program in a demo site: a login
// writes the session file and the audit row, the next request is accepted by
// its SESIONID, refusals come back on the login page with their reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Site.h"
#include "platform/Files.h"

using vv::test::Answer;
using vv::test::Shell;
using vv::test::Site;

namespace {

class Sesiones : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_ = new Site(true); }
  static void TearDownTestSuite() { delete site_; }

  Answer Get(const std::string& query) { return site_->Get(query, {{"REMOTE_ADDR", "10.2.3.4"}}); }
  std::string Sql(const std::string& sql) {
    return Shell("sqlite3 '" + site_->Dir() + "/data/lab.db' \"" + sql + "\"");
  }
  std::vector<std::string> Sesiones_() {
    std::vector<std::string> r;
    for (auto& e : std::filesystem::directory_iterator(site_->Dir() + "/sesion"))
      if (e.path().extension() == ".AUTH") r.push_back(e.path().stem().string());
    return r;
  }
  static bool Contiene(const Answer& a, const std::string& t) { return a.body.find(t) != std::string::npos; }

  static Site* site_;
};
Site* Sesiones::site_ = nullptr;

// Logs in, then uses the session; an edited clock expires it.
TEST_F(Sesiones, EntrarUsarYCaducar) {
  size_t antes = Sesiones_().size();
  Answer a = Get("ACCION=MENU&USR=drapena&PWD=pena2024");
  ASSERT_EQ(a.exitCode, 0);
  EXPECT_FALSE(Contiene(a, "Acceso no v\xE1lido"));
  auto ids = Sesiones_();
  ASSERT_EQ(ids.size(), antes + 1);
  std::string id;
  for (const auto& i : ids)
    if (i.find("_DRAPENA_") != std::string::npos) id = i;
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(Contiene(a, id));
  EXPECT_NE(Sql("SELECT QUIEN || '/' || TERMINAL || '/' || STATUS FROM LOPD1").find("000000002/10.2.3.4/4"),
            std::string::npos);

  Answer b = Get("ACCION=CONSULTA&SESIONID=" + id);
  EXPECT_FALSE(Contiene(b, "Acceso no v\xE1lido")) << b.body;

  std::string ruta = site_->Dir() + "/sesion/" + id + ".AUTH";
  auto texto = vv::ReadWholeFile(ruta);
  ASSERT_TRUE(texto);
  size_t f = texto->find("FECHA=");
  ASSERT_NE(f, std::string::npos);
  texto->replace(f + 6, 8, "20000101");
  ASSERT_TRUE(vv::WriteWholeFile(ruta, *texto));
  Answer c = Get("ACCION=CONSULTA&SESIONID=" + id);
  EXPECT_TRUE(Contiene(c, "Tiempo de conexi\xF3n excedido (")) << c.body;
}

TEST_F(Sesiones, RechazosEnLaPaginaDeAcceso) {
  struct Caso {
    std::string query, mensaje;
  } casos[] = {
      {"ACCION=MENU&USR=DRAPENA&PWD=mala", "Acceso no v\xE1lido: (DRAPENA)   Usuario y/o contrase\xF1" "a incorrectos"},
      {"ACCION=MENU&USR=DRMARTIN&PWD=martin2024", "Usuario y/o contrase\xF1" "a incorrectos"},
      {"ACCION=MENU&USR=HOSP&PWD=mala", "Usuario y/o contrase\xF1" "a incorrectos"},
      {"ACCION=MENU&SESIONID=..%2F..%2Fcgi-bin%2Fx", "Sesi\xF3n no registrada"},
      {"ACCION=MENU&SESIONID=20240101000000_ADMIN", "Sesi\xF3n no registrada"},
  };
  for (const auto& c : casos) {
    Answer a = Get(c.query);
    EXPECT_EQ(a.exitCode, 0) << c.query;
    EXPECT_TRUE(Contiene(a, c.mensaje)) << c.query << "\n" << a.body;
  }
  EXPECT_EQ(Sql("SELECT INTENTOS FROM WEBGRUPOS WHERE CODIGO='HOSP'"), "1\n");
}

TEST_F(Sesiones, PacientePorNumeroDeHistoria) {
  Get("ACCION=PACIENTE&PID=100006&PWD=p100006");
  bool hay = false;
  for (const auto& i : Sesiones_()) {
    if (i.find("_100006_") == std::string::npos) continue;
    auto t = vv::ReadWholeFile(site_->Dir() + "/sesion/" + i + ".AUTH");
    ASSERT_TRUE(t);
    EXPECT_NE(t->find("USR=100006\r\nDESCUSR=100006\r\n"), std::string::npos);
    EXPECT_NE(t->find("TUSR=-1\r\n"), std::string::npos);
    hay = true;
  }
  EXPECT_TRUE(hay);
  Get("ACCION=PACIENTE&PID=100006&PWD=mala");
  size_t n = Sesiones_().size();
  Get("ACCION=PACIENTE&PID=..%2Fx&PWD=x");
  EXPECT_EQ(Sesiones_().size(), n);
}

// The directory client library is loaded only for a directory login: the
// program itself does not need it to start.
TEST(Programa, NoEnlazaLaBibliotecaDelDirectorio) {
  int rc = -1;
  std::string needed = Shell(std::string("readelf -d '") + VV_BUILD_DIR + "/varuvaro'", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(needed.find("NEEDED"), std::string::npos);
  EXPECT_EQ(needed.find("libldap"), std::string::npos);
  EXPECT_EQ(needed.find("liblber"), std::string::npos);
}

}  // namespace
