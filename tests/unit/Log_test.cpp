// The diagnostic log: names, line format, day rollover and the fallback
// name when another process holds the day's file.
#include "platform/Log.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>

#include "platform/Files.h"

using namespace vv;

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    char t[] = "/tmp/vvlog.XXXXXX";
    path = std::string(mkdtemp(t)) + "/";
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

}  // namespace

TEST(Log, WritesDayFileInUpperCaseWithTimestampedLines) {
  TempDir d;
  TLog log;
  log.SetDirErrores(d.path);
  log.SetFichero(d.path + "varuvaro");
  log.Escribe("");  // an empty message opens nothing
  std::string name = log.NombreDelDia(std::chrono::system_clock::now());
  EXPECT_FALSE(FileExists(name));
  log.Escribe("Procesa Accion: MENU");
  log.EscribeFmt("%s %d", "uno", 2);
  EXPECT_TRUE(std::regex_match(BaseName(name), std::regex("VARUVARO_[1-9][0-9]?\\.LOG")));
  auto text = ReadWholeFile(name);
  ASSERT_TRUE(text);
  EXPECT_TRUE(std::regex_match(*text, std::regex("\\d\\d:\\d\\d:\\d\\d\\.\\d{3} -> Procesa Accion: MENU\r\n"
                                                 "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} -> uno 2\r\n")));
}

TEST(Log, FileOfAnEarlierDayStartsAfresh) {
  TempDir d;
  TLog log;
  log.SetFichero(d.path + "varuvaro");
  std::string name = log.NombreDelDia(std::chrono::system_clock::now());
  WriteWholeFile(name, "viejo\r\n");
  std::system(("touch -d '-8 days' '" + name + "'").c_str());
  log.Escribe("nuevo");
  auto text = ReadWholeFile(name);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("viejo"), std::string::npos);
  EXPECT_NE(text->find("nuevo"), std::string::npos);
}

TEST(Log, HeldFileMovesToNumberedName) {
  TempDir d;
  TLog log;
  log.SetDirErrores(d.path);
  log.SetFichero(d.path + "varuvaro");
  std::string name = log.NombreDelDia(std::chrono::system_clock::now());
  WriteWholeFile(name, "");
  int other = open(name.c_str(), O_WRONLY);
  ASSERT_EQ(flock(other, LOCK_EX), 0);  // another process holds the day's file
  log.Escribe("perdida");
  log.Escribe("segunda");
  close(other);
  EXPECT_TRUE(FileExists(d.path + "ZodLog.txt"));
  auto fallback = ReadWholeFile(d.path + "VARUVARO_1_" + BaseName(name).substr(9));
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->find("perdida"), std::string::npos);
  EXPECT_NE(fallback->find("segunda"), std::string::npos);
}

TEST(Log, NeverRaisesWhenTheDirectoryIsMissing) {
  TLog log;
  log.SetDirErrores("/nonexistent/");
  log.SetFichero("/nonexistent/dir/varuvaro");
  EXPECT_NO_THROW(log.Escribe("x"));
  EXPECT_NO_THROW(log.Escribe("y"));
}
