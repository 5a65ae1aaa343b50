// The demo site through the real web server: the program runs as CGI (or
// resident), only public pictures and generated files are static, the rest
// of the program's directory is closed, and Windows-1252 query strings reach
// the program.
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Site.h"
#include "platform/Files.h"

using vv::test::Lineas;
using vv::test::PuertoLibre;
using vv::test::Quote;
using vv::test::Servidor;
using vv::test::SesionDe;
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

  // A generated file is kept by no cache; one already purged answers with
  // the portal's page that says how to ask for it again.
  vv::WriteWholeFile(s.CgiBin() + "pdf/generado.pdf", "%PDF-1.4\n");
  std::string cab = Shell("curl -s -D - -o /dev/null '" + base + "/cgi-bin/pdf/generado.pdf'");
  EXPECT_NE(cab.find("Cache-Control: no-store"), std::string::npos) << cab;
  EXPECT_NE(cab.find(" 200 "), std::string::npos) << cab;
  EXPECT_EQ(codigo("/cgi-bin/pdf/borrado.pdf"), "404");
  std::string borrado = Shell("curl -s '" + base + "/cgi-bin/pdf/borrado.pdf'");
  EXPECT_NE(borrado.find("Este informe ya no est\xE1 disponible"), std::string::npos) << borrado;
  EXPECT_EQ(codigo("/cgi-bin/pdf/borrado.txt"), "403");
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

// A resident site (--fastcgi): lighttpd starts the program's processes
// itself, as many as --procesos, and each hands its requests to one worker
// of its own. They stay from one request to the next and end when lighttpd
// stops.
TEST(Lighttpd, ProcesosResidentes) {
  if (Shell("command -v lighttpd").empty() || Shell("command -v curl").empty())
    GTEST_SKIP() << "lighttpd o curl no instalados (install/deps.sh test)";
  int puerto = PuertoLibre();
  Site s(true, "--fastcgi --procesos 2 --port " + std::to_string(puerto));
  std::string url = "http://127.0.0.1:" + std::to_string(puerto) + "/cgi-bin/varuvaro";
  // "pid parent" of every process of the site's program.
  std::string procesos = "for p in $(pgrep -f " + Quote("^" + s.Dir() + "/cgi-bin/varuvaro$") +
                         "); do awk '{print $1, $4}' /proc/$p/stat; done";
  {
    Servidor servidor(s, puerto);
    auto peticiones = [&] {
      EXPECT_NE(Shell("curl -s '" + url + "'").find("name=\"ACCION\" value=\"ACCESO\""), std::string::npos);
      std::string menu = Shell("curl -s --data-binary 'ACCION=ACCESO&USR=DRAPENA&PWD=pena2024' '" + url + "'");
      EXPECT_NE(SesionDe(menu), "");
      EXPECT_NE(menu.find("Consulta de Resultados"), std::string::npos);
    };
    peticiones();
    std::string antes = Shell(procesos);
    std::map<std::string, std::string> padres;
    for (const auto& l : Lineas(antes)) padres[l.substr(0, l.find(' '))] = l.substr(l.find(' ') + 1);
    std::map<std::string, int> trabajadores;  // of each process lighttpd started
    for (const auto& [pid, padre] : padres)
      if (!padres.count(padre)) trabajadores[pid];
    for (const auto& [pid, padre] : padres)
      if (padres.count(padre)) ++trabajadores[padre];
    EXPECT_EQ(trabajadores.size(), 2u) << antes;
    for (const auto& [pid, n] : trabajadores) EXPECT_LE(n, 1) << antes;

    peticiones();
    peticiones();
    EXPECT_EQ(Shell(procesos), antes);
    // lighttpd makes its sockets with the default umask: the folder keeps others out.
    struct stat st {};
    ASSERT_EQ(stat((s.Dir() + "/run").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  std::string quedan = Shell(procesos);
  for (int i = 0; i < 50 && !quedan.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    quedan = Shell(procesos);
  }
  EXPECT_EQ(quedan, "");
}
