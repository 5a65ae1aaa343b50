// The resident program against the program started per request: one
// resident process answers, in turn, requests of different users, a group, a
// patient and an anonymous visitor, and each answer must be byte for byte
// what a new CGI process gives for the same request on the same site. What a
// request leaves behind (fields, user, session, messages, report state) would
// show in the next user's answer. Also: settings, templates and a restarted
// database take effect at the next request, and a process ends after its
// number of requests.
#include <sys/wait.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SitioDemo.h"
#include "platform/Files.h"

namespace vv::test {
namespace {

struct Usuario {
  const char* nombre;
  const char* entrada;  // the login request; empty: an anonymous visitor
};

const Usuario kUsuarios[] = {
    {"doctora", "ACCION=ACCESO&USR=DRAPENA&PWD=pena2024"},
    {"hospital", "ACCION=ACCESO&USR=DRLOPEZ&PWD=lopez2024"},
    {"centro", "ACCION=ACCESO&USR=C01USR&PWD=centro2024"},
    {"grupo", "ACCION=ACCESO&USR=HOSP&PWD=hospital2024"},
    {"administrador", "ACCION=ACCESO&USR=ADMIN&PWD=demo-admin"},
    {"paciente", "ACCION=PACIENTE&PID=100006&PWD=P100006"},
    {"anonimo", ""},
};

// Requests each user makes in turn; @S@ is the user's session.
const char* const kPeticiones[] = {
    "ACCION=MENU&SESIONID=@S@",
    "ACCION=LISTA&SESIONID=@S@",
    "ACCION=LISTA&PID=100006&SESIONID=@S@",
    "ACCION=LISTA&DIAS=30&ESTADO=T&SESIONID=@S@",
    "ACCION=MONITOR&SESIONID=@S@",
    "ACCION=ESTADO&SESIONID=@S@",
    "ACCION=CATALOGOL&SESIONID=@S@&BUSCADOR=GLU",
    "ACCION=EVOLUCION&PID=100006&POS=0&SESIONID=@S@",
    "ACCION=USRLIS&SESIONID=@S@",
    "ACCION=NOEXISTE&SESIONID=@S@",
    "ACCION=INFORME&XSID=3000&XFECHA=20240101&SESIONID=@S@",
};

std::string Reemplaza(std::string t, const std::string& que, const std::string& por) {
  for (size_t p = t.find(que); p != std::string::npos; p = t.find(que, p + por.size())) t.replace(p, que.size(), por);
  return t;
}

// Generated file names and the form's action number are random in every
// answer; the page's length follows them.
std::string SinAzar(const std::string& t) {
  static const std::regex generado("pdf/[0-9A-Za-z_-]+\\.(pdf|csv)");
  static const std::regex accion("name=\"ACCIONID\" value=\"[0-9]+\"");
  static const std::regex largo("Content-Length: [0-9]+");
  // Pages that print the moment they were made (the evolution page) may
  // straddle a minute between the two answers.
  static const std::regex momento("[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}");
  std::string r = std::regex_replace(t, generado, "pdf/@GENERADO@.$1");
  r = std::regex_replace(r, accion, "name=\"ACCIONID\" value=\"@\"");
  r = std::regex_replace(r, momento, "@MOMENTO@");
  return std::regex_replace(r, largo, "Content-Length: @");
}

// The first line where two answers part, with its neighbours; empty when
// they are the same.
std::string Diferencia(const std::string& a, const std::string& b) {
  if (a == b) return "";
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  size_t desde = i > 200 ? i - 200 : 0;
  return "resident: ..." + a.substr(desde, 400) + "\n    cgi: ..." + b.substr(desde, 400);
}

class ResidenteTest : public SitioDemoTest {};

TEST_P(ResidenteTest, CadaRespuestaEsLaDeUnProcesoNuevo) {
  ProcesoResidente uno(S().CgiBin() + "varuvaro", S().Dir() + "/run/uno.sock", 1, {});
  auto pide = [&](const std::string& q, bool residente) {
    auto env = VariablesCgi({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", q}});
    return residente ? uno.Pide(env, "") : S().RunCgi(env, "");
  };
  // Logins, one per user, through the resident process: each answer must
  // name its own user's session and no other.
  std::vector<std::string> sesiones;
  for (const auto& u : kUsuarios) {
    std::string s;
    if (*u.entrada) {
      Answer a = pide(u.entrada, true);
      s = SesionDe(a.body);
      ASSERT_FALSE(s.empty()) << u.nombre << "\n" << a.body.substr(0, 600);
      for (const auto& otra : sesiones) EXPECT_EQ(a.body.find(otra), std::string::npos) << u.nombre;
    }
    sesiones.push_back(s.empty() ? "-" : s);
  }
  for (const char* p : kPeticiones) {
    for (size_t i = 0; i < std::size(kUsuarios); ++i) {
      std::string q = Reemplaza(p, "@S@", sesiones[i]);
      Answer cgi = pide(q, false);
      Answer res = pide(q, true);
      EXPECT_EQ(res.exitCode, 0) << kUsuarios[i].nombre << " " << q;
      EXPECT_EQ(Diferencia(SinAzar(res.headers + res.body), SinAzar(cgi.headers + cgi.body)), "")
          << kUsuarios[i].nombre << " " << q;
    }
  }
  EXPECT_TRUE(uno.Terminados().empty()) << "the resident process ended on its own";
}

// A setting, a template and the database connection change under a running
// process: the next request sees each change.
TEST_P(ResidenteTest, LosCambiosValenEnLaPeticionSiguiente) {
  ProcesoResidente uno(S().CgiBin() + "varuvaro", S().Dir() + "/run/cambios.sock", 1, {});
  auto pide = [&](const std::string& q) {
    return uno.Pide(VariablesCgi({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", q}}), "");
  };
  std::string ini = S().CgiBin() + "varuvaro.ini";
  std::string ajustes = *ReadWholeFile(ini);
  std::string portada = *ReadWholeFile(S().CgiBin() + "index.htm");
  std::string s = SesionDe(pide("ACCION=ACCESO&USR=ADMIN&PWD=demo-admin").body);
  ASSERT_FALSE(s.empty());
  auto depura = [&] { return pide("ACCION=INFORMEC&SESIONID=" + s).body.find("class=\"debug\"") != std::string::npos; };
  EXPECT_FALSE(depura());
  ASSERT_NE(ajustes.find("DEPURACION=N"), std::string::npos);
  ASSERT_TRUE(WriteWholeFile(ini, Reemplaza(ajustes, "DEPURACION=N", "DEPURACION=S")));
  ASSERT_TRUE(WriteWholeFile(S().CgiBin() + "index.htm", Reemplaza(portada, "<main>", "<main><p>Aviso nuevo</p>")));
  EXPECT_TRUE(depura());
  EXPECT_NE(pide("").body.find("Aviso nuevo"), std::string::npos);
  ASSERT_TRUE(WriteWholeFile(ini, ajustes));
  ASSERT_TRUE(WriteWholeFile(S().CgiBin() + "index.htm", portada));
  EXPECT_FALSE(depura());
  EXPECT_EQ(pide("").body.find("Aviso nuevo"), std::string::npos);

  // The server drops the process's connection (a restart does the same):
  // the next request gets a new one and its page.
  if (GetParam() == "postgresql") {
    Ejecuta("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
            "AND pid <> pg_backend_pid()");
    Answer menu = pide("ACCION=LISTA&SESIONID=" + s);
    EXPECT_NE(SesionDe(menu.body), "") << menu.body.substr(0, 600);
  }
  EXPECT_TRUE(uno.Terminados().empty());
}

// A worker ends by itself after its number of requests; the next request is
// answered by a new one, and the process the server started stays.
TEST_P(ResidenteTest, TerminaTrasSuNumeroDePeticiones) {
  std::string ini = S().CgiBin() + "varuvaro.ini";
  std::string ajustes = *ReadWholeFile(ini);
  ASSERT_TRUE(WriteWholeFile(ini, ajustes + "\r\n[RESIDENTE]\r\nPETICIONES=3\r\n"));
  auto fines = [&] {
    return Shell("cat " + Quote(S().CgiBin()) + "log/*.LOG | grep -ac 'Proceso residente: termina (limite de peticiones)'");
  };
  std::string antes = fines();
  {
    ProcesoResidente uno(S().CgiBin() + "varuvaro", S().Dir() + "/run/limite.sock", 1, {});
    int guardian = uno.Pids()[0];
    for (int i = 0; i < 7; ++i) {
      Answer a = uno.Pide(VariablesCgi({{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", ""}}), "");
      EXPECT_NE(a.body.find("<form"), std::string::npos) << i;
    }
    EXPECT_EQ(uno.Pids()[0], guardian);
    EXPECT_TRUE(uno.Terminados().empty());
  }
  EXPECT_EQ(std::stoi(fines()) - std::stoi(antes), 2);
  ASSERT_TRUE(WriteWholeFile(ini, ajustes));
}

INSTANTIATE_TEST_SUITE_P(Bases, ResidenteTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vv::test
