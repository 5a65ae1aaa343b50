// The demo database that install/mkdb.sh builds, read back through our ODBC
// layer the way the portal reads it: live-row literal, date-time order,
// Windows-1252 names, every result status letter, the web users.
// SQLite always; PostgreSQL too when VV_TEST_PGSERVER holds the libpq
// connection of a server where databases may be created, e.g.
// "host=127.0.0.1 port=55432 user=postgres".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Odbc.h"

namespace fs = std::filesystem;

namespace {

const char* kLive = "'3000-01-01 00:00:00'";

struct DemoDb {
  std::string odbc;     // connection string for our layer
  std::string dropCmd;  // shell command that removes the database
};

int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

std::string Quote(const std::string& s) { return "'" + s + "'"; }

DemoDb MakeSqlite(const fs::path& dir) {
  fs::path file = dir / "lab.db";
  std::string cmd = std::string(VV_SOURCE_DIR) + "/install/mkdb.sh sqlite " + Quote(file.string()) +
                    " 2>" + Quote((dir / "mkdb.log").string());
  EXPECT_EQ(Shell(cmd), 0) << cmd;
  return {"DRIVER=SQLite3;Database=" + file.string(), ""};
}

// key=value of a libpq connection string, for the ODBC form.
std::string Field(const std::string& conninfo, const std::string& key, const std::string& def) {
  auto p = (" " + conninfo).find(" " + key + "=");
  if (p == std::string::npos) return def;
  auto start = p + key.size() + 1;
  return conninfo.substr(start, conninfo.find(' ', start) - start);
}

DemoDb MakePostgres(const std::string& server, const fs::path& dir) {
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::string name = "vvdemo" + std::to_string(stamp % 1000000000);
  std::string cmd = std::string(VV_SOURCE_DIR) + "/install/mkdb.sh postgresql " +
                    Quote(server + " dbname=" + name) + " --crear 2>" + Quote((dir / "mkdb.log").string());
  EXPECT_EQ(Shell(cmd), 0) << cmd;
  std::string odbc = "DRIVER={PostgreSQL ANSI};Server=" + Field(server, "host", "127.0.0.1") +
                     ";Port=" + Field(server, "port", "5432") + ";Database=" + name +
                     ";Uid=" + Field(server, "user", "postgres") +
                     ";Pwd=x;ConnSettings=SET client_encoding TO 'WIN1252'";
  return {odbc, "psql -X -q " + Quote(server + " dbname=postgres") + " -c 'DROP DATABASE " + name + "'"};
}

// Each database is built once for the whole run and removed at its end.
class DemoDatabases : public ::testing::Environment {
 public:
  static const DemoDb* Get(const std::string& kind) {
    static std::map<std::string, DemoDb> built;
    auto it = built.find(kind);
    if (it != built.end()) return &it->second;
    fs::path dir = Dir() / kind;
    fs::create_directories(dir);
    if (kind == "sqlite") return &(built[kind] = MakeSqlite(dir));
    const char* server = std::getenv("VV_TEST_PGSERVER");
    if (!server || !*server) return nullptr;
    DemoDb db = MakePostgres(server, dir);
    drops().push_back(db.dropCmd);
    return &(built[kind] = db);
  }
  void TearDown() override {
    for (const auto& cmd : drops()) Shell(cmd);
    std::error_code ec;
    fs::remove_all(Dir(), ec);
  }

 private:
  static fs::path Dir() { return fs::temp_directory_path() / ("vv-demodb-" + std::to_string(::getpid())); }
  static std::vector<std::string>& drops() {
    static std::vector<std::string> v;
    return v;
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DemoDatabases);

class DemoDatabase : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const DemoDb* db = DemoDatabases::Get(GetParam());
    if (!db) GTEST_SKIP() << "VV_TEST_PGSERVER not set";
    cn_ = std::make_unique<vv::db::Connection>(db->odbc);
  }
  std::string Scalar(const std::string& sql) { return cn_->Scalar(sql).value_or("<no row>"); }
  long Count(const std::string& sql) { return std::stol(Scalar(sql)); }

  std::unique_ptr<vv::db::Connection> cn_;
};

TEST_P(DemoDatabase, EveryResultStatusLetterIsPresentOnLiveRows) {
  std::set<std::string> letters;
  vv::db::Query q(*cn_, std::string("SELECT DISTINCT STATUS FROM AVALOR WHERE BAJA=") + kLive);
  while (q.Next()) letters.insert(q.Get(0));
  for (char c : std::string("GJVWvwHhIYiyDFPRdr"))
    EXPECT_TRUE(letters.count(std::string(1, c))) << "status " << c;
}

