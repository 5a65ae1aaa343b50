// Layout decisions of the typesetter against a canvas with simple metrics:
// every letter is as wide as the font's size in points, a line cell is twice
// that high. The page is 1000 x 1000 units and design units are canvas units.
#include "kernel/KestoHTML.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kernel/KestoLector.h"
#include "platform/Error.h"
#include "platform/Image.h"
#include "tests/unit/LienzoSimple.h"

namespace vv {
namespace {

class KestoHTMLTest : public ::testing::Test {
 protected:
  LienzoSimple lienzo;
  TKestoHTML k;

  void SetUp() override {
    k.Escala = 1;
    k.Divisor = 1;
    k.MargenLineas = 0;
    for (int i = 0; i < 8; ++i) k.SetFuente(i, 10);
    k.Area = {0, 0, 1000, 1000};
    k.LienzoPDF = &lienzo;
  }

  // Lays the text out and draws every page.
  void Typeset(const std::string& html) {
    k.Texto = html;
    k.Compone();
    for (int i = 1; i <= k.Paginas(); ++i) {
      k.DibujaPagina(i, 0);
      if (i < k.Paginas()) lienzo.NewPage();
    }
  }
};

TEST_F(KestoHTMLTest, RunsAndLineBreaks) {
  Typeset("<B>a</B> b");
  auto t = lienzo.De(1, "T");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_TRUE(t[0].fuente.negrita);
  EXPECT_FALSE(t[1].fuente.negrita);
  EXPECT_EQ(t[0].y, t[1].y);
  EXPECT_EQ(t[1].x, 10);  // after "a"; the blank belongs to the normal run
  EXPECT_EQ(t[1].texto, " b");

  lienzo = LienzoSimple{};
  Typeset("a<BR>b");
  t = lienzo.De(1, "T");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].y - t[0].y, 20);
}

TEST_F(KestoHTMLTest, TextReading) {
  struct Caso {
    const char* html;
    const char* texto;
  } casos[] = {
      {"&aacute;", "\xE1"},
      {"&#65;", "A"},
      {"x&#7;y", "x y"},
      {"&xyz;", "#"},
      {"a &amp; b", "a & b"},
      {"R & D", "R & D"},
      {"a<<b", "a<b"},
      {"a < b", "a < b"},
      {"a   \r\n  b", "a b"},
      {"<HEAD><TITLE>t</TITLE></HEAD>x", "x"},
      {"<SCRIPT>if (a<b) x();</SCRIPT>y", "y"},
      {"<FOO>a</FOO>", "a"},
      {"<!-- nota -->a", "a"},
      {"{XYZ}", "{XYZ}"},
      {"<U>a</U></B></TABLE></TD>b", "a|b"},
      {"<SPAN UPPERCASE>x</SPAN><FONT UPPERCASE>ma\xF1" "ana</FONT> m", "xMA\xD1" "ANA m"},
      // CAPITALIZE: upper case at the start of a paragraph and after a blank.
      {"<P CAPITALIZE>hOLA mUNDO</P>", "Hola Mundo"},
      {"x<P CAPITALIZE>hola \xE1rea</P>", "x|Hola \xC1rea"},
      {"<P CAPITALIZE>uno</P><P CAPITALIZE>dos tres</P>", "Uno|Dos Tres"},
      {"ab <FONT CAPITALIZE>cd ef</FONT>", "ab Cd Ef"},
      {"ab<FONT CAPITALIZE>CD</FONT>", "abcd"},
  };
  for (const Caso& c : casos) {
    lienzo = LienzoSimple{};
    Typeset(c.html);
    EXPECT_EQ(lienzo.Textos(1), c.texto) << c.html;
  }
}

