// The positioned block drawer against the recording canvas: geometry of
// rules, pictures and texts, restacking of the document header, the model
// header and footer placement, picture sources and refused input.
#include "kernel/DibujoBloque.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kernel/KestoHTML.h"
#include "kernel/Nucleus.h"
#include "platform/Image.h"
#include "tests/unit/LienzoSimple.h"
#include "tests/unit/SitioNucleo.h"

namespace vv {
namespace {

namespace fs = std::filesystem;

const std::string kGif = std::string("GIF89a\x02\x00\x02\x00\x00\x00\x00", 13);

std::string Textos(const LienzoSimple& l) { return l.Textos(1); }

TEST(DibujoBloque, RuleHeightIsNotConverted) {
  LienzoSimple l;
  DibujaElementos("name=r|0,100,848,2|", l, {});
  std::vector<Dibujo> r = l.De(1, "R");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].x, 0);
  EXPECT_EQ(r[0].y, 247);
  EXPECT_EQ(r[0].x2, 2098);
  EXPECT_EQ(r[0].y2, 248);
}

TEST(DibujoBloque, ElementsOfAList) {
  struct Caso {
    const char* lista;
    long long alto, primero;
  } casos[] = {
      {"", 0, 10000},
      {"a=r|0,100,848,2|\xFE" "b=*,0|10,20,300,30||0|#<doc>x</doc>", 102, 100},
      {"a=r|0,x,10,10|", 10, 10000},
      {"a=G|5,7", 7, 7},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(AltoLista(c.lista), c.alto) << c.lista;
    EXPECT_EQ(PrimerArriba(c.lista), c.primero) << c.lista;
  }
  ElementoBloque e = LeeElemento("logo=G,1|10,20,30,40|$1|x#c|d");
  EXPECT_EQ(e.tipo, "G");
  EXPECT_EQ(e.izq + e.arriba + e.ancho + e.alto, 100);
  EXPECT_EQ(e.fuente, "$1");
  EXPECT_EQ(e.contenido, "c|d");
  EXPECT_EQ(DesplazaLista("a=r|0,100,848,2|\xFE" "b=*,0|1, 2 ,3,4||0|#<doc>1,2</doc>", 10),
            "a=r|0,110,848,2|\xFE" "b=*,0|1,12,3,4||0|#<doc>1,2</doc>");
}

TEST(DibujoBloque, TextElementIsLaidOutInItsBox) {
  LienzoSimple l;
  DibujaElementos("t=*,0|100,200,400,20||0|#<doc>Hola <b>mundo</b></doc>", l, {});
  std::vector<Dibujo> t = l.De(1, "T");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].texto, "Hola");
  EXPECT_EQ(t[0].x, 247);
  EXPECT_EQ(t[0].y, 495);
  EXPECT_EQ(t[0].fuente.nombre, "Arial");
  EXPECT_EQ(t[1].x, 247 + 50);
  EXPECT_TRUE(t[1].fuente.negrita);
}

// Words with no markup around them, or before the first tag, are drawn as
// the text of a `doc` root.
TEST(DibujoBloque, TextWithoutRootTagIsDrawn) {
  LienzoSimple l;
  DibujaElementos("t=*|100,200,400,20|#Patr\xF3n normal\xFEu=*|100,300,400,20|#Sin <b>bandas</b>", l, {});
  std::vector<Dibujo> t = l.De(1, "T");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].texto, "Patr\xF3n");
  EXPECT_EQ(t[0].x, 247);
  EXPECT_EQ(t[0].y, 495);
  EXPECT_EQ(t[0].fuente.nombre, "Arial");
  EXPECT_EQ(t[1].texto, "normal");
  EXPECT_EQ(t[2].texto, "Sin");
  EXPECT_EQ(t[3].texto, "bandas");
  EXPECT_TRUE(t[3].fuente.negrita);

  // A body laid out under a short page header follows the restacked
  // document header instead of hiding beneath the page header.
  LienzoSimple b;
  DibujaBloque(b, "cbt=a=*|80,20,1000,40|#<b>Informe</b>\r\nresulta=t=*|80,74,1000,200|#Cuerpo\r\n", 248, {});
  std::vector<Dibujo> c = b.De(1, "T");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].y, ALienzo(102));
  EXPECT_EQ(c[1].texto, "Cuerpo");
  EXPECT_EQ(c[1].y, ALienzo(126));
}

