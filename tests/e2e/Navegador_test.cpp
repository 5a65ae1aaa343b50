// A real browser (headless Chromium) logs in through the login form of a demo
// site served by lighttpd and sees the menu; the screenshot is left in the
// build directory as menu.png.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "Site.h"
#include "platform/Files.h"

using vv::test::Shell;
using vv::test::Site;

using vv::test::Escucha;
using vv::test::PuertoLibre;
using vv::test::Servidor;

TEST(Navegador, LogsInThroughTheFormAndSeesTheMenu) {
  if (Shell("command -v chromium").empty() || Shell("command -v lighttpd").empty())
    GTEST_SKIP() << "chromium o lighttpd no instalados (install/deps.sh test)";
  int puerto = PuertoLibre();
  Site s(true, "--port " + std::to_string(puerto));
  // A page of the site's web root that fills the real login form and sends it.
  vv::WriteWholeFile(s.Dir() + "/www/entra.html",
                     "<!DOCTYPE html><html><body><form method=\"post\" action=\"/cgi-bin/varuvaro\">"
                     "<input name=\"ACCION\" value=\"ACCESO\"><input name=\"USR\" value=\"ADMIN\">"
                     "<input name=\"PWD\" value=\"demo-admin\"></form>"
                     "<script>document.forms[0].submit();</script></body></html>");
  Servidor servidor(s, puerto);
  for (int i = 0; i < 50 && !Escucha(puerto); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(Escucha(puerto));

  std::string png = std::string(VV_BUILD_DIR) + "/menu.png";
  unlink(png.c_str());
  std::string url = "http://127.0.0.1:" + std::to_string(puerto) + "/entra.html";
  std::string chromium = vv::test::OrdenChromium(s, 900, 820);
  std::string dom = Shell(chromium + "--dump-dom '" + url + "' 2>/dev/null");
  EXPECT_NE(dom.find("Men\xC3\xBA principal"), std::string::npos) << dom.substr(0, 1500);
  EXPECT_NE(dom.find("Configuraci\xC3\xB3n de Usuarios"), std::string::npos);
  EXPECT_NE(dom.find("consultabig.gif"), std::string::npos);
  Shell(chromium + "--screenshot=" + png + " '" + url + "' >/dev/null 2>&1");
  auto imagen = vv::ReadWholeFile(png);
  ASSERT_TRUE(imagen.has_value());
  EXPECT_EQ(imagen->substr(1, 3), "PNG");
  EXPECT_GT(imagen->size(), 10000u);
}

// Dra. Pena opens the evolution page of her follow-up patient of the demo
// (monthly check-ups over more than a year), on a desktop and on a phone;
// the screenshots are left in the build directory as evolucion-1280.png and
// evolucion-390.png.
TEST(Navegador, EvolucionEnEscritorioYMovil) {
  if (Shell("command -v chromium").empty() || Shell("command -v lighttpd").empty())
    GTEST_SKIP() << "chromium o lighttpd no instalados (install/deps.sh test)";
  int puerto = PuertoLibre();
  Site s(true, "--port " + std::to_string(puerto));
  std::string pid = Shell("sqlite3 '" + s.Dir() + "/data/lab.db' \"SELECT PID FROM ADATOS WHERE DEMO1='M01' AND "
                          "DEMO4 LIKE 'S%' GROUP BY PID ORDER BY COUNT(*) DESC LIMIT 1\"");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ASSERT_FALSE(pid.empty());
  vv::WriteWholeFile(s.Dir() + "/www/evolucion.html",
                     "<!DOCTYPE html><html><body><form method=\"post\" action=\"/cgi-bin/varuvaro\">"
                     "<input name=\"ACCION\" value=\"EVOLUCION\"><input name=\"USR\" value=\"DRAPENA\">"
                     "<input name=\"PWD\" value=\"pena2024\"><input name=\"PID\" value=\"" + pid + "\">"
                     "<input name=\"POS\" value=\"0\"></form>"
                     "<script>document.forms[0].submit();</script></body></html>");
  Servidor servidor(s, puerto);
  for (int i = 0; i < 50 && !Escucha(puerto); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(Escucha(puerto));
  std::string url = "http://127.0.0.1:" + std::to_string(puerto) + "/evolucion.html";
  for (int ancho : {1280, 390}) {
    std::string chromium = vv::test::OrdenChromium(s, ancho, 900);
    std::string dom = Shell(chromium + "--dump-dom '" + url + "' 2>/dev/null");
    EXPECT_NE(dom.find("Evoluci\xC3\xB3n de resultados"), std::string::npos) << dom.substr(0, 1500);
    EXPECT_NE(dom.find("Hemoglobina glicosilada"), std::string::npos);
    EXPECT_NE(dom.find("class=\"rojo\""), std::string::npos);
    EXPECT_NE(dom.find("aright.png"), std::string::npos);
    std::string png = std::string(VV_BUILD_DIR) + "/evolucion-" + std::to_string(ancho) + ".png";
    unlink(png.c_str());
    Shell(chromium + "--screenshot=" + png + " '" + url + "' >/dev/null 2>&1");
    auto imagen = vv::ReadWholeFile(png);
    ASSERT_TRUE(imagen.has_value());
    EXPECT_EQ(imagen->substr(1, 3), "PNG");
  }
  // The arrows the page links are served.
  EXPECT_EQ(Shell("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" + std::to_string(puerto) +
                  "/cgi-bin/public/images/aright.png"),
            "200");
}