TEST_F(KestoHTMLTest, WordsWrapAndAlign) {
  k.Area = {0, 0, 100, 1000};  // ten letters a line
  Typeset("aaaa bbbb cccc<P ALIGN=CENTER>dd</P><DIV ALIGN=RIGHT>ee</DIV>ffffffffffffffffffffffff");
  auto t = lienzo.De(1, "T");
  ASSERT_GE(t.size(), 5u);
  EXPECT_EQ(t[0].texto, "aaaa bbbb");
  EXPECT_EQ(t[1].texto, "cccc");
  EXPECT_EQ(t[1].x, 0);
  EXPECT_EQ(t[2].texto, "dd");
  EXPECT_EQ(t[2].x, 40);  // (100 - 20) / 2
  EXPECT_EQ(t[3].texto, "ee");
  EXPECT_EQ(t[3].x, 79);  // 100 - 20 - 1
  // A word longer than the line is cut between letters.
  EXPECT_EQ(t[4].texto, "ffffffffff");
}

TEST_F(KestoHTMLTest, JustifiedParagraphSharesTheSpareWidth) {
  // Width 100: "aa bb cc" (80) then "dd". 20 units spare over 2 blanks.
  Typeset("<P ALIGN=JUSTIFY WIDTH=100>aa bb cc dd</P>");
  auto t = lienzo.De(1, "T");
  std::vector<std::pair<std::string, double>> esperado = {{"aa", 0}, {" ", 20}, {"bb", 40}, {" ", 60}, {"cc", 80}, {"dd", 0}};
  ASSERT_EQ(t.size(), esperado.size());
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t[i].texto, esperado[i].first);
    EXPECT_EQ(t[i].x, esperado[i].second) << i;
  }
  // Uneven spare: the first pieces get one unit more.
  lienzo = LienzoSimple{};
  Typeset("<P ALIGN=JUSTIFY WIDTH=95>a b c dddddddddd</P>");
  t = lienzo.De(1, "T");
  ASSERT_GE(t.size(), 5u);
  EXPECT_EQ(t[2].x, 10 + 10 + 23);  // 45 spare over 2 blanks: 23 and 22
  // Without a width of its own the paragraph is not justified.
  lienzo = LienzoSimple{};
  k.Area = {0, 0, 80, 1000};
  Typeset("<P ALIGN=JUSTIFY>aa bb cc dd</P>");
  EXPECT_EQ(lienzo.Textos(1), "aa bb cc|dd");
}

TEST_F(KestoHTMLTest, PageBreaks) {
  Typeset("<!--ZEPAL PAG-->a<!--ZEPAL PAG--><!--ZEPAL PAG-->b");
  EXPECT_EQ(k.Paginas(), 2);
  EXPECT_EQ(lienzo.Textos(1), "a");
  EXPECT_EQ(lienzo.Textos(2), "b");
  // A positioned form block starts a page and goes to the renderer; what
  // follows it (the engine writes a blank) shares that page.
  lienzo = LienzoSimple{};
  std::vector<std::pair<int, std::string>> bloques;
  k.DibujaXml = [&](Canvas&, const std::string& x, int n) { bloques.emplace_back(n, x); };
  Typeset("a<XML>cbt=x</xml>b");
  EXPECT_EQ(k.Paginas(), 2);
  ASSERT_EQ(bloques.size(), 1u);
  EXPECT_EQ(bloques[0], std::make_pair(2, std::string("cbt=x")));
  EXPECT_EQ(lienzo.Textos(2), "b");
  lienzo = LienzoSimple{};
  bloques.clear();
  Typeset("a<XML>cbt=x</xml>&nbsp;<XML>cbt=y</xml>&nbsp;");
  EXPECT_EQ(k.Paginas(), 3);
  ASSERT_EQ(bloques.size(), 2u);
  EXPECT_EQ(bloques[1], std::make_pair(3, std::string("cbt=y")));
}

TEST_F(KestoHTMLTest, LongParagraphContinuesOnTheNextPage) {
  std::string html;
  for (int i = 0; i < 120; ++i) html += "linea<BR>";
  Typeset(html);
  EXPECT_EQ(k.Paginas(), 3);  // 50 lines of 20 per page
  EXPECT_EQ(lienzo.De(1, "T").size(), 50u);
  EXPECT_EQ(lienzo.De(3, "T").size(), 20u);
  EXPECT_EQ(lienzo.De(2, "T")[0].y, 0);
}

