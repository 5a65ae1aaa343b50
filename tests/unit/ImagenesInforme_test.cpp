// The report's pictures, histories and annexes against the engine's SQLite
// fixture (informe.sql with imagenes.sql): laboratory pictures and
// signatures as in-memory handles, barcodes, the tube table, images stored
// as results, the section history, the evolution report, the dosing
// calendar and document models, each checked as the exact HTML it writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SitioNucleo.h"
#include "kernel/Nucleus.h"
#include "platform/Code39.h"
#include "platform/Cp1252.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "report/DMImprime.h"
#include "report/ImagenesInforme.h"

using namespace vv;
using vv::prueba::SitioNucleo;

namespace {

// ---- Pictures drawn by the tests --------------------------------------------

void Pon16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

// A GIF of ancho x alto pixels in two colours (vertical stripes). Its LZW
// data clears the table every two pixels, so that every code stays 3 bits.
std::string Gif(unsigned ancho, unsigned alto) {
  std::string s = "GIF89a";
  Pon16(s, ancho);
  Pon16(s, alto);
  s += "\x81";  // global colour table of 4 entries
  s += '\0';
  s += '\0';
  s += std::string("\x00\x00\x00\xFF\xFF\xFF\xC0\x00\x00\x00\x00\xC0", 12);
  s += ",";
  Pon16(s, 0);
  Pon16(s, 0);
  Pon16(s, ancho);
  Pon16(s, alto);
  s += '\0';
  s += '\x02';  // minimum code size
  std::vector<int> codigos;
  unsigned long n = static_cast<unsigned long>(ancho) * alto;
  for (unsigned long i = 0; i < n; ++i) {
    if (i % 2 == 0) codigos.push_back(4);
    codigos.push_back((i % ancho) / 4 % 2);
  }
  codigos.push_back(5);
  std::string datos;
  unsigned acumulado = 0, bits = 0;
  for (int c : codigos) {
    acumulado |= static_cast<unsigned>(c) << bits;
    bits += 3;
    while (bits >= 8) {
      datos += static_cast<char>(acumulado & 0xFF);
      acumulado >>= 8;
      bits -= 8;
    }
  }
  if (bits) datos += static_cast<char>(acumulado & 0xFF);
  for (size_t i = 0; i < datos.size(); i += 255) {
    std::string trozo = datos.substr(i, 255);
    s += static_cast<char>(trozo.size());
    s += trozo;
  }
  s += '\0';
  s += ';';
  return s;
}

// A grey baseline JFIF JPEG of ancho x alto pixels: every 8x8 block holds
// only a zero DC difference and an end of block, each a one-bit code. The
// JFIF header puts "JF" at bytes 6-7, which read as a width of 17994.
std::string Jpeg(unsigned ancho, unsigned alto) {
  auto m16 = [](std::string& s, unsigned v) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
  };
  std::string s("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  s += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
  s += std::string("\xFF\xC0\x00\x0B\x08", 5);
  m16(s, alto);
  m16(s, ancho);
  s += std::string("\x01\x01\x11\x00", 4);
  // DC table 0 and AC table 0, each one code of length 1 for symbol 0.
  for (char clase : {'\x00', '\x10'}) {
    s += std::string("\xFF\xC4\x00\x14", 4);
    s += clase;
    s += '\x01';
    s += std::string(15, '\0');
    s += '\0';
  }
  s += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  unsigned long bloques = ((ancho + 7) / 8) * static_cast<unsigned long>((alto + 7) / 8);
  unsigned long bits = bloques * 2;
  s += std::string(bits / 8, '\0');
  if (bits % 8) s += static_cast<char>(0xFF >> (bits % 8));
  s += "\xFF\xD9";
  return s;
}

std::string Hex(const std::string& datos) {
  std::string r = "X'";
  char b[3];
  for (unsigned char c : datos) {
    std::snprintf(b, sizeof b, "%02X", c);
    r += b;
  }
  return r + "'";
}

size_t Cuenta(const std::string& texto, const std::string& trozo) {
  size_t n = 0;
  for (size_t p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + trozo.size())) ++n;
  return n;
}

// ---- The fixture ------------------------------------------------------------

