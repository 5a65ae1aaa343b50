// The chart tokens inside the report engine, against the small laboratory
// database of the report tests: when a chart is drawn, the markup it leaves,
// and the percentages of the range profiles (read from the bar lines the
// engine logs).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "SitioNucleo.h"
#include "kernel/Nucleus.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "report/DMImprime.h"

using namespace vv;
using vv::prueba::SitioNucleo;

namespace {

class GraficosInforme : public ::testing::Test {
 protected:
  void SetUp() override {
    sitio = std::make_unique<SitioNucleo>("sqlite");
    sitio->Escenario("informe");
    logAnterior = DameLog().Fichero();
    DameLog().SetFichero(sitio->Dir() + "graficos");
  }
  void TearDown() override {
    motor.reset();
    k.reset();
    DameLog().SetFichero(logAnterior);
  }
  // What one token of the report header gives for analysis 2001.
  std::string Token(const std::string& token) {
    motor.reset();
    k.reset();
    k = sitio->Nucleo();
    EXPECT_TRUE(k->LeeAnalisis("2001", "20240110"));
    motor = std::make_unique<TDMImprime>(*k);
    motor->Cabecera = "@@[" + token + "]@@";
    motor->ComponeInforme(false, false, true, false);
    const std::string& d = motor->TextoInforme();
    size_t a = d.find("@@"), b = d.find("@@", a + 2);
    if (a == std::string::npos || b == std::string::npos) return "<sin marcas>";
    return d.substr(a + 2, b - a - 2);
  }
  // Everything today's log holds so far.
  std::string Log() {
    std::string fichero = DameLog().NombreDelDia(std::chrono::system_clock::now());
    DameLog().SetFichero(sitio->Dir() + "graficos");  // closes it
    return ReadWholeFile(fichero).value_or("");
  }

  std::unique_ptr<SitioNucleo> sitio;
  std::unique_ptr<Tnucleus> k;
  std::unique_ptr<TDMImprime> motor;
  std::string logAnterior;
};

TEST_F(GraficosInforme, CuandoSeDibujaYQueDeja) {
  struct Caso {
    std::string token;
    std::string empieza;  // "" for no markup
  } casos[] = {
      {"GRAFICO\r\nEXISTE=GLU\r\nPUNTOS:\r\n1,GLU\r\n2,HB\r\nX,3\r\n", "<center><img src=\"$"},
      {"GRAFICO\r\nEXISTE=NOHAY,GLU\r\nPUNTOS:\r\n", "<center><img src=\"$"},  // no points: an empty chart
      {"GRAFICO\r\nPERFIL=COL\r\nPUNTOS:\r\n1,2\r\n", "<center><img src=\"$"},   // a requested test
      {"GRAFICO\r\nPERFIL=PCR\r\nPUNTOS:\r\n1,2\r\n", ""},                      // not requested
      {"GRAFICO\r\nEXISTE=NOHAY\r\nPUNTOS:\r\n1,2\r\n", ""},
      {"GRAFICO\r\nPUNTOS:\r\n1,2\r\n", ""},
      {"GRAFICO2\r\nEXISTE=GLU\r\nPUNTOS:\r\nGLU,G\r\n", "<center><img src=\"$"},
      {"GRAFICO2\r\nEXISTE=GLU\r\nPUNTOS:\r\nFIN:\r\n", ""},  // no bar
      {"GRAFICO3\r\nEXISTE=GLU\r\nPUNTOS:\r\nGLU,G,,\r\n", "<img src=\"$"},
      {"GRAFICO4\r\nEXISTE=GLU\r\nPUNTOS:\r\nGLU,G,\r\nHB,H,FF\r\n-,X,\r\n", "<img src=\"$"},
      {"GRAFICO4\r\nEXISTE=GLU\r\nPUNTOS:\r\nCREA,C,\r\n", ""},  // no positive value: no slice
  };
  for (const Caso& c : casos) {
    std::string r = Token(c.token);
    SCOPED_TRACE(c.token);
    if (c.empieza.empty()) {
      EXPECT_EQ(r, "");
    } else {
      EXPECT_EQ(r.rfind(c.empieza, 0), 0u) << r;
      EXPECT_NE(r.find(".GIF\">"), std::string::npos) << r;
    }
  }
}

TEST_F(GraficosInforme, PorcentajesDeLosPerfiles) {
  // HB's range starts below zero for the signed profile.
  sitio->Ejecuta("UPDATE PRUEBAS SET ITEMS='X\\\\\\-10\\5\\\\N\\' WHERE CODIGO='HB';");
  Token("GRAFICO2\r\nEXISTE=GLU\r\nPUNTOS:\r\nGLU,Glucosa\r\nCOL,Col\r\nTSH,Tsh\r\nNOHAY,Nada\r\n-,\r\n");
  Token("GRAFICO3\r\nEXISTE=GLU\r\nPUNTOS:\r\nCOL,Col,$FF,grupo\r\nHB,Hb,,\r\n");
  std::string log = Log();
  for (const char* linea : {
           "Grafico: GLUCOSA|278|78-122",  // 250 against 70-110
           "Grafico: COL|180|0-200",
           "Grafico: TSH|-|18-182",        // pending: the range without the value
           "Grafico: NADA|-|0-0",
           "Grafico: COL|90|0-100|$FF|GRUPO",  // low bound 0: the midpoint is the high bound
           "Grafico: HB|273|0-200||",          // -10 to 5: shifted by 10, never below 0
       })
    EXPECT_NE(log.find(linea), std::string::npos) << linea << "\n" << log;
}

}  // namespace