TEST_F(KestoHTMLTest, HeadersAndFooters) {
  const std::string cuerpo = "a<!--ZEPAL PAG-->b<!--ZEPAL PAG-->c";
  struct Caso {
    const char* marco;
    const char* paginas[3];  // texts per page
  } casos[] = {
      {"<!--ZEPAL CAB-->H<!--ZEPAL /CAB-->", {"H|a", "H|b", "H|c"}},
      {"<!--ZEPAL CAB PRIMERO=NO-->H<!--ZEPAL /CAB-->", {"a", "H|b", "H|c"}},
      {"<!--ZEPAL CAB ULTIMO=NO-->H<!--ZEPAL /CAB-->", {"H|a", "H|b", "c"}},
      {"<!--ZEPAL PIE-->F<!--ZEPAL /PIE-->", {"a|F", "b|F", "c|F"}},
      {"<!--ZEPAL PIE ULTIMO=\"FINAL\"-->F<!--ZEPAL /PIE-->", {"a", "b", "c|F"}},
      {"<!--ZEPAL PIE ULTIMO=\"K2\"-->F<!--ZEPAL /PIE-->", {"a", "b|F", "c"}},
      {"<!--ZEPAL PIE PRIMERO=NO-->F<!--ZEPAL /PIE-->", {"a", "b|F", "c|F"}},
  };
  for (const Caso& c : casos) {
    lienzo = LienzoSimple{};
    Typeset(std::string(c.marco) + cuerpo);
    ASSERT_EQ(k.Paginas(), 3) << c.marco;
    for (size_t p = 0; p < 3; ++p) EXPECT_EQ(lienzo.Textos(p + 1), c.paginas[p]) << c.marco << " page " << p + 1;
  }
  // The footer sits at the bottom of the body; the body starts below the header.
  lienzo = LienzoSimple{};
  Typeset("<!--ZEPAL CAB-->H<!--ZEPAL /CAB--><!--ZEPAL PIE-->F<BR>G<!--ZEPAL /PIE-->a");
  auto t = lienzo.De(1, "T");
  EXPECT_EQ(t[1].texto, "a");
  EXPECT_EQ(t[1].y, 20);
  EXPECT_EQ(t[2].texto, "F");
  EXPECT_EQ(t[2].y, 960);
}

TEST_F(KestoHTMLTest, RunningHeaderFromWhereItStands) {
  Typeset("<!--ZEPAL CAB-->H<!--ZEPAL /CAB-->a<!--ZEPAL PAG-->b<!--ZEPAL NCAB-->R<!--ZEPAL /NCAB-->c"
          "<!--ZEPAL PAG-->d");
  ASSERT_EQ(k.Paginas(), 3);
  EXPECT_EQ(lienzo.Textos(1), "H|a");
  EXPECT_EQ(lienzo.Textos(2), "R|b|c");
  EXPECT_EQ(lienzo.Textos(3), "R|d");
}

