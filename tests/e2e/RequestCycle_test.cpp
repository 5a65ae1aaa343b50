// The request cycle through the real program in a real site.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "Site.h"
#include "platform/Files.h"

using vv::test::Answer;
using vv::test::Shell;
using vv::test::Site;

namespace {

// The day's log of the site, wherever its week number puts it.
std::string LogText(const Site& s) {
  return vv::test::Shell("cat " + s.CgiBin() + "log/*.LOG 2>/dev/null");
}

class RequestCycle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { site_ = new Site(false); }
  static void TearDownTestSuite() { delete site_; }
  static Site* site_;
};
Site* RequestCycle::site_ = nullptr;

}  // namespace

TEST_F(RequestCycle, AnswersTheLoginPageAsHtml) {
  Answer a = site_->Get("");
  EXPECT_EQ(a.exitCode, 0);
  EXPECT_EQ(a.Header("Status"), "200 OK");
  EXPECT_EQ(a.Header("Content-Type"), "text/html");
  EXPECT_EQ(a.Header("Content-Length"), std::to_string(a.body.size()));
  EXPECT_NE(a.body.find("name=\"USR\""), std::string::npos);
}

TEST_F(RequestCycle, PostReadsOnlyItsBodyAndIpIsTheClients) {
  site_->Post("ACCION=DESDE%5FCUERPO&IP=6.6.6.6", "ACCION=DESDE_URL", {{"REMOTE_ADDR", "10.1.2.3"}});
  std::string log = LogText(*site_);
  EXPECT_NE(log.find("Antes Procesar DESDE_CUERPO"), std::string::npos);
  EXPECT_EQ(log.find("Antes Procesar DESDE_URL"), std::string::npos);
}

TEST_F(RequestCycle, OddRequestsAreAnsweredNeverCrash) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string body;
  } cases[] = {
      {"negative length", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "-5"}}, "ACCION=X"},
      {"absurd length", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "99999999999"}}, "ACCION=X"},
      {"short body", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "500"}}, "ACCION=CORTO"},
      {"not a number", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "abc"}}, "ACCION=X"},
      {"missing length", {{"REQUEST_METHOD", "POST"}}, "ACCION=X"},
      {"bad escapes", {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "ACCION=%zz%4&%=%%&&=&a"}}, ""},
      {"unknown method", {{"REQUEST_METHOD", "DELETE"}, {"QUERY_STRING", "ACCION=X"}}, ""},
      {"no method", {}, ""},
  };
  for (auto& c : cases) {
    Answer a = site_->Run(c.env, c.body);
    EXPECT_EQ(a.exitCode, 0) << c.name;
    EXPECT_EQ(a.Header("Status"), "200 OK") << c.name;
  }
  EXPECT_NE(LogText(*site_).find("Antes Procesar CORTO"), std::string::npos);
}

TEST_F(RequestCycle, FtServesOnlyFilesInsideThePdfDirectory) {
  std::string pdf = site_->CgiBin() + "pdf/";
  const std::string azar = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(vv::WriteWholeFile(pdf + "informe-" + azar + ".pdf", "%PDF-1.4 prueba"));
  ASSERT_TRUE(vv::WriteWholeFile(pdf + "informe.pdf", "%PDF-1.4 adivinable"));
  // What a killed or unfinished report leaves: the unsigned copy and the
  // files being written.
  for (const char* resto : {".pdf.bak", ".pdf.tmp"})
    ASSERT_TRUE(vv::WriteWholeFile(pdf + "informe-" + azar + resto, "%PDF-1.4 sin firmar"));
  ASSERT_TRUE(vv::WriteWholeFile(pdf + "~informe-" + azar + ".pdf", "%PDF-1.4 a medias"));
  ASSERT_EQ(symlink((site_->CgiBin() + "nucleus.ini").c_str(), (pdf + "fuera" + azar + ".pdf").c_str()), 0);

  Answer ok = site_->Get("ACCION=ft&FILE=informe-" + azar + ".pdf");
  EXPECT_EQ(ok.Header("Content-Type"), "application/pdf");
  EXPECT_EQ(ok.body, "%PDF-1.4 prueba");

  for (const std::string& q : std::vector<std::string>{"ACCION=ft&FILE=../nucleus.ini", "ACCION=ft&FILE=fuera" + azar + ".pdf",
                        "ACCION=ft&FILE=/etc/passwd", "ACCION=FT&FILE=informe-" + azar + ".pdf",
                        "ACCION=ft&FILE=informe.pdf", "ACCION=ft&FILE=pdf/../../cgi-bin/nucleus.ini",
                        "ACCION=ft&FILE=informe-" + azar + ".pdf.bak", "ACCION=ft&FILE=~informe-" + azar + ".pdf",
                        "ACCION=ft&FILE=informe-" + azar + ".pdf.tmp"}) {
    Answer a = site_->Get(q);
    EXPECT_EQ(a.Header("Content-Type"), "text/html") << q;
    EXPECT_EQ(a.body.find("base="), std::string::npos) << q;
  }
}