class ImagenesInforme : public ::testing::Test {
 protected:
  void SetUp() override {
    sitio = std::make_unique<SitioNucleo>("sqlite");
    sitio->Escenario("informe");
    sitio->Escenario("imagenes");
    for (const char* c : {"LOGO", "T1000", "T0500", "T0250"})
      sitio->Ejecuta("UPDATE ANAGRAMAS SET ANAGRAMA=" + Hex(Gif(40, 20)) + " WHERE CODIGO='" + c + "'");
    sitio->Ejecuta("UPDATE USUARIOS SET FIRMA=" + Hex(Gif(60, 30)) + " WHERE CODIGO='DRA'");
    logAnterior = DameLog().Fichero();
    DameLog().SetFichero(sitio->Dir() + "informe");
  }
  void TearDown() override {
    motor.reset();
    k.reset();
    DameLog().SetFichero(logAnterior);
  }

  // A result of analysis 2001 that holds a picture.
  void Imagen(const std::string& prueba, char tipo, const std::string& datos) {
    sitio->Ejecuta("INSERT INTO AVALOR (SID, FECHA, PRUEBA, MUESTRA, ORDEN, STATUS, VALOR, BINARIO, TIPOBIN, QVAL, "
                   "ALTA, BAJA) VALUES (2001, 20240110, '" + prueba + "', '', 8, 'V', '', " + Hex(datos) + ", '" +
                   std::string(1, tipo) + "', 1, '2024-01-10 09:07:00', '3000-01-01 00:00:00')");
  }

  std::string Compone(const std::string& cabecera = "", bool evolucion = false, const std::string& parametros = "") {
    motor.reset();
    k.reset();
    k = sitio->Nucleo();
    EXPECT_TRUE(k->LeeAnalisis("2001", "20240110"));
    motor = std::make_unique<TDMImprime>(*k);
    motor->Cabecera = cabecera;
    motor->Parametros = parametros;
    motor->ComponeInforme(false, evolucion, true, false);
    return motor->TextoInforme();
  }
  std::string Token(const std::string& token) {
    std::string d = Compone("@@[" + token + "]@@");
    size_t a = d.find("@@"), b = d.find("@@", a + 2);
    if (a == std::string::npos || b == std::string::npos) return "<sin marcas>";
    return d.substr(a + 2, b - a - 2);
  }
  std::string Log() { return ReadWholeFile(DameLog().NombreDelDia(std::chrono::system_clock::now())).value_or(""); }

  std::unique_ptr<SitioNucleo> sitio;
  std::unique_ptr<Tnucleus> k;
  std::unique_ptr<TDMImprime> motor;
  std::string logAnterior;
};

}  // namespace

// ---- Barcodes without database ------------------------------------------------

TEST(Code39, TextoYModulos) {
  struct Caso {
    const char* texto;
    const char* code39;
  } casos[] = {
      {"abc-123", "ABC-123"},
      {"\xC1\xE9\xEF\xF3\xFC\xD1\xE7", "AEIOUNC"},
      {"a*b_c?\x01", "A-B-C--"},
      {"12.5 $/+%", "12.5 $/+%"},
  };
  for (const auto& c : casos) EXPECT_EQ(TextoCode39(c.texto), c.code39) << c.texto;
  // Start/stop "*" is b w(3) b w b(3) w b(3) w b; "A" follows after a gap.
  EXPECT_EQ(*ModulosCode39(""), "100010111011101" "0" "100010111011101");
  EXPECT_EQ(ModulosCode39("A")->substr(16, 15), "111010100010111");
  EXPECT_FALSE(ModulosCode39("a"));
  EXPECT_FALSE(ModulosCode39("A*B"));
  // Every character: nine elements of which three are wide, 15 modules.
  EXPECT_EQ(ModulosCode39("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%")->size(), 45u * 16 - 1);
  std::string bmp = BmpDeModulos(*ModulosCode39("A1"), 50);
  auto px = DecodeImage(bmp);
  ASSERT_TRUE(px);
  EXPECT_EQ(px->ancho, 4 * 16 - 1);
  EXPECT_EQ(px->alto, 50);
  EXPECT_EQ(px->rgb.substr(0, 6), std::string("\0\0\0\xFF\xFF\xFF", 6));
}