TEST_F(KestoHTMLTest, PageFields) {
  struct Caso {
    const char* prefijo;
    const char* pagina2;
  } casos[] = {
      {"", "2/3"},
      {"<!--ZEPAL PAG PAGINA=10-->", "12/3"},
  };
  for (const Caso& c : casos) {
    lienzo = LienzoSimple{};
    k.PaginaInicial = 0;
    Typeset(std::string(c.prefijo) + "<!--ZEPAL PIE-->{NP}/{PT}<!--ZEPAL /PIE-->a<!--ZEPAL PAG-->b<!--ZEPAL PAG-->c");
    ASSERT_EQ(k.Paginas(), 3);
    auto t = lienzo.De(2, "T");
    std::string pie;
    for (size_t i = 1; i < t.size(); ++i) pie += t[i].texto;
    EXPECT_EQ(pie, c.pagina2) << c.prefijo;
    // Footers are laid out with the page's own numbers: no gap after "2".
    EXPECT_EQ(t[2].x, t[1].x + 10.0 * t[1].texto.size()) << c.prefijo;
  }
  // Numbering restarts after a RESET break.
  lienzo = LienzoSimple{};
  k.PaginaInicial = 0;
  Typeset("<!--ZEPAL PIE-->{NP}/{PT}<!--ZEPAL /PIE-->a<!--ZEPAL PAG RESET-->b<!--ZEPAL PAG-->c");
  EXPECT_EQ(k.PaginaReinicio, 1);
  EXPECT_EQ(lienzo.Textos(1), "a|1|/|1");
  EXPECT_EQ(lienzo.Textos(3), "c|2|/|2");
  // Running variables: set where drawn, shown later.
  lienzo = LienzoSimple{};
  Typeset("<!--ZEPAL PIE-->[{NOMBRE:5}]<!--ZEPAL /PIE-->{NOMBRE=Ana}a");
  EXPECT_EQ(lienzo.Textos(1), "a|[|Ana|]");
}

TEST_F(KestoHTMLTest, RunningSumInFooters) {
  Typeset("<!--ZEPAL PIE-->S={SUMA}<!--ZEPAL /PIE--><!-- SUMA=\"1,234.50\" -->a<!--ZEPAL PAG-->"
          "<!-- SUMA=\"2,000.00\" -->b");
  EXPECT_EQ(lienzo.Textos(1), "a|S=|1,234.50");
  lienzo = LienzoSimple{};
  k.Texto = "<!--ZEPAL PIE-->{SUMA}<!--ZEPAL /PIE--><!-- SUMA=\"2,000.00\" -->b";
  k.Compone();
  EXPECT_DOUBLE_EQ(k.DibujaPagina(1, 0), 2000.0);
  lienzo = LienzoSimple{};
  k.Texto = "<!--ZEPAL PAG--><!--ZEPAL PIE-->{SUMA}<!--ZEPAL /PIE--><!-- SUMA=\"2,000.00\" -->b<!--ZEPAL PAG-->c";
  k.Compone();
  k.DibujaPagina(1, 0);
  lienzo = LienzoSimple{};
  k.DibujaPagina(2, 1234.5);
  EXPECT_EQ(lienzo.Textos(1), "c|765.50");
  // Absurd sums are still written.
  for (const char* suma : {"1e300", "inf", "nan", "-", "1,,2"}) {
    k.Texto = std::string("<!--ZEPAL PAG--><!--ZEPAL PIE-->{SUMA}<!--ZEPAL /PIE--><!-- SUMA=\"") + suma +
              "\" -->b<!--ZEPAL PAG-->c";
    k.Compone();
    k.DibujaPagina(1, 0);
    k.DibujaPagina(2, 1.5);
  }
}

TEST_F(KestoHTMLTest, KeepTogetherBlockMovesToTheNextPage) {
  std::string html;
  for (int i = 0; i < 40; ++i) html += "x<BR>";
  html += "<!--ZEPAL PARRAFO-->";
  for (int i = 0; i < 20; ++i) html += "y<BR>";
  html += "<!--ZEPAL /PARRAFO-->";
  Typeset(html);
  EXPECT_EQ(k.Paginas(), 2);
  EXPECT_EQ(lienzo.De(1, "T").size(), 40u);
  EXPECT_EQ(lienzo.De(2, "T").size(), 20u);
}

std::string Filas(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<TR><TD>f" + std::to_string(i) + "</TD></TR>";
  return s;
}

