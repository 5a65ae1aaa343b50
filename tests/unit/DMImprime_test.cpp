// The report engine against a small laboratory database (SQLite through the
// ODBC driver, and PostgreSQL when tests/pg/start.sh gave a server): tokens,
// the walk with its sections and page policy, the automatic results table
// and the values of result lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SitioNucleo.h"
#include "kernel/Nucleus.h"
#include "platform/Log.h"
#include "report/DMImprime.h"
#include "report/FormatoInforme.h"
#include "report/Parser.h"

using namespace vv;
using vv::prueba::SitioNucleo;

namespace {

size_t Cuenta(const std::string& texto, const std::string& trozo) {
  size_t n = 0;
  for (size_t p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + trozo.size())) ++n;
  return n;
}

// Position of a piece of text, or npos; for order checks.
size_t Pos(const std::string& texto, const std::string& trozo) { return texto.find(trozo); }

class Informe : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "pg" && !prueba::HayPostgres()) GTEST_SKIP() << "sin servidor PostgreSQL (VV_PG_CONN)";
    sitio = std::make_unique<SitioNucleo>(GetParam());
    sitio->Escenario("informe");
    logAnterior = DameLog().Fichero();
    DameLog().SetFichero(sitio->Dir() + "informe");
  }
  void TearDown() override {
    motor.reset();
    k.reset();
    DameLog().SetFichero(logAnterior);
  }

  // The document of analysis 2001 with the given report header and
  // parameters (the portal's switches: marked pathological values).
  std::string Compone(const std::string& cabecera = "", const std::string& parametros = "",
                      const std::string& pie = "") {
    // One kernel at a time: the process's kernel is the newest one.
    motor.reset();
    k.reset();
    k = sitio->Nucleo();
    EXPECT_TRUE(k->LeeAnalisis("2001", "20240110"));
    motor = std::make_unique<TDMImprime>(*k);
    motor->Cabecera = cabecera;
    motor->Pie = pie;
    motor->Parametros = parametros;
    motor->ComponeInforme(false, false, true, false);
    return motor->TextoInforme();
  }
  // What one token gives in the report header (the lines are collected and
  // the root section is selected; the current line is the first one).
  std::string Token(const std::string& token, const std::string& parametros = "") {
    std::string d = Compone("@@[" + token + "]@@", parametros);
    size_t a = d.find("@@"), b = d.find("@@", a + 2);
    if (a == std::string::npos || b == std::string::npos) return "<sin marcas>";
    return d.substr(a + 2, b - a - 2);
  }

  std::unique_ptr<SitioNucleo> sitio;
  std::unique_ptr<Tnucleus> k;
  std::unique_ptr<TDMImprime> motor;
  std::string logAnterior;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Bases, Informe, ::testing::Values("sqlite", "pg"));

// ---- Text services without database -------------------------------------

TEST(FormatoInforme, FormatoAjusteSoloConValoresDelTipoPedido) {
  struct Caso {
    const char* formato;
    std::vector<ArgumentoFormato> valores;
    const char* esperado;  // nullptr: the format does not fit
  } casos[] = {
      {"<B>%s</B>", {std::string("5")}, "<B>5</B>"},
      {"%s <sup>(%d)</sup>", {std::string("95"), 2LL}, "95 <sup>(2)</sup>"},
      {"<TH%s>&nbsp;%s&nbsp;</TH>", {std::string(" ALIGN=\"LEFT\""), std::string("x")},
       "<TH ALIGN=\"LEFT\">&nbsp;x&nbsp;</TH>"},
      {"(%d) %-6s|%03d %%", {1LL, std::string("ab"), 7LL}, "(1) ab    |007 %"},
      {"%.2s", {std::string("abc")}, "ab"},
      {"sin valores", {std::string("x")}, "sin valores"},
      {"%d", {std::string("x")}, nullptr},
      {"%s", {3LL}, nullptr},
      {"%s%s", {std::string("x")}, nullptr},
      {"%n", {std::string("x")}, nullptr},
      {"%x", {1LL}, nullptr},
      {"%", {std::string("x")}, nullptr},
      {"%999999999999s", {std::string("x")}, nullptr},
  };
  for (const auto& c : casos) {
    auto r = FormatoAjuste(c.formato, c.valores);
    if (!c.esperado) {
      EXPECT_FALSE(r) << c.formato;
    } else {
      ASSERT_TRUE(r) << c.formato;
      EXPECT_EQ(*r, c.esperado);
    }
  }
}

TEST(FormatoInforme, TitulosUnidadesMuestrasYComentarios) {
  EXPECT_EQ(MarcaTitulo("[alfa]-1 [Beta] [GAMMA] [delta] [micro]g"),
            "<font face=\"Symbol\">a</font>-1 <font face=\"Symbol\">b</font> <font face=\"Symbol\">g</font> "
            "<font face=\"Symbol\">d</font> <font face=\"Symbol\">m</font>g");
  EXPECT_EQ(MarcaTitulo("A & B [ otro ] [abierto"), "A &amp; B otro [abierto");
  EXPECT_EQ(MarcaUnidades(" 10^9/L "), "10<sup>9</sup>/L");
  EXPECT_EQ(MarcaUnidades("mm_3x^12"), "mm<sub>3</sub>x<sup>12</sup>");
  EXPECT_EQ(MarcaUnidades("a\"<b>&\x01" "c^"), "abc<sup></sup>");
  EXPECT_EQ(MuestraBase("ORINA:2"), "ORINA");
  EXPECT_EQ(MuestraBase("ORINA:12"), "ORINA");
  EXPECT_EQ(MuestraBase("ORINA:"), "ORINA:");
  EXPECT_EQ(MuestraBase("ORINA:A"), "ORINA:A");
  EXPECT_EQ(MuestraBase(":1"), "");
  EXPECT_EQ(LineasComentario("\r\n uno  \r\n*interno\r\n\r\ndos\r\n\r\n", false), " uno\r\n\r\ndos");
  EXPECT_EQ(LineasComentario("\r\n uno  \r\n*interno\r\n\r\ndos\r\n\r\n", true), " uno\r\ndos");
}

