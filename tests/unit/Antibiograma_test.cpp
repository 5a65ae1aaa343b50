// Antibiograms and worksheets: reading the attachments, and the HTML each
// layout of ANTIBIOGRAMA writes after a urine culture of the engine's SQLite
// fixture (informe.sql with antibiograma.sql), checked exactly.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SitioNucleo.h"
#include "kernel/Nucleus.h"
#include "platform/Log.h"
#include "report/Antibiograma.h"
#include "report/DMImprime.h"

using namespace vv;
using vv::prueba::SitioNucleo;

namespace {

// Two germs (the second with a name to escape and no count), three
// antibiotics: AMP reported for both, CIP for the first (its letters stop
// short of the second germ), GEN not reported (lower case and "-").
const char* const kDosGermenes =
    "2\\ECOLI\\Escherichia coli\\KLEB\\Klebsiella <pneumoniae>\\100000\\\\e1\\e2\\e3\\e4\r\n"
    "3\\AMP\\Ampicilina\\CIP\\Ciprofloxacino\\GEN\\Gentamicina [x]\r\n"
    "SR\r\n"
    "R\r\n"
    "s-\r\n"
    "2\\32\r\n"
    "0.5\r\n"
    "\r\n";

const char* const kUnGermen =
    "1\\ECOLI\\Escherichia coli\\100000\r\n"
    "2\\AMP\\Ampicilina\\CIP\\Ciprofloxacino\r\n"
    "S\r\n"
    "R\r\n"
    "4\r\n"
    "0.25\r\n";

// Two germs with no antibiotic reported for both.
const char* const kSinComunes =
    "2\\ECOLI\\Escherichia coli\\KLEB\\Klebsiella\\1000\\50\r\n"
    "2\\AMP\\Ampicilina\\CIP\\Ciprofloxacino\r\n"
    "Sx\r\n"
    "xR\r\n";

class Antibiograma : public ::testing::Test {
 protected:
  void SetUp() override {
    sitio = std::make_unique<SitioNucleo>("sqlite");
    sitio->Escenario("informe");
    sitio->Escenario("antibiograma");
    logAnterior = DameLog().Fichero();
    DameLog().SetFichero(sitio->Dir() + "informe");
  }
  void TearDown() override {
    motor.reset();
    k.reset();
    DameLog().SetFichero(logAnterior);
  }

  void Resultado(const std::string& prueba, char tipo, const std::string& adjunto, const std::string& status = "V") {
    std::string texto;
    for (char c : adjunto) texto += c == '\'' ? std::string("''") : std::string(1, c);
    sitio->Ejecuta("INSERT INTO AVALOR (SID, FECHA, PRUEBA, MUESTRA, ORDEN, STATUS, VALOR, BINARIO, TIPOBIN, QVAL, "
                   "ALTA, BAJA) VALUES (2001, 20240110, '" + prueba + "', '', 9, '" + status + "', 'Positivo', '" +
                   texto + "', '" + std::string(1, tipo) + "', 1, '2024-01-10 09:07:00', '3000-01-01 00:00:00')");
  }

  std::string Compone(const std::string& parametros) {
    motor.reset();
    k.reset();
    k = sitio->Nucleo();
    EXPECT_TRUE(k->LeeAnalisis("2001", "20240110"));
    motor = std::make_unique<TDMImprime>(*k);
    motor->Parametros = parametros;
    motor->ComponeInforme(false, false, true, false);
    return motor->TextoInforme();
  }

  // What the report prints between the culture's own line and the end of
  // the microbiology section.
  std::string Impreso(const std::string& parametros = "") {
    std::string d = Compone(parametros);
    size_t a = d.find("<P>@@inicio</P>\r\n");
    size_t b = d.find("<P>@@fin</P>");
    if (a == std::string::npos || b == std::string::npos || b < a) return "<sin marcas>" + d;
    a += 17;
    // The culture's line closes its row; the antibiogram closes the table.
    if (d.compare(a, 12, "</TD></TR>\r\n") == 0) a += 12;
    // The section footer is wrapped in its level element.
    size_t x = d.rfind("<X", b);
    return d.substr(a, (x != std::string::npos && x > a ? x : b) - a);
  }

  std::unique_ptr<SitioNucleo> sitio;
  std::unique_ptr<Tnucleus> k;
  std::unique_ptr<TDMImprime> motor;
  std::string logAnterior;
};

const std::string kLinea = "<TR><TD BGCOLOR=\"#DDDDDD\">";
const std::string kTabla = "<TABLE CELLPADDING=\"3\" BORDER=\"0\" CELLSPACING=\"2\">";

}  // namespace

