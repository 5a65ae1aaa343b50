// The default installation as its users meet it, through the real program in
// a demo site: every action of the action table and every menu row of each
// demo login has its page, error pages speak to the user without debug
// output, and leaving ends the session on the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Site.h"
#include "web/Plantillas.h"

using vv::test::Answer;
using vv::test::Site;

namespace {

class Portal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_ = new Site(true); }
  static void TearDownTestSuite() { delete site_; }

  static bool Contiene(const Answer& a, const std::string& t) { return a.body.find(t) != std::string::npos; }

  // The session identifier that a page carries in its hidden SESIONID field.
  static std::string SesionDe(const Answer& a) {
    return vv::test::SesionDe(a.body);
  }

  // The actions that the menu page's rows open: check(n) looked up in the
  // page's own table of row numbers.
  static std::vector<std::string> AccionesDelMenu(const Answer& menu) {
    std::vector<std::string> r;
    std::smatch m;
    std::string resto = menu.body;
    std::set<std::string> numeros;
    std::regex fila("check\\((\\d+)\\)\"");
    for (auto it = std::sregex_iterator(menu.body.begin(), menu.body.end(), fila); it != std::sregex_iterator(); ++it)
      numeros.insert((*it)[1]);
    for (const auto& n : numeros) {
      std::regex entrada("[{ ]" + n + ": \"([A-Z]+)\"");
      if (std::regex_search(menu.body, m, entrada)) r.push_back(m[1]);
      else r.push_back("sin accion para la fila " + n);
    }
    return r;
  }

  static Site* site_;
};
Site* Portal::site_ = nullptr;

struct Entrada {
  const char* login;  // query of the login request
  int filasMenu;      // rows its menu shows at least
};

// Each demo login: the whole action table and its menu rows, none of which may
// end in a missing page or show the debug table.
TEST_F(Portal, CadaAccionYCadaFilaDelMenuTienenSuPagina) {
  const Entrada entradas[] = {
      {"ACCION=ACCESO&USR=ADMIN&PWD=demo-admin", 6},  {"ACCION=ACCESO&USR=DRAPENA&PWD=pena2024", 2},
      {"ACCION=ACCESO&USR=DRIBANEZ&PWD=ibanez2024", 2}, {"ACCION=ACCESO&USR=DRLOPEZ&PWD=lopez2024", 2},
      {"ACCION=ACCESO&USR=C01USR&PWD=centro2024", 2},   {"ACCION=ACCESO&USR=C02USR&PWD=clinica2024", 2},
      {"ACCION=ACCESO&USR=C01&PWD=centro-norte", 2},    {"ACCION=ACCESO&USR=HOSP&PWD=hospital2024", 2},
  };
  for (const auto& e : entradas) {
    Answer menu = site_->Get(e.login);
    ASSERT_EQ(menu.exitCode, 0);
    ASSERT_FALSE(Contiene(menu, "Acceso no v\xE1lido")) << e.login << "\n" << menu.body.substr(0, 800);
    std::string id = SesionDe(menu);
    ASSERT_FALSE(id.empty()) << e.login;
    auto filas = AccionesDelMenu(menu);
    EXPECT_GE(static_cast<int>(filas.size()), e.filasMenu) << e.login;
    std::vector<std::string> acciones = filas;
    for (const auto& l : vv::Acciones()) acciones.emplace_back(l.accion);
    for (const auto& accion : acciones) {
      // Saves of users and groups are left out: without their form they only
      // say what is missing, which the administration tests cover; ACCESO
      // is the login itself.
      if (accion == "USRLIS" || accion == "GRUPOLIS" || accion == "ACCESO") continue;
      Answer a = site_->Get("ACCION=" + accion + "&SESIONID=" + id);
      EXPECT_FALSE(Contiene(a, "No existe la plantilla")) << e.login << " " << accion << "\n" << a.body.substr(0, 600);
      EXPECT_FALSE(Contiene(a, "class=\"debug\"")) << e.login << " " << accion;
      EXPECT_FALSE(Contiene(a, "sin accion para la fila")) << e.login << " " << accion;
      EXPECT_FALSE(Contiene(a, "Acceso no v\xE1lido")) << e.login << " " << accion << "\n" << a.body.substr(0, 600);
    }
  }
}

// A failure shows what happened without the debug table, unless the
// installation turns debugging on.
TEST_F(Portal, LaTablaDeDepuracionSoloCuandoSeActiva) {
  Answer menu = site_->Get("ACCION=ACCESO&USR=ADMIN&PWD=demo-admin");
  std::string id = SesionDe(menu);
  Answer a = site_->Get("ACCION=INFORMEC&SESIONID=" + id);
  EXPECT_FALSE(Contiene(a, "class=\"debug\"")) << a.body.substr(0, 800);

  Site otro(true);
  std::string ini = otro.CgiBin() + "varuvaro.ini";
  ASSERT_EQ(vv::test::Shell("sed -i 's/^DEPURACION=N/DEPURACION=S/' '" + ini + "' && grep -c DEPURACION=S '" + ini + "'"),
            "1\n");
  Answer m2 = otro.Get("ACCION=ACCESO&USR=ADMIN&PWD=demo-admin");
  Answer b = otro.Get("ACCION=INFORMEC&SESIONID=" + SesionDe(m2));
  EXPECT_TRUE(Contiene(b, "class=\"debug\"")) << b.body.substr(0, 800);
  EXPECT_FALSE(Contiene(b, "demo-admin"));
}

