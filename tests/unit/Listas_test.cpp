// Pure helpers of the analysis lists and the status marks.
#include <gtest/gtest.h>

#include "web/pages/Estado.h"
#include "web/pages/Listas.h"

namespace vv {
namespace {

TEST(ListasTest, ValorCsv) {
  struct Caso {
    const char* valor;
    const char* csv;
  } casos[] = {
      {"", "\"\""},
      {"GARC\xCD" "A", "\"GARC\xCD" "A\""},
      {"dice \"hola\"", "\"dice \"\"hola\"\"\""},
      {"=1+1", "\"'=1+1\""},
      {"+34 600", "\"'+34 600\""},
      {"-2", "\"'-2\""},
      {"@SUMA(A1)", "\"'@SUMA(A1)\""},
      {"a=b", "\"a=b\""},
  };
  for (const auto& c : casos) EXPECT_EQ(ValorCsv(c.valor), c.csv) << c.valor;
}

TEST(ListasTest, PatronComienzoEscapaComodines) {
  EXPECT_EQ(PatronComienzo("GARCIA"), "GARCIA%");
  EXPECT_EQ(PatronComienzo("50%_A\\"), "50\\%\\_A\\\\%");
  EXPECT_EQ(PatronComienzo(""), "%");
}

TEST(ListasTest, Rellena) {
  EXPECT_EQ(Rellena("<TD>%s</TD><TD>%d</TD>", {"a", "7"}), "<TD>a</TD><TD>7</TD>");
  EXPECT_EQ(Rellena("<TD width=\"40%\">%s</TD>", {"x"}), "<TD width=\"40%\">x</TD>");
  EXPECT_EQ(Rellena("%s y %s", {"uno"}), "uno y ");
  EXPECT_EQ(Rellena("100%%", {}), "100%");
  EXPECT_EQ(Rellena("50%", {"x"}), "50%");
  EXPECT_EQ(Rellena("%", {"x"}), "%");
  EXPECT_EQ(Rellena("", {"x"}), "");
  EXPECT_EQ(Rellena("%x%s%", {"y"}), "%xy%");
  // A value is never read as a format.
  EXPECT_EQ(Rellena("%s-%s", {"%s", "b"}), "%s-b");
}

TEST(ListasTest, ClausulaTop) {
  TAjustesLista a;
  EXPECT_EQ(ClausulaTop(a, 300), "");
  a.SqlTop = "TOP %d";
  EXPECT_EQ(ClausulaTop(a, 300), "TOP 300");
  a.SqlTop = "TOP %s %d";
  EXPECT_EQ(ClausulaTop(a, 300), "");
  a.Tipo = "POSTGRESQL";
  EXPECT_EQ(ClausulaLimite(a, 300), " LIMIT 300");
  a.SqlTop = "TOP %d";
  EXPECT_EQ(ClausulaLimite(a, 300), "");
}

TEST(ListasTest, PruebasTexto) {
  EXPECT_EQ(PruebasTexto("+GLU\\+UREA\\"), "GLU,UREA");
  EXPECT_EQ(PruebasTexto("+GLU@PERF\\X\\+CREA"), "GLU@PERFX,CREA");
  EXPECT_EQ(PruebasTexto(""), "");
}

TEST(ListasTest, EntradasDemos) {
  EXPECT_EQ(EntradasDemos("demo1, DEMO4,EXTRA0,DEMO10,EXTRA5,,X"),
            (std::vector<std::string>{"DEMO1", "DEMO4", "EXTRA0"}));
  EXPECT_TRUE(EntradasDemos("").empty());
}

// Counts of the results of an analysis: all, pending, reported.
TEST(EstadoTest, LetraEstado) {
  struct Caso {
    long long total, pendientes, informados;
    char letra;
  } casos[] = {{0, 0, 0, 'N'}, {3, 3, 0, 'N'}, {2, 0, 2, 'I'}, {2, 1, 0, 'P'}, {2, 1, 1, 'P'}, {2, 0, 0, 'C'},
               {3, 0, 2, 'C'}};
  for (const auto& c : casos) EXPECT_EQ(LetraEstado(c.total, c.pendientes, c.informados), c.letra);
}

TEST(EstadoTest, LetrasDeResultado) {
  for (char c : std::string("HhIYiy")) EXPECT_TRUE(EsInformado(c)) << c;
  for (char c : std::string("GJVWvwDFPRdrX")) EXPECT_FALSE(EsInformado(c)) << c;
  for (char c : std::string("DFPRdr")) EXPECT_TRUE(EsPendiente(c)) << c;
  for (char c : std::string("fpHhIVG")) EXPECT_FALSE(EsPendiente(c)) << c;
  EXPECT_EQ(LetraEstadoExterno("4"), 'I');
  EXPECT_EQ(LetraEstadoExterno("1"), 'N');
  EXPECT_EQ(LetraEstadoExterno("9"), '-');
  EXPECT_NE(IconoEstado('-').find("verde.gif"), std::string::npos);
}

}  // namespace
}  // namespace vv