TEST_F(KestoHTMLTest, TablesSplitBetweenRowsAndRepeatTheirHeading) {
  // Rows are 20 + 2 padding + 2 spacing = 24 high: 41 fit on a page.
  struct Caso {
    const char* antes;
    bool repite;
  } casos[] = {{"", true}, {"<!--ZEPAL TABLA CABECERA=\"0\"-->", false}};
  for (const Caso& c : casos) {
    lienzo = LienzoSimple{};
    Typeset(std::string(c.antes) + "<TABLE MINIMOTABLA=1>" + Filas(60) + "</TABLE>");
    ASSERT_EQ(k.Paginas(), 2);
    std::string p2 = lienzo.Textos(2);
    EXPECT_EQ(p2.rfind("f0|", 0) == 0, c.repite) << p2;
    EXPECT_NE(p2.find("f59"), std::string::npos);
    EXPECT_EQ(lienzo.Textos(1).find("f59"), std::string::npos);
    // No row is lost or drawn twice, the heading aside.
    EXPECT_EQ(lienzo.De(1, "T").size() + lienzo.De(2, "T").size(), 60u + (c.repite ? 1 : 0));
  }
}

TEST_F(KestoHTMLTest, ColumnWidths) {
  struct Caso {
    const char* html;
    std::vector<int> cols;
  } casos[] = {
      // Content widths: widest line of each column.
      {"<TABLE CELLPADDING=0 CELLSPACING=0><TR><TD>aaa</TD><TD>b</TD></TR></TABLE>", {31, 11}},
      // A fixed width wins over narrower content.
      {"<TABLE CELLPADDING=0 CELLSPACING=0><TR><TD WIDTH=100>a</TD><TD>b</TD></TR></TABLE>", {51 * 2 - 1, 11}},
      // WIDTH stretches the free columns in proportion.
      {"<TABLE WIDTH=300 CELLPADDING=0 CELLSPACING=0><TR><TD>aaa</TD><TD>b</TD></TR></TABLE>", {31 + 190, 11 + 68}},  // 258 spare: 258*31/42, the rest to the last
      // A spanning cell shares its width among its columns.
      {"<TABLE CELLPADDING=0 CELLSPACING=0><TR><TD>a</TD><TD>b</TD><TD>c</TD></TR>"
       "<TR><TD COLSPAN=2>aaaaaaaaaa</TD><TD>c</TD></TR></TABLE>",
       {51, 51, 11}},
  };
  for (const Caso& c : casos) {
    k.Texto = c.html;
    k.Compone();
    const auto& b = k.Documento().cuerpo.at(0);
    ASSERT_EQ(b.tipo, kesto::Bloque::TablaB) << c.html;
    EXPECT_EQ(b.tabla->cols, c.cols) << c.html;
  }
  // Too wide for the page: the widest columns give up half until it fits.
  std::string ancha = "<TABLE CELLPADDING=0 CELLSPACING=0><TR>";
  for (int i = 0; i < 3; ++i) ancha += "<TD WIDTH=600>x</TD>";
  k.Texto = ancha + "</TR></TABLE>";
  k.Compone();
  EXPECT_LE(k.Documento().cuerpo.at(0).tabla->anchoTotal, 1000);
  // At most 50 columns.
  std::string muchas = "<TABLE><TR>";
  for (int i = 0; i < 70; ++i) muchas += "<TD>" + std::to_string(i) + "</TD>";
  k.Texto = muchas + "</TR></TABLE>";
  k.Compone();
  EXPECT_EQ(k.Documento().cuerpo.at(0).tabla->cols.size(), 50u);
}

TEST_F(KestoHTMLTest, RowsAndVerticalAlignment) {
  Typeset("<TABLE CELLPADDING=0 CELLSPACING=0><TR><TD>a<BR>b<BR>c</TD><TD VALIGN=TOP>t</TD><TD>m</TD>"
          "<TD VALIGN=BOTTOM>u</TD></TR></TABLE>");
  auto t = lienzo.De(1, "T");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[3].y, 0);   // top
  EXPECT_EQ(t[4].y, 20);  // middle of a 60-high row
  EXPECT_EQ(t[5].y, 40);  // bottom
}