// ---- Tokens ---------------------------------------------------------------

TEST_P(Informe, TokensDelPacienteDelAnalisisYDeLasLineas) {
  sitio->Ini("QUITARPREFIJOS=XX-,HC-\r\n");
  struct Caso {
    const char* token;
    const char* parametros;
    const char* esperado;
  } casos[] = {
      {"NOMBRE", "", "<XP NOMBRE>JOSE</XP>"},
      {"nombre", "", "<XP NOMBRE>JOSE</XP>"},
      {" Apellidos ", "", "<XP APELLIDOS>ROMERO DIAZ</XP>"},
      {"APELLIDO2", "", "<XP APE2>DIAZ</XP>"},
      {"HISTORIA", "", "<XP PID>P20</XP>"},
      {"SEXO", "", "<XP SEXO=H>Hombre</XP>"},
      {"EDAD", "", "<XP EDAD=69a>69 a\xF1os</XP>"},
      {"EXTRA0", "", "<XP EXTRA0=ES>Espana</XP>"},
      {"EXTRA1", "", "&nbsp;"},
      {"ANALISIS", "", "<XA SID=2001>2001</XA>"},
      {"DEMO0", "", "<XA DEMO0=C01>Centro uno</XA>"},
      {"COMENTARIO_ANALISIS", "", "<XA COMENTARIO>urgente &amp; revisar</XA>"},
      {"foo", "", "FOO"},
      {"<", "", "&lt;"},
      {">", "", "&gt;"},
      {"#ETIQUETA", "", ""},
      {"$LOGO:50", "", "LOGO"},
      {"$A&B", "", "A&amp;B"},
      {"GRAFICO2 GLU", "", ""},
      {"MCT", "", ""},
      {"PROVISIONAL", "", ""},
      {"MODO_INFORME", "", "PARCIAL"},
      {"MODO_INFORME", "PARCIAL=Informe parcial", "Informe parcial"},
      {"=2+3", "", "5.00"},
      {"=GLU/2:0", "", "125"},
      {"=TSH+1", "", "Pendiente"},
      {"=(1+", "", "<B>*****</B>"},
      {"=NOEXISTE*2", "", "<B>*****</B>"},
      {"GLU:TITULO", "", "<XT GLU>Glucosa</XT>"},
      {"GLU:SUBTITULO", "", "<xt GLU><FONT SIZE=-1><I>(basal)</I></FONT></xt>"},
      {"GLU:SUBTITULO", "FMTSUB=<BR><small>%s</small>", "<xt GLU><small>basal</small></xt>"},
      {"GLU:DESCRIPCION", "", "<XT GLU>Glucosa<BR>&nbsp;&nbsp;&nbsp;<FONT SIZE=-1><I>(basal)</I></FONT></XT>"},
      {"GLU:DESCRIPCION", "FMTSUB=%d", "<XT GLU>Glucosa<BR>&nbsp;&nbsp;&nbsp;<FONT SIZE=-1><I>(basal)</I></FONT></XT>"},
      {"TSH:TITULO", "", "<XT TSH><font face=\"Symbol\">m</font>UI TSH</XT>"},
      {"GLU:RESULTADO", "", "<XR GLU=20240110123000><B>250</B></XR>"},
      {"GLU:RESULTADO", "PATOLOGICOS=<I>%s</I>", "<XR GLU=20240110123000><I>250</I></XR>"},
      {"GLU:RESULTADO", "PATOLOGICOS=<I>%d</I>", "<XR GLU=20240110123000><B>250</B></XR>"},
      {"COL:RESULTADO", "", "<XR COL=20240110120000>180</XR>"},
      {"GLU:UI_RESULTADO", "", "<xr GLU=20240110123000><B>13.88</B></xr>"},
      {"COL:UI_RESULTADO", "", ""},
      {"TSH:RESULTADO", "", "<XR TSH>Pendiente</XR>"},
      {"GLU:UNIDADES", "", "<XU GLU>mg/dL</XU>"},
      {"GLU:UI_UNIDADES", "", "<xu GLU>mmol/L</xu>"},
      {"TSH:UNIDADES", "", ""},
      {"GLU:VALREF", "", "<XV GLU>(70 - 110)</XV>"},
      {"PCR:VALREF", "", "<XV PCR>(0 - 5)</XV>"},
      {"PCR:TITULO", "", "<XT PCR>Proteina C reactiva</XT>"},
      // Codes written in a template are values of the look-up, never SQL.
      {"GLU' OR 'A'='A:TITULO", "", "<XT GLU' OR 'A'='A>GLU' OR 'A'='A</XT>"},
      {"GLU') --:VALREF", "", ""},
      {"GLU:PATOLOGICO", "", "<XF GLU>*</XF>"},
      {"COL:PATOLOGICO", "", ""},
      {"GLU:PATOLOGICO", "MARCAS=+|H|L", "<XF GLU>H</XF>"},
      {"HB:PATOLOGICO", "MARCAS=+|H|L", "<XF HB>L</XF>"},
      {"HB:PATOLOGICO", "MARCAS=+", "<XF HB>+</XF>"},
      {"GLU:COMENTARIO", "", "<XC GLU=20240110123000>en ayunas</XC>"},
      {"GLU:TIMESTAMP2", "", "10-01-2024 12:30:00"},
      {"GLU:NOEXISTE", "", "NOEXISTE"},
      {"GLU:MUESTRA", "", ""},
      {"FIRMA_NOMBRE", "", "<XZ>Dra. Ana Ruiz</XZ>"},
      {"FIRMA_INICIALES", "", "<xz>AR</xz>"},
      {"FIRMA_RUBRICA", "", ""},
      {"HORA_FINAL", "", "12:30:00"},
      {"HORA_INFORME", "", "08:15:00"},
      {"HORA_INICIAL", "", "08:30:00"},
      {"HORA_TUBO", "", "08:30:00"},
      {"INCOMPLETO", "", "Incompleto"},
  };
  for (const auto& c : casos) EXPECT_EQ(Token(c.token, c.parametros), c.esperado) << c.token << " " << c.parametros;
}

