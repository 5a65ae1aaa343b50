// A throw-away installation for the kernel's database tests: a temporary
// program directory with nucleus.ini and Tarvo.cft, and a laboratory
// database made from the real schema plus one scenario script. The same
// site is made on SQLite (a file in the directory) or on the PostgreSQL
// server of tests/pg/start.sh (a schema of its own in VV_PG_CONN's database,
// selected by the kernel's `inicial` command).
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel/Nucleus.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Odbc.h"
#include "kernel/Cifrado.h"

namespace vv::prueba {

inline constexpr const char* kDriverSqlite = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// Statements of an SQL script: split at ";" outside quotes, "--" comments dropped.
inline std::vector<std::string> Sentencias(const std::string& texto) {
  std::vector<std::string> out;
  std::string actual;
  bool comilla = false;
  for (size_t i = 0; i < texto.size(); ++i) {
    char c = texto[i];
    if (!comilla && c == '-' && i + 1 < texto.size() && texto[i + 1] == '-') {
      while (i < texto.size() && texto[i] != '\n') ++i;
      actual += '\n';
      continue;
    }
    if (c == '\'') comilla = !comilla;
    if (c == ';' && !comilla) {
      if (actual.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(actual);
      actual.clear();
      continue;
    }
    actual += c;
  }
  if (actual.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(actual);
  return out;
}

inline std::string LeeTexto(const std::string& ruta) {
  auto t = ReadWholeFile(ruta);
  if (!t) throw Error("No existe " + ruta);
  return *t;
}

class SitioNucleo {
 public:
  // motor: "sqlite" or "pg". For "pg" the caller has checked VV_PG_CONN.
  explicit SitioNucleo(const std::string& motor) : motor_(motor) {
    static std::atomic<int> contador{0};
    std::string nombre = "vvk" + std::to_string(getpid()) + "_" + std::to_string(contador++);
    dir_ = (std::filesystem::temp_directory_path() / nombre).string() + "/";
    std::filesystem::create_directories(dir_);
    if (motor_ == "pg") {
      std::string cs = std::getenv("VV_PG_CONN");
      admin_ = std::make_unique<db::Connection>(cs);
      esquema_ = nombre;
      admin_->Execute("CREATE SCHEMA " + esquema_);
      admin_->Execute("SET search_path TO " + esquema_);
      base_ = cs;
      inicial_ = "SET search_path TO " + esquema_;
    } else {
      base_ = std::string("DRIVER=") + kDriverSqlite + ";Database=" + dir_ + "lab.db";
      // The fixture makes the database file itself (the portal never does).
      admin_ = std::make_unique<db::Connection>(base_ + ";NoCreat=0");
      // A test database need not survive a power cut: no waiting for the disk.
      admin_->Execute("PRAGMA synchronous=OFF");
      admin_->Execute("PRAGMA journal_mode=MEMORY");
    }
    Ejecuta(LeeTexto(std::string(VV_SOURCE_DIR) + "/install/schema/" +
                     (motor_ == "pg" ? "postgresql.sql" : "sqlite.sql")));
    Credenciales("USR=postgres\r\nPWD=x\r\n");
    Ini("");
  }
  ~SitioNucleo() {
    try {
      if (!esquema_.empty()) admin_->Execute("DROP SCHEMA " + esquema_ + " CASCADE");
    } catch (...) {
    }
    admin_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  const std::string& Dir() const { return dir_; }
  const std::string& Base() const { return base_; }
  db::Connection& Admin() { return *admin_; }

  void Ejecuta(const std::string& script) {
    for (const auto& s : Sentencias(script)) admin_->Execute(s);
  }
  // Loads tests/fixtures/kernel/<nombre>.sql.
  void Escenario(const std::string& nombre) {
    Ejecuta(LeeTexto(std::string(VV_SOURCE_DIR) + "/tests/fixtures/kernel/" + nombre + ".sql"));
  }
  // nucleus.ini for this database in the schema's dialect, plus extra lines.
  void Ini(const std::string& extra) {
    std::string ini = "base=" + base_ + "\r\nT3000='3000-01-01 00:00:00'\r\nformato=yyyy-mm-dd hh:nn:ss\r\n" +
                      "global=GLOBAL\r\nLabo_Nombre=Laboratorio de pruebas\r\n";
    if (!inicial_.empty()) ini += "inicial=" + inicial_ + "\r\n";
    WriteWholeFile(dir_ + "nucleus.ini", extra + ini);
  }
  void Credenciales(const std::string& texto) {
    ClavesCifrado c = ClavesPorDefecto();
    GrabaFicheroCifra(dir_ + "Tarvo.cft", texto, c.fichero, c.maestra);
  }
  std::unique_ptr<Tnucleus> Nucleo() { return std::make_unique<Tnucleus>(dir_); }

 private:
  std::string motor_, dir_, base_, inicial_, esquema_;
  std::unique_ptr<db::Connection> admin_;
};

// The database engines of the suite; PostgreSQL only when a server is given.
inline bool HayPostgres() {
  const char* c = std::getenv("VV_PG_CONN");
  return c && *c;
}

}  // namespace vv::prueba
