// Drives the real varuvaro-admin in a site of its own settings.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Files.h"

namespace {

struct Salida {
  int estado;
  std::string out, err;
};

class Admin : public ::testing::Test {
 protected:
  void SetUp() override {
    sitio_ = std::filesystem::temp_directory_path() / ("vvadmin" + std::to_string(::getpid()));
    std::filesystem::create_directories(sitio_);
    vv::WriteWholeFile((sitio_ / "VaruvAro.INI").string(),
                       "[GENERAL]\r\nX=1\r\n[CLAVES]\r\nENLACE=Ab9z\r\nSAL=5678\r\nMAESTRA=OtraMaestra\r\n");
  }
  void TearDown() override { std::filesystem::remove_all(sitio_); }

  // Runs the tool with the given shell-quoted arguments (and optional input).
  Salida Ejecuta(const std::string& args, const std::string& entrada = "", bool conSitio = true) {
    std::string err = (sitio_ / "stderr.txt").string(), in = (sitio_ / "stdin.txt").string();
    vv::WriteWholeFile(in, entrada);
    std::string cmd = std::string(VV_BUILD_DIR) + "/varuvaro-admin " +
                      (conSitio ? "--site '" + sitio_.string() + "' " : std::string()) + args + " <'" + in +
                      "' 2>'" + err + "'";
    Salida s;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) s.out.append(buf, n);
    int st = pclose(p);
    s.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    s.err = vv::ReadWholeFile(err).value_or("");
    return s;
  }

  std::filesystem::path sitio_;
};

TEST_F(Admin, Ordenes) {
  struct Caso { std::string args; int estado; std::string out; std::string errContiene; } casos[] = {
      {"fecha 15-Mar-2024", 0, "20240315\n", ""},
      {"fecha 15/03/24", 0, "19240315\n", ""},
      {"fecha 03/2024", 0, "20240300\n", ""},
      {"fecha 31/02/2024", 1, "", "No es una fecha"},
      {"fecha", 1, "", "uso"},
      {"formula '?EDAD<18:1?EDAD<65:2:3' EDAD=70", 0, "3.00\n", ""},
      {"formula '1234:-2'", 0, "1200\n", ""},
      {"formula 'GLU<10' GLU='<5'", 0, "SI\n", ""},
      {"formula 'GLU<3' GLU='<5'", 1, "", "Error 15: Comparaci\xF3n indeterminada"},
      {"formula 'X*2'", 1, "", "Error 7: Variable \"X\" no definida"},
      {"formula '(1+2'", 1, "", "Error 3"},
      {"formula '1/0'", 1, "", "divisi\xF3n por cero"},
      {"formula '1' NOIGUAL", 1, "", "NOMBRE=VALOR"},
      {"leeenlace 123", 1, "", "incorrecto"},
      {"leeenlace ZZ", 1, "", "incorrecto"},
      {"enlace -5 20240131", 1, "", "incorrecto"},
      {"enlace 5 20240231", 1, "", "Fecha incorrecta"},
      {"desconocida", 1, "", "Orden desconocida"},
  };
  for (auto& c : casos) {
    Salida s = Ejecuta(c.args);
    EXPECT_EQ(s.estado, c.estado) << c.args;
    EXPECT_EQ(s.out, c.out) << c.args;
    EXPECT_NE(s.err.find(c.errContiene), std::string::npos) << c.args << ": " << s.err;
  }
  // A new key is Argon2id with the installation's costs and a salt of its own.
  Salida clave = Ejecuta("clave 1234 9");
  EXPECT_EQ(clave.estado, 0);
  EXPECT_TRUE(clave.out.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << clave.out;
  EXPECT_NE(Ejecuta("clave 1234 9").out, clave.out);
}

TEST_F(Admin, EnlaceConLaClaveDelSitio) {
  Salida e = Ejecuta("enlace 12345 20240131");
  ASSERT_EQ(e.estado, 0) << e.err;
  ASSERT_EQ(e.out.size(), 15u);
  std::string codigo = e.out.substr(0, 14);
  Salida l = Ejecuta("leeenlace " + codigo);
  EXPECT_EQ(l.out, "12345 20240131\n");
  Salida otra = Ejecuta("enlace 12345 20240131", "", false);  // built-in key of the build directory
  EXPECT_NE(otra.out, e.out);
  Salida texto = Ejecuta("enlace 12345 31-Ene-2024");
  EXPECT_EQ(texto.out, e.out);
}

TEST_F(Admin, FicheroCifra) {
  std::string fichero = (sitio_ / "Tarvo.cft").string();
  Salida c = Ejecuta("cifra '" + fichero + "'", "USR=lab\r\nPWD=secreto\r\n");
  ASSERT_EQ(c.estado, 0) << c.err;
  EXPECT_EQ(vv::ReadWholeFile(fichero).value_or("").find("secreto"), std::string::npos);
  Salida d = Ejecuta("descifra '" + fichero + "'");
  EXPECT_EQ(d.estado, 0);
  EXPECT_EQ(d.out, "USR=lab\r\nPWD=secreto\r\n");
  Salida otraClave = Ejecuta("descifra '" + fichero + "' OtraClave");
  EXPECT_EQ(otraClave.estado, 1);
  EXPECT_NE(otraClave.err.find("Clave no coincidente"), std::string::npos);
  Salida otraMaestra = Ejecuta("descifra '" + fichero + "'", "", false);
  EXPECT_EQ(otraMaestra.estado, 1);
  EXPECT_NE(otraMaestra.err.find("no es un fichero cifra v\xE1lido"), std::string::npos);
  Salida falta = Ejecuta("descifra '" + fichero + ".no'");
  EXPECT_EQ(falta.estado, 1);
  EXPECT_NE(falta.err.find("No existe"), std::string::npos);
}

}  // namespace
