// The patient pages in a real browser (headless Chromium) on a demo site
// served by lighttpd, at a desktop and a phone width: the forms page, and the
// list of analyses after a login through the form. Screenshots are left in
// the build directory as pacientes-WIDTH.png and dnilista-WIDTH.png.
#include <gtest/gtest.h>

#include <string>

#include "Site.h"
#include "platform/Files.h"

using vv::test::Escucha;
using vv::test::PuertoLibre;
using vv::test::Servidor;
using vv::test::Shell;
using vv::test::Site;

TEST(NavegadorPacientes, FormulariosYListaEnEscritorioYMovil) {
  if (Shell("command -v chromium").empty() || Shell("command -v lighttpd").empty())
    GTEST_SKIP() << "chromium o lighttpd no instalados (install/deps.sh test)";
  int puerto = PuertoLibre();
  Site s(true, "--port " + std::to_string(puerto));
  std::string linea = Shell("grep -v '^#' '" VV_SOURCE_DIR "/install/demo/claves-dni.txt' | head -n1");
  std::string dni = linea.substr(0, linea.find(' '));
  std::string pwd = linea.substr(linea.find(' ') + 1);
  pwd = pwd.substr(0, pwd.find('\n'));
  // A page of the web root that fills the patient login form and sends it.
  vv::WriteWholeFile(s.Dir() + "/www/entra.html",
                     "<!DOCTYPE html><html><body><form method=\"post\" action=\"/cgi-bin/varuvaro\">"
                     "<input name=\"ACCION\" value=\"ACCESOWEB\"><input name=\"USR\" value=\"" + dni +
                         "\"><input name=\"PWD\" value=\"" + pwd +
                         "\"></form><script>document.forms[0].submit();</script></body></html>");
  Servidor servidor(s, puerto);
  ASSERT_TRUE(Escucha(puerto));
  std::string base = "http://127.0.0.1:" + std::to_string(puerto);
  auto chromium = [&](int ancho) {
    return vv::test::OrdenChromium(s, ancho, 900);
  };
  const std::string formularios = base + "/cgi-bin/public/pacientes.html", entra = base + "/entra.html";
  std::string dom = Shell(chromium(1280) + "--dump-dom '" + formularios + "' 2>/dev/null");
  for (const char* accion : {"ACCESOWEB", "REGISTROWEB", "WEBNUEVACLAVE"})
    EXPECT_NE(dom.find(accion), std::string::npos) << accion;
  std::string lista = Shell(chromium(1280) + "--dump-dom '" + entra + "' 2>/dev/null");
  EXPECT_NE(lista.find("Mu\xC3\xB1oz Pe\xC3\xB1" "a, Jos\xC3\xA9"), std::string::npos) << lista.substr(0, 1500);
  EXPECT_NE(lista.find("value=\"INFORMEWEB\""), std::string::npos);
  EXPECT_EQ(lista.find("SESSION="), std::string::npos);
  for (int ancho : {1280, 390}) {
    for (const auto& [pagina, url] : {std::pair{"pacientes", formularios}, std::pair{"dnilista", entra}}) {
      SCOPED_TRACE(std::string(pagina) + " " + std::to_string(ancho));
      std::string png = std::string(VV_BUILD_DIR) + "/" + pagina + "-" + std::to_string(ancho) + ".png";
      Shell(chromium(ancho) + "--screenshot=" + png + " '" + url + "' >/dev/null 2>&1");
      auto imagen = vv::ReadWholeFile(png);
      ASSERT_TRUE(imagen.has_value());
      EXPECT_EQ(imagen->substr(1, 3), "PNG");
    }
  }
}