// ---- Reading the attachments ------------------------------------------------

TEST(LecturaAntibiograma, GermenesAntibioticosYLetras) {
  tAntibiograma a;
  a.CargaAntibiograma(kDosGermenes);
  ASSERT_EQ(a.Germenes(), 2);
  ASSERT_EQ(a.Antibioticos(), 3);
  struct Caso {
    std::string obtenido, esperado;
  } casos[] = {
      {a.CodigoGermen(1), "ECOLI"},          {a.NombreGermen(2), "Klebsiella <pneumoniae>"},
      {a.CuentaGermen(1), "100000"},          {a.CuentaGermen(2), ""},
      {a.CodigoAntibiotico(3), "GEN"},       {a.NombreAntibiotico(2), "Ciprofloxacino"},
      {a.Sensibilidad(1, 1), "S"},           {a.Sensibilidad(2, 1), "R"},
      {a.Sensibilidad(2, 2), "x"},           {a.Sensibilidad(2, 3), "-"},
      {a.Concentracion(2, 1), "32"},         {a.Concentracion(1, 2), "0.5"},
      {a.Concentracion(2, 2), ""},           {a.CodigoGermen(0), ""},
      {a.CodigoGermen(3), ""},               {a.Sensibilidad(1, 4), ""},
      {a.NombreAntibiotico(-1), ""},         {a.Concentracion(3, 1), ""},
  };
  for (size_t i = 0; i < std::size(casos); ++i) EXPECT_EQ(casos[i].obtenido, casos[i].esperado) << i;
  EXPECT_TRUE(a.GermenInformado(1));
  EXPECT_TRUE(a.GermenInformado(2));
  EXPECT_TRUE(a.AntibioticoInformado(1));
  EXPECT_TRUE(a.AntibioticoInformado(2));
  EXPECT_FALSE(a.AntibioticoInformado(3));
  EXPECT_EQ(a.GermenesInformados(1), 2);
}

TEST(LecturaAntibiograma, AdjuntosIncompletosOMalos) {
  struct Caso {
    const char* texto;
    int germenes, antibioticos;
    const char* letra;
  } casos[] = {
      {"", 0, 0, ""},
      {"0\r\n", 0, 0, ""},
      {"x\\A\\B\r\n", 0, 0, ""},
      {"-3\\A\\B\r\n", 0, 0, ""},
      // Three germs declared, one complete pair present.
      {"3\\A\\Germen A\r\n1\\AMP\\Amp\r\nSSS\r\n", 1, 1, "S"},
      {"999999999999\\A\\B\r\n99999\\X\\Y\r\n", 1, 1, "-"},
      {"1\\A\\B\r\n", 1, 0, ""},
  };
  for (const auto& c : casos) {
    tAntibiograma a;
    a.CargaAntibiograma(c.texto);
    EXPECT_EQ(a.Germenes(), c.germenes) << c.texto;
    EXPECT_EQ(a.Antibioticos(), c.antibioticos) << c.texto;
    EXPECT_EQ(a.Sensibilidad(1, 1), c.letra) << c.texto;
  }
  std::string muchos = "100";
  for (int i = 0; i < 100; ++i) muchos += "\\G" + std::to_string(i) + "\\n";
  tAntibiograma a;
  a.CargaAntibiograma(muchos);
  EXPECT_EQ(a.Germenes(), kMaxGermenes);
}

TEST(LecturaPlanilla, PrimeraLineaGanaYEstadosEnteros) {
  tPlanilla p;
  p.CargaPlanilla("Nitritos=1\r\nLeucocitos=0\r\nNitritos=2\r\nsin igual\r\nHematies=x\r\nCilindros=2\r\n");
  ASSERT_EQ(p.Afirmaciones().size(), 4u);
  EXPECT_EQ(p.Afirmaciones()[0], (std::pair<std::string, int>("Nitritos", 1)));
  EXPECT_EQ(p.Afirmaciones()[2], (std::pair<std::string, int>("Hematies", 0)));
  EXPECT_EQ(p.Afirmaciones()[3], (std::pair<std::string, int>("Cilindros", 2)));
}

// ---- Layouts ------------------------------------------------------------------------

