// The kernel's script variables against a small SQLite laboratory database
// (tests/fixtures/kernel/guion.sql).
#include "kernel/VariablesGuion.h"

#include <gtest/gtest.h>

#include "kernel/Fechas.h"
#include "kernel/Nucleus.h"
#include "kernel/Traductor.h"
#include "SitioNucleo.h"
#include "platform/Cp1252.h"

using namespace vv;

namespace {

// Checks that script variables read from a loaded analysis, and write back to it, as scripts
// expect. The fixture opens a kernel on the "guion" scenario and loads analysis 500. Carga pairs
// LeeAnalisis with PreparaVariables, because values looked up for one analysis are cached and must
// not be answered for the next. Reads go through Lee straight to VariableGuion, while writes run
// as script text in an xTraductor bound to the same kernel by ConectaGuion. The last test needs no
// database and covers the helpers for identity numbers and range texts.
class VariablesGuionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sitio_ = std::make_unique<prueba::SitioNucleo>("sqlite");
    sitio_->Escenario("guion");
    sitio_->Ini("C_cliente=1\r\n");
    k_ = sitio_->Nucleo();
    ASSERT_TRUE(k_->Conectado());
    Carga("500", "20240110");
  }
  void Carga(const char* sid, const char* fecha) {
    ASSERT_TRUE(k_->LeeAnalisis(sid, fecha));
    PreparaVariables(*k_);
  }
  // The value a script reads for the name, or "<none>".
  std::string Lee(const std::string& nombre) {
    std::string* v = VariableGuion(*k_, Lower(nombre), false);
    return v ? *v : "<none>";
  }
  // Returns a reference into k_->Resultados, so a test sees what a script changed there. Both test
  // and sample must match; a missing pair throws and fails the test instead of returning a dummy.
  tResultado& Resultado(const char* prueba, const char* muestra) {
    for (auto& r : k_->Resultados)
      if (r.Prueba == prueba && r.Muestra == muestra) return r;
    throw Error("no está");
  }

  // Members are destroyed in reverse order, so k_ goes before the site that produced it. Keep this
  // order.
  std::unique_ptr<prueba::SitioNucleo> sitio_;
  std::unique_ptr<Tnucleus> k_;
};

}  // namespace