TEST(DibujoBloque, HeaderAboveThePageBodyIsRestacked) {
  std::string cbt = "a=*,0|10,20,300,30||0|#<doc><b>Hi</b></doc>\xFE"
                    "g=G,0|0,40,10,10|logo.gif\xFE"
                    "c=*,0|10,60,300,30||0|#<doc><p>There</p></doc>";
  EXPECT_EQ(ReapilaCabecera(cbt, 100), "a=*,0|10,102,300,20||0|#<DOC><B>Hi</B></DOC>\xFE"
                                       "c=*,0|10,122,300,20||0|#<DOC><P>There</P></DOC>");
  EXPECT_EQ(ReapilaCabecera(cbt, 25), cbt);
  // An empty first text does not count: the header starts with the picture.
  std::string vacia = "e=*,0|0,0,10,10||0|#<doc><p> </p></doc>\xFE" "g=G,0|0,200,10,10|logo.gif";
  EXPECT_EQ(ReapilaCabecera(vacia, 100), vacia);

  LienzoSimple l;
  DibujaBloque(l, "cbt=" + cbt + "\r\nresulta=\r\n", 248, {});
  std::vector<Dibujo> t = l.De(1, "T");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].y, ALienzo(102));
  EXPECT_EQ(t[1].y, ALienzo(122));
}

TEST(DibujoBloque, NormalisedContent) {
  struct Caso {
    const char* contenido;
    const char* normalizado;
  } casos[] = {
      {"<doc>Hola</doc>", "<DOC>Hola</DOC>"},
      {"<doc> </doc>", ""},
      {"sin etiquetas", ""},
      {"<doc><p>a</p><p></p><p>b</p></doc>", "<DOC><P>ab</P></DOC>"},
      {"<doc font=1>x</doc><doc>y</doc>", "<DOC FONT=1>y</DOC>"},
  };
  for (const Caso& c : casos) EXPECT_EQ(ContenidoNormalizado(c.contenido), c.normalizado) << c.contenido;
}

TEST(DibujoBloque, ModelHeaderBelowTheHeaderAndFooterAboveThePageFooter) {
  LienzoSimple l;
  DibujaBloque(l,
               "pie=60\r\ncbt=a=r|0,10,100,40|\r\nmode=m=r|0,5,100,1|\r\n"
               "resulta=b=r|0,500,100,1|\r\npiet=f=r|0,0,100,40|\r\n",
               0, {});
  std::vector<Dibujo> r = l.De(1, "R");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].y, ALienzo(10));
  EXPECT_EQ(r[1].y, ALienzo(54));  // shifted by 50 - 5 + 4
  EXPECT_EQ(r[2].y, ALienzo(500));
  EXPECT_EQ(r[3].y, ALienzo(1100));
  EXPECT_EQ(AltoLista(DesplazaLista("f=r|0,0,100,40|", 1200 - 60 - 40)), 1140);
}

TEST(DibujoBloque, PictureSources) {
  fs::path sitio = fs::temp_directory_path() / ("dibujobloque_" + std::to_string(::getpid()));
  fs::create_directories(sitio / "img");
  std::ofstream(sitio / "img" / "logo.gif", std::ios::binary) << kGif;
  fs::path fuera = fs::temp_directory_path() / ("fuera_" + std::to_string(::getpid()) + ".gif");
  std::ofstream(fuera, std::ios::binary) << kGif;
  MemoryPictures fotos;
  uint32_t h = fotos.Add(kGif);
  std::vector<std::string> consultas;
  OrigenImagenes o;
  o.directorios = {sitio.string()};
  o.fotos = &fotos;
  o.consulta = [&](const std::string& sql) {
    consultas.push_back(sql);
    return kGif;
  };
  struct Caso {
    std::string fuente;
    bool dibujada;
  } casos[] = {
      {"img/logo.gif", true},
      {(sitio / "img" / "logo.gif").string(), true},
      {"$" + std::to_string(h), true},
      {"#SELECT IMAGEN FROM IMAGENES WHERE CODIGO='LOGO'", true},
      {"$99", false},
      {"img/../../x.gif", false},
      {fuera.string(), false},
      {"/etc/passwd", false},
      {"#DELETE FROM IMAGENES", false},
      {"#SELECT 1; DROP TABLE IMAGENES", false},
  };
  for (const Caso& c : casos) {
    LienzoSimple l;
    DibujaElementos("g=G|10,20,30,40|" + c.fuente, l, o);
    std::vector<Dibujo> i = l.De(1, "I");
    ASSERT_EQ(i.size(), c.dibujada ? 1u : 0u) << c.fuente;
    if (c.dibujada) {
      EXPECT_EQ(i[0].x, 24);
      EXPECT_EQ(i[0].y, 49);
      EXPECT_EQ(i[0].x2, 99);
      EXPECT_EQ(i[0].y2, 148);
    }
  }
  EXPECT_EQ(consultas, std::vector<std::string>{"SELECT IMAGEN FROM IMAGENES WHERE CODIGO='LOGO'"});
  fs::remove_all(sitio);
  fs::remove(fuera);
}

