#include "kernel/Cifrado.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kernel/ListaValores.h"
#include "platform/Error.h"
#include "platform/Files.h"

using namespace vv;

TEST(Cifrado, OrdenaDeshaceDesordena) {
  for (std::string clave : {"K", "K7w2", "Zq7rTm2xLpV", "\xFF\x00\x80", ""}) {
    for (size_t L = 0; L <= 70; ++L) {
      std::string original;
      for (size_t i = 0; i < L; ++i) original += static_cast<char>(i * 37 + 11);
      std::string d = original;
      Desordena(clave, d);
      EXPECT_EQ(d.size(), L);
      if (L >= 4 && !clave.empty()) {
        EXPECT_NE(d, original) << L;
      }
      Ordena(clave, d);
      EXPECT_EQ(d, original) << "clave " << clave << " L " << L;
    }
  }
}

// Worked by hand from the definition: key "@" draws 1, 0, 0, ... so the first
// byte gets its high bit pairs exchanged, the second its low ones; then the
// first byte's nibbles are swapped and the two bytes exchanged.
TEST(Cifrado, DesordenaFijo) {
  std::string d = "\x12\x34";
  Desordena("@", d);
  EXPECT_EQ(d, "\x31\x24");
}

TEST(Cifrado, CodigoEnlace) {
  std::string k = "K7w2";
  std::string c = CodigoEnlace(12345, 20240131, k);
  EXPECT_EQ(c.size(), 14u);
  EXPECT_EQ(c.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  std::string digitos = LeeCodigoEnlace(c, k);
  EXPECT_EQ(digitos, "01234520240131");
  std::string sid, fecha;
  ASSERT_TRUE(DescomponeEnlace(digitos, sid, fecha));
  EXPECT_EQ(sid, "012345");
  EXPECT_EQ(fecha, "20240131");
  EXPECT_EQ(LeeCodigoEnlace(c, "otra"), LeeCodigoEnlace(c, "otra"));
  EXPECT_NE(LeeCodigoEnlace(c, "otra"), digitos);
  std::string minusculas = c;
  for (char& ch : minusculas) ch = static_cast<char>(std::tolower(ch));
  EXPECT_EQ(LeeCodigoEnlace(minusculas, k), digitos);
  EXPECT_EQ(LeeCodigoEnlace(c.substr(1), k), "");   // odd length
  EXPECT_EQ(LeeCodigoEnlace("0G", k), "");          // not hexadecimal
  EXPECT_EQ(LeeCodigoEnlace("", k), "");
  EXPECT_EQ(LeeCodigoEnlace(std::string(200, 'A'), k), "");
  EXPECT_EQ(CodigoEnlace(-1, 20240131, k), "");
  EXPECT_FALSE(DescomponeEnlace("20240131", sid, fecha));
  EXPECT_FALSE(DescomponeEnlace("1A20240131", sid, fecha));
}

class CifradoFichero : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vvcifra" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Ruta(const char* n) { return (dir_ / n).string(); }
  std::filesystem::path dir_;
};

TEST_F(CifradoFichero, IdaYVuelta) {
  std::string texto = "USR=lab\r\nPWD=s\xE9" "creto\r\n";
  GrabaFicheroCifra(Ruta("Tarvo.cft"), texto, "Tarvo-Nucleus", "Zq7rTm2xLpV");
  EXPECT_EQ(ReadWholeFile(Ruta("Tarvo.cft"))->size(), texto.size() + 3 + 13 + 1);
  EXPECT_EQ(LeeFicheroCifra(Ruta("Tarvo.cft"), "Tarvo-Nucleus", "Zq7rTm2xLpV"), texto);
}

TEST_F(CifradoFichero, Errores) {
  GrabaFicheroCifra(Ruta("a.cft"), "USR=x", "clave-uno", "maestra");
  WriteWholeFile(Ruta("llano.cft"), "USR=x\r\nPWD=y");
  struct Caso { std::string ruta, claveFichero, maestra, mensaje; } casos[] = {
      {Ruta("no.cft"), "clave-uno", "maestra", "\xA1No existe " + Ruta("no.cft") + "!"},
      {Ruta("a.cft"), "clave-dos", "maestra", "\xA1" "Clave no coincidente!"},
      {Ruta("a.cft"), "clave-uno", "otra", "\xA1" + Ruta("a.cft") + " no es un fichero cifra v\xE1lido!"},
      {Ruta("llano.cft"), "clave-uno", "maestra", "\xA1" + Ruta("llano.cft") + " no es un fichero cifra v\xE1lido!"},
  };
  for (auto& c : casos) {
    try {
      LeeFicheroCifra(c.ruta, c.claveFichero, c.maestra);
      ADD_FAILURE() << c.ruta;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.mensaje);
    }
  }
  EXPECT_THROW(CifraTexto("x", "a\rb", "m"), Error);
}

TEST_F(CifradoFichero, ClavesDeLosAjustes) {
  ClavesCifrado d = ClavesPorDefecto();
  EXPECT_EQ(d.maestra.size(), 11u);
  EXPECT_EQ(d.fichero.size(), 13u);
  EXPECT_EQ(d.enlace.size(), 4u);
  EXPECT_EQ(d.sal.size(), 4u);
  WriteWholeFile(Ruta("varuvaro.ini"), "[GENERAL]\r\nENLACE=nada\r\n[claves]\r\nenlace=ABCD\r\nSAL=\r\n[OTRA]\r\nMAESTRA=no\r\n");
  ClavesCifrado c = LeeClavesCifrado(Ruta("varuvaro.ini"));
  EXPECT_EQ(c.enlace, "ABCD");
  EXPECT_EQ(c.sal, d.sal);
  EXPECT_EQ(c.maestra, d.maestra);
  EXPECT_EQ(LeeClavesCifrado(Ruta("falta.ini")).enlace, d.enlace);
}

TEST(Cifrado, Base64) {
  EXPECT_EQ(DecodificaBase64("SG9s\r\nYQ=="), "Hola");
  EXPECT_EQ(DecodificaBase64(""), "");
  EXPECT_EQ(DecodificaBase64("JVBERi0x"), "%PDF-1");
  EXPECT_THROW(DecodificaBase64("SG9s*"), Error);
  // Every tail length, and bytes above 0x7F, go there and back.
  struct { const char* claro; const char* codificado; } casos[] = {
      {"", ""}, {"H", "SA=="}, {"Ho", "SG8="}, {"Hola", "SG9sYQ=="}, {"%PDF-1", "JVBERi0x"}, {"\xFF\xFE\x89", "//6J"}};
  for (const auto& c : casos) {
    EXPECT_EQ(CodificaBase64(c.claro), c.codificado) << c.claro;
    EXPECT_EQ(DecodificaBase64(c.codificado), c.claro) << c.codificado;
  }
}