TEST(Code39, NombresDeFicheroDesdeDatos) {
  EXPECT_EQ(NombreFicheroSeguro("../etc/passwd"), "___etc_passwd");
  EXPECT_EQ(NombreFicheroSeguro("A\x01" "B\\C D\xD1"), "A_B_C_D_");
  EXPECT_EQ(NombreFicheroSeguro(std::string(100, 'x')).size(), 64u);
}

// ---- Laboratory pictures and signatures ---------------------------------------

TEST_F(ImagenesInforme, AnagramasConEscalaYSinImagen) {
  struct Caso {
    const char* token;
    const char* esperado;
  } casos[] = {
      {"$LOGO:50", "<IMG SRC=\"$00000001.GIF\" WIDTH=\"100\" HEIGHT=\"50\" ALT=\"Logotipo &lt;lab&gt;\">"},
      {"$LOGO", "<IMG SRC=\"$00000001.GIF\" WIDTH=\"200\" HEIGHT=\"100\" ALT=\"Logotipo &lt;lab&gt;\">"},
      {"$LOGO:0", "<IMG SRC=\"$00000001.GIF\" WIDTH=\"200\" HEIGHT=\"100\" ALT=\"Logotipo &lt;lab&gt;\">"},
      {"$VACIO", "VACIO"},
      {"$NOHAY:50", "NOHAY"},
      {"ANAGRAMA", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(Token(c.token), c.esperado) << c.token;
  // The handle finds the picture's bytes for the typesetter.
  Token("$LOGO");
  const std::string* datos = motor->Fotos().Find(1);
  ASSERT_NE(datos, nullptr);
  EXPECT_EQ(*datos, Gif(40, 20));
}

TEST_F(ImagenesInforme, UnaImagenSeLeeUnaVezPorMotorYLasFirmasTambien) {
  sitio->Ejecuta("UPDATE SECCION SET PARAMS='' WHERE SECCION1='03'");
  std::string d = Compone("@@[$LOGO:50][$T1000][$LOGO][FIRMA_RUBRICA][FIRMA_RUBRICA]@@");
  EXPECT_NE(d.find("@@<IMG SRC=\"$00000001.GIF\" WIDTH=\"100\" HEIGHT=\"50\" ALT=\"Logotipo &lt;lab&gt;\">"
                   "<IMG SRC=\"$00000002.GIF\" WIDTH=\"40\" HEIGHT=\"20\" ALT=\"Una pastilla\">"
                   "<IMG SRC=\"$00000001.GIF\" WIDTH=\"200\" HEIGHT=\"100\" ALT=\"Logotipo &lt;lab&gt;\">"
                   "<IMG SRC=\"$00000003.GIF\"><IMG SRC=\"$00000003.GIF\">@@"),
            std::string::npos)
      << d;
  // The signature of the validator with the highest rank, read once.
  ASSERT_NE(motor->Fotos().Find(3), nullptr);
  EXPECT_EQ(*motor->Fotos().Find(3), Gif(60, 30));
  EXPECT_EQ(motor->Fotos().Find(4), nullptr);
}

TEST_F(ImagenesInforme, AnagramasYFirmasIlegiblesSeOmiten) {
  sitio->Ejecuta("UPDATE ANAGRAMAS SET ANAGRAMA=X'00112233445566778899AABBCCDDEEFF' WHERE CODIGO='LOGO'");
  sitio->Ejecuta("UPDATE USUARIOS SET FIRMA=X'FFEEDDCCBBAA99887766554433221100' WHERE CODIGO='DRA'");
  sitio->Ejecuta("UPDATE ANAGRAMAS SET ANCHO=99999999999 WHERE CODIGO='T1000'");
  EXPECT_EQ(Token("$LOGO"), "LOGO");
  EXPECT_EQ(Token("FIRMA_RUBRICA"), "");
  EXPECT_EQ(Token("$T1000"), "T1000");
  EXPECT_EQ(Cuenta(Log(), "ilegible o demasiado grande de"), 2u) << Log();
  EXPECT_NE(Log().find("Informe: sin imagen T1000"), std::string::npos);
}

// ---- Barcodes and tubes -------------------------------------------------------

TEST_F(ImagenesInforme, CodigoDeBarrasEnTmp) {
  std::string fichero = sitio->Dir() + "TMP/ROMERO.bmp";
  EXPECT_EQ(Token("CBID ape1"), "&nbsp;<IMG SRC=\"" + fichero + "\" width=\"127\" >&nbsp;");
  auto bmp = ReadWholeFile(fichero);
  ASSERT_TRUE(bmp);
  auto px = DecodeImage(*bmp);
  ASSERT_TRUE(px);
  EXPECT_EQ(px->ancho, 127);
  EXPECT_EQ(px->alto, 50);
  // No stray temporary files are left beside it.
  EXPECT_EQ(MatchMask(sitio->Dir() + "TMP/", "*").size(), 1u);
}

TEST_F(ImagenesInforme, CodigoDeBarrasDeDatosExtranos) {
  // A record number with a path in it stays a name inside TMP; characters
  // that Code 39 lacks are drawn as "-".
  sitio->Ejecuta("UPDATE PACIENTE SET APE1='../../X\xD1?' WHERE PID='HC-P20'");
  std::string fichero = sitio->Dir() + "TMP/______XN-.bmp";
  EXPECT_EQ(Token("CBID ape1"), "&nbsp;<IMG SRC=\"" + fichero + "\" width=\"" + IntToStr(11 * 16 - 1) + "\" >&nbsp;");
  EXPECT_TRUE(FileExists(fichero));
  // A text too long for a barcode is left out with a log line.
  sitio->Ejecuta("UPDATE PACIENTE SET APE1='" + std::string(200, 'A') + "' WHERE PID='HC-P20'");
  EXPECT_EQ(Token("CBID ape1"), "");
  EXPECT_NE(Log().find("digo de barras no v"), std::string::npos);
}

TEST_F(ImagenesInforme, TablaDeTubos) {
  EXPECT_EQ(Token("MCT"),
            "<table width=70%><tr><th>Tubo</th><th>Cuando</th></tr>\r\n"
            "<tr><td>EDTA</td><td>2024-01-10 08:05:00</td></tr>\r\n"
            "<tr><td>Tubo de suero</td><td>2024-01-10 08:00:00</td></tr>\r\n"
            "</table>\r\n");
  sitio->Ejecuta("DELETE FROM MCT");
  EXPECT_EQ(Token("MCT"), "");
}

// ---- Images stored as results --------------------------------------------------

TEST_F(ImagenesInforme, ImagenesDeResultadoPorSuAnchoReal) {
  Imagen("IMG", 'G', Gif(800, 2));
  Imagen("FOTO", 'J', Jpeg(600, 8));
  std::string d = Compone();
  std::string gif = sitio->Dir() + "tmp/TMP2001IMG.gif", jpg = sitio->Dir() + "tmp/TMP2001FOTO.jpg";
  EXPECT_NE(d.find("<TABLE WIDTH=100%><TR><TD><CENTER>\r\n<IMG SRC=\"" + gif +
                   "\" width=\"95%\">\r\n</CENTER></TD></TR></TABLE>\r\n"),
            std::string::npos)
      << d;
  // The JPEG's bytes 6-7 ("JF") would say 17994 pixels: its real width is 600.
  EXPECT_NE(d.find("<TABLE WIDTH=100%><TR><TD><CENTER>\r\n<IMG SRC=\"" + jpg + "\">\r\n</CENTER></TD></TR></TABLE>\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(gif).value_or(""), Gif(800, 2));
  EXPECT_EQ(ReadWholeFile(jpg).value_or(""), Jpeg(600, 8));
  auto px = DecodeImage(Jpeg(800, 8));
  ASSERT_TRUE(px);
  EXPECT_EQ(px->ancho, 800);
}

TEST_F(ImagenesInforme, ImagenQueNoSePuedeGrabar) {
  Imagen("IMG", 'G', Gif(20, 2));
  // A file where the folder should be: the picture cannot be written.
  ASSERT_TRUE(WriteWholeFile(sitio->Dir() + "tmp", "no es una carpeta"));
  std::string d = Compone();
  EXPECT_NE(d.find("<TABLE WIDTH=100%><TR><TD><CENTER>\r\nError grabando fichero " + sitio->Dir() +
                   "tmp/TMP2001IMG.gif\r\n</CENTER></TD></TR></TABLE>\r\n"),
            std::string::npos)
      << d;
}

TEST_F(ImagenesInforme, ImagenesRotasOEnormesSeOmiten) {
  std::string enorme = Gif(4, 4);
  enorme[6] = enorme[8] = '\xFF';
  enorme[7] = enorme[9] = '\xFF';
  Imagen("IMG", 'G', enorme);
  Imagen("FOTO", 'J', "\xFF\xD8\xFF\xE0 esto no es una imagen");
  std::string d = Compone();
  EXPECT_EQ(d.find("TMP2001"), std::string::npos);
  EXPECT_NE(d.find("</HTML>"), std::string::npos);
  EXPECT_EQ(Cuenta(Log(), "ilegible o demasiado grande"), 2u);
}

// ---- Section history and evolution ----------------------------------------------

TEST_F(ImagenesInforme, HistorialDeSeccion) {
  std::string d = Compone();
  const std::string esperado =
      "<BR>\r\n<!--ZEPAL PARRAFO-->\r\n<CENTER>\r\n"
      "<TABLE>\r\n<TR><TD WIDTH=\"40%\" BGCOLOR=\"#DDDDDD\"><SMALL><XX>Fecha</XX></SMALL></TD>"
      "<TD ALIGN=\"RIGHT\" WIDTH=\"10%\" BGCOLOR=\"#DDDDDD\"><SMALL><XX>10/Ene/2024</XX></SMALL></TD>"
      "<TD ALIGN=\"RIGHT\" WIDTH=\"10%\" BGCOLOR=\"#DDDDDD\"><SMALL><XX>1/Dic/2023</XX></SMALL></TD>"
      "<TD ALIGN=\"RIGHT\" WIDTH=\"10%\" BGCOLOR=\"#DDDDDD\"><SMALL><XX>1/Jun/2023</XX></SMALL></TD></TR>\r\n"
      "<TR VALIGN=\"TOP\"><TD><XT GLU-0>Glucosa</XT> <XU GLU-0>(mg/dL)</XU></TD>"
      "<TD ALIGN=\"RIGHT\"><XR GLU-0=20240110>250</XR></TD>"
      "<TD ALIGN=\"RIGHT\"><XR GLU-1=20231201>180</XR></TD>"
      "<TD ALIGN=\"RIGHT\"><XR GLU-2=20230601>140</XR></TD></TR>\r\n"
      "<TR VALIGN=\"TOP\"><TD><XT COL-0>Colesterol</XT> <XU COL-0>(mg/dL)</XU></TD>"
      "<TD ALIGN=\"RIGHT\"><XR COL-0=20240110>180</XR></TD>"
      "<TD ALIGN=\"RIGHT\"><XR COL-1=20231201></XR></TD>"
      "<TD ALIGN=\"RIGHT\"><XR COL-2=20230601></XR></TD></TR>\r\n"
      "</TABLE></CENTER>\r\n<BR>\r\n<!--ZEPAL /PARRAFO-->\r\n";
  EXPECT_NE(d.find(esperado), std::string::npos) << d;
  EXPECT_LT(d.find(esperado), d.find("Fin general"));
}

TEST_F(ImagenesInforme, HistorialConApostrofesEnElNumeroDeHistoria) {
  // Record numbers and codes reach the database as bound values.
  for (const char* t : {"PACIENTE", "ADATOS"})
    sitio->Ejecuta(std::string("UPDATE ") + t + " SET PID='HC''P20 OR ''1''=''1' WHERE PID IN ('HC-P20','OTRO')");
  std::string d = Compone();
  EXPECT_NE(d.find("<XR GLU-2=20230601>140</XR>"), std::string::npos) << d;
  // The other patient's analysis now has the same number: it is the third.
  EXPECT_NE(d.find("<XR GLU-3=20210101>77</XR>"), std::string::npos);
}

TEST_F(ImagenesInforme, HistorialSinCodigosDelInformeOSinColumnasBastantes) {
  struct Caso {
    const char* params;
    bool hay;
  } casos[] = {
      {"HISTORIAL=XYZ,PCR", false},  // PCR is in the catalogue, not in the report
      {"HISTORIAL=GLU,4", false},    // two earlier analyses do not exceed 4 - 2
      {"HISTORIAL=GLU,3", true},
      {"HISTORIAL=HB", true},        // any test of the report, even of another section
  };
  for (const auto& c : casos) {
    sitio->Ejecuta(std::string("UPDATE SECCION SET PARAMS='") + c.params + "' WHERE SECCION1='02' AND SECCION2='01'");
    EXPECT_EQ(Compone().find("BGCOLOR=\"#DDDDDD\"><SMALL><XX>Fecha") != std::string::npos, c.hay) << c.params;
  }
}

TEST_F(ImagenesInforme, InformeDeEvolucion) {
  std::string d = Compone("", true);
  size_t p = d.find("<!-- INFORME EVOLUCION -->\r\n<!--ZEPAL PAG RESET-->\r\n");
  ASSERT_NE(p, std::string::npos) << d;
  EXPECT_EQ(Cuenta(d, "<!-- INFORME EVOLUCION -->"), 1u);
  std::string evo = d.substr(p);
  // One table per section: haematology, then general biochemistry.
  EXPECT_NE(evo.find("<TABLE>\r\n<TR><TD WIDTH=\"40%\"><B><BIG>Hemograma</BIG></B></TD>"
                     "<TD ALIGN=\"RIGHT\" WIDTH=\"10%\" BGCOLOR=\"#DDDDDD\"><SMALL><XX>10/Ene/2024</XX></SMALL></TD>"
                     "<TD ALIGN=\"RIGHT\" WIDTH=\"10%\" BGCOLOR=\"#DDDDDD\"><SMALL><XX>1/Dic/2023</XX></SMALL></TD>"
                     "<TD ALIGN=\"RIGHT\" WIDTH=\"10%\" BGCOLOR=\"#DDDDDD\"><SMALL><XX>1/Jun/2023</XX></SMALL></TD>"
                     "<TD WIDTH=\"10%\"></TD><TD WIDTH=\"10%\"></TD><TD WIDTH=\"10%\"></TD></TR>\r\n"
                     "<TR VALIGN=\"TOP\"><TD><XT HB-0>Hemoglobina</XT> <XU HB-0>(g/dL)</XU></TD>"
                     "<TD ALIGN=\"RIGHT\"><XR HB-0=20240110>10.5</XR></TD>"
                     "<TD ALIGN=\"RIGHT\"><XR HB-1=20231201>11.2</XR></TD>"
                     "<TD ALIGN=\"RIGHT\"><XR HB-2=20230601></XR></TD><TD></TD><TD></TD><TD></TD></TR>\r\n"
                     "</TABLE></CENTER>\r\n<BR>\r\n<!--ZEPAL /PARRAFO-->\r\n"),
            std::string::npos)
      << evo;
  EXPECT_NE(evo.find("<B><BIG>Bioquimica general</BIG></B>"), std::string::npos);
  EXPECT_LT(p, d.find("</BODY>"));
}

TEST_F(ImagenesInforme, EvolucionSinAnalisisAnteriores) {
  sitio->Ejecuta("UPDATE ADATOS SET PID='OTRO' WHERE SID<2001");
  std::string d = Compone("", true);
  EXPECT_EQ(d.find("INFORME EVOLUCION"), std::string::npos);
  EXPECT_EQ(d.find("<XX>Fecha"), std::string::npos);
}

// ---- Dosing calendar ------------------------------------------------------------

TEST_F(ImagenesInforme, CalendarioDeDosis) {
  std::string d = Compone();
  auto img = [](int h, const char* alt) {
    char b[96];
    std::snprintf(b, sizeof b, "<IMG SRC=\"$%.8x.GIF\" WIDTH=\"20\" HEIGHT=\"10\" ALT=\"%s\">", h, alt);
    return std::string(b);
  };
  const std::string gris = "<TD BGCOLOR=\"#DDDDDD\"><small>";
  const std::string esperado =
      "<TABLE BORDER=1 CELLPADDING=3 CELLSPACING=0>\r\n<TR BGCOLOR=\"#DDDDDD\" ALIGN=\"CENTER\">"
      "<TH WIDTH=\"12%\">Lunes</TH><TH WIDTH=\"12%\">Martes</TH><TH WIDTH=\"12%\">Mi\xE9rcoles</TH>"
      "<TH WIDTH=\"12%\">Jueves</TH><TH WIDTH=\"12%\">Viernes</TH><TH WIDTH=\"12%\">S\xE1" "bado</TH>"
      "<TH WIDTH=\"12%\">Domingo</TH></TR>\r\n"
      "<TR ALIGN=\"CENTER\" VALIGN=\"TOP\">"
      "<TD><small>15/Ene: 0.5<BR>" + img(1, "Media pastilla") + "</small></TD>" +
      gris + "16/Ene</small></TD>"
      "<TD><small>17/Ene: 1.25<BR>" + img(2, "Una pastilla") + " " + img(3, "Un cuarto") + "</small></TD>" +
      gris + "18/Ene</small></TD>" + gris + "19/Ene</small></TD>" + gris + "20/Ene</small></TD>" + gris +
      "21/Ene</small></TD></TR>\r\n"
      "</TABLE></CENTER>\r\n<BR>\r\n<!--ZEPAL /PARRAFO-->\r\n";
  EXPECT_NE(d.find(esperado), std::string::npos) << d;
}

TEST_F(ImagenesInforme, CalendarioEscalasDosisIlegiblesYPlazosLargos) {
  auto comentario = [&](const std::string& c) {
    sitio->Ejecuta("UPDATE AVALOR SET COMENTARIO='" + c + "' WHERE PRUEBA='SINT'");
    return Compone();
  };
  // Above 2 tablets a day the pictures shrink to 30%.
  std::string d = comentario("15/01/2024=2.5");
  EXPECT_EQ(Cuenta(d, "WIDTH=\"12\" HEIGHT=\"6\""), 3u);
  // A dose that cannot be read counts as none: no calendar at all.
  EXPECT_EQ(comentario("15/01/2024=media").find("CELLSPACING=0"), std::string::npos);
  // Years of plan: the calendar shows its last 53 weeks and says so.
  d = comentario("01/01/1990=1\r\n15/01/2024=1");
  EXPECT_EQ(Cuenta(d, "<TR ALIGN=\"CENTER\" VALIGN=\"TOP\">"), 53u);
  EXPECT_NE(Log().find("demasiado largo"), std::string::npos);
}

// ---- Document models --------------------------------------------------------------

TEST_F(ImagenesInforme, ModelosDeDocumento) {
  std::string d = Compone();
  const std::string esperado =
      "<xml>\r\npie=50\r\n"
      "mode=M1=T|0,160,2000,70|#Muestra: Sangre\r\n"
      "cbt=C1=T|100,110,500,40|#Informe de #1\r\n"
      "piet=P=T|0,0,100,10|#pie\r\n"
      "resulta=<DOC TAB=150>\xFEV1=T|0,230,1000,200|#Texto<t w=150>col<t 99>\r\n"
      "</xml>&nbsp;\r\n"
      "<xml>\r\npie=50\r\n"
      "cbt=C1=T|100,110,500,40|#Informe de #1\r\n"
      "mode=\r\n"
      "resulta=MA=T|0,155,100,100|#Pagina dos\r\n"
      "</xml>&nbsp;\r\n"
      "</BODY>\r\n";
  EXPECT_NE(d.find(esperado), std::string::npos) << d;
}

TEST_F(ImagenesInforme, ModelosSinFilasYConCorchetes) {
  // Brackets in a document are its text, not report tokens.
  sitio->Ejecuta("UPDATE GENVALOR SET VALOR='V=T|0,0,10,10|#[NOMBRE] [!FIN]', PAGINAS=NULL");
  sitio->Ejecuta("DELETE FROM GENMODELO");
  std::string d = Compone();
  EXPECT_NE(d.find("mode=\r\ncbt=C1=T|100,10,500,40|#Informe de #1\r\n"), std::string::npos) << d;
  EXPECT_NE(d.find("resulta=V=T|0,50,10,10|#[NOMBRE] [!FIN]\r\n"), std::string::npos) << d;
  EXPECT_NE(d.find("pie=0\r\n"), std::string::npos);
}