TEST_P(DemoDatabase, AnalysesCoverEveryStateAndReachToday) {
  EXPECT_GE(Count(std::string("SELECT COUNT(*) FROM ADATOS WHERE BAJA=") + kLive), 250);
  for (const char* g : {"A", "W", "H"})
    EXPECT_GT(Count(std::string("SELECT COUNT(*) FROM ADATOS WHERE GLOBAL='") + g + "' AND BAJA=" + kLive), 0)
        << g;
  // An analysis without results, one locked, one with a removed earlier version.
  EXPECT_GT(Count(std::string("SELECT COUNT(*) FROM ADATOS A WHERE BAJA=") + kLive +
                  " AND NOT EXISTS (SELECT 1 FROM AVALOR R WHERE R.SID=A.SID AND R.FECHA=A.FECHA)"),
            0);
  EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ADATOS WHERE BLOQUEADO='1' AND BAJA=") + kLive), 1);
  EXPECT_GT(Count(std::string("SELECT COUNT(*) FROM ADATOS WHERE BAJA<>") + kLive), 0);
  // The latest-analyses list compares registration times as date-times.
  EXPECT_GT(Count("SELECT COUNT(*) FROM ADATOS WHERE ALTA>'2020-01-01 00:00:00'"), 250);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM ADATOS WHERE ALTA>'2999-01-01 00:00:00'"), 0);
}

TEST_P(DemoDatabase, CatalogueVersionIsChosenByDate) {
  // The version of a test valid on a date is the first one removed after it.
  vv::db::Query q(*cn_, "SELECT ITEMS FROM PRUEBAS WHERE CODIGO='GLU' AND BAJA>'2023-06-01 00:00:00' ORDER BY BAJA");
  ASSERT_TRUE(q.Next());
  EXPECT_EQ(q.Get(0), "X\\\\\\74\\106\\\\N\\");
  ASSERT_TRUE(q.Next());
  EXPECT_NE(q.Get(0).find("X\\\\\\70\\110\\\\N\\"), std::string::npos);
  EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM PRUEBAS WHERE CODIGO='HB' AND BAJA=") + kLive), "1");
}

TEST_P(DemoDatabase, NamesComeBackAsWindows1252Bytes) {
  vv::db::Query q(*cn_, std::string("SELECT APE1, APE2, NOMBRE, SELECTOR FROM PACIENTE WHERE APE1=? AND BAJA=") + kLive,
                  {std::string("Mu\xF1oz")});
  ASSERT_TRUE(q.Next());
  EXPECT_EQ(q.Get(1), "Pe\xF1" "a");
  EXPECT_EQ(q.Get(2), "Jos\xE9");
  EXPECT_EQ(q.Get(3), "MU\xD1OZ PE\xD1" "A JOSE");
  EXPECT_EQ(Scalar("SELECT UNIDADES FROM PRUEBAS WHERE CODIGO='TSH'"), "\xB5UI/mL");
  // A removed version of a patient stays out of the live rows.
  EXPECT_GT(Count(std::string("SELECT COUNT(*) FROM PACIENTE WHERE BAJA<>") + kLive), 0);
  EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM (SELECT PID FROM PACIENTE WHERE BAJA=") + kLive +
                  " GROUP BY PID HAVING COUNT(*)>1) X"),
            0);
}

TEST_P(DemoDatabase, SettingsTextsKeepTheirLineBreaks) {
  EXPECT_EQ(Scalar("SELECT LIBRE FROM LOCAL WHERE BLOQUE='SISTEMA' AND ITEMS='GENERAL'"),
            "DobleVal=\r\nFechaVal=0\r\nExternoFijo=N");
  EXPECT_EQ(Scalar("SELECT ITEMS FROM PRUEBAS WHERE CODIGO='K' AND BAJA=" + std::string(kLive)),
            "X\\\\\\3.5\\5.1\\\\N\\\r\nX\\\\\\2.5\\6.5\\\\R\\");
}

TEST_P(DemoDatabase, WebUsersWaitForTheirKeys) {
  EXPECT_EQ(Scalar("SELECT GRUPO FROM WEBUSR WHERE CODIGO='DRAPENA'"), "CONSULTA1");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM WEBUSR WHERE CLAVE<>'SINCLAVE'"), 0);
  EXPECT_EQ(Scalar("SELECT INTENTOS FROM WEBUSR WHERE CODIGO='DRMARTIN'"), "1000");
  EXPECT_NE(Scalar("SELECT PARAMETROS FROM WEBGRUPOS WHERE CODIGO='C01'").find("SQLWHERE=DEMO0='C01'"),
            std::string::npos);
  // Every web user has its audit identity.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM WEBUSR"),
            Count("SELECT COUNT(*) FROM CONSTS WHERE BLOQUE='IDUSR' AND VALORT='WEB'"));
}

INSTANTIATE_TEST_SUITE_P(Databases, DemoDatabase, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
