// The demo portal in a real browser: headless Chromium opens, as each demo
// login, its menu and the pages behind it, and axe-core (tests/axe) runs in
// every page. Critical and serious findings, duplicate ids and status dots
// without text fail the test. Screenshots of the list and the monitor at 1280
// and 390 px are left in the build directory (axe/).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "Site.h"
#include "platform/Files.h"

using vv::test::Escucha;
using vv::test::PuertoLibre;
using vv::test::Servidor;
using vv::test::Shell;
using vv::test::Site;

namespace {

// Headless Chromium listening for the DevTools protocol for the life of the
// object.
class Chromium {
 public:
  Chromium(const std::string& perfil, int puerto) {
    pid_ = fork();
    if (pid_ == 0) {
      // Its own chatter about the missing desktop bus is no part of the result.
      int nulo = open("/dev/null", O_WRONLY);
      if (nulo >= 0) dup2(nulo, STDERR_FILENO);
      std::string p = "--remote-debugging-port=" + std::to_string(puerto);
      std::string d = "--user-data-dir=" + perfil;
      execlp("chromium", "chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
             "--hide-scrollbars", p.c_str(), d.c_str(), "about:blank", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200 && !Escucha(puerto); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~Chromium() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

 private:
  int pid_ = -1;
};

}  // namespace

TEST(Accesibilidad, AxeEnCadaPaginaDeLaDemo) {
  std::string axe = std::string(VV_SOURCE_DIR) + "/tests/axe";
  if (Shell("command -v chromium").empty() || Shell("command -v lighttpd").empty() || Shell("command -v node").empty())
    GTEST_SKIP() << "chromium, lighttpd o node no instalados (install/deps.sh test)";
  if (!vv::ReadWholeFile(axe + "/node_modules/axe-core/axe.min.js"))
    GTEST_SKIP() << "axe-core no instalado: (cd tests/axe && npm install)";
  int puerto = PuertoLibre();
  Site s(true, "--port " + std::to_string(puerto));
  Servidor servidor(s, puerto);
  ASSERT_TRUE(Escucha(puerto));
  int depuracion = PuertoLibre();
  Chromium chromium(s.Dir() + "/run/chromium", depuracion);
  ASSERT_TRUE(Escucha(depuracion));

  std::string salida = std::string(VV_BUILD_DIR) + "/axe";
  Shell("mkdir -p '" + salida + "'");
  int rc = -1;
  std::string informe = Shell("timeout 600 node --experimental-websocket '" + axe + "/revisa.js' http://127.0.0.1:" +
                                  std::to_string(puerto) + " " + std::to_string(depuracion) + " '" + salida + "' 2>&1",
                              &rc);
  EXPECT_EQ(rc, 0) << informe;
  EXPECT_NE(informe.find(" revisadas, 0 hallazgos"), std::string::npos) << informe;
  for (const char* png : {"lista-1280.png", "lista-390.png", "monitor-1280.png", "monitor-390.png"}) {
    auto imagen = vv::ReadWholeFile(salida + "/" + png);
    ASSERT_TRUE(imagen.has_value()) << png;
    EXPECT_EQ(imagen->substr(1, 3), "PNG") << png;
  }
}
