#include "SitioDemo.h"

#include <chrono>
#include <cstdlib>

namespace vv::test {

std::map<std::string, SitioDemoTest::Sitio>& SitioDemoTest::Sitios() {
  static std::map<std::string, Sitio> sitios;
  return sitios;
}

SitioDemoTest::Sitio SitioDemoTest::Haz(const std::string& tipo) {
  Sitio s;
  if (tipo == "sqlite") {
    s.site = std::make_unique<Site>(true);
    s.consulta = "sqlite3 -separator '|' " + Quote(s.site->Dir() + "/data/lab.db");
    return s;
  }
  const char* servidor = std::getenv("VV_TEST_PGSERVER");
  auto marca = std::chrono::steady_clock::now().time_since_epoch().count();
  std::string base = "vvdemo" + std::to_string(marca % 1000000000);
  std::string conn = std::string(servidor) + " dbname=" + base;
  s.site = std::make_unique<Site>(true, "--postgres " + Quote(conn) + " --crear-pg");
  s.consulta = "PGCLIENTENCODING=WIN1252 psql -X -q -A -t -F '|' " + Quote(conn) + " -c";
  s.borra = "psql -X -q " + Quote(std::string(servidor) + " dbname=postgres") + " -c 'DROP DATABASE " + base + "'";
  return s;
}

void SitioDemoTest::TearDownTestSuite() {
  for (auto& [tipo, s] : Sitios()) {
    s.site.reset();  // stops the site's pooler, if any, before the database goes
    if (!s.borra.empty()) Shell(s.borra + " >/dev/null 2>&1");
  }
  Sitios().clear();
}

void SitioDemoTest::SetUp() {
  if (GetParam() == "postgresql" && !std::getenv("VV_TEST_PGSERVER")) GTEST_SKIP() << "VV_TEST_PGSERVER no definido";
  auto it = Sitios().find(GetParam());
  if (it == Sitios().end()) it = Sitios().emplace(GetParam(), Haz(GetParam())).first;
  sitio_ = &it->second;
}

std::vector<std::string> SitioDemoTest::Filas(const std::string& sql) const {
  return Lineas(Shell(sitio_->consulta + " " + Quote(sql) + " 2>/dev/null"));
}

std::string SitioDemoTest::Valor(const std::string& sql) const {
  auto f = Filas(sql);
  return f.empty() ? std::string() : f[0];
}

void SitioDemoTest::Ejecuta(const std::string& sql) const {
  Shell(sitio_->consulta + " " + Quote(sql) + " >/dev/null 2>&1");
}

std::string SitioDemoTest::Sesion(const std::string& entrada) const { return S().Sesion(entrada); }

}  // namespace vv::test
