// Request decoding, the field list, settings readers and text helpers.
#include <gtest/gtest.h>

#include "kernel/Utiles.h"
#include "platform/Cgi.h"
#include "platform/Ini.h"
#include "web/ListCampos.h"
#include "web/Peticion.h"

using namespace vv;

TEST(Cgi, DecodesRawBytesAndKeepsMalformedEscapes) {
  auto f = cgi::ParseForm("a=1&b=x+y%2Bz&a=2&c=%80%81%9D%FF%e9&d=&e&f+g=h%20i&p=%zz%4");
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f[1], (std::pair<std::string, std::string>("b", "x y+z")));
  EXPECT_EQ(f[2].second, "2");
  EXPECT_EQ(f[3].second, "\x80\x81\x9D\xFF\xE9");
  EXPECT_EQ(f[4].second, "");
  EXPECT_EQ(f[5], (std::pair<std::string, std::string>("e", "")));
  EXPECT_EQ(f[6], (std::pair<std::string, std::string>("f g", "h i")));
  EXPECT_EQ(f[7].second, "%zz%4");
  EXPECT_EQ(cgi::UrlDecode("%4"), "%4");
  EXPECT_EQ(cgi::UrlDecode("%41"), "A");
  EXPECT_TRUE(cgi::ParseForm("").empty());
  EXPECT_TRUE(cgi::ParseForm("&&&").empty());
}

TEST(ListCampos, FirstEntryWinsAndEmptyValueDeletes) {
  TListCampos l;
  l.Anade("Accion", "A");
  l.Anade("ACCION", "B");
  EXPECT_EQ(l.Valor("accion"), "A");
  l.Pon("accion", "C");
  EXPECT_EQ(l.Lineas()[0].first, "accion");
  EXPECT_EQ(l.Valor("ACCION"), "C");
  l.Pon("ACCION", "");
  EXPECT_EQ(l.Valor("ACCION"), "B");
  l.Pon("NUEVO", "linea1\r\nlinea2");
  EXPECT_EQ(l.Valor("nuevo"), "linea1\r\nlinea2");
  EXPECT_EQ(l.Valor("falta"), "");
}

TEST(ReemplazaTexto, FlagsAndEmptyArguments) {
  struct Case { const char* t; const char* p; const char* r; int f; const char* out; } cases[] = {
      {"aXbXc", "X", "-", 0, "a-bXc"},
      {"aXbXc", "X", "-", kReemplazaTodo, "a-b-c"},
      {"axbXc", "X", "-", kReemplazaTodo | kIgnoraMayusculas, "a-b-c"},
      {"\xF1\xD1", "\xD1", "n", kReemplazaTodo | kIgnoraMayusculas, "\xF1n"},  // only A-Z fold
      {"", "X", "-", kReemplazaTodo, ""},
      {"abc", "", "-", kReemplazaTodo, "abc"},
      {"aaa", "a", "aa", kReemplazaTodo, "aaaaaa"},
  };
  for (auto& c : cases) EXPECT_EQ(ReemplazaTexto(c.t, c.p, c.r, c.f), c.out) << c.t << " " << c.p;
}

TEST(Settings, IniSectionsKeysAndDefaults) {
  IniFile ini = IniFile::Parse("[acceso]\r\nTiempo=abc\r\nINTENTOS = 7\r\nCATALOGO=s\r\n[Otra]\nTIEMPO=3\n");
  EXPECT_EQ(ini.LeeEntero("ACCESO", "TIEMPO", 15), 15);
  EXPECT_EQ(ini.LeeEntero("ACCESO", "INTENTOS", 5), 7);
  EXPECT_EQ(ini.Lee("ACCESO", "CATALOGO", "S"), "s");
  EXPECT_EQ(ini.Lee("ACCESO", "FALTA", "x"), "x");
  SettingsText t("A=1=2\r\nb=\r\nA=3\nsin igual");
  EXPECT_EQ(t.Valor("a"), "1=2");
  EXPECT_EQ(t.Valor("B"), "");
  EXPECT_EQ(t.Valor("nada"), "");
}

TEST(Peticion, PdfLinkStartsAtThePdfDirectory) {
  EXPECT_EQ(EnlacePDF("/srv/web/cgi-bin/pdf/123.pdf"), "pdf/123.pdf");
  EXPECT_EQ(EnlacePDF("C:\\web\\pdf\\123.pdf"), "pdf/123.pdf");
  EXPECT_EQ(EnlacePDF("C:\\web\\informes\\123.pdf"), "C:/web/informes/123.pdf");
}