TEST_F(Antibiograma, UnGermenDisposicionPorDefecto) {
  Resultado("URO", 'M', kUnGermen);
  EXPECT_EQ(Impreso(),
            "</TABLE>\r\n<BLOCKQUOTE><xx>Germen aislado:</xx> <b><XG URO:1=ECOLI>Escherichia coli</XG> - "
            "<XH URO:1>100000 ufc/ml</XH></b></BLOCKQUOTE><BR>\r\n"
            "<BLOCKQUOTE><BLOCKQUOTE><BLOCKQUOTE>- Germen habitual</BLOCKQUOTE></BLOCKQUOTE></BLOCKQUOTE><BR>\r\n"
            "<!--ZEPAL TABLA CABECERA=\"0\"-->\r\n"
            "<CENTER>" + kTabla + "\r\n"
            "<CAPTION><xx><B>- Antibiograma -</B></xx></CAPTION>\r\n"
            "<TR><TD BGCOLOR=\"#DDDDDD\"><XI URO:1=AMP>Ampicilina</XI></TD>"
            "<TD ALIGN=\"CENTER\"><XJ URO:1:1>Sensible</XJ></TD></TR>\r\n"
            "<TR><TD BGCOLOR=\"#DDDDDD\"><XI URO:2=CIP>Ciprofloxacino</XI></TD>"
            "<TD ALIGN=\"CENTER\"><XJ URO:1:2>Resistente</XJ></TD></TR>\r\n"
            "</TABLE></CENTER><BR>\r\n"
            "<!--ZEPAL TABLA CABECERA=\"1\"-->\r\n");
}

TEST_F(Antibiograma, UnGermenConConcentracionesYTitulosDeFamilia) {
  Resultado("URO", 'M', kUnGermen);
  std::string cabecera = "<TR BGCOLOR=\"#DDDDDD\"><TD>&nbsp;</TD>"
                         "<TD ALIGN=\"CENTER\"><xx><B>%s</B></xx></TD>"
                         "<TD ALIGN=\"CENTER\"><xx><B>CMI</B></xx></TD></TR>\r\n";
  std::string filas = "<TR><TD BGCOLOR=\"#DDDDDD\"><XI URO:1=AMP>Ampicilina</XI></TD>"
                      "<TD ALIGN=\"CENTER\"><XJ URO:1:1>Sensible</XJ></TD><TD ALIGN=\"CENTER\"><XK URO:1:1>4</XK></TD></TR>\r\n"
                      "<TR><TD BGCOLOR=\"#DDDDDD\"><XI URO:2=CIP>Ciprofloxacino</XI></TD>"
                      "<TD ALIGN=\"CENTER\"><XJ URO:1:2>Resistente</XJ></TD><TD ALIGN=\"CENTER\"><XK URO:1:2>0.25</XK></TD></TR>\r\n";
  auto conTitulo = [&](const std::string& t) {
    std::string c = cabecera;
    return c.replace(c.find("%s"), 2, t);
  };
  std::string d = Impreso("ANTIBIOGRAMA=5");
  EXPECT_NE(d.find("<CAPTION><xx><B>- Antibiograma -</B></xx></CAPTION>\r\n" + conTitulo("Escherichia coli") + filas),
            std::string::npos)
      << d;
  d = Impreso("ANTIBIOGRAMA=5\r\nTITULOSENSIBILIDAD=Sensibilidad\r\nTITATB-ENTERO=Enterobacterias\r\n"
              "GERMEN-ENTERO=Enterobacteria aislada\r\nUFC=UFC/mL");
  EXPECT_NE(d.find("<CAPTION><xx>Enterobacterias</xx></CAPTION>\r\n" + conTitulo("Sensibilidad") + filas),
            std::string::npos)
      << d;
  EXPECT_EQ(d.find("</TABLE>\r\n<BLOCKQUOTE><xx>Enterobacteria aislada:</xx> <b><XG URO:1=ECOLI>Escherichia coli</XG> - "
                   "<XH URO:1>100000 UFC/mL</XH></b></BLOCKQUOTE><BR>\r\n"),
            0u)
      << d;
}