TEST_P(Informe, ComentariosDelPacienteSinLineasInternas) {
  std::string t = Token("COMENTARIO_PACIENTE");
  EXPECT_EQ(t.rfind("<XP COMENTARIO>", 0), 0u) << t;
  EXPECT_NE(t.find("alergico a &lt;penicilina&gt;"), std::string::npos) << t;
  EXPECT_NE(t.find("fumador"), std::string::npos);
  EXPECT_EQ(t.find("interna"), std::string::npos);
}

TEST_P(Informe, SaltosYCondiciones) {
  struct Caso {
    const char* plantilla;
    const char* contiene;
    const char* falta;
  } casos[] = {
      {"[!FIN]medio[#FIN]cola", "<!--#FIN!-->cola", "medio"},
      {"[!NOHAY]sigue", "<!--#NOHAY!-->sigue", "<sin>"},
      {"[?EDAD>65:VIEJO:JOVEN][#JOVEN]joven[!FIN][#VIEJO]viejo[#FIN]", "<!--#VIEJO?-->viejo", "joven"},
      {"[?EDAD<65:VIEJO:JOVEN][#JOVEN]joven[!FIN][#VIEJO]viejo[#FIN]", "joven", "viejo"},
      {"[?EDAD>(:A:B]EQUIS[#A]UNO[#B]DOS", "EQUISUNODOS", "<!--#"},
      {"[?EDAD>(:A:B:C]EQUIS[#A]UNO[#B]DOS[#C]TRES", "<!--#C?-->TRES", "EQUIS"},
      {"[?VALREF=\"\":A:B]EQUIS[#A]UNO[#B]DOS", "<!--#B?-->DOS", "UNO"},
      {"[?FER=\"+\":A:B]EQUIS[#A]UNO[#B]DOS", "<!--#A?-->UNODOS", "EQUIS"},
      {"[!]vacio", "vacio", "<!--#"},
  };
  for (const auto& c : casos) {
    std::string d = Compone(c.plantilla);
    EXPECT_NE(d.find(c.contiene), std::string::npos) << c.plantilla << "\n" << d;
    EXPECT_EQ(d.find(c.falta), std::string::npos) << c.plantilla;
  }
}

TEST_P(Informe, UnBucleSinFinSeCortaALosTrescientosSaltos) {
  std::string d = Compone("[#A]EQUIS[!A]|[!B]despues[#B]fin");
  EXPECT_EQ(Cuenta(d, "EQUIS"), 301u);
  EXPECT_EQ(Cuenta(d, "<!--#A!-->"), 300u);
  // Further jumps of the report give nothing.
  EXPECT_NE(d.find("|despuesfin"), std::string::npos);
}

TEST_P(Informe, UnaPiezaQueSeDetieneSeTerminaDeCorrer) {
  std::string d = Compone("antes[*PAUSA]despues");
  EXPECT_NE(d.find("antes*PAUSAdespues"), std::string::npos) << d;
}

// ---- The report walk --------------------------------------------------------