// Refusals: a session that is over says what to do next; a refusal without a
// user code prints no empty parentheses.
TEST_F(Portal, RechazosQueSeEntienden) {
  Answer a = site_->Get("ACCION=MENU&SESIONID=20240101000000_ADMIN");
  EXPECT_TRUE(Contiene(a, "Sesi\xF3n caducada: vuelva a entrar")) << a.body.substr(0, 800);
  EXPECT_FALSE(Contiene(a, "()"));
  Answer b = site_->Get("ACCION=ACCESO&USR=&PWD=x");
  EXPECT_FALSE(Contiene(b, "()")) << b.body.substr(0, 800);
  EXPECT_TRUE(Contiene(b, "Acceso no v\xE1lido")) << b.body.substr(0, 800);
}

// Salir removes the session file; the old identifier is refused afterwards
// and the answer is the login page, which says the user left (also to the
// browser's Back, which asks again since no page of the session is kept).
TEST_F(Portal, SalirCierraLaSesionEnElServidor) {
  Answer menu = site_->Get("ACCION=ACCESO&USR=DRAPENA&PWD=pena2024");
  std::string id = SesionDe(menu);
  ASSERT_FALSE(id.empty());
  std::string fichero = site_->Dir() + "/sesion/" + id + ".AUTH";
  ASSERT_TRUE(std::filesystem::exists(fichero));
  EXPECT_FALSE(Contiene(site_->Get("ACCION=MENU&SESIONID=" + id), "Acceso no v\xE1lido"));

  Answer salir = site_->Post("ACCION=SALIR&SESIONID=" + id);
  EXPECT_TRUE(Contiene(salir, "name=\"ACCION\" value=\"ACCESO\"")) << salir.body.substr(0, 800);
  EXPECT_TRUE(Contiene(salir, "Ha salido del portal"));
  EXPECT_FALSE(std::filesystem::exists(fichero));
  EXPECT_EQ(menu.Header("Cache-Control"), "no-store");
  EXPECT_EQ(salir.Header("Cache-Control"), "no-store");

  Answer despues = site_->Get("ACCION=MENU&SESIONID=" + id);
  EXPECT_TRUE(Contiene(despues, "Ha salido del portal")) << despues.body.substr(0, 800);
  EXPECT_FALSE(Contiene(despues, "Sesi\xF3n caducada"));
  EXPECT_FALSE(Contiene(despues, "Men\xFA principal"));
  // A session that was never opened still reads as expired.
  EXPECT_TRUE(Contiene(site_->Get("ACCION=MENU&SESIONID=" + id + "X"), "Sesi\xF3n caducada"));
  // An identifier that cannot name a session file removes nothing.
  EXPECT_EQ(site_->Get("ACCION=SALIR&SESIONID=..%2Fcgi-bin%2Fvaruvaro").exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(site_->CgiBin() + "varuvaro"));
}

// The patient entry of the login page leads to the patient's own list.
TEST_F(Portal, EntradaDePacientesDesdeLaPaginaDeAcceso) {
  Answer inicio = site_->Get("");
  EXPECT_TRUE(Contiene(inicio, "name=\"ACCION\" value=\"PACIENTE\"")) << inicio.body.substr(0, 800);
  Answer a = site_->Post("ACCION=PACIENTE&PID=100006&PWD=P100006");
  EXPECT_FALSE(Contiene(a, "No existe la plantilla"));
  EXPECT_FALSE(Contiene(a, "Acceso no v\xE1lido")) << a.body.substr(0, 800);
  // The patient's list: marked as a patient's page (no staff search, no
  // export) and the patient's name in the header, also on the next page.
  std::string nombre = vv::test::Shell("sqlite3 '" + site_->Dir() +
                                       "/data/lab.db' \"SELECT NOMBRE || ' ' || APE1 FROM PACIENTE WHERE PID='100006'\"");
  while (!nombre.empty() && nombre.back() == '\n') nombre.pop_back();
  ASSERT_FALSE(nombre.empty());
  EXPECT_TRUE(Contiene(a, "<body class=\"paciente-S\">"));
  EXPECT_TRUE(Contiene(a, "<span class=\"paciente\">" + nombre)) << a.body.substr(0, 1500);
  Answer b = site_->Get("ACCION=LISTA&SESIONID=" + SesionDe(a));
  EXPECT_TRUE(Contiene(b, "<body class=\"paciente-S\">"));
  EXPECT_TRUE(Contiene(b, "<span class=\"paciente\">" + nombre));
  // Staff pages are not, whatever the request claims.
  Answer c = site_->Get("ACCION=LISTA&ESPACIENTE=S&USR=DRAPENA&PWD=pena2024");
  EXPECT_TRUE(Contiene(c, "<body class=\"paciente-\">")) << c.body.substr(0, 800);
}

}  // namespace