TEST_F(KestoHTMLTest, CaptionLeavesTheCellsTheirOwnAlignment) {
  // Two 200-wide columns; "a" and "c" left, "b" right in its cell, the
  // caption centred over the table. Without </CAPTION> the first row ends it.
  for (const char* cierre : {"</CAPTION>", ""}) {
    lienzo = LienzoSimple{};
    Typeset(std::string("<TABLE CELLPADDING=0 CELLSPACING=0><CAPTION>tt") + cierre +
            "<TR><TD WIDTH=200>a</TD><TD WIDTH=200 ALIGN=RIGHT>b</TD></TR><TR><TD>c</TD><TD>d</TD></TR>"
            "</TABLE>e");
    auto t = lienzo.De(1, "T");
    ASSERT_EQ(t.size(), 6u) << cierre;
    EXPECT_EQ(t[0].texto, "tt");
    EXPECT_EQ(t[0].x, (1000 - 20) / 2) << cierre;
    const auto& tabla = *k.Documento().cuerpo.at(1).tabla;
    ASSERT_EQ(tabla.colX.size(), 2u);
    struct Celda {
      size_t i;
      int x;
    } celdas[] = {{1, tabla.colX[0]}, {2, tabla.colX[1] + tabla.cols[1] - 10 - 1}, {3, tabla.colX[0]}, {4, tabla.colX[1]}, {5, 0}};
    for (const Celda& c : celdas) EXPECT_EQ(t[c.i].x, c.x) << cierre << " " << t[c.i].texto;
  }
}

class ImagenesTest : public KestoHTMLTest {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    KestoHTMLTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("kesto_img_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "tmp");
    k.DirectoriosImagenes = {dir.string() + "/"};
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  static std::string Gif(int w, int h) {
    std::string g = "GIF89a";
    g += static_cast<char>(w & 0xFF);
    g += static_cast<char>(w >> 8);
    g += static_cast<char>(h & 0xFF);
    g += static_cast<char>(h >> 8);
    return g + std::string(20, '\0');
  }
  void Escribe(const std::string& nombre, const std::string& datos) {
    std::ofstream(dir / nombre, std::ios::binary) << datos;
  }
};

TEST_F(ImagenesTest, SizesFromTheFileAndTheAttributes) {
  Escribe("tmp/a.gif", Gif(200, 50));
  k.DirImagenes = dir.string() + "/";
  struct Caso {
    std::string atributos;
    int ancho, alto;
  } casos[] = {
      {"WIDTH=100", 80, 20},  // 100 x 25, times 4/5 on paper
      {"HEIGHT=100", 320, 80},
      {"", 160, 40},
      {"WIDTH=10 HEIGHT=10", 8, 8},
      {"WIDTH=99999999", 1000, 250},  // never wider than the line
  };
  for (const Caso& c : casos) {
    lienzo = LienzoSimple{};
    Typeset("<IMG SRC=\"tmp/a.gif\" " + c.atributos + ">");
    auto im = lienzo.De(1, "I");
    ASSERT_EQ(im.size(), 1u) << c.atributos;
    EXPECT_EQ(im[0].x2 - im[0].x, c.ancho) << c.atributos;
    EXPECT_EQ(im[0].y2 - im[0].y, c.alto) << c.atributos;
  }
}

TEST_F(ImagenesTest, OnlyInstallationDirectoriesAndMemoryPictures) {
  Escribe("tmp/a.gif", Gif(10, 10));
  MemoryPictures fotos;
  uint32_t h = fotos.Add(Gif(30, 30));
  k.Fotos = &fotos;
  char nombre[32];
  std::snprintf(nombre, sizeof nombre, "$%.8x.GIF", h);
  std::string fuera = dir.string() + "/tmp/../../etc/passwd.bmp";
  struct Caso {
    std::string src;
    bool dibujada;
  } casos[] = {
      {dir.string() + "/tmp/a.gif", true},
      {nombre, true},
      {"$0000ffff.GIF", false},      // unknown handle
      {fuera, false},                // leaves the installation
      {"/etc/hostname.jpg", false},  // outside
      {"tmp/none.jpg", false},       // missing
  };
  for (const Caso& c : casos) {
    lienzo = LienzoSimple{};
    Typeset("<IMG SRC=\"" + c.src + "\" WIDTH=50 HEIGHT=50>");
    EXPECT_EQ(lienzo.De(1, "I").size(), c.dibujada ? 1u : 0u) << c.src;
    // A missing picture keeps its box, drawn as an empty frame.
    EXPECT_EQ(lienzo.De(1, "R").size(), c.dibujada ? 0u : 1u) << c.src;
  }
}

TEST_F(KestoHTMLTest, LinksAndAnchors) {
  Typeset("<A HREF=\"#fin\">ir</A> <A HREF=\"#nada\">x</A><!--ZEPAL PAG--><A NAME=\"fin\">aqui</A>");
  auto l = lienzo.De(1, "L");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].texto, "R0");
  auto a = lienzo.De(2, "A");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].texto, "R0");
  EXPECT_EQ(a[1].texto, "R1");  // undefined target: on the last page at (10, 10)
  EXPECT_EQ(a[1].x, 10);
}

