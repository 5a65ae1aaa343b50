// Whole report documents through `varuvaro-admin html2pdf` and libharu,
// checked with the PDF tools: pdftotext, pdfinfo, pdfimages and qpdf.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Salida {
  int codigo = -1;
  std::string texto;
};

Salida Ejecuta(const std::string& orden) {
  Salida s;
  FILE* p = popen((orden + " 2>&1").c_str(), "r");
  if (!p) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) s.texto.append(buf, n);
  int st = pclose(p);
  s.codigo = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return s;
}

class Html2PdfTest : public ::testing::Test {
 protected:
  fs::path sitio;
  void SetUp() override {
    sitio = fs::temp_directory_path() / ("html2pdf_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(sitio / "tmp");
  }
  void TearDown() override { fs::remove_all(sitio); }

  void Graba(const std::string& nombre, const std::string& datos) {
    std::ofstream(sitio / nombre, std::ios::binary) << datos;
  }
  std::string Ruta(const std::string& nombre) const { return (sitio / nombre).string(); }

  // Typesets IN into OUT; the PDF must pass qpdf --check.
  Salida Compone(const std::string& entrada, const std::string& salida, const std::string& extra = "") {
    Salida s = Ejecuta(std::string(VV_BUILD_DIR) + "/varuvaro-admin --site " + sitio.string() + " html2pdf " +
                       Ruta(entrada) + " " + Ruta(salida) + extra);
    if (s.codigo == 0) {
      Salida q = Ejecuta("qpdf --check " + Ruta(salida));
      EXPECT_EQ(q.codigo, 0) << q.texto;
    }
    return s;
  }
  std::string Texto(const std::string& pdf, int pagina = 0) {
    std::string rango = pagina > 0 ? " -f " + std::to_string(pagina) + " -l " + std::to_string(pagina) : "";
    return Ejecuta("pdftotext -layout -enc UTF-8" + rango + " " + Ruta(pdf) + " -").texto;
  }
  int Paginas(const std::string& pdf) {
    std::string info = Ejecuta("pdfinfo " + Ruta(pdf)).texto;
    size_t p = info.find("Pages:");
    return p == std::string::npos ? -1 : std::stoi(info.substr(p + 6));
  }
};

TEST_F(Html2PdfTest, ReportWithHeaderFooterAndWindows1252Text) {
  Graba("in.html",
        "<!--ZEPAL CAB--><B>Laboratorio</B> P\xE1gina {NP} de {PT}<HR><!--ZEPAL /CAB-->"
        "<!--ZEPAL PIE--><CENTER>Validado</CENTER><!--ZEPAL /PIE-->"
        "<H3>An\xE1lisis</H3>Glucosa 112 mg/dL \xB5g/dL \x80 \xF1<!--ZEPAL PAG-->Segunda");
  Salida s = Compone("in.html", "out.pdf");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(Paginas("out.pdf"), 2);
  std::string p1 = Texto("out.pdf", 1);
  EXPECT_NE(p1.find("Análisis"), std::string::npos) << p1;
  EXPECT_NE(p1.find("µg/dL € ñ"), std::string::npos) << p1;
  EXPECT_NE(p1.find("Página 1"), std::string::npos) << p1;
  EXPECT_NE(p1.find("Validado"), std::string::npos) << p1;
  std::string p2 = Texto("out.pdf", 2);
  EXPECT_NE(p2.find("Segunda"), std::string::npos) << p2;
  EXPECT_NE(p2.find("Página 2"), std::string::npos) << p2;
  // Page A4, content streams compressed.
  EXPECT_NE(Ejecuta("pdfinfo " + Ruta("out.pdf")).texto.find("595.276 x 841.89"), std::string::npos);
  EXPECT_NE(Ejecuta("qpdf --show-object=4 --filtered-stream-data " + Ruta("out.pdf")).codigo, -1);
  std::ifstream f(Ruta("out.pdf"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(bytes.find("/FlateDecode"), std::string::npos);
}

TEST_F(Html2PdfTest, LongReportSplitsTablesAndRepeatsHeadings) {
  ASSERT_EQ(Ejecuta("python3 " VV_SOURCE_DIR "/bench/informe.py 30 " + Ruta("largo.html")).codigo, 0);
  Salida s = Compone("largo.html", "largo.pdf");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(Paginas("largo.pdf"), 30);
  std::string p17 = Texto("largo.pdf", 17);
  EXPECT_NE(p17.find("Página 17 de 30"), std::string::npos) << p17;
  EXPECT_NE(p17.find("Valores de referencia"), std::string::npos);

  // One long table: every page after the first starts with its heading row.
  std::string tabla = "<TABLE BORDER=1 CELLSPACING=0><TR BGCOLOR=\"#DDDDDD\"><TH>Prueba</TH><TH>Valor</TH></TR>";
  for (int i = 0; i < 150; ++i) tabla += "<TR><TD>Prueba " + std::to_string(i) + "</TD><TD>" + std::to_string(i * 3) + "</TD></TR>";
  Graba("tabla.html", tabla + "</TABLE>");
  s = Compone("tabla.html", "tabla.pdf");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  int n = Paginas("tabla.pdf");
  ASSERT_GE(n, 2);
  std::string todo;
  for (int p = 1; p <= n; ++p) {
    std::string t = Texto("tabla.pdf", p);
    EXPECT_EQ(t.find("Prueba"), t.find_first_not_of(" \n")) << "page " << p;
    todo += t;
  }
  for (int i : {0, 73, 149}) EXPECT_NE(todo.find("Prueba " + std::to_string(i) + " "), std::string::npos) << i;
}

TEST_F(Html2PdfTest, PicturesFromTheInstallationOnly) {
  // Real pictures: a page of a PDF rendered to PNG and JPEG, a GIF and a BMP.
  Graba("fuente.html", "<H1>Logo</H1>");
  ASSERT_EQ(Compone("fuente.html", "fuente.pdf").codigo, 0);
  ASSERT_EQ(Ejecuta("pdftoppm -r 10 -png -singlefile " + Ruta("fuente.pdf") + " " + Ruta("tmp/logo")).codigo, 0);
  ASSERT_EQ(Ejecuta("pdftoppm -r 10 -jpeg -singlefile " + Ruta("fuente.pdf") + " " + Ruta("tmp/foto")).codigo, 0);
  // 1x1 GIF and 2x1 24-bit BMP written by hand.
  static const char kGif[] =
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
      "D\x01\x00;";
  Graba("tmp/punto.gif", std::string(kGif, sizeof kGif - 1));
  std::string bmp("BM", 2);
  auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i)); };
  le32(62); le32(0); le32(54); le32(40); le32(2); le32(1);
  bmp += std::string("\x01\x00\x18\x00", 4);
  le32(0); le32(8); le32(2835); le32(2835); le32(0); le32(0);
  bmp += std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00", 8);
  Graba("tmp/barra.bmp", bmp);
  Graba("tmp/roto.jpg", "\xFF\xD8\xFF\xE0 esto no es un JPEG");
  Graba("in.html",
        "<IMG SRC=\"tmp/logo.png\" WIDTH=200><IMG SRC=\"" + Ruta("tmp/foto.jpg") +
            "\" WIDTH=200><IMG SRC=\"tmp/punto.gif\" WIDTH=20><IMG SRC=\"tmp/barra.bmp\" WIDTH=40>"
            "<IMG SRC=\"tmp/roto.jpg\" WIDTH=50 HEIGHT=50><IMG SRC=\"tmp/../../etc/passwd.bmp\">"
            "<IMG SRC=\"/etc/ssl/certs/ca-certificates.crt.jpg\"><IMG SRC=\"tmp/logo.png\" WIDTH=100>");
  Salida s = Compone("in.html", "out.pdf");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  std::string lista = Ejecuta("pdfimages -list " + Ruta("out.pdf")).texto;
  // PNG, JPEG (kept as DCT), GIF, BMP; the same PNG twice is stored once.
  int imagenes = 0;
  for (size_t p = lista.find("\n   1 "); p != std::string::npos; p = lista.find("\n   1 ", p + 1)) ++imagenes;
  EXPECT_EQ(imagenes, 5) << lista;  // drawn 5 times (logo twice)
  EXPECT_NE(lista.find("jpeg"), std::string::npos) << lista;
  std::ifstream f(Ruta("out.pdf"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  size_t xobjetos = 0;
  for (size_t p = bytes.find("/Subtype /Image"); p != std::string::npos; p = bytes.find("/Subtype /Image", p + 1)) ++xobjetos;
  EXPECT_EQ(xobjetos, 4u);
}

TEST_F(Html2PdfTest, LinksLeadToTheAnchorsPlace) {
  Graba("in.html", "<A HREF=\"#res\">Ver resultados</A><!--ZEPAL PAG-->uno<BR>dos<BR><A NAME=\"res\">Resultados</A>");
  ASSERT_EQ(Compone("in.html", "out.pdf").codigo, 0);
  // Each link annotation as "page-of-the-link page-of-the-target destination...".
  Graba("destinos.py",
        "import json, sys\n"
        "q = json.load(sys.stdin)['qpdf'][1]\n"
        "pags = [p['object'] for p in json.loads(open(sys.argv[1]).read())['pages']]\n"
        "for k, v in q.items():\n"
        "    a = v.get('value')\n"
        "    if isinstance(a, dict) and a.get('/Subtype') == '/Link':\n"
        "        d = q['obj:' + a['/Dest']]['value']\n"
        "        print(pags.index(a['/P']) + 1, pags.index(d[0]) + 1, *d[1:])\n");
  ASSERT_EQ(Ejecuta("qpdf --json --json-key=pages " + Ruta("out.pdf") + " > " + Ruta("pags.json")).codigo, 0);
  Salida d = Ejecuta("qpdf --json --json-key=qpdf " + Ruta("out.pdf") + " | python3 " + Ruta("destinos.py") + " " +
                     Ruta("pags.json"));
  ASSERT_EQ(d.codigo, 0) << d.texto;
  // The link on page 1 scrolls page 2 to the third line, at the left margin
  // (105 units = 29.76 pt), zoom unchanged; never to the whole page (/Fit).
  int de = 0, a = 0;
  char tipo[8] = {};
  double izq = -1, arriba = -1, zoom = -1;
  ASSERT_EQ(std::sscanf(d.texto.c_str(), "%d %d %7s %lf %lf %lf", &de, &a, tipo, &izq, &arriba, &zoom), 6) << d.texto;
  EXPECT_EQ(de, 1);
  EXPECT_EQ(a, 2);
  EXPECT_STREQ(tipo, "/XYZ");
  EXPECT_NEAR(izq, 105 * 72 / 254.0, 0.01);
  const double margen = 841.89 - 148 * 72 / 254.0;
  EXPECT_LT(arriba, margen - 20);  // below two lines
  EXPECT_GT(arriba, margen - 40);  // above a fourth
  EXPECT_EQ(zoom, 0);
}

TEST_F(Html2PdfTest, SymbolFacePrintsGreekLetters) {
  // The report engine writes micro and the Greek letters of test names in
  // the Symbol face; any spelling of the face name.
  Graba("in.html",
        "<TABLE><TR><TD>Ferritina</TD><TD>35 <FONT FACE=\"Symbol\">m</FONT>g/L</TD></TR>"
        "<TR><TD><font face=\"symbol\">a</font>-amilasa</TD><TD>120 U/L</TD></TR>"
        "<TR><TD><B><FONT FACE=SYMBOL>b</FONT>2-microglobulina <FONT FACE=Symbol>g</FONT>-GT "
        "<FONT FACE=Symbol>d</FONT>-ALA</B></TD></TR></TABLE>");
  ASSERT_EQ(Compone("in.html", "out.pdf").codigo, 0);
  std::string t = Texto("out.pdf");
  for (const char* s : {"35 µg/L", "α-amilasa", "β2-microglobulina γ-GT δ-ALA"}) EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
  EXPECT_EQ(t.find("mg/L"), std::string::npos) << t;
  std::string fuentes = Ejecuta("pdffonts " + Ruta("out.pdf")).texto;
  // Drawn with an embedded face reached through Unicode, as every other text.
  EXPECT_NE(fuentes.find("LiberationSans                CID TrueType      Identity-H       yes yes yes"),
            std::string::npos)
      << fuentes;
}

TEST_F(Html2PdfTest, BackgroundSheetOnEveryPage) {
  Graba("fondo.html", "<!--ZEPAL PIE--><RIGHT>Hoja de fondo</RIGHT><!--ZEPAL /PIE-->MEMBRETE");
  Graba("in.html", "uno<!--ZEPAL PAG-->dos");
  ASSERT_EQ(Compone("in.html", "out.pdf", " --fondo " + Ruta("fondo.html")).codigo, 0);
  for (int p = 1; p <= 2; ++p) {
    std::string t = Texto("out.pdf", p);
    EXPECT_NE(t.find("MEMBRETE"), std::string::npos) << p;
    EXPECT_NE(t.find("Hoja de fondo"), std::string::npos) << p;
  }
}

TEST_F(Html2PdfTest, DocumentModelBlockDrawsItsElements) {
  Graba("fuente.html", "<H1>Logo</H1>");
  ASSERT_EQ(Compone("fuente.html", "fuente.pdf").codigo, 0);
  ASSERT_EQ(Ejecuta("pdftoppm -r 10 -png -singlefile " + Ruta("fuente.pdf") + " " + Ruta("tmp/logo")).codigo, 0);
  // A header above the page body (restacked below it), a body with a tab
  // cell, a rule, a picture, a text with a wrong closing tag (left out), a
  // Codabar barcode, a picture from outside the site (left out) and a footer.
  Graba("in.html",
        "<P>Informe</P><xml>\r\npie=60\r\n"
        "cbt=cab=*,0|100,20,600,20||0|#<doc><b>Laboratorio Central</b></doc>\r\nmode=\r\n"
        "resulta=t=*,0|100,300,700,20||0|#<doc>Paciente: <b>Ana</b> <t w=100>Edad</t><t w=100>42</t></doc>\xFE"
        "r=r|100,330,600,2|\xFEg=G|100,350,100,50|tmp/logo.png\xFE"
        "mal=*,0|100,420,600,20||0|#<doc><p>roto</q></doc>\xFE"
        "bar=*,0|100,450,600,40||0|#<doc><name name=CODABAR>A12345B</name></doc>\xFE"
        "fuera=G|100,500,100,50|/etc/passwd\r\n"
        "piet=f=*,0|100,0,600,20||0|#<doc><center>Fin del documento</center></doc>\r\n</xml>&nbsp;");
  Salida s = Compone("in.html", "out.pdf");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  ASSERT_GE(Paginas("out.pdf"), 2);
  // The block has a page of its own, after the report's first page.
  std::string texto = Texto("out.pdf", 2);
  for (const char* t : {"Laboratorio Central", "Paciente: Ana", "Edad", "42", "Fin del documento"})
    EXPECT_NE(texto.find(t), std::string::npos) << t << "\n" << texto;
  EXPECT_EQ(texto.find("roto"), std::string::npos) << texto;
  EXPECT_EQ(texto.find("12345"), std::string::npos) << texto;
  // The header comes first, the footer last.
  EXPECT_LT(texto.find("Laboratorio Central"), texto.find("Paciente"));
  EXPECT_LT(texto.find("Paciente"), texto.find("Fin del documento"));
  std::string lista = Ejecuta("pdfimages -f 2 -l 2 -list " + Ruta("out.pdf")).texto;
  EXPECT_NE(lista.find("\n   2 "), std::string::npos) << lista;
  EXPECT_EQ(lista.find("\n   2 ", lista.find("\n   2 ") + 1), std::string::npos) << lista;
  if (const char* ver = std::getenv("VV_GUARDA_PDF")) fs::copy_file(Ruta("out.pdf"), ver, fs::copy_options::overwrite_existing);
}

TEST_F(Html2PdfTest, BadInputStillGivesAPdfOrAClearError) {
  std::string grande;
  for (int i = 0; i < 130000; ++i) grande += "palabra ";  // a megabyte
  const std::string casos[] = {
      "",
      "<TABLE><TR><TD><TABLE><TR><TD>sin cerrar",
      "<FONT SIZE=999999999999>x<IMG SRC=\"tmp/nada.gif\" WIDTH=99999999 HEIGHT=99999999>",
      "<XML>cbt=</XML>despues",
      grande,
  };
  int i = 0;
  for (const std::string& c : casos) {
    std::string nombre = "caso" + std::to_string(i++);
    Graba(nombre + ".html", c);
    Salida s = Compone(nombre + ".html", nombre + ".pdf");
    EXPECT_EQ(s.codigo, 0) << nombre << ": " << s.texto;
    EXPECT_GE(Paginas(nombre + ".pdf"), 1) << nombre;
  }
  Salida s = Compone("no-existe.html", "x.pdf");
  EXPECT_EQ(s.codigo, 1);
  EXPECT_NE(s.texto.find("No se puede leer"), std::string::npos) << s.texto;
}

}  // namespace
