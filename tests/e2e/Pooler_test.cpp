// The site's PgBouncer (mksite --pooler) in front of a server that asks the
// site's role for its password by SCRAM: the pooler keeps only the server's
// stored secret of the role, the site logs in through it, a wrong password
// is refused, it listens only on loopback and its folder is the owner's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>

#include "Site.h"
#include "platform/Files.h"

using vv::test::Quote;
using vv::test::Shell;
using vv::test::Site;

namespace {

class PoolerPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* servidor = std::getenv("VV_TEST_PGSERVER");
    const char* raiz = std::getenv("VV_PG_ROOT");
    if (!servidor || !*servidor || !raiz || !*raiz) GTEST_SKIP() << "VV_TEST_PGSERVER / VV_PG_ROOT no definidos";
    servidor_ = servidor;
    hba_ = std::string(raiz) + "/data/pg_hba.conf";
    rol_ = "vvp" + std::to_string(getpid());
    clave_ = "Pw" + std::to_string(std::random_device{}()) + "x";
    Admin("CREATE ROLE " + rol_ + " LOGIN CREATEDB PASSWORD '" + clave_ + "'");
    // Only this role must prove its password (the others keep trust).
    Shell("sed -i '1i host all " + rol_ + " 127.0.0.1/32 scram-sha-256' " + Quote(hba_));
    Admin("SELECT pg_reload_conf()");
  }
  void TearDown() override {
    if (rol_.empty()) return;
    site_.reset();
    Admin("DROP DATABASE IF EXISTS " + rol_ + " WITH (FORCE)");
    Admin("DROP ROLE IF EXISTS " + rol_);
    Shell("sed -i '/^host all " + rol_ + " /d' " + Quote(hba_));
    Admin("SELECT pg_reload_conf()");
  }
  std::string Admin(const std::string& sql) const {
    return Shell("cd / && psql -X -A -t -q " + Quote(servidor_ + " dbname=postgres") + " -c " + Quote(sql) + " 2>&1");
  }

  std::string servidor_, hba_, rol_, clave_;
  std::unique_ptr<Site> site_;
};

TEST_F(PoolerPostgres, GuardaSoloElSecretoDelServidorYSoloEscuchaEnLoopback) {
  std::string conexion = std::regex_replace(servidor_, std::regex("user=[^ ]*"), "user=" + rol_) +
                         " password=" + clave_ + " dbname=" + rol_;
  site_ = std::make_unique<Site>(true, "--postgres " + Quote(conexion) + " --crear-pg --pooler --pooler-admin " +
                                           Quote(servidor_ + " dbname=postgres"));
  std::string dir = site_->Dir() + "/pooler/";
  int rc = 0;
  Shell(Quote(dir + "start"), &rc);
  ASSERT_EQ(rc, 0);

  std::string secreto = Admin("SELECT rolpassword FROM pg_authid WHERE rolname='" + rol_ + "'");
  ASSERT_EQ(secreto.rfind("SCRAM-SHA-256$", 0), 0u) << secreto;
  EXPECT_EQ(vv::ReadWholeFile(dir + "pgbouncer/userlist.txt").value_or(""),
            "\"" + rol_ + "\" \"" + secreto.substr(0, secreto.size() - 1) + "\"\n");
  // The password is nowhere in the site in the clear (settings, logs, pooler).
  EXPECT_EQ(Shell("grep -rl " + Quote(clave_) + " " + Quote(site_->Dir())), "");

  // The site logs its user in through the pooler, which proves the role to
  // the server with the secret alone.
  vv::test::Answer a = site_->Get("ACCION=MENU&USR=drapena&PWD=pena2024");
  EXPECT_NE(a.body.find("SESIONID"), std::string::npos) << a.body.substr(0, 400);

  std::string puerto = vv::ReadWholeFile(dir + "port").value_or("");
  puerto.pop_back();
  auto consulta = [&](const std::string& clave) {
    return Shell("cd / && PGPASSWORD=" + Quote(clave) + " psql -X -A -t -q " +
                 Quote("host=127.0.0.1 port=" + puerto + " user=" + rol_ + " dbname=" + rol_) +
                 " -c 'SELECT 7*6' 2>/dev/null");
  };
  EXPECT_EQ(consulta(clave_), "42\n");
  EXPECT_EQ(consulta("otra" + clave_), "");

  EXPECT_EQ(Shell("ss -Hltn 'sport = :" + puerto + "' | awk '{print $4}'"), "127.0.0.1:" + puerto + "\n");
  auto modo = [&](const std::string& f) {
    std::string m = Shell("stat -c %a " + Quote(dir + f));
    return m.substr(0, m.size() - 1);
  };
  EXPECT_EQ(modo(""), getuid() == 0 ? "701" : "700");
  for (const char* f : {"pgbouncer", "pgbouncer/pgbouncer.ini", "pgbouncer/userlist.txt", "pgbouncer/pgbouncer.log"})
    EXPECT_EQ(modo(f).substr(1), "00") << f;
}

}  // namespace
