// Two web servers of one laboratory: two sites (the second made with
// mksite --segundo) under two lighttpd on loopback, over one PostgreSQL
// database, sharing the session folder and the generated-files folder. A
// session opened on one goes on on the other; the purges of both, run over
// and over while both rewrite the session, never take a live session, a
// session file being written or a fresh generated file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Site.h"

using vv::test::PuertoLibre;
using vv::test::Servidor;
using vv::test::SesionDe;
using vv::test::Quote;
using vv::test::Shell;
using vv::test::Site;

namespace {

class ServidoresPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* servidor = std::getenv("VV_TEST_PGSERVER");
    if (!servidor || !*servidor) GTEST_SKIP() << "VV_TEST_PGSERVER no definido";
    if (Shell("command -v lighttpd").empty() || Shell("command -v curl").empty())
      GTEST_SKIP() << "lighttpd o curl no instalados (install/deps.sh test)";
    servidor_ = servidor;
    char tmpl[] = "/tmp/vvcomun.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    comun_ = tmpl;
    base_ = "vvdos" + std::to_string(getpid());
    puertoA_ = PuertoLibre();
    a_ = std::make_unique<Site>(true, "--postgres " + Quote(servidor_ + " dbname=" + base_) + " --crear-pg --port " +
                                          std::to_string(puertoA_) + " --sesiones " + comun_ + "/sesion --generados " +
                                          comun_ + "/pdf");
    puertoB_ = PuertoLibre();
    b_ = std::make_unique<Site>(true, "--segundo " + a_->Dir() + " --port " + std::to_string(puertoB_));
    srvA_ = std::make_unique<Servidor>(*a_, puertoA_);
    srvB_ = std::make_unique<Servidor>(*b_, puertoB_);
  }
  void TearDown() override {
    srvB_.reset();
    srvA_.reset();
    b_.reset();
    a_.reset();
    if (!base_.empty())
      Shell("cd / && psql -X -q " + Quote(servidor_ + " dbname=postgres") + " -c 'DROP DATABASE IF EXISTS " + base_ +
            " WITH (FORCE)' >/dev/null 2>&1");
    if (!comun_.empty()) Shell("rm -rf " + Quote(comun_));
  }

  std::string Url(int puerto, const std::string& ruta) const {
    return "http://127.0.0.1:" + std::to_string(puerto) + ruta;
  }
  std::string Pide(int puerto, const std::string& consulta) const {
    return Shell("curl -s " + Quote(Url(puerto, "/cgi-bin/varuvaro?" + consulta)));
  }
  std::string Sesiones() const { return comun_ + "/sesion/"; }

  std::string servidor_, comun_, base_;
  int puertoA_ = 0, puertoB_ = 0;
  std::unique_ptr<Site> a_, b_;
  std::unique_ptr<Servidor> srvA_, srvB_;
};

const char* const kMenu = "Consulta de Resultados";

TEST_F(ServidoresPostgres, LaSesionSigueEnElOtroServidorYLasPurgasNoTocanLoVivo) {
  std::string id = SesionDe(Shell("curl -s --data-binary 'ACCION=ACCESO&USR=DRAPENA&PWD=pena2024' " +
                                  Quote(Url(puertoA_, "/cgi-bin/varuvaro"))));
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(access((Sesiones() + id + ".AUTH").c_str(), F_OK), 0) << "la sesion no esta en la carpeta comun";
  EXPECT_NE(Pide(puertoB_, "ACCION=MENU&SESIONID=" + id).find(kMenu), std::string::npos);

  // A list on one server leaves its CSV copy in the shared folder; the other
  // server serves it.
  std::string lista = Pide(puertoB_, "ACCION=LISTA&SESIONID=" + id + "&DIAS=400&ESTADO=T");
  const std::string marca = "href=\"./pdf/";
  size_t p = lista.find(marca);
  ASSERT_NE(p, std::string::npos) << lista.substr(0, 400);
  std::string csv = lista.substr(p + marca.size(), lista.find('"', p + marca.size()) - p - marca.size());
  EXPECT_EQ(Shell("curl -s " + Quote(Url(puertoA_, "/cgi-bin/pdf/" + csv))).rfind("\"N\xBA Historia\"", 0), 0u);

  // What the purges must leave and what they must take: an expired session
  // (13 hours untouched), the temporary file of a writer that died long ago
  // and a CSV of 10 minutes go; a session being written (its temporary name)
  // and a generated file of a minute ago stay.
  struct Fichero {
    std::string ruta;
    const char* edad;
    bool queda;
  } ficheros[] = {
      {Sesiones() + "20261201080000_VIEJO_X.AUTH", "13 hours ago", false},
      {Sesiones() + "20261215080000_RECIENTE_X.AUTH", "11 hours ago", true},
      {Sesiones() + "20261215080000_NUEVA_X.AUTH.tmp123_456", "1 minute ago", true},
      {Sesiones() + "20261201080000_MUERTA_X.AUTH.tmp77_88", "13 hours ago", false},
      {comun_ + "/pdf/viejo.csv", "10 minutes ago", false},
      {comun_ + "/pdf/escribiendo.pdf", "1 minute ago", true},
  };
  for (const auto& f : ficheros)
    Shell("printf 'USR=X\\r\\n' > " + Quote(f.ruta) + " && touch -d " + Quote(f.edad) + " " + Quote(f.ruta));

  // Both servers purge at every round (the stamps removed) while the session
  // is read and rewritten on both at once: every page is still the menu.
  std::vector<std::string> respuestas(40);
  for (int ronda = 0; ronda < 20; ++ronda) {
    Shell("rm -f " + Quote(Sesiones() + ".purga") + " " + Quote(comun_ + "/pdf/.purga"));
    std::thread otro([&, ronda] { respuestas[2 * ronda] = Pide(puertoA_, "ACCION=MENU&SESIONID=" + id); });
    respuestas[2 * ronda + 1] = Pide(puertoB_, "ACCION=MENU&SESIONID=" + id);
    otro.join();
  }
  for (size_t i = 0; i < respuestas.size(); ++i)
    EXPECT_NE(respuestas[i].find(kMenu), std::string::npos) << "respuesta " << i << ": " << respuestas[i].substr(0, 300);
  for (const auto& f : ficheros) EXPECT_EQ(access(f.ruta.c_str(), F_OK) == 0, f.queda) << f.ruta;
  EXPECT_EQ(access((Sesiones() + id + ".AUTH").c_str(), F_OK), 0);
  // No temporary session file of the program is left behind.
  EXPECT_EQ(Shell("ls " + Quote(Sesiones()) + " | grep -c '" + id + ".AUTH.tmp'"), "0\n");
}

}  // namespace