TEST_P(Informe, InformeConTablaAutomatica) {
  std::string d = Compone();
  EXPECT_EQ(d.rfind("<HTML>\r\n<HEAD>\r\n<TITLE>Informe 2001</TITLE>\r\n</HEAD>\r\n<BODY>\r\n<H1>Cabecera raiz</H1>", 0), 0u);
  EXPECT_NE(d.find("<P>Pie raiz</P>\r\n</BODY>\r\n</HTML>"), std::string::npos);
  // One table per section; the default layout prints five cells a row.
  EXPECT_EQ(Cuenta(d, "<TABLE WIDTH=\"100%\" CELLPADDING=\"3\">"), 3u);
  EXPECT_EQ(Cuenta(d, "</TABLE>"), 3u);
  EXPECT_NE(d.find("<TR BGCOLOR=\"#DDDDDD\"><TH ALIGN=\"LEFT\">&nbsp;<xx>Prueba</xx>&nbsp;</TH>"
                   "<TH ALIGN=\"RIGHT\">&nbsp;<xx>Resultado</xx>&nbsp;</TH>"),
            std::string::npos);
  EXPECT_NE(d.find("<TR VALIGN=\"TOP\"><TD ALIGN=\"LEFT\">&nbsp;<XT HB>Hemoglobina</XT>&nbsp;</TD>"
                   "<TD ALIGN=\"RIGHT\">&nbsp;<XR HB=20240110110000><B>10.5</B></XR>&nbsp;</TD>"
                   "<TD ALIGN=\"LEFT\">&nbsp;<XU HB>g/dL</XU>&nbsp;</TD>"
                   "<TD ALIGN=\"CENTER\">&nbsp;<B><XF HB>*</XF></B>&nbsp;</TD>"
                   "<TD ALIGN=\"CENTER\"><FONT SIZE=\"-1\"><XV HB>(12 - 16)</XV></FONT></TD></TR>"),
            std::string::npos)
      << d;
  EXPECT_EQ(Cuenta(d, "<TR VALIGN=\"TOP\">"), 4u);  // HB, GLU, COL, TSH
  EXPECT_EQ(d.find("Creatinina"), std::string::npos);  // an answer without value nor comment
  EXPECT_EQ(d.find("<XT NOTA>"), std::string::npos);   // IMPRESO 0 without template
  EXPECT_NE(d.find("<TR><TD COLSPAN=\"5\"><BLOCKQUOTE><XC GLU=20240110123000>en ayunas</XC></BLOCKQUOTE></TD></TR>"),
            std::string::npos);
  // Sections: headings from their titles inside level elements, footers
  // closing the inner levels first.
  EXPECT_NE(d.find("<X1><CENTER><H3>HEMATOLOGIA</H3></CENTER><BR></X1>"), std::string::npos);
  EXPECT_NE(d.find("<X2><H4>Hemograma</H4><BR></X2>"), std::string::npos);
  EXPECT_LT(Pos(d, "<X6><P>Fin hematologia</P></X6>"), Pos(d, "BIOQUIMICA"));
  EXPECT_LT(Pos(d, "<X7><P>Fin general</P></X7>"), Pos(d, "<X6><P>Fin bioquimica</P></X6>"));
  EXPECT_EQ(d.find("Nada que informar"), std::string::npos);
  EXPECT_EQ(motor->ResultadosImpresos(), (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(motor->CodigosImpresos(), "'HB','GLU','COL','CREA','TSH'");
}

TEST_P(Informe, UnCambioDeNivelUnoCierraLosNivelesInteriores) {
  // GLU (02/01) is followed by TSH (03/01): the same level-2 code under
  // another level 1 still ends the level-2 section.
  std::string d = Compone();
  EXPECT_LT(Pos(d, "<X7><P>Fin general</P></X7>"), Pos(d, "HORMONAS"));
  EXPECT_NE(d.find("<X2><H4>Tiroides</H4><BR></X2>"), std::string::npos);
}

TEST_P(Informe, PoliticaDePaginaPorSeccion) {
  struct Caso {
    char pagina;
    size_t pag, parrafo, finParrafo;
  } casos[] = {{'0', 0, 2, 2}, {'1', 2, 0, 0}, {'2', 2, 0, 0}, {'3', 0, 4, 4}, {'4', 3, 0, 0}, {'9', 0, 2, 2}};
  for (const auto& c : casos) {
    std::string d = Compone("", std::string("PAGINA=") + c.pagina);
    EXPECT_EQ(Cuenta(d, "<!--ZEPAL PAG-->"), c.pag) << c.pagina;
    EXPECT_EQ(Cuenta(d, "<!--ZEPAL PARRAFO-->"), c.parrafo) << c.pagina;
    EXPECT_EQ(Cuenta(d, "<!--ZEPAL /PARRAFO-->"), c.finParrafo) << c.pagina;
    // The first section never gets a break or a block before it (page
    // state 3 keeps every line together, the first one too).
    if (c.pagina != '3') {
      EXPECT_GT(Pos(d, "<!--ZEPAL"), Pos(d, "Hemoglobina")) << c.pagina;
    }
  }
}

TEST_P(Informe, SeccionFijaSinCabeceraYEnUnaTabla) {
  sitio->Ejecuta("UPDATE SECCION SET PARAMS='SECFIJA=1\r\nMODOTABLA=1' WHERE SECCION1='02' AND SECCION2='01'");
  std::string d = Compone();
  EXPECT_EQ(d.find("Bioquimica general"), std::string::npos);
  EXPECT_NE(d.find("BIOQUIMICA"), std::string::npos);
  EXPECT_EQ(Cuenta(d, "<TABLE WIDTH"), 3u);
}

TEST_P(Informe, SinParametrosValenLosDeLaSeccionRaiz) {
  sitio->Ejecuta("UPDATE SECCION SET PARAMS='PENDIENTE=Por llegar\r\nHDR=N' WHERE SECCION1=''");
  std::string d = Compone();
  EXPECT_NE(d.find("<XR TSH>Por llegar</XR>"), std::string::npos);
  EXPECT_EQ(Cuenta(d, "<!--ZEPAL TABLA CABECERA=\"0\"-->"), 3u);
  EXPECT_EQ(Cuenta(d, "<!--ZEPAL TABLA CABECERA=\"1\"-->"), 3u);
  EXPECT_EQ(d.find("<xx>Prueba</xx>"), std::string::npos);
  // Report parameters, when given, take the root section's place.
  EXPECT_NE(Compone("", "MARCAS=*").find("<XR TSH>Pendiente</XR>"), std::string::npos);
}

TEST_P(Informe, TextosPorIdioma) {
  sitio->Ejecuta(
      "UPDATE ADATOS SET DEMOS='0=Centro uno\r\nIDIOMA=EN' WHERE SID=2001;"
      "INSERT INTO IDIOMAS (IDIOMA, DESCRIPCION, TEXTOS) VALUES ('EN', 'English', 'Hombre=Male\r\na\xF1os=years\r\nVacio=');"
      "INSERT INTO IPRUEBAS (CODIGO, IDIOMA, TITULO, UNIDADES, FACTOR, DECIMALES) VALUES ('HB', 'EN', 'Haemoglobin', 'g/L', 2, 1);"
      "UPDATE AVALOR SET VALOR='<5' WHERE PRUEBA='HB'");
  EXPECT_EQ(Token("SEXO"), "<XP SEXO=H>Male</XP>");
  EXPECT_EQ(Token("TSH:RESULTADO", "PENDIENTE=Pendiente\r\nPENDIENTE.EN=Pending"), "<XR TSH>Pending</XR>");
  EXPECT_EQ(Token("HB:TITULO"), "<XT HB>Haemoglobin</XT>");
  // "<5" with factor 2 and one decimal: the sign stays in front.
  EXPECT_EQ(Token("HB:RESULTADO"), "<XR HB=20240110110000><B>&lt;10.0</B></XR>");
}

TEST_P(Informe, ValorSinConversion) {
  sitio->Ejecuta("UPDATE AVALOR SET VALOR='5' WHERE PRUEBA='HB'");
  EXPECT_EQ(Token("HB:RESULTADO", "PATOLOGICOS=-"), "<XR HB=20240110110000>5</XR>");
}

TEST_P(Informe, LetrasDeEstadoDeLasLineas) {
  struct Caso {
    const char* sql;
    const char* contiene;
    const char* falta;
  } casos[] = {
      // c: an answer without value, kind or comment.
      {"", "<XT HB>", "Creatinina"},
      // C: with a comment it prints, its value "-".
      {"UPDATE AVALOR SET COMENTARIO='hemolizada' WHERE PRUEBA='CREA'", "<XT CREA>Creatinina</XT>", "<XR CREA"},
      // t: IMPRESO 0 and no template.
      {"", "<XT GLU>", "<XT NOTA>"},
      // x: a template, but no value, kind or comment.
      {"UPDATE PRUEBAS SET IMPRESION='nota:[RESULTADO]' WHERE CODIGO='NOTA'", "<XT GLU>", "nota:"},
      // T: a template line with a comment prints through its template and
      // the automatic comment row follows (table open: full-width row).
      {"UPDATE PRUEBAS SET IMPRESION='nota:[RESULTADO]' WHERE CODIGO='NOTA';"
       "UPDATE AVALOR SET COMENTARIO='ver informe' WHERE PRUEBA='NOTA'",
       "<TR><TD COLSPAN=\"5\">\r\nnota:\r\n</TD></TR>\r\n<TR><TD COLSPAN=\"5\"><BLOCKQUOTE><XC NOTA>ver informe",
       "<sin>"},
      // A template that prints the comment itself: no automatic row.
      {"UPDATE PRUEBAS SET IMPRESION='<TR><TD>[COMENTARIO]</TD></TR>' WHERE CODIGO='NOTA';"
       "UPDATE AVALOR SET COMENTARIO='ver informe' WHERE PRUEBA='NOTA'",
       "<TR><TD><XC NOTA>ver informe</XC></TD></TR>", "<BLOCKQUOTE><XC NOTA"},
  };
  for (const auto& c : casos) {
    TearDown();
    SetUp();
    if (*c.sql) sitio->Ejecuta(c.sql);
    std::string d = Compone();
    EXPECT_NE(d.find(c.contiene), std::string::npos) << c.sql << "\n" << d;
    EXPECT_EQ(d.find(c.falta), std::string::npos) << c.sql;
  }
}

TEST_P(Informe, ModosDelInforme) {
  // Pending results: partial.
  EXPECT_EQ(Token("MODO_INFORME"), "PARCIAL");
  // All validated, some printed before: definitive; none printed: complete;
  // all printed: copy.
  sitio->Ejecuta("UPDATE AVALOR SET STATUS='V' WHERE PRUEBA='TSH'");
  EXPECT_EQ(Token("MODO_INFORME"), "DEFINITIVO");
  sitio->Ejecuta("UPDATE AVALOR SET STATUS='V' WHERE PRUEBA='COL'");
  EXPECT_EQ(Token("MODO_INFORME"), "COMPLETO");
  sitio->Ejecuta("UPDATE AVALOR SET STATUS='I'");
  EXPECT_EQ(Token("MODO_INFORME"), "COPIA");
}

TEST_P(Informe, AnalisisSinNadaQueInformar) {
  sitio->Ejecuta("DELETE FROM AVALOR");
  std::string d = Compone();
  EXPECT_NE(d.find("<CENTER><H1><XX>\xA1Nada que informar!</XX></H1></CENTER>"), std::string::npos);
  EXPECT_NE(d.find("</BODY>\r\n</HTML>"), std::string::npos);
  EXPECT_TRUE(motor->ResultadosImpresos().empty());
}

TEST_P(Informe, AnalisisBloqueado) {
  Compone();
  ASSERT_FALSE(motor->ResultadosImpresos().empty());
  sitio->Ejecuta("UPDATE ADATOS SET BLOQUEADO='1'");
  // The same engine, the analysis read again: nothing of the last report stays.
  ASSERT_TRUE(k->LeeAnalisis("2001", "20240110"));
  motor->ComponeInforme(false, false, true, false);
  EXPECT_EQ(motor->TextoInforme(), "<html><body><h2>An\xE1lisis Bloqueado</h2></body></html>\r\n");
  EXPECT_TRUE(motor->ResultadosImpresos().empty());
  EXPECT_EQ(motor->CodigosImpresos(), "");
  sitio->Ejecuta("INSERT INTO LOCAL (BLOQUE, ITEMS, LIBRE) VALUES ('HOJAS', 'BLOQUEO', '<p>[NOMBRE] bloqueado</p>')");
  EXPECT_EQ(Compone(), "<p><XP NOMBRE>JOSE</XP> bloqueado</p>\r\n");
}

TEST_P(Informe, PruebasAdicionalesDeUnaSeccion) {
  struct Caso {
    const char* adicionales;
    const char* primero;
    const char* despues;
    size_t hemoglobinas, glucosas;
  } casos[] = {
      {"-GLU", "<XT COL>", "<XT TSH>", 1, 0},
      {"+HB:*", "<XT COL>", "<XR HB=", 2, 1},
      {"HB:COL", "<XT COL>", "<XT HB>", 1, 1},
      {"HB", "<XT HB>", "<XT GLU>", 1, 1},
  };
  for (const auto& c : casos) {
    TearDown();
    SetUp();
    sitio->Ejecuta(std::string("UPDATE SECCION SET PARAMS='ADICIONALES=") + c.adicionales +
                   "' WHERE SECCION1='02' AND SECCION2='01'");
    std::string d = Compone();
    EXPECT_EQ(Cuenta(d, "<XT HB>"), c.hemoglobinas) << c.adicionales << "\n" << d;
    EXPECT_EQ(Cuenta(d, "<XT GLU>"), c.glucosas) << c.adicionales;
    size_t ultimoHb = d.rfind(c.despues);
    EXPECT_LT(Pos(d, c.primero), ultimoHb) << c.adicionales;
    if (std::string(c.adicionales) == "HB:COL") {
      EXPECT_EQ(d.find("HEMATOLOGIA"), std::string::npos);
    }
  }
}

TEST_P(Informe, ComentarioJuntoAlValor) {
  std::string d = Compone("", "MODORESULTADO=2");
  EXPECT_NE(d.find("<XR GLU=20240110123000><B>250</B> (en ayunas)</XR>"), std::string::npos) << d;
  EXPECT_EQ(d.find("<BLOCKQUOTE>"), std::string::npos);
  d = Compone("", "MODORESULTADO=1");
  EXPECT_NE(d.find("<B>250</B>&nbsp;<br>&nbsp;en ayunas</XR>"), std::string::npos);
  EXPECT_EQ(d.find("<BLOCKQUOTE>"), std::string::npos);
}

TEST_P(Informe, BarrasDeDesviacion) {
  struct Caso {
    const char* token;
    const char* barra;
  } casos[] = {{"HB:VALREF", "*[ &nbsp;] "}, {"GLU:VALREF", " [ &nbsp;]*"}, {"COL:VALREF", " [ *] "}};
  for (const auto& c : casos) {
    std::string t = Token(c.token, "DESVIAMOS=60%");
    EXPECT_NE(t.find("<tt><table cellspacing=0 cellpadding=0><tr><td width=\"60%\">("), std::string::npos) << t;
    EXPECT_NE(t.find(std::string("</td><td valing=top>&nbsp;") + c.barra + "</td></tr></table></tt>"),
              std::string::npos)
        << c.token << ": " << t;
  }
  sitio->Ejecuta("UPDATE AVALOR SET VALOR='40' WHERE PRUEBA='COL'");
  EXPECT_NE(Token("COL:VALREF", "DESVIAMOS=60%").find(" [* ] "), std::string::npos);
}

TEST_P(Informe, NotasDeLaboratoriosExternos) {
  std::string d = Compone("", "EXTERNO=[%d] %s<BR>", "[EXTERNO]|[EXTERNO]|");
  // HB (outside laboratory Y) is printed first and gets 1; GLU and COL share
  // laboratory X's number 2.
  EXPECT_NE(d.find("<B>10.5</B> <sup>(1)</sup>"), std::string::npos) << d;
  EXPECT_NE(d.find("<B>250</B> <sup>(2)</sup>"), std::string::npos);
  EXPECT_NE(d.find("180 <sup>(2)</sup>"), std::string::npos);
  // The footnotes in the laboratories' order; a second call finds them reset.
  EXPECT_NE(d.find("[2] Laboratorio X<BR>[1] Laboratorio Y<BR>||"), std::string::npos);
  d = Compone("", "EXTERNO=[%d] %s<BR>\r\nFLAGEXTERNO=%s%s", "[EXTERNO]");
  EXPECT_NE(d.find("<B>10.5</B> <sup>(1)</sup>"), std::string::npos);
  d = Compone("", "EXTERNO=%s %d", "[EXTERNO]");
  EXPECT_NE(d.find("(2) resultado remitido por Laboratorio X<BR>"), std::string::npos);
}

TEST_P(Informe, FirmantesPorJerarquiaYDobleValidacion) {
  sitio->Ejecuta("UPDATE BVALOR SET QVAL='DRA' WHERE PRUEBA='COL'");
  sitio->Ejecuta("UPDATE USUARIOS SET JERARQUIA=5 WHERE CODIGO='DRB'");
  EXPECT_EQ(Token("FIRMA_NOMBRE"), "<XZ>Dra. Ana Ruiz, Dr. Luis Gil</XZ>");
  // In a section: only its own validators.
  std::string d = Compone("", "", "");
  sitio->Ejecuta("UPDATE SECCION SET PIE='firma:[FIRMA_INICIALES]' WHERE SECCION1='01' AND SECCION2='01'");
  d = Compone();
  EXPECT_NE(d.find("firma:<xz>LG</xz>"), std::string::npos) << d;
  // Double validation: the analysis's second validator, else DobleVal.
  sitio->Ejecuta("UPDATE LOCAL SET LIBRE='DobleVal=Pendiente de firma\r\nFechaVal=20230101' WHERE BLOQUE='SISTEMA'");
  EXPECT_EQ(Token("FIRMA_NOMBRE"), "<XZ>Pendiente de firma</XZ>");
  EXPECT_EQ(Token("MODO_INFORME"), "Informe Previo");
  sitio->Ejecuta("INSERT INTO ADATOSVAL (SID, FECHA, QUIEN, COMENTARIO, ALTA, BAJA) "
                 "VALUES (2001, 20240110, 'DRA', '', '2024-01-12 10:00:00', '3000-01-01 00:00:00')");
  EXPECT_EQ(Token("FIRMA_NOMBRE"), "<XZ>Dra. Ana Ruiz</XZ>");
  EXPECT_EQ(Token("MODO_INFORME"), "PARCIAL");
}

// A signer is named only for validated results: an analysis whose lines all
// print "Pendiente" names nobody, neither the analysis' nor the laboratory's
// signer.
TEST_P(Informe, SinResultadosValidadosNoHayFirmante) {
  ASSERT_EQ(Token("FIRMA_NOMBRE"), "<XZ>Dra. Ana Ruiz</XZ>");
  sitio->Ejecuta("UPDATE AVALOR SET STATUS='P'");
  EXPECT_EQ(Token("FIRMA_NOMBRE"), "");
  EXPECT_EQ(Token("FIRMA_INICIALES"), "");
  // One validated line is enough for its signer to be named.
  sitio->Ejecuta("UPDATE AVALOR SET STATUS='V' WHERE PRUEBA='COL'");
  EXPECT_EQ(Token("FIRMA_NOMBRE"), "<XZ>Dr. Luis Gil</XZ>");
}

TEST_P(Informe, ValoresDelComentario) {
  sitio->Ejecuta("UPDATE AVALOR SET COMENTARIO='ANTICOAGULANTE=SIN4\r\nDIAGNOSTICO=FA\r\n12/01/2024=1\r\n"
                 "19/01/2024=0.5' WHERE PRUEBA='GLU'");
  EXPECT_EQ(Token("GLU:ANTICOAGULANTE"), "Sintrom 4 mg");
  EXPECT_EQ(Token("GLU:DIAGNOSTICO"), "FA");
  EXPECT_EQ(Token("GLU:CITA"), "20/Ene/2024");
  EXPECT_EQ(Token("TSH:CITA"), "Pendiente");
  EXPECT_EQ(Token("GLU:RANGO-INR"), "&nbsp;");
}

TEST_P(Informe, ElMotorSinInformeExpandeDatosDelNucleo) {
  // As the portal does for the page background: no run before.
  motor.reset();
  k = sitio->Nucleo();
  ASSERT_TRUE(k->LeeAnalisis("2001", "20240110"));
  TDMImprime m(*k);
  TParser& p = m.Parser();
  p.SetPlantillaTexto("[NOMBRE] [RESULTADO] [GLU:VALREF] [PENDIENTE] [LABORATORIO]");
  p.Ejecuta();
  EXPECT_EQ(p.Salida(), "<XP NOMBRE>JOSE</XP>  <XV GLU>(70 - 110)</XV> PENDIENTE Laboratorio de pruebas\r\n");
}

TEST_P(Informe, PlantillasDefectuosasDanUnDocumento) {
  const char* plantillas[] = {
      "[abierto sin cerrar", "]]][[[", "[=1/0][=9^9^9^9][=((((((((((((((((((((((1]", "[?::::::][!#][#!]",
      "[GLU:][:GLU][:][::RESULTADO][ : ]", "[$][$:][$::9999999999999999999]", "[CBID][CBID NOEXISTE]",
      "[EXTRA9][DEMO][POLIZA99][TIMESTAMP][COMENTARIO.PRE]"};
  for (const char* t : plantillas) {
    std::string d = Compone(t, t, t);
    EXPECT_NE(d.find("<TITLE>Informe 2001</TITLE>"), std::string::npos) << t;
  }
}

TEST_P(Informe, CabecerasDeMuestra) {
  sitio->Ejecuta("UPDATE AVALOR SET MUESTRA='ORINA:1' WHERE PRUEBA='COL';"
                 "UPDATE BVALOR SET MUESTRA='ORINA:1' WHERE PRUEBA='COL';"
                 "UPDATE AVALOR SET MUESTRA='ORINA:12' WHERE PRUEBA='TSH'");
  std::string d = Compone();
  // Aliquots "ORINA:1" and "ORINA:12" are headed by their sample's
  // catalogue title and subtitle.
  EXPECT_NE(d.find("<X0>\r\n<CENTER><H5>Orina</H5></CENTER>\r\n<CENTER><H6>primera miccion</H6></CENTER>\r\n</X0>"),
            std::string::npos)
      << d;
  EXPECT_EQ(d.find("<H5>ORINA:12</H5>"), std::string::npos);
  EXPECT_LT(Pos(d, "<H5>Orina</H5>"), Pos(d, "<XT TSH@ORINA:12>"));
  EXPECT_LT(Pos(d, "<H5>Orina</H5>"), Pos(d, "<XT COL@ORINA:1>"));
  EXPECT_EQ(Token("COL@ORINA:1:MUESTRA"), "<xm COL@ORINA:1>Orina</xm>");
  EXPECT_EQ(Token("COL@ORINA:1:SUBMUESTRA"), "<xm COL@ORINA:1>primera miccion</xm>");
}

TEST_P(Informe, UnidadesConExponentes) {
  sitio->Ejecuta("UPDATE PRUEBAS SET UNIDADES='10^9/L' WHERE CODIGO='HB'");
  EXPECT_EQ(Token("HB:UNIDADES"), "<XU HB>10<sup>9</sup>/L</XU>");
}

TEST_P(Informe, UnInformeDesmesuradoTerminaConError) {
  std::string pieza = "[#A]" + std::string(1 << 20, 'x') + "[!A]";
  EXPECT_THROW(Compone(pieza), Error);
}

TEST_P(Informe, ModosDeTabla) {
  // Mode 1: only print templates print; mode 2: lines whose value no
  // template printed go in one table at the end of their section.
  sitio->Ejecuta("UPDATE PRUEBAS SET IMPRESION='<P>col=[RESULTADO]</P>' WHERE CODIGO='COL'");
  std::string d = Compone("", "MODOTABLA=1");
  EXPECT_EQ(Cuenta(d, "<TR VALIGN=\"TOP\">"), 0u);
  EXPECT_NE(d.find("</X2>\r\n<P>col=<XR COL=20240110120000>180</XR></P>\r\n<X7>"), std::string::npos) << d;
  d = Compone("", "MODOTABLA=2");
  EXPECT_EQ(Cuenta(d, "<TR VALIGN=\"TOP\">"), 2u);  // HB and GLU; TSH has no value yet
  EXPECT_EQ(d.find("<XT COL>"), std::string::npos);
  EXPECT_EQ(d.find("<XT TSH>"), std::string::npos);
  EXPECT_LT(Pos(d, "<P>col="), Pos(d, "<XT GLU>"));
  EXPECT_EQ(Cuenta(d, "<TABLE WIDTH"), Cuenta(d, "</TABLE>"));
}

TEST_P(Informe, FormatosDeSeccionYDeCabeceraDeTabla) {
  std::string d = Compone("", "FMTSEC1=<H2>%s</H2>\r\nFMTSEC2=%d\r\nHDRTD=<TH>%d</TH>\r\nHDRTR=<TR>");
  EXPECT_NE(d.find("<X1><H2>HEMATOLOGIA</H2></X1>"), std::string::npos) << d;
  // Formats that do not fit their values give way to the built-in ones.
  EXPECT_NE(d.find("<X2><H4>Hemograma</H4><BR></X2>"), std::string::npos);
  EXPECT_NE(d.find("<TR><TH ALIGN=\"LEFT\">&nbsp;<xx>Prueba</xx>&nbsp;</TH>"), std::string::npos);
}

TEST_P(Informe, NombresDeLasFormulas) {
  struct Caso {
    const char* condicion;
    bool cierta;
  } casos[] = {
      {"SID=\"2001\"", true},
      {"DEMO0=\"C01\"", true},
      {"EXTRA0=\"ES\"", true},
      {"SEXO=\"H\"", true},
      {"EDAD>69", true},
      {"EDAD>70", false},
      {"MODO_INFORME=\"PARCIAL\"", true},
      {"PROVISIONAL=\"\"", true},
      {"RESULTADO=\"10.5\"", true},  // the first line is current while the header runs
      {"GLU>200", true},
      {"COL<100", false},
      {"FECHA_FINAL=\"20240110\"", true},
      {"COMENTARIO_ANALISIS=\"urgente & revisar\"", true},
  };
  for (const auto& c : casos) {
    std::string d = Compone(std::string("[?") + c.condicion + ":SI:NO]");
    EXPECT_NE(d.find(c.cierta ? "<!--#SI?-->" : "<!--#NO?-->"), std::string::npos) << c.condicion;
  }
}

TEST_P(Informe, CabecerasYTitulosPorIdioma) {
  sitio->Ejecuta(
      "UPDATE ADATOS SET DEMOS='IDIOMA=EN' WHERE SID=2001;"
      "UPDATE SECCION SET PARAMS='TITULO.EN=Haematology' WHERE SECCION1='01' AND SECCION2='';"
      "INSERT INTO ISECCION (SECCION1, SECCION2, SECCION3, IDIOMA, CABECERA, PIE) "
      "VALUES ('02', '', '', 'EN', '<H2>Biochemistry</H2>', ' ')");
  std::string d = Compone();
  EXPECT_NE(d.find("<X1><CENTER><H3>Haematology</H3></CENTER><BR></X1>"), std::string::npos) << d;
  EXPECT_NE(d.find("<X1><H2>Biochemistry</H2></X1>"), std::string::npos);
  // A blank footer of the language keeps the section's own.
  EXPECT_NE(d.find("<X6><P>Fin bioquimica</P></X6>"), std::string::npos);
}