TEST_F(VariablesGuionTest, ReadCases) {
  // Expected days follow from the fixture dates: 20 December 2023 to 10 January 2024 gives DIAS
  // 21, and birth on 15 December gives EDAD "26 dias". Leaving out the sample changes some
  // answers: GLU.EXISTE is still "S", but GLU.ESNUMERO and GLU.DECIMALES fall to "0".
  struct Case {
    const char* nombre;
    std::string valor;
  } cases[] = {
      {"GLU@SUERO.EXISTE", "S"},
      {"GLU.EXISTE", "S"},
      {"HEMO.EXISTE", "N"},
      {"GLU@SUERO.EXISTEDATO", "95.25"},
      {"HEMO@SUERO.EXISTEDATO", ""},
      {"GLU@SUERO.RESULTADO", "95.25"},
      {"GLU@SUERO.VALOR", "95.25"},
      {"GLU@SUERO.ESTADO", "V"},
      {"GLU@SUERO.ESNUMERO", "1"},
      {"GLU.ESNUMERO", "0"},
      {"GLU@SUERO.DECIMALES", "2"},
      {"GLU.DECIMALES", "0"},
      {"GLU@SUERO.VALIDADO", "S"},
      {"UREA@SUERO.VALIDADO", "S"},
      {"GLU@SUERO.NCOMENTA", "primera"},
      {"GLU@SUERO.EFECHA", "2024-01-10 12:00:00"},
      // The earlier value skips comments with "fecha" and starting with "*";
      // the one before it only those with "fecha".
      {"GLU@SUERO.ANTERIOR", "80"},
      {"GLU@SUERO.DIAS", "21"},
      {"GLU@SUERO.FANTERIOR", TextoFecha(20231220)},
      {"GLU@SUERO.ACOMENTARIO", ""},
      {"GLU@SUERO.ANTERIOR2", "70"},
      {"GLU@SUERO.DIAS2", "25"},
      {"GLU@SUERO.ANCOMENTA2", "antes"},
      {"UREA@SUERO.DIAS", "10000"},
      {"UREA@SUERO.DIAS2", "10000"},
      // A test absent from the analysis still answers the days since its last value.
      {"CREA@SUERO.DIAS", "21"},
      {"HEMO.DIAS", "10000"},
      {"CREA@SUERO.RESULTADO", "<none>"},
      // Catalogue data and the range for the patient.
      {"GLU@SUERO.UNIDADES", "mg/dl"},
      {"GLU@SUERO.SECCION1", "BIO"},
      {"GLU@SUERO.SECCION2", "SUE"},
      {"GLU@SUERO.DESCRIPCION", "Glucosa"},
      {"GLU@SUERO.DESCRIPCI\xD3N", "Glucosa"},
      {"GLU@SUERO.MIN", "70"},
      {"GLU@SUERO.MAX", "110"},
      {"UREA@SUERO.MIN", "0"},
      {"UREA@SUERO.MAX", "50"},
      {"GLU@SUERO.TRADUCIDO", ""},
      {"GLU.UNIDADES", "mg/dl"},
      // Analysis and patient.
      {"SID", "500"},
      {"FECHA", "20240110"},
      {"SFECHA", TextoFecha(20240110)},
      {"FNAC", TextoFecha(20231215)},
      {"SEXO", "M"},
      {"CSEXO", "M"},
      {"NOMBRE", "LUCIA"},
      {"APE1", "RUIZ"},
      {"APE2", "PEREZ"},
      {"EDAD", "26 dias"},
      {"CEDAD", "0.8895"},
      {"PERFIL", "+GLU@SUERO\\+UREA@ORINA\\"},
      {"MUESTRAPET", "+GLU,SUERO,ORINA"},
      {"CDEMO1", "CLI1"},
      {"CEXTRA1", "1234567Z"},
      {"DISCOCLIENTE", "clientes/uno"},
      {"STATUS", "D"},
      {"IDIOMA", "EN"},
      {"POLIZA1", "POL-1"},
      {"DEMOCOD1", "CLI1"},
      {"EXTRACOD0", "12345678Z"},
      {"POLIZA10", "<none>"},
      {"DEMOX", "<none>"},
      {"FONDO", ""},
      {"PID", "P7"},
      {"COMANA", "comentario"},
      {"DNI.EXTRACOD0", "0"},
      {"DNI.EXTRACOD1", "1"},
      {"DNI.NADA", "1"},
      {"DNI8.EXTRACOD1", "01234567Z"},
      {"DNI8.EXTRACOD2", "X00123456L"},
      {"LONGITUD.NOMBRE", "5"},
      {"LONGITUD.GLU@SUERO.RESULTADO", "5"},
      {"LONGITUD.NOEXISTE", "<none>"},
      {"INPUT.ASK.Seguimos_adelante", "NO"},
      {"INPUT.TEXT.Titulo@Escriba", ""},
      // A bare RESULTADO is no result field: the analysis data answer it.
      {"RESULTADO", "<none>"},
      {"APE1X", "<none>"},
      {"TODO", "RUIZ PEREZ, LUCIA"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lee(c.nombre), c.valor) << c.nombre;
  std::string anidado;
  for (int i = 0; i < 50; ++i) anidado += "LONGITUD.";
  // Each prefix takes the length of the text to its right: LUCIA gives "5", the length of "5" is
  // "1", and it stays "1" for the remaining prefixes.
  EXPECT_EQ(Lee(anidado + "NOMBRE"), "1");
  // With 150 prefixes the lookup gives up and reports no variable, so nesting has a limit
  // somewhere above 50.
  EXPECT_EQ(Lee(anidado + anidado + anidado + "NOMBRE"), "<none>");
  // The clock moves between runs, so only the length of the text can be compared.
  EXPECT_EQ(Lee("NOW").size(), 14u);
  EXPECT_EQ(Lee("NOW_T").size(), 19u);
}

TEST_F(VariablesGuionTest, WritesReachTheKernel) {
  xTraductor t;
  ConectaGuion(t, *k_);
  // Names work in either case here too. Assigning EXISTE raises no error but changes nothing: the
  // condition after it still reads 'S', which is why SUMA ends as "si".
  ASSERT_TRUE(t.Ejecuta("GLU@SUERO.RESULTADO = 'alto'; glu@suero.estado = 'h2'; FIRMA = 'DRA'; "
                        "FONDO = 'fondo.jpg'; IDIOMA = 'FR'; POLIZA2 = 'P2'; DEMO3 = 'texto'; MDATOS += 'x'; "
                        "GLU@SUERO.EXISTE = 'N'; if (GLU@SUERO.EXISTE = 'S') SUMA = 'si';"))
      << t.Mensaje << " @" << t.PosicionError;
  EXPECT_EQ(Resultado("GLU", "SUERO").Resultado, "alto");
  // Estado holds a single character, so of 'h2' only the first is kept, without a change of case.
  EXPECT_EQ(Resultado("GLU", "SUERO").Estado, 'h');
  EXPECT_EQ(k_->FIRMA, "DRA");
  EXPECT_EQ(k_->FONDO, "fondo.jpg");
  // The slots are read directly, not through Lee, to prove that the values reached the kernel and
  // not just the translator.
  EXPECT_EQ(k_->Variables[33], "FR");
  EXPECT_EQ(k_->Variables[2], "P2");
  EXPECT_EQ(k_->Variables[23], "texto");
  EXPECT_EQ(k_->MDATOS, "x");
  EXPECT_EQ(k_->SUMA, "si");

  // Being readable does not make a name assignable: FNAC, STATUS and VALOR all answer in
  // ReadCases, yet are refused here. VALOR reads the same 95.25 as RESULTADO, but only RESULTADO
  // takes a value.
  struct Case {
    const char* guion;
    const char* mensaje;
  } refusals[] = {
      {"FNAC = '1';", "No podemos asignar FNAC"},
      {"GLU@SUERO.VALOR = '1';", "No podemos asignar GLU@SUERO.VALOR"},
      {"STATUS = 'X';", "No podemos asignar STATUS"},
      {"POLIZA12 = 'X';", "No podemos asignar POLIZA12"},
  };
  for (const auto& c : refusals) {
    // The translator is reused after each failure, so every refused script has to replace the
    // message left by the one before.
    EXPECT_FALSE(t.Ejecuta(c.guion)) << c.guion;
    EXPECT_EQ(t.Mensaje, c.mensaje) << c.guion;
  }
}

TEST_F(VariablesGuionTest, PreparaVariablesResetsReportVariablesAndCaches) {
  k_->FONDO = "x";
  // SUTIPO is the counterexample: it must survive PreparaVariables, while FONDO is emptied and the
  // language in slot 33 returns to "EN".
  k_->SUTIPO = "queda";
  k_->Variables[33] = "FR";
  // This read fills the cache. Without it the update below would be seen at once and the next
  // check would prove nothing.
  EXPECT_EQ(Lee("GLU@SUERO.ANTERIOR"), "80");
  // Emptying the comment makes analysis 400 eligible as the earlier value, so the answer moves
  // from 80 to 90 once the cache is dropped.
  sitio_->Admin().Execute("UPDATE AVALOR SET COMENTARIO='' WHERE SID=400");
  EXPECT_EQ(Lee("GLU@SUERO.ANTERIOR"), "80");  // kept until PreparaVariables
  PreparaVariables(*k_);
  EXPECT_EQ(Lee("FONDO"), "");
  EXPECT_EQ(Lee("IDIOMA"), "EN");
  EXPECT_EQ(Lee("SUTIPO"), "queda");
  EXPECT_EQ(Lee("GLU@SUERO.ANTERIOR"), "90");
}

TEST_F(VariablesGuionTest, StatusLetters) {
  // STATUS describes the analysis loaded at that moment, so each letter needs its own Carga.
  Carga("600", "20240111");
  EXPECT_EQ(Lee("STATUS"), "O");  // reported, nothing in it, no document
  Carga("700", "20240112");
  EXPECT_EQ(Lee("STATUS"), "I");  // the same, with a stored document
}

TEST_F(VariablesGuionTest, AnalysisNumberMustBeAnInteger) {
  xTraductor t;
  ConectaGuion(t, *k_);
  Carga("600", "20240111");
  // The number is altered after loading, so LeeAnalisis has already succeeded and the error can
  // only come from reading STATUS.
  k_->Analisis.Sid = "600 or 1=1";
  EXPECT_FALSE(t.Ejecuta("x = new var; x = STATUS;"));
  // Counted from 1, position 18 is the S of STATUS: the error points at the variable being read,
  // not at the start of its statement.
  EXPECT_EQ(t.PosicionError, 18);
  EXPECT_NE(t.Mensaje.find("enteros"), std::string::npos) << t.Mensaje;
}

TEST(VariablesGuionTextos, DNI8AndRanges) {
  // Digits are padded with zeros to eight, between an optional leading X and the final letter:
  // seven digits gain one zero, six gain two. Nine digits, or a text of another shape such as
  // "x1", come back unchanged.
  EXPECT_EQ(DNI8("1234567Z"), "01234567Z");
  EXPECT_EQ(DNI8("X123456L"), "X00123456L");
  EXPECT_EQ(DNI8("123456789Z"), "123456789Z");
  EXPECT_EQ(DNI8("x1"), "x1");
  // "Inf." has only an upper limit, so the minimum becomes 0; "Sup." has only a lower one and
  // leaves the maximum empty. With several ranges the first one counts, and an empty text gives
  // two empty limits.
  struct Case {
    const char* rango;
    const char* min;
    const char* max;
  } cases[] = {
      {"(1.5 - 3.2)", "1.5", "3.2"},
      {"(Inf. 3.2)", "0", "3.2"},
      {"(Sup. 5)", "5", ""},
      {"(1.5 - 3.2) Adultos\r\n(2 - 4)", "1.5", "3.2"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Fresh strings for each case, so a limit left unset cannot pass with the value of the case
    // before.
    std::string mn, mx;
    MinMaxDeRango(c.rango, mn, mx);
    EXPECT_EQ(mn, c.min) << c.rango;
    EXPECT_EQ(mx, c.max) << c.rango;
  }
}
