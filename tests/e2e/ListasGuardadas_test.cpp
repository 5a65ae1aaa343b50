// The list and monitor pages answered by the real program, byte for byte as
// the kept pages of tests/fixtures/listas say: every list mode, paging, the
// monitor and the CSV file, for a doctor and for the administrator, on the
// demo data of a fixed day with a small extra volume.
//
// The demo is made for a day far ahead (2099-12-31), so that the lists that
// depend on the clock (the latest analyses, the service list of the last
// 180 days) hold the same rows on any day the test runs. The session and the
// CSV name, which change with every login, are written as @SESION@ and
// @CSV@ in the kept pages.
//
// The kept pages are written by a reference program (the one whose pages
// they keep), never by the program under test:
//   VV_LISTAS_REFERENCIA=/path/to/varuvaro build/tests/e2e_tests --gtest_filter='ListasGuardadas*'
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Site.h"
#include "platform/Files.h"

namespace vv::test {
namespace {

struct Peticion {
  const char* usuario;
  const char* consulta;
};

// One row per page kept: the list modes (N, F, M, D with its pages, P, A),
// the name search and the monitor.
const Peticion kPeticiones[] = {
    {"DRAPENA", "ACCION=LISTA&SID=3000"},
    {"DRAPENA", "ACCION=LISTA&FECHA=20991201&HASTA=20991231"},
    {"DRAPENA", "ACCION=LISTA&FECHA=20990101&HASTA=20991231&ESTADO=T"},
    {"DRAPENA", "ACCION=LISTA&DIAS=30&ESTADO=T&MAXANALISIS=3"},
    {"DRAPENA", "ACCION=LISTA"},
    {"DRAPENA", "ACCION=LISTA&DEMOS=CEX"},
    {"DRAPENA", "ACCION=LISTA&DEMOS=CEX&DESDE=20"},
    {"DRAPENA", "ACCION=LISTA&DEMOS=CEX&DESDE=100000"},
    {"DRAPENA", "ACCION=LISTA&PID=100006"},
    {"DRAPENA", "ACCION=LISTA&PID=100007&MAXANALISIS=3"},
    {"DRAPENA", "ACCION=LISTA&NOMBRE=GARCIA"},
    {"DRAPENA", "ACCION=LISTANOMBRE&NOMBRE=PEREZ"},
    {"DRAPENA", "ACCION=MONITOR"},
    {"ADMIN", "ACCION=LISTA&FECHA=20991215&HASTA=20991231"},
    {"ADMIN", "ACCION=LISTA&PID=100006"},
    {"ADMIN", "ACCION=LISTA&DEMOS=URG&DESDE=20"},
};

struct Usuario {
  const char* codigo;
  const char* clave;
};
const Usuario kUsuarios[] = {{"DRAPENA", "pena2024"}, {"ADMIN", "demo-admin"}};

std::string Reemplaza(std::string texto, const std::string& que, const std::string& por) {
  if (que.empty()) return texto;
  for (size_t p = texto.find(que); p != std::string::npos; p = texto.find(que, p + por.size()))
    texto.replace(p, que.size(), por);
  return texto;
}

std::string Guardadas() { return std::string(VV_SOURCE_DIR) + "/tests/fixtures/listas/"; }

class ListasGuardadasTest : public ::testing::Test {
 protected:
  // The demo of the fixed day replaces the site's database; the users' keys
  // are stored again for it.
  static void SetUpTestSuite() {
    site_ = new Site(true);
    std::string cgi = site_->CgiBin();
    int rc = 0;
    Shell(std::string(VV_SOURCE_DIR) + "/install/mkdb.sh sqlite '" + site_->Dir() +
              "/data/lab.db' --hoy 20991231 --volume 300 5 >/dev/null 2>&1",
          &rc);
    ASSERT_EQ(rc, 0);
    for (const auto& u : kUsuarios) {
      std::string clave = Shell("'" + cgi + "varuvaro-admin' --site '" + cgi + "' clave " + u.codigo + " " +
                                u.clave + " --rondas 1000");
      while (!clave.empty() && (clave.back() == '\n' || clave.back() == '\r')) clave.pop_back();
      ASSERT_FALSE(clave.empty());
      ASSERT_EQ(clave.find('\''), std::string::npos);
      // The key holds "$" signs: it reaches the database client through a
      // file, never through the shell's words.
      std::string sql = site_->Dir() + "/clave.sql";
      ASSERT_TRUE(WriteWholeFile(sql, "UPDATE WEBUSR SET CLAVE='" + clave + "' WHERE CODIGO='" + u.codigo + "';\n"));
      Shell("sqlite3 -bail '" + site_->Dir() + "/data/lab.db' < '" + sql + "'", &rc);
      ASSERT_EQ(rc, 0);
    }
    if (const char* ref = getenv("VV_LISTAS_REFERENCIA"))
      Shell("install -m 0755 '" + std::string(ref) + "' '" + cgi + "varuvaro'", &rc);
    ASSERT_EQ(rc, 0);
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }

  static std::string Sesion(const std::string& usr, const std::string& pwd) {
    return site_->Sesion("ACCION=ACCESO&USR=" + usr + "&PWD=" + pwd);
  }

  static Site* site_;
};
Site* ListasGuardadasTest::site_ = nullptr;

TEST_F(ListasGuardadasTest, CadaPaginaIgualALaGuardada) {
  const char* ref = getenv("VV_LISTAS_REFERENCIA");
  std::string sesiones[std::size(kUsuarios)];
  for (size_t u = 0; u < std::size(kUsuarios); ++u) {
    sesiones[u] = Sesion(kUsuarios[u].codigo, kUsuarios[u].clave);
    ASSERT_FALSE(sesiones[u].empty()) << kUsuarios[u].codigo;
  }
  std::string pdf = site_->CgiBin() + "pdf/";
  int n = 0;
  for (const auto& p : kPeticiones) {
    ++n;
    size_t u = 0;
    while (std::string(kUsuarios[u].codigo) != p.usuario) ++u;
    Shell("rm -f '" + pdf + "'*.csv");
    Answer a = site_->Get(std::string(p.consulta) + "&SESIONID=" + sesiones[u]);
    std::string csvRuta = Shell("ls '" + pdf + "' | grep '\\.csv$' | head -n1");
    while (!csvRuta.empty() && csvRuta.back() == '\n') csvRuta.pop_back();
    std::string csvNombre = csvRuta.empty() ? std::string() : csvRuta.substr(0, csvRuta.size() - 4);
    // The session's form code stands beside every SESIONID field: it is the
    // session's, as the identifier is, and the kept pages go without it.
    std::string token = "<input type=\"hidden\" name=\"TOKENFORM\" value=\"" + site_->Token(sesiones[u]) + "\">";
    std::string cuerpo = Reemplaza(a.body, token, "");
    std::string cabeceras = Reemplaza(a.headers, "Content-Length: " + std::to_string(a.body.size()),
                                      "Content-Length: " + std::to_string(cuerpo.size()));
    std::string pagina = Reemplaza(Reemplaza(cabeceras + cuerpo, sesiones[u], "@SESION@"), csvNombre, "@CSV@");
    std::string csv = csvRuta.empty() ? std::string() : ReadWholeFile(pdf + csvRuta).value_or("");

    char nombre[16];
    std::snprintf(nombre, sizeof nombre, "%02d", n);
    std::string base = Guardadas() + nombre;
    if (ref) {
      ASSERT_TRUE(WriteWholeFile(base + ".html", pagina, 0644));
      if (!csvRuta.empty()) {
        ASSERT_TRUE(WriteWholeFile(base + ".csv", csv, 0644));
      }
      continue;
    }
    auto guardada = ReadWholeFile(base + ".html");
    ASSERT_TRUE(guardada) << base << ".html";
    EXPECT_TRUE(pagina == *guardada) << p.usuario << " " << p.consulta << ": the page differs from " << base
                                     << ".html (" << pagina.size() << " / " << guardada->size() << " bytes)";
    auto csvGuardado = ReadWholeFile(base + ".csv");
    EXPECT_EQ(csvGuardado.has_value(), !csvRuta.empty()) << p.consulta;
    if (csvGuardado) {
      EXPECT_TRUE(csv == *csvGuardado) << p.usuario << " " << p.consulta << ": the CSV differs";
    }
  }
}

}  // namespace
}  // namespace vv::test
