// The demo site through nginx. nginx starts no program: the site's
// varuvaro-fcgi starts the resident processes on the site's socket and
// stops them, and nginx.conf keeps the rules of lighttpd.conf (the program
// through FastCGI, only public pictures and generated files static, the
// rest of the program's directory closed, bodies up to 10 MB, Windows-1252
// query strings untouched).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Site.h"
#include "platform/Files.h"

namespace vv::test {
namespace {

// The site's resident processes, started by the site's own script and
// stopped with it whatever the test's outcome.
class ProcesosFcgi {
 public:
  explicit ProcesosFcgi(const Site& s) : orden_(Quote(s.Dir() + "/varuvaro-fcgi")) { Shell(orden_, &arranque_); }
  ~ProcesosFcgi() { Para(); }
  ProcesosFcgi(const ProcesosFcgi&) = delete;
  ProcesosFcgi& operator=(const ProcesosFcgi&) = delete;
  int Arranque() const { return arranque_; }
  int Para() {
    int rc = -1;
    Shell(orden_ + " stop", &rc);
    return rc;
  }

 private:
  std::string orden_;
  int arranque_ = -1;
};

// nginx on the site's nginx.conf, in the foreground for the life of the
// object; the constructor waits until it listens.
class Nginx {
 public:
  Nginx(const Site& s, int puerto) {
    std::string run = s.Dir() + "/run", conf = s.Dir() + "/nginx.conf", log = run + "/nginx-error.log";
    pid_ = fork();
    if (pid_ == 0) {
      execlp("nginx", "nginx", "-p", run.c_str(), "-c", conf.c_str(), "-e", log.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !Escucha(puerto); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~Nginx() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

 private:
  int pid_ = -1;
};

TEST(Nginx, SirveElProgramaResidenteYCierraSuDirectorio) {
  for (const char* orden : {"nginx", "spawn-fcgi", "curl"})
    if (Shell(std::string("command -v ") + orden).empty())
      GTEST_SKIP() << orden << " no instalado (install/deps.sh test)";
  int puerto = PuertoLibre();
  Site s(true, "--fastcgi --port " + std::to_string(puerto));
  ProcesosFcgi procesos(s);
  ASSERT_EQ(procesos.Arranque(), 0);
  Nginx nginx(s, puerto);
  ASSERT_TRUE(Escucha(puerto)) << Shell("cat " + Quote(s.Dir() + "/run/nginx-error.log"));

  // Only the site's user reaches the processes.
  struct stat st {};
  ASSERT_EQ(stat((s.Dir() + "/run/varuvaro.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(stat((s.Dir() + "/run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  std::string base = "http://127.0.0.1:" + std::to_string(puerto);
  auto curl = [&](const std::string& opciones, const std::string& ruta) {
    return Shell("curl -s --max-time 60 " + opciones + " " + Quote(base + ruta));
  };
  Shell("head -c 9000000 /dev/zero | tr '\\0' a > " + Quote(s.Dir() + "/9mb") +
        " && head -c 12000000 /dev/zero | tr '\\0' a > " + Quote(s.Dir() + "/12mb"));
  struct Caso {
    std::string opciones, ruta, respuesta;
  } casos[] = {
      {"", "/", "200 text/html"},
      {"", "/cgi-bin/varuvaro", "200 text/html"},
      {"", "/cgi-bin/public/images/Candado.png", "200 image/png"},
      {"", "/cgi-bin/public/estilo.css", "200 text/css"},
      {"", "/cgi-bin/varuvaro.ini", "403"},
      {"", "/cgi-bin/nucleus.ini", "403"},
      {"", "/cgi-bin/log/", "403"},
      {"", "/cgi-bin/firma/demo.pfx", "403"},
      {"", "/cgi-bin/varuvaro-admin", "403"},
      {"", "/cgi-bin/varuvaro/", "403"},
      {"--path-as-is", "/cgi-bin/public/../nucleus.ini", "403"},
      {"--path-as-is", "/cgi-bin/public/%2e%2e/varuvaro.ini", "403"},
      {"--path-as-is", "/cgi-bin/pdf/..%2f..%2fcgi-bin%2fnucleus.ini", "403"},
      {"--data-binary @" + Quote(s.Dir() + "/9mb"), "/cgi-bin/varuvaro", "200 text/html"},
      {"--data-binary @" + Quote(s.Dir() + "/12mb"), "/cgi-bin/varuvaro", "413"},
  };
  for (const auto& c : casos) {
    std::string r = curl("-o /dev/null -w '%{http_code} %{content_type}' " + c.opciones, c.ruta);
    EXPECT_EQ(r.substr(0, c.respuesta.size()), c.respuesta) << c.opciones << " " << c.ruta << ": " << r;
  }

  EXPECT_NE(curl("", "/cgi-bin/varuvaro").find("name=\"ACCION\" value=\"ACCESO\""), std::string::npos);
  // The Windows-1252 bytes of the search reach the program and come back.
  EXPECT_NE(curl("", "/cgi-bin/varuvaro?ACCION=CATALOGOL&SESIONID=-&BUSCADOR=M%FC%F1oz").find("M\xFC\xF1oz"),
            std::string::npos);
  std::string menu = curl("--data-binary 'ACCION=ACCESO&USR=DRAPENA&PWD=pena2024'", "/cgi-bin/varuvaro");
  std::string sesion = SesionDe(menu);
  ASSERT_FALSE(sesion.empty()) << menu.substr(0, 300);
  EXPECT_NE(menu.find("Consulta de Resultados"), std::string::npos);
  EXPECT_EQ(SesionDe(curl("", "/cgi-bin/varuvaro?ACCION=MENU&SESIONID=" + sesion)), sesion);

  // A generated file is kept by no cache; one already purged answers with
  // the portal's page that says how to ask for it again.
  vv::WriteWholeFile(s.CgiBin() + "pdf/generado.csv", "a;b\r\n");
  std::string cab = curl("-D - -o /dev/null", "/cgi-bin/pdf/generado.csv");
  EXPECT_NE(cab.find("Cache-Control: no-store"), std::string::npos) << cab;
  EXPECT_EQ(curl("-o /dev/null -w '%{http_code}'", "/cgi-bin/pdf/borrado.pdf"), "404");
  EXPECT_NE(curl("", "/cgi-bin/pdf/borrado.pdf").find("Este informe ya no est\xE1 disponible"), std::string::npos);

  std::string patron = Quote("^" + s.Dir() + "/cgi-bin/varuvaro$");
  EXPECT_FALSE(Shell("pgrep -f " + patron).empty());
  EXPECT_EQ(procesos.Para(), 0);
  EXPECT_EQ(Shell("pgrep -f " + patron), "");
  EXPECT_EQ(curl("-o /dev/null -w '%{http_code}'", "/cgi-bin/varuvaro"), "502");
}

}  // namespace
}  // namespace vv::test