TEST_F(Antibiograma, DosGermenesTablaCombinada) {
  Resultado("URO", 'M', kDosGermenes);
  EXPECT_EQ(Impreso(),
            "</TABLE>\r\n<BLOCKQUOTE><xx>Germen aislado 1:</xx> <b><XG URO:1=ECOLI>Escherichia coli</XG> - "
            "<XH URO:1>100000 ufc/ml</XH></b></BLOCKQUOTE><BR>\r\n"
            "<BLOCKQUOTE><BLOCKQUOTE><BLOCKQUOTE>- Germen habitual</BLOCKQUOTE></BLOCKQUOTE></BLOCKQUOTE><BR>\r\n"
            "<BLOCKQUOTE><xx>Germen aislado 2:</xx> <b><XG URO:2=KLEB>Klebsiella &lt;pneumoniae&gt;</XG></b>"
            "</BLOCKQUOTE><BR>\r\n"
            "<br>\r\n"
            "<CENTER>" + kTabla + "\r\n"
            "<CAPTION><xx><B>- Antibiograma -</B></xx></CAPTION>\r\n"
            "<TR BGCOLOR=\"#DDDDDD\"><TD>&nbsp;</TD>"
            "<TD ALIGN=\"CENTER\"><xx><B>Escherichia coli</B></xx></TD>"
            "<TD ALIGN=\"CENTER\"><xx><B>Klebsiella &lt;pneumoniae&gt;</B></xx></TD></TR>\r\n"
            "<TR><TD BGCOLOR=\"#DDDDDD\"><XI URO:1=AMP>Ampicilina</XI></TD>"
            "<TD ALIGN=\"CENTER\"><XJ URO:1:1>Sensible</XJ></TD><TD ALIGN=\"CENTER\"><XJ URO:2:1>Resistente</XJ></TD></TR>\r\n"
            "<TR><TD BGCOLOR=\"#DDDDDD\"><XI URO:2=CIP>Ciprofloxacino</XI></TD>"
            "<TD ALIGN=\"CENTER\"><XJ URO:1:2>Resistente</XJ></TD><TD ALIGN=\"CENTER\">&nbsp;</TD></TR>\r\n"
            "</TABLE></CENTER><BR>\r\n");
}

TEST_F(Antibiograma, TablasSeparadasApiladasYLadoALado) {
  Resultado("URO", 'M', kSinComunes);
  std::string germenes =
      "<BLOCKQUOTE>Germen aislado 1: <b>Escherichia coli - 1000 ufc/ml</b></BLOCKQUOTE><BR>\r\n"
      "<BLOCKQUOTE>Germen aislado 2: <b>Klebsiella - 50 ufc/ml</b></BLOCKQUOTE><BR>\r\n"
      "<!--ZEPAL TABLA CABECERA=\"0\"-->\r\n<CENTER>\r\n";
  germenes = "</TABLE>\r\n" + germenes;
  std::string t1 = kTabla + "\r\n<CAPTION><B>Escherichia coli</B></CAPTION>\r\n" + kLinea +
                   "Ampicilina</TD><TD ALIGN=\"CENTER\">Sensible</TD></TR>\r\n</TABLE>\r\n";
  std::string t2 = kTabla + "\r\n<CAPTION><B>Klebsiella</B></CAPTION>\r\n" + kLinea +
                   "Ciprofloxacino</TD><TD ALIGN=\"CENTER\">Resistente</TD></TR>\r\n</TABLE>\r\n";
  std::string fin = "</CENTER>\r\n<!--ZEPAL TABLA CABECERA=\"1\"-->\r\n";
  std::string ladoALado = germenes + "<TABLE CELLPADDING=\"10\">\r\n<TR><TD>\r\n" + t1 + "</TD>\r\n<TD>\r\n" + t2 +
                          "</TD></TR>\r\n</TABLE>\r\n" + fin;
  EXPECT_EQ(Impreso("ANTIBIOGRAMA=4"), ladoALado);
  EXPECT_EQ(Impreso("ANTIBIOGRAMA=2"), ladoALado);
  EXPECT_EQ(Impreso("ANTIBIOGRAMA=1"), germenes + "<!--ZEPAL PARRAFO-->\r\n" + t1 + "<BR>\r\n<!--ZEPAL /PARRAFO-->\r\n" +
                                           "<!--ZEPAL PARRAFO-->\r\n" + t2 + "<!--ZEPAL /PARRAFO-->\r\n" + fin);
}