TEST(DibujoBloque, OnlySingleSelectStatementsAreRun) {
  struct Caso {
    const char* sql;
    bool vale;
  } casos[] = {
      {"SELECT A FROM T", true},
      {"  select a from t where b='x;y' ;", true},
      {"SELECT A FROM T; DELETE FROM T", false},
      {"SELECT A FROM T -- x", false},
      {"SELECT A /* x */ FROM T", false},
      {"SELECT A INTO T2 FROM T", false},
      {"UPDATE T SET A=1", false},
      {"SELECTA FROM T", false},
      {"SELECT A FROM T WHERE B='", false},
      {"", false},
  };
  for (const Caso& c : casos) EXPECT_EQ(ConsultaDeLectura(c.sql), c.vale) << c.sql;
}

TEST(DibujoBloque, BadElementsAreLeftOutAndTheRestDrawn) {
  LienzoSimple l;
  DibujaElementos("a=r|0,99999999999,5,5|\xFE" "b=r|0,10,-5,5|\xFE" "c=*,0|0,0,100,20||0|#<doc><p>x</y></doc>\xFE"
                  "d=?|0,0,5,5|\xFE" "sin igual\xFE" "e=*,0|0,0,800,20||0|#<doc>ok</doc>\xFE"
                  "f=r|1,2,3,4|",
                  l, {});
  EXPECT_EQ(Textos(l), "ok");
  EXPECT_EQ(l.De(1, "R").size(), 1u);
}

TEST(DibujoBloque, DataCannotAddElementsOrMarkup) {
  const std::string dato = "a|b#c\xFE" "d=r|0,0,9,9|<b>e</b>&amp;\r\nresulta=";
  std::string lista = "t=*,0|0,0,2000,20||0|#<doc>" + EscapaDatoBloque(dato) + "</doc>";
  EXPECT_EQ(LineasLista(lista).size(), 1u);
  LienzoSimple l;
  DibujaBloque(l, "resulta=" + lista + "\r\n", 0, {});
  EXPECT_EQ(Textos(l), "a|b#c\xFE" "d=r|0,0,9,9|<b>e</b>&amp;|resulta=");
  EXPECT_TRUE(l.De(1, "R").empty());
}

// Through the report typesetter as delivery sets it up: pictures named by a
// query come from the laboratory database; only SELECT statements run.
TEST(DibujoBloque, TypesetterDrawsBlocksWithPicturesFromTheDatabase) {
  prueba::SitioNucleo sitio("sqlite");
  std::string hex;
  for (unsigned char c : kGif) hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
  sitio.Admin().Execute("INSERT INTO ANAGRAMAS (CODIGO, ANAGRAMA) VALUES ('LOGO', X'" + hex + "')");
  Tnucleus k(sitio.Dir());
  ASSERT_TRUE(k.Conectado());
  LienzoSimple lienzo;
  TKestoHTML html;
  PreparaInforme(html, lienzo);
  html.Texto = "<XML>\r\nresulta=g=G|10,20,30,40|#select ANAGRAMA from ANAGRAMAS where CODIGO='LOGO'\xFE"
               "h=G|10,80,30,40|#delete from ANAGRAMAS\xFE"
               "t=*,0|10,200,300,20||0|#<doc>Firma</doc>\r\n</XML>";
  html.Compone();
  for (int n = 1; n <= html.Paginas(); ++n) html.DibujaPagina(n, 0);
  size_t imagenes = 0;
  std::string textos;
  for (size_t n = 1; n <= lienzo.paginas.size(); ++n) {
    imagenes += lienzo.De(n, "I").size();
    textos += lienzo.Textos(n);
  }
  EXPECT_EQ(imagenes, 1u);
  EXPECT_EQ(textos, "Firma");
  EXPECT_EQ(k.ValorConsulta("select count(*) from ANAGRAMAS"), "1");
}

}  // namespace
}  // namespace vv
