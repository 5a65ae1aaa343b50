// The demo site through the real web server: the program runs as CGI, only
// public pictures and generated files are static, the rest of the program's
// directory is closed, and Windows-1252 query strings reach the program.
#include <gtest/gtest.h>

#include <string>

#include "Site.h"

using vv::test::PuertoLibre;
using vv::test::Servidor;
using vv::test::Shell;
using vv::test::Site;

TEST(Lighttpd, ServesTheProgramAndClosesItsDirectory) {
  if (Shell("command -v lighttpd").empty() || Shell("command -v curl").empty())
    GTEST_SKIP() << "lighttpd o curl no instalados (install/deps.sh test)";
  int puerto = PuertoLibre();
  Site s(true, "--port " + std::to_string(puerto));
  Servidor servidor(s, puerto);
  std::string base = "http://127.0.0.1:" + std::to_string(puerto);
  auto codigo = [&](const std::string& ruta, const std::string& extra = "") {
    return Shell("curl -s -o /dev/null -w '%{http_code}' " + extra + " '" + base + ruta + "'");
  };
  struct Caso {
    const char* ruta;
    const char* codigo;
  } casos[] = {
      {"/", "200"},
      {"/cgi-bin/varuvaro", "200"},
      {"/cgi-bin/varuvaro?ACCION=CATALOGOL&SESIONID=-&BUSCADOR=M%FC%F1oz%0D%0A", "200"},
      {"/cgi-bin/public/estilo.css", "200"},
      {"/cgi-bin/nucleus.ini", "403"},
      {"/cgi-bin/varuvaro.ini", "403"},
      {"/cgi-bin/index.htm", "403"},
      {"/cgi-bin/varuvaro-admin", "403"},
      {"/cgi-bin/log/", "403"},
      {"/cgi-bin/pdf/../nucleus.ini", "403"},
      {"/cgi-bin/firma/demo.pfx", "403"},
      {"/cgi-bin/varuvaro-pdf.so", "403"},
  };
  for (const auto& c : casos) EXPECT_EQ(codigo(c.ruta), c.codigo) << c.ruta;

  std::string menu = Shell("curl -s --data-binary 'ACCION=ACCESO&USR=DRAPENA&PWD=pena2024' '" + base +
                           "/cgi-bin/varuvaro'");
  EXPECT_NE(menu.find("Consulta de Resultados"), std::string::npos);
  std::string tipo = Shell("curl -s -o /dev/null -w '%{content_type}' '" + base + "/cgi-bin/varuvaro'");
  EXPECT_EQ(tipo, "text/html");
}

// Bodies through the web server: a form of tens of thousands of tiny fields
// gets the program's own refusal (the program stops reading fields at its
// cap), and a body over the server's size limit never reaches the program.
TEST(Lighttpd, CuerposGrandesYCamposSinFin) {
  if (Shell("command -v lighttpd").empty() || Shell("command -v curl").empty())
    GTEST_SKIP() << "lighttpd o curl no instalados (install/deps.sh test)";
  int puerto = PuertoLibre();
  Site s(true, "--port " + std::to_string(puerto));
  Servidor servidor(s, puerto);
  std::string url = "http://127.0.0.1:" + std::to_string(puerto) + "/cgi-bin/varuvaro";
  std::string dir = s.Dir() + "/cuerpos";
  Shell("mkdir -p '" + dir + "' && /usr/bin/python3 -c \"import sys; sys.stdout.write('IP=&' * 2000000)\" > '" + dir +
        "/campos' && head -c 12000000 /dev/zero | tr '\\\\0' a > '" + dir + "/grande'");

  std::string campos = Shell("curl -s --max-time 60 --data-binary @'" + dir + "/campos' '" + url + "'");
  EXPECT_NE(campos.find("Demasiados campos en la petici\xF3n (m\xE1ximo 10000)"), std::string::npos)
      << campos.substr(0, 300);
  EXPECT_EQ(Shell("curl -s -o /dev/null -w '%{http_code}' --max-time 60 --data-binary @'" + dir + "/grande' '" + url +
                  "'"),
            "413");
  // The server and the program are still there for the next user.
  EXPECT_NE(Shell("curl -s --data-binary 'ACCION=ACCESO&USR=DRAPENA&PWD=pena2024' '" + url + "'")
                .find("Consulta de Resultados"),
            std::string::npos);
}