TEST_F(Antibiograma, TresGermenesLadoALadoCierranLaFila) {
  Resultado("URO", 'M',
            "3\\A\\Uno\\B\\Dos\\C\\Tres\r\n1\\AMP\\Ampicilina\r\nSRI\r\n");
  std::string d = Impreso("ANTIBIOGRAMA=2\r\nANTIBIOGRAMA.BORDE=1\r\nANTIBIOGRAMA.CELDA=0");
  EXPECT_NE(d.find("</TD>\r\n<TD>\r\n<TABLE CELLPADDING=\"3\" BORDER=\"1\" CELLSPACING=\"0\">\r\n<CAPTION><B>Dos</B>"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("Intermedio</TD></TR>\r\n</TABLE>\r\n</TD>\r\n<TD></TD></TR>\r\n</TABLE>\r\n</CENTER>"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("</TD></TR>\r\n<TR><TD>\r\n"), std::string::npos) << d;
}

TEST_F(Antibiograma, ListaDeGermenesEnElValor) {
  Resultado("URO", 'M', kDosGermenes);
  sitio->Ejecuta("UPDATE PRUEBAS SET IMPRESION='<P>@@inicio</P>\n[RESULTADO]' WHERE CODIGO='URO'");
  std::string d = Impreso("ANTIBIOGRAMA=3");
  EXPECT_NE(d.find("<XR URO>Positivo<i>Escherichia coli - 100000 ufc/ml</i><BR>&nbsp;<i>Klebsiella &lt;pneumoniae&gt;</i>"
                   "<BR></XR>\r\n</TD></TR>\r\n</TABLE>\r\n<CENTER>"),
            std::string::npos)
      << d;
  // Without a germ list the table follows the value directly.
  EXPECT_EQ(d.find("<BLOCKQUOTE>"), std::string::npos) << d;
}

TEST_F(Antibiograma, NombresQueParecenMarcasSeImprimenComoTexto) {
  // Names in the attachment are data: brackets stay as typed, never run as
  // tokens of the template language.
  Resultado("URO", 'M', "1\\G\\[APE1] <script>\r\n1\\A\\[NOMBRE]\r\nS\r\n");
  std::string d = Impreso("ANTIBIOGRAMA=1");
  EXPECT_NE(d.find("<b>[APE1] &lt;script&gt;</b>"), std::string::npos) << d;
  EXPECT_NE(d.find(kLinea + "[NOMBRE]</TD>"), std::string::npos) << d;
  EXPECT_EQ(d.find("ROMERO"), std::string::npos) << d;
  EXPECT_EQ(d.find("JOSE"), std::string::npos) << d;
}

TEST_F(Antibiograma, SinGermenesOSinLetrasNoImprimeTabla) {
  struct Caso {
    const char* adjunto;
    const char* parametros;
    const char* esperado;
  } casos[] = {
      {"", "", "</TABLE>\r\n"},
      {"0\\\r\n2\\A\\a\\B\\b\r\nS\r\n", "", "</TABLE>\r\n"},
      {"2\\A\\a\r\n", "ANTIBIOGRAMA=5",
       "</TABLE>\r\n<BLOCKQUOTE><xx>Germen aislado:</xx> <b><XG URO:1=A>a</XG></b></BLOCKQUOTE><BR>\r\n<br>\r\n"},
      {"1\\A\\a\r\n1\\X\\x\r\ns\r\n", "ANTIBIOGRAMA=1",
       "</TABLE>\r\n<BLOCKQUOTE>Germen aislado: <b>a</b></BLOCKQUOTE><BR>\r\n<!--ZEPAL TABLA CABECERA=\"0\"-->\r\n"
       "<!--ZEPAL TABLA CABECERA=\"1\"-->\r\n"},
  };
  for (const auto& c : casos) {
    sitio->Ejecuta("DELETE FROM AVALOR WHERE PRUEBA='URO'");
    Resultado("URO", 'M', c.adjunto);
    EXPECT_EQ(Impreso(c.parametros), c.esperado) << c.adjunto;
  }
  // A pending culture prints no antibiogram.
  sitio->Ejecuta("DELETE FROM AVALOR WHERE PRUEBA='URO'");
  Resultado("URO", 'M', kUnGermen, "P");
  EXPECT_EQ(Impreso().find("XG"), std::string::npos);
}

TEST_F(Antibiograma, HojaDeTrabajo) {
  Resultado("HOJA", 'P', "Nitritos=1\r\nLeucocitos=0\r\nCilindros <hialinos>=2\r\nNitritos=2\r\nOtros=3\r\n");
  EXPECT_EQ(Impreso(),
            "</TABLE>\r\n<BLOCKQUOTE><BLOCKQUOTE>\r\n"
            "CIERTO <B>Nitritos</B><BR>\r\n"
            "FALSO Cilindros &lt;hialinos&gt;<BR>\r\n"
            "Otros<BR>\r\n"
            "</BLOCKQUOTE></BLOCKQUOTE><BR>\r\n");
  sitio->Ejecuta("DELETE FROM AVALOR WHERE PRUEBA='HOJA'");
  Resultado("HOJA", 'P', "Nitritos=0\r\nLeucocitos=-1\r\n");
  EXPECT_EQ(Impreso(), "</TABLE>\r\n");
}
