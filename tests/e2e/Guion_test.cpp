// varuvaro-admin guion: the real tool on script files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Site.h"
#include "platform/Cp1252.h"
#include "platform/Files.h"

namespace {

struct Salida {
  int rc;
  std::string out;
  std::string err;
};

// Runs varuvaro-admin with the given arguments, capturing both streams.
Salida Admin(const std::string& args) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("vv_guion_e2e_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string out = (dir / "out").string(), err = (dir / "err").string();
  std::string cmd = std::string(VV_BUILD_DIR) + "/varuvaro-admin " + args + " >" + out + " 2>" + err;
  int st = std::system(cmd.c_str());
  Salida s{WIFEXITED(st) ? WEXITSTATUS(st) : -1, vv::ReadWholeFile(out).value_or(""),
           vv::ReadWholeFile(err).value_or("")};
  return s;
}

std::string Fichero(const std::string& nombre, const std::string& texto) {
  auto p = std::filesystem::temp_directory_path() / nombre;
  vv::WriteWholeFile(p.string(), texto);
  return p.string();
}

}  // namespace

TEST(GuionAdmin, PrintsTheVariables) {
  auto f = Fichero("vv_guion_ok.txt",
                   "x = new var; x =10 / 4:1;\r\nl = new text; l.add('a' + #66);\r\n"
                   "html.add('<b>'); message('hola');\r\n");
  auto s = Admin("guion " + f);
  EXPECT_EQ(s.rc, 0) << s.err;
  EXPECT_EQ(s.out, "mensaje: hola\nx=2.5\nl[1]=aB\nhtml[1]=<b>\n");
}

TEST(GuionAdmin, PrintsTheErrorWithItsPosition) {
  auto f = Fichero("vv_guion_mal.txt", "x = new var;\nx = 1 + 2;\n");
  auto s = Admin("guion " + f);
  EXPECT_EQ(s.rc, 1);
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.err, "Error en la posici\xF3n 18: Esperamos variable texto 1\n");
}

TEST(GuionAdmin, ScriptFilesStayInTheSiteTmpDirectory) {
  namespace fs = std::filesystem;
  fs::path site = fs::temp_directory_path() / ("vv_guion_site_" + std::to_string(::getpid()));
  fs::create_directories(site / "tmp");
  auto f = Fichero("vv_guion_fich.txt", "html.add('uno'); html.save('l.txt'); html.save('../fuera.txt');");
  auto s = Admin("--site " + site.string() + " guion " + f);
  EXPECT_EQ(s.rc, 1);
  EXPECT_EQ(vv::ReadWholeFile((site / "tmp" / "l.txt").string()), "uno\r\n");
  EXPECT_FALSE(fs::exists(site / "fuera.txt"));
  EXPECT_NE(s.err.find("No podemos acceder al fichero ../fuera.txt"), std::string::npos) << s.err;
  fs::remove_all(site);
}

TEST(GuionAdmin, MissingFile) {
  auto s = Admin("guion /nonexistent/guion.txt");
  EXPECT_EQ(s.rc, 1);
  EXPECT_EQ(s.err, "No podemos leer el fichero /nonexistent/guion.txt\n");
}

// Against an analysis of the demo site: the script reads the kernel's names
// and the report variables it sets are printed after its own.
TEST(GuionAdmin, RunsAgainstALoadedAnalysis) {
  vv::test::Site site;
  std::string db = site.Dir() + "/data/lab.db";
  std::string fecha = vv::Trim(vv::test::Shell("sqlite3 " + db +
                                               " \"select fecha from adatos where sid=3000 and baja='3000-01-01 00:00:00' order by fecha limit 1\""));
  ASSERT_FALSE(fecha.empty());
  auto f = Fichero("vv_guion_sid.txt",
                   "x = new var; x = SID + '/' + FECHA; FIRMA = 'Dra. Prueba'; IDIOMA = 'EN';\n"
                   "s = new var; if (STATUS = 'P,I,V,D,C,O') s = 'ok';\n");
  std::string admin = site.CgiBin() + "varuvaro-admin guion " + f;
  int rc = 0;
  std::string out = vv::test::Shell(admin + " --sid 3000 --fecha " + fecha + " 2>&1", &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("x=3000/" + fecha + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("s=ok\n"), std::string::npos) << out;
  EXPECT_NE(out.find("FIRMA=Dra. Prueba\n"), std::string::npos) << out;
  EXPECT_NE(out.find("IDIOMA=EN\n"), std::string::npos) << out;

  struct Case {
    std::string args;
    std::string error;
  } cases[] = {
      {" --sid 3000 --fecha '1 or 1=1'", "El an\xE1lisis y su fecha deben ser n\xFAmeros enteros"},
      {" --sid 1 --fecha 20000101", "No existe el an\xE1lisis 1 de 20000101"},
      {" --sid 3000", "uso: guion FICHERO [--sid SID --fecha FECHA]"},
  };
  for (const auto& c : cases) {
    out = vv::test::Shell(admin + c.args + " 2>&1", &rc);
    EXPECT_EQ(rc, 1) << c.args;
    EXPECT_NE(out.find(c.error), std::string::npos) << out;
  }
}
