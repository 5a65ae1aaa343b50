// Parsing, layout and drawing of the markup documents of document models,
// against the recording canvas (letters as wide as the font size, lines twice
// as high) with the style map of the positioned block drawer.
#include "kernel/XmlDocumento.h"

#include <gtest/gtest.h>

#include "kernel/Codabar.h"
#include "platform/Error.h"
#include "tests/unit/LienzoSimple.h"

namespace vv {
namespace {

// Follows markup text through TXmlDocumento until it becomes positioned runs and drawing calls.
// The constructor parses the text into a tree under Raiz, Distribuye applies Estilos to that tree
// and fills Lineas, and Dibuja sends those runs to the canvas. Maqueta performs the first two
// steps with the styles below, so the layout tests only compare positions. Other tests stop at the
// tree, for entities, attributes and rejected input, or call the Codabar helpers directly.
const std::vector<std::string> kEstilos = {
    "b=B",          "doc=j|FArial", "i=I",  "u=U",  "center=C",   "right=R",  "p=N",
    "font=|S$size", "t=j|W$w|R8",   "br=N", "bullet=*", "name=|F$name"};

struct Maqueta {
  LienzoSimple lienzo;
  TXmlDocumento doc;
  Maqueta(const std::string& texto, int ancho) : doc(texto, false) {
    // Parsing does not need the styles, but Distribuye does, so they must be set between the two.
    // The canvas stays a member because the drawing tests pass it on to Dibuja.
    doc.Estilos = kEstilos;
    doc.Distribuye(lienzo, ancho, TipoLienzo::PDF, doc.Raiz);
  }
  // "text@x,y" of every run, joined by " ".
  std::string Corridas() const {
    std::string s;
    for (const TXMlLinea& l : doc.Lineas)
      s += (s.empty() ? "" : " ") + l.Texto + "@" + std::to_string(l.X) + "," + std::to_string(l.Y);
    return s;
  }
};

TEST(XmlDocumento, TextBetweenChildrenBecomesTextNodes) {
  // Text before the first child stays in the parent's own Texto. Text after a child becomes a
  // "#PCDATA" sibling, which keeps the reading order when the tree is walked by Hijo and
  // Siguiente.
  TXmlDocumento d("<doc>Hello <b>big</b> world</doc>", false);
  ASSERT_NE(d.Raiz, nullptr);
  EXPECT_EQ(d.Raiz->Nombre, "doc");
  EXPECT_EQ(d.Raiz->Texto, "Hello ");
  ASSERT_NE(d.Raiz->Hijo, nullptr);
  EXPECT_EQ(d.Raiz->Hijo->Texto, "big");
  ASSERT_NE(d.Raiz->Hijo->Siguiente, nullptr);
  EXPECT_EQ(d.Raiz->Hijo->Siguiente->Nombre, "#PCDATA");
  EXPECT_EQ(d.Raiz->Hijo->Siguiente->Texto, " world");
  EXPECT_EQ(d.Raiz->Hijo->Siguiente->Padre, d.Raiz);
}

TEST(XmlDocumento, WordsOfOneLineKeepTheirFonts) {
  Maqueta m("<doc>Hello <b>big</b> world</doc>", 1000);
  // Letters are 10 wide: Hello takes 50 and its blank 10, so big starts at 60; big takes 30 plus a
  // blank, so world starts at 100.
  EXPECT_EQ(m.Corridas(), "Hello@0,0 big@60,0 world@100,0");
  EXPECT_TRUE(m.doc.Lineas[0].Blanco);
  EXPECT_TRUE(m.doc.Lineas[1].Elemento->Fuente.negrita);
  // Bold must end with its element, even though world shares the line with big.
  EXPECT_FALSE(m.doc.Lineas[2].Elemento->Fuente.negrita);
  EXPECT_EQ(m.doc.Lineas[0].Elemento->Fuente.nombre, "Arial");
}

TEST(XmlDocumento, LayoutCases) {
  // In a box of 60, "one two" would need 70, so each word gets its own line, 20 lower. A word
  // wider than the box is neither split nor moved down, and a break on a still empty line adds no
  // height. Centring halves the spare room: (100 - 20) / 2 = 40. "aa bb" fills 50 exactly and
  // stays together, while cc goes to (50 - 20) / 2 = 15. Two blanks in the text both count.
  struct Caso {
    const char* texto;
    int ancho;
    const char* corridas;
  } casos[] = {
      {"<doc><p>A</p>B</doc>", 1000, "A@0,0 B@0,20"},
      {"<doc><br/>A</doc>", 1000, "A@0,0"},
      {"<doc>one two three</doc>", 60, "one@0,0 two@0,20 three@0,40"},
      {"<doc>abcdefghijkl</doc>", 50, "abcdefghijkl@0,0"},
      {"<doc><t w=100>Name</t><t w=200>Value</t></doc>", 2000, "Name@0,0 Value@264,0"},
      {"<doc><center>ab</center></doc>", 100, "ab@40,0"},
      {"<doc><right>ab</right></doc>", 100, "ab@80,0"},
      {"<doc><center>aa bb cc</center></doc>", 50, "aa bb@0,0 cc@15,20"},
      {"<doc><bullet>x</bullet></doc>", 1000, "\xBA@10,0 x@30,0"},
      {"<doc>a  b</doc>", 1000, "a@0,0 b@30,0"},
  };
  for (const Caso& c : casos) {
    Maqueta m(c.texto, c.ancho);
    EXPECT_EQ(m.Corridas(), c.corridas) << c.texto;
  }
}

TEST(XmlDocumento, FullLineIsJustifiedOverItsGaps) {
  // Four words of 230, 240, 240 and 230 units with three blanks: 970 of a
  // 1000-unit box; the fifth word does not fit, so the line is spread.
  std::string a(23, 'a'), b(24, 'b');
  Maqueta m("<doc>" + a + " " + b + " " + b + " " + a + " ccccc</doc>", 1000);
  ASSERT_EQ(m.doc.Lineas.size(), 5u);
  EXPECT_EQ(m.doc.Lineas[0].X, 0);
  // The 30 spare units are shared by three gaps, 10 each, and add up along the line: natural
  // starts of 240, 490 and 740 move by 10, 20 and 30. The fourth word then ends at 770 + 230 =
  // 1000, flush with the box.
  EXPECT_EQ(m.doc.Lineas[1].X, 240 + 10);
  EXPECT_EQ(m.doc.Lineas[2].X, 490 + 20);
  EXPECT_EQ(m.doc.Lineas[3].X, 740 + 30);
  // The last line is not spread; its single word starts at the left edge.
  EXPECT_EQ(m.doc.Lineas[4].X, 0);
  EXPECT_EQ(m.doc.Lineas[4].Y, 20);
}

TEST(XmlDocumento, StylesSetSizeAndFontFromAttributes) {
  Maqueta m("<doc><font size=20>x</font><name name=\"Courier New\">y</name><font size=zz>z</font></doc>", 1000);
  ASSERT_EQ(m.doc.Lineas.size(), 3u);
  // The style "S$size" takes the number from the attribute, and the points come out as half of it:
  // 20 gives 10.
  EXPECT_EQ(m.doc.Lineas[0].Elemento->Fuente.puntos, 10);
  EXPECT_EQ(m.doc.Lineas[1].Elemento->Fuente.nombre, "Courier New");
  EXPECT_EQ(m.doc.Lineas[2].Elemento->Fuente.puntos, 5);  // the current size 10 read as n
  TXmlDocumento d("<doc><t w=\"100\" x=1/></doc>", false);
  // Quotes are dropped and the source order is kept. The slash that closes the element does not
  // become part of the unquoted value before it.
  EXPECT_EQ(d.Raiz->Hijo->Atributos, (std::vector<std::string>{"w=100", "x=1"}));
  EXPECT_TRUE(d.Raiz->Hijo->Vacio);
}

TEST(XmlDocumento, CodabarSymbols) {
  struct Caso {
    const char* texto;
    const char* simbolo;
  } casos[] = {{"123", "A123B"}, {"a12b", "A12B"}, {"12x3", "A123B"}, {"", "AB"}, {"C-$:/.+D", "C-$:/.+D"}};
  // A missing start or stop letter is filled in with A or B, and one already present is kept, in
  // capitals. Characters that Codabar cannot encode, such as the x in "12x3", are left out.
  for (const Caso& c : casos) EXPECT_EQ(SimboloCodabar(c.texto), c.simbolo) << c.texto;
  // "A1B": start and stop have three wide elements of seven, "1" two; a
  // narrow gap separates the characters.
  const int n = kCodabarEstrecha, w = kCodabarAncha;
  // The argument is just "1", yet the width includes the start and stop characters: 13 narrow and
  // 8 wide elements plus two gaps, 15n + 8w in all.
  EXPECT_EQ(AnchoCodabar("1"), (4 * n + 3 * w) + (5 * n + 2 * w) + (4 * n + 3 * w) + 2 * n);
}

TEST(XmlDocumento, Entities) {
  // Both "x" and "$" introduce hexadecimal, so x41 is 65, the letter A. Codes 7 and 300 each turn
  // into a blank. Unknown names, 999 without "#", overlong names and a lone ampersand stay as
  // written.
  struct Caso {
    const char* texto;
    const char* leido;
  } casos[] = {
      // "&#65;" reads as the report typesetter reads it.
      {"<doc>a &amp; b &65; &#65; &eacute;</doc>", "a & b A A \xE9"},
      {"<doc>&lt;&gt;&quot;&nbsp;&yuml;</doc>", "<>\"\xA0\xFF"},
      {"<doc>&x41;&$42;&#7;&#300;</doc>", "AB  "},
      {"<doc>&xyz; &999; & b &</doc>", "&xyz; &999; & b &"},
      {"<doc>&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;</doc>", "&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"},
  };
  for (const Caso& c : casos) {
    TXmlDocumento d(c.texto, false);
    ASSERT_NE(d.Raiz, nullptr);
    EXPECT_EQ(d.Raiz->Texto, c.leido) << c.texto;
  }
}

TEST(XmlDocumento, ClosingTagOfNothingOpenIsAnError) {
  try {
    TXmlDocumento d("<doc><p>text</x></doc>", false);
    FAIL() << "no error";
  } catch (const Error& e) {
    // The literal is split because a hexadecimal escape takes every hex digit after it, and the E
    // of Error would be read as part of the character. The tag name is reported in capitals.
    EXPECT_STREQ(e.what(), "\xA1" "Error cierre /X sin estar abierta!");
  }
}

TEST(XmlDocumento, NestingAndSizeAreBounded) {
  std::string hondo;
  // Only the depth can fail here, since the text is short.
  for (int i = 0; i < 200; ++i) hondo += "<b>";
  EXPECT_THROW(TXmlDocumento("<doc>" + hondo + "x</doc>", false), Error);
  std::string muchos;
  // These are siblings, so depth stays low and the number of elements is what gets rejected.
  for (int i = 0; i < 30000; ++i) muchos += "<br/>";
  EXPECT_THROW(TXmlDocumento("<doc>" + muchos + "</doc>", false), Error);
  // Plain text is accepted when short, as the next case shows, so this one fails on its length
  // alone.
  EXPECT_THROW(TXmlDocumento(std::string(300 * 1024, 'a'), false), Error);
  TXmlDocumento sinRaiz("solo texto", false);
  EXPECT_EQ(sinRaiz.Raiz, nullptr);
  // Elements still open at the end of the text are accepted, unlike a closing tag that matches
  // nothing.
  TXmlDocumento abierto("<doc><b>sin cerrar", false);
  ASSERT_NE(abierto.Raiz, nullptr);
  EXPECT_EQ(abierto.Raiz->Hijo->Texto, "sin cerrar");
}

TEST(XmlDocumento, DrawingMovesRunsAndLowersBullets) {
  Maqueta m("<doc><bullet>x</bullet> <b>y</b></doc>", 1000);
  // Traslada shifts runs already laid out, so it comes after Distribuye and before Dibuja. The
  // bullet at 10 is then drawn at 110.
  m.doc.Traslada(100, 200);
  m.doc.Dibuja(m.lienzo, TipoLienzo::PDF);
  std::vector<Dibujo> t = m.lienzo.De(1, "T");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].texto, "\xBA");
  EXPECT_EQ(t[0].x, 110);
  // The bullet is lowered by half its font size: 10 points are 10 * 254 / 72 = 35.28 tenths of a
  // millimetre, so y is about 217.64. Ordinary text stays at 200.
  EXPECT_NEAR(t[0].y, 200 + 10 * 254.0 / 72 / 2, 1e-9);
  EXPECT_EQ(t[1].texto, "x");
  EXPECT_EQ(t[1].y, 200);
  EXPECT_TRUE(t[2].fuente.negrita);
  EXPECT_EQ(m.doc.Lineas[2].Ancho, 10);
  EXPECT_EQ(m.doc.Lineas[2].Alto, 20);
  // Dibuja has to leave the canvas with its default font, so that the bold of the last run does
  // not leak into later drawing.
  EXPECT_EQ(m.lienzo.f, CanvasFont{});
}

TEST(XmlDocumento, CodabarFontIsDrawnAsBars) {
  Maqueta m("<doc><name name=CODABAR>123</name></doc>", 1000);
  m.doc.Dibuja(m.lienzo, TipoLienzo::PDF);
  // With the font name CODABAR the text is replaced by rectangles; no letters may be drawn as
  // well.
  EXPECT_TRUE(m.lienzo.De(1, "T").empty());
  // Start A, 1, 2, 3, stop B: four bars each, 30 units high.
  std::vector<Dibujo> barras = m.lienzo.De(1, "R");
  ASSERT_EQ(barras.size(), 20u);
  EXPECT_EQ(barras[0].y2 - barras[0].y, 30);
  // The run takes the width of the bars, not of three letters, so whatever follows on the line
  // would clear the symbol.
  EXPECT_EQ(m.doc.Lineas[0].Ancho, AnchoCodabar("123"));
  EXPECT_GT(barras.back().x2, barras.front().x);
}

}  // namespace
}  // namespace vv
