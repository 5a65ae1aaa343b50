// A small installation for the session, login and profile tests: a
// temporary site with cgi-bin/ (nucleus.ini, varuvaro.ini, sws.ini), sesion/
// and a SQLite laboratory database made from the schema and the fixture
// tests/fixtures/sesion.sql, and a session module working on it. Every web
// user and group has the password "secreta".
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/Files.h"
#include "platform/Odbc.h"
#include "kernel/Cifrado.h"
#include "web/ClaveUsuario.h"
#include "web/Viduzaduda.h"

namespace vv::prueba {

inline std::string Consulta(db::Connection& cn, const std::string& sql, const db::Params& p = {}) {
  return cn.Scalar(sql, p).value_or("<sin fila>");
}

class SitioSesion : public ::testing::Test {
 protected:
  // Path of the template database; its directory goes when the process ends.
  static std::string& Plantilla() {
    struct Temporal {
      std::string ruta;
      ~Temporal() {
        if (!ruta.empty()) std::filesystem::remove_all(std::filesystem::path(ruta).parent_path());
      }
    };
    static Temporal t;
    return t.ruta;
  }

  // The database is made once per test binary and copied for each test.
  static std::string Driver() { return "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"; }

  static void SetUpTestSuite() {
    if (!Plantilla().empty()) return;
    char tmpl[] = "/tmp/vvsesiondb.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string db = dir + "/lab.db";
    std::string cmd = "sqlite3 '" + db + "' < '" VV_SOURCE_DIR "/install/schema/sqlite.sql' && sqlite3 '" + db +
                      "' < '" VV_SOURCE_DIR "/tests/fixtures/sesion.sql'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    db::Connection cn("DRIVER=" + Driver() + ";Database=" + db);
    cn.Execute("PRAGMA synchronous=OFF");
    for (const char* t : {"WEBUSR", "WEBGRUPOS"}) {
      std::vector<std::string> codigos;
      {
        db::Query q(cn, std::string("SELECT CODIGO FROM ") + t);
        while (q.Next()) codigos.push_back(q.Get(0));
      }
      for (const auto& c : codigos)
        cn.Execute(std::string("UPDATE ") + t + " SET CLAVE=? WHERE CODIGO=?", {ClaveUsuario(c, "secreta", ClavesPorDefecto().sal), c});
    }
    Plantilla() = db;
  }

  void SetUp() override {
    directorioPrevio = std::filesystem::current_path();
    char tmpl[] = "/tmp/vvsesion.XXXXXX";
    raiz = mkdtemp(tmpl);
    cgi = raiz + "/cgi-bin/";
    std::filesystem::create_directories(cgi);
    std::filesystem::create_directories(raiz + "/sesion");
    std::filesystem::copy_file(Plantilla(), raiz + "/lab.db");
    Escribe("nucleus.ini", "base=DRIVER=" + Driver() + ";Database=" + raiz + "/lab.db\r\n" + nucleo);
    Escribe("varuvaro.ini", "[ACCESO]\r\nTIEMPO=15\r\nINTENTOS=5\r\n");
    Escribe("sws.ini", "[SWS]\r\n");
    m = std::make_unique<TVIDUZADUDA>(cgi);
    m->LeeConfiguracion();
  }

  void TearDown() override {
    m.reset();
    // The session module works from the program's directory, which goes now.
    std::filesystem::current_path(directorioPrevio);
    std::filesystem::remove_all(raiz);
  }

  void Escribe(const std::string& nombre, const std::string& texto) { ASSERT_TRUE(WriteWholeFile(cgi + nombre, texto)); }

  // Every run of digits as "#": compares texts that hold dates and times.
  static std::string SinCifras(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
      bool cifra = s[i] >= '0' && s[i] <= '9';
      if (!cifra) r += s[i];
      else if (r.empty() || r.back() != '#') r += '#';
    }
    return r;
  }
  // A session identifier of a login of `codigo`.
  static bool EsIdentificador(const std::string& id, const std::string& codigo) {
    if (id.size() != 15 + codigo.size() + 1 + 32 || SinCifras(id.substr(0, 15)) != "#_") return false;
    if (id.compare(15, codigo.size() + 1, codigo + "_") != 0) return false;
    for (char c : id.substr(id.size() - 32))
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
  }

  // Starts a new request on the same module, as the dispatcher does.
  void Peticion(const std::string& accion, const std::string& sesion, const std::string& usr = "") {
    m->Reinicia();
    m->ListCampos.Limpia();
    m->Accion = accion;
    m->Usuario.SesionId = sesion;
    m->Usuario.Codigo = Upper(usr);
  }

  db::Connection& Cn() { return m->Conexion(); }
  std::string Sql(const std::string& sql, const db::Params& p = {}) { return Consulta(Cn(), sql, p); }

  std::string raiz, cgi;
  std::filesystem::path directorioPrevio;
  std::string nucleo = "T3000='3000-01-01 00:00:00'\r\nformato=yyyy-mm-dd hh:nn:ss\r\nglobal=GLOBAL\r\n";
  std::unique_ptr<TVIDUZADUDA> m;
};

}  // namespace vv::prueba
