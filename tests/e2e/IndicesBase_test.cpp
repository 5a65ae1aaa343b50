// An existing laboratory database brought to the indexes of install/schema
// by install/mkdb.sh --indices: an index of an older definition is built
// again, a missing one is added, and the rows stay as they were.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Site.h"

namespace vv::test {
namespace {

TEST(IndicesBase, UnaBaseAntiguaRecibeLosIndicesDelEsquema) {
  char tmpl[] = "/tmp/vvindices.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, db = dir + "/lab.db", src = VV_SOURCE_DIR;
  int rc = 0;
  // A database of the older form: the per-patient index without the
  // doctor's column, and no index of result states.
  Shell("sqlite3 -bail '" + db + "' < '" + src + "/install/schema/sqlite.sql'", &rc);
  ASSERT_EQ(rc, 0);
  Shell("sqlite3 -bail '" + db + "' \"DROP INDEX ADATOS_PID; CREATE INDEX ADATOS_PID ON ADATOS (PID, FECHA); "
        "DROP INDEX AVALOR_ESTADO; INSERT INTO ADATOS (SID, FECHA, PID, DEMO1) VALUES (7, 20260101, 'P7', 'M01')\"",
        &rc);
  ASSERT_EQ(rc, 0);

  Shell(src + "/install/mkdb.sh sqlite '" + db + "' --indices 2>/dev/null", &rc);
  ASSERT_EQ(rc, 0);

  auto definicion = [&](const std::string& indice) {
    std::string s = Shell("sqlite3 '" + db + "' \"SELECT sql FROM sqlite_master WHERE name='" + indice + "'\"");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s + ";";
  };
  std::string esquema = Shell("grep '^CREATE INDEX' '" + src + "/install/schema/sqlite.sql'");
  for (const char* indice : {"ADATOS_PID", "AVALOR_ESTADO", "ADATOS_MEDICO"}) {
    std::string d = definicion(indice);
    EXPECT_NE(esquema.find(d + "\n"), std::string::npos) << indice << ": " << d;
  }
  EXPECT_EQ(Shell("sqlite3 '" + db + "' \"SELECT PID FROM ADATOS WHERE SID=7\""), "P7\n");
  Shell("rm -rf '" + dir + "'");
}

}  // namespace
}  // namespace vv::test