TEST_F(KestoHTMLTest, TwoColumns) {
  std::string html = "<!--ZEPAL DOBLE WIDTH=100-->";
  for (int i = 0; i < 60; ++i) html += "c" + std::to_string(i) + "<BR>";
  Typeset(html);
  EXPECT_EQ(k.Paginas(), 1);
  auto t = lienzo.De(1, "T");
  ASSERT_EQ(t.size(), 60u);
  EXPECT_EQ(t[49].x, 0);
  EXPECT_EQ(t[50].x, 550);  // (1000 - 100) / 2 + 100
  EXPECT_EQ(t[50].y, 0);
}

TEST_F(KestoHTMLTest, Failures) {
  TKestoHTML sin;
  sin.Texto = "a";
  EXPECT_THROW(
      {
        try {
          sin.Compone();
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "HTML: \xA1" "Canvas no asignado!");
          throw;
        }
      },
      Error);
  sin.LienzoPDF = &lienzo;
  sin.Texto.reset();
  EXPECT_THROW(sin.Compone(), Error);
}

TEST_F(KestoHTMLTest, HostileInputStaysBounded) {
  std::string abiertas;
  for (int i = 0; i < 5000; ++i) abiertas += "<B><TABLE><TR><TD><UL><OL>";
  std::string largo(3'000'000, 'x');
  const std::string casos[] = {
      "",
      abiertas,
      "<TD>a<TR>b</TABLE></TABLE><LI><LI></UL></OL>",
      largo,
      "<FONT SIZE=99999999999999999999>a</FONT><TABLE WIDTH=-5 CELLPADDING=99999999><TR><TD COLSPAN=0 "
      "ROWSPAN=99999>a</TD></TR></TABLE>",
      "<!-- sin cerrar",
      "<IMG SRC=\"",
      "<XML>bloque sin cerrar",
  };
  for (const std::string& c : casos) {
    lienzo = LienzoSimple{};
    Typeset(c);
    EXPECT_GE(k.Paginas(), 1);
  }
}

TEST_F(KestoHTMLTest, HeaderTallerThanThePageLeavesRoomForTheBody) {
  std::string html = "<!--ZEPAL CAB-->";
  for (int i = 0; i < 200; ++i) html += "cabecera<BR>";
  html += "<!--ZEPAL /CAB-->";
  for (int i = 0; i < 100; ++i) html += "x<BR>";
  Typeset(html);
  EXPECT_EQ(k.AltoCabecera(), 500);
  EXPECT_EQ(k.Paginas(), 4);  // 25 body lines a page
}

TEST(KestoEntidades, Latin1Names) {
  EXPECT_EQ(kesto::Entidad("nbsp"), '\xA0');
  EXPECT_EQ(kesto::Entidad("ntilde"), '\xF1');
  EXPECT_EQ(kesto::Entidad("Ntilde"), '\xD1');
  EXPECT_EQ(kesto::Entidad("yuml"), '\xFF');
  EXPECT_EQ(kesto::Entidad("quot"), '"');
  EXPECT_EQ(kesto::Entidad("NBSP"), '#');
}

}  // namespace
}  // namespace vv