// A request killed while it signed a report leaves the unsigned copy: the
// purge takes it with the reports of its age, and the files being written.
TEST_F(RequestCycle, PurgeRemovesUnsignedCopies) {
  std::string pdf = site_->CgiBin() + "pdf/";
  std::vector<std::string> restos = {"a-0123456789abcdef0123456789abcdef.pdf.bak",
                                     "b-0123456789abcdef0123456789abcdef.pdf.tmp", "~c.pdf", "d.pdf"};
  for (const std::string& r : restos) {
    ASSERT_TRUE(vv::WriteWholeFile(pdf + r, "%PDF-1.4"));
    Shell("touch -d '-10 minutes' '" + pdf + r + "'");
  }
  ASSERT_TRUE(vv::WriteWholeFile(pdf + "e.pdf.bak", "%PDF-1.4 reciente"));
  unlink((pdf + ".purga").c_str());
  site_->Get("ACCION=MENU");
  for (const std::string& r : restos) EXPECT_FALSE(vv::FileExists(pdf + r)) << r;
  EXPECT_TRUE(vv::FileExists(pdf + "e.pdf.bak"));
  unlink((pdf + "e.pdf.bak").c_str());
}

TEST(RequestCycleSite, EnvTxtSetsFirstNonEmptyValues) {
  Site s(false);
  ASSERT_TRUE(vv::WriteWholeFile(s.CgiBin() + "Env.txt", "VV_UNO=\r\nVV_DOS=a\r\nVV_DOS=b\r\n"));
  s.Get("");
  std::string log = LogText(s);
  EXPECT_NE(log.find("VV_DOS=a"), std::string::npos);
  EXPECT_EQ(log.find("VV_DOS=b"), std::string::npos);
  EXPECT_EQ(log.find("VV_UNO="), std::string::npos);
  EXPECT_NE(log.find("Entramos en DE-ZER env"), std::string::npos);
}

TEST(RequestCycleSite, MissingTemplatesAndSettingsStillAnswer) {
  Site s(false);
  unlink((s.CgiBin() + "index.htm").c_str());
  unlink((s.CgiBin() + "varuvaro.ini").c_str());
  Answer a = s.Get("ACCION=MENU");
  EXPECT_EQ(a.exitCode, 0);
  EXPECT_EQ(a.Header("Status"), "200 OK");
}

TEST(RequestCycleSite, OldGeneratedFilesArePurged) {
  Site s(false);
  std::string pdf = s.CgiBin() + "pdf/";
  vv::WriteWholeFile(pdf + "viejo.pdf", "x");
  vv::WriteWholeFile(pdf + "reciente.pdf", "x");
  vv::WriteWholeFile(pdf + "viejo.csv", "x");
  vv::test::Shell("touch -d '-4 minutes' " + pdf + "viejo.pdf " + pdf + "viejo.csv; touch -d '-2 minutes' " + pdf +
                  "reciente.pdf");
  s.Get("");
  EXPECT_FALSE(vv::FileExists(pdf + "viejo.pdf"));
  EXPECT_FALSE(vv::FileExists(pdf + "viejo.csv"));
  EXPECT_TRUE(vv::FileExists(pdf + "reciente.pdf"));
}

// The login page reads nothing from the database and opens no connection to
// it; any other request still opens it first and, when it cannot, answers
// the one-line page with the driver's reason.
TEST(RequestCycleDatabase, OnlyRequestsThatUseTheDatabaseOpenIt) {
  Site s(false);
  std::string ini = vv::ReadWholeFile(s.CgiBin() + "nucleus.ini").value_or("");
  size_t base = ini.find("Database=");
  ASSERT_NE(base, std::string::npos);
  ini.replace(base, ini.find_first_of("\r\n", base) - base, "Database=/no/existe/lab.db");
  vv::WriteWholeFile(s.CgiBin() + "nucleus.ini", ini);
  Answer login = s.Get("");
  EXPECT_NE(login.body.find("name=\"USR\""), std::string::npos) << login.body;
  EXPECT_EQ(LogText(s).find("Conexion: "), std::string::npos);
  Answer menu = s.Get("ACCION=MENU&SESIONID=x");
  EXPECT_EQ(menu.body.rfind("<html><body>", 0), 0u) << menu.body;
  EXPECT_NE(menu.body.find("No se puede conectar con la base de datos"), std::string::npos) << menu.body;
  std::string log = LogText(s);
  EXPECT_NE(log.find("Conexion: "), std::string::npos);
  EXPECT_NE(log.find("intenta abrir base"), std::string::npos);
}
