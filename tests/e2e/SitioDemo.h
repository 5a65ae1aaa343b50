// Test support for suites that run the same cases on a demo site over SQLite
// and over PostgreSQL (the latter only when VV_TEST_PGSERVER holds the libpq
// connection of a server where databases may be created): one site per kind
// of database for the whole suite, and its rows read through the database's
// own command-line client.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Site.h"

namespace vv::test {

// Parameterised by "sqlite" or "postgresql"; the site is made by the first
// case that needs it and removed, with its PostgreSQL database, at the end of
// the suite.
class SitioDemoTest : public ::testing::TestWithParam<std::string> {
 public:
  static void TearDownTestSuite();

 protected:
  void SetUp() override;

  const Site& S() const { return *sitio_->site; }

  // Rows of a query, each row's columns joined by "|"; the first row's text.
  std::vector<std::string> Filas(const std::string& sql) const;
  std::string Valor(const std::string& sql) const;
  void Ejecuta(const std::string& sql) const;
  // The client command that the SQL text follows, quoted (for pipelines).
  const std::string& Consulta() const { return sitio_->consulta; }

  // The session a login request opens ("ACCION=ACCESO&USR=...&PWD=..."), "" if none.
  std::string Sesion(const std::string& entrada) const;

 private:
  struct Sitio {
    std::unique_ptr<Site> site;
    std::string consulta;  // shell command prefix; the SQL follows quoted
    std::string borra;     // removes the PostgreSQL database at the end
  };
  static Sitio Haz(const std::string& tipo);
  static std::map<std::string, Sitio>& Sitios();

  const Sitio* sitio_ = nullptr;
};

}  // namespace vv::test
