// Charts of the reports: axis scaling, chart tokens, curve data and time
// labels as tables; the drawn pictures checked by size and by the pixels of
// the colours their series must show (BMP decoded by platform/Image).
#include "report/Graficos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/Image.h"

using namespace vv;

namespace {

Bitmap Decodifica(const std::string& bmp) {
  auto b = DecodeImage(bmp);
  EXPECT_TRUE(b.has_value());
  return b.value_or(Bitmap());
}

uint32_t Pixel(const Bitmap& b, int x, int y) {
  size_t i = (static_cast<size_t>(y) * b.ancho + x) * 3;
  auto c = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(b.rgb[i + k])); };
  return c(0) << 16 | c(1) << 8 | c(2);
}

int Cuenta(const Bitmap& b, uint32_t color) {
  int n = 0;
  for (int y = 0; y < b.alto; ++y)
    for (int x = 0; x < b.ancho; ++x) n += Pixel(b, x, y) == color;
  return n;
}

// The first row (from the top) holding a pixel of the colour; -1 if none.
int PrimeraFila(const Bitmap& b, uint32_t color) {
  for (int y = 0; y < b.alto; ++y)
    for (int x = 0; x < b.ancho; ++x)
      if (Pixel(b, x, y) == color) return y;
  return -1;
}

std::string Dibuja(TGrafico& g, int ancho, int alto) {
  RasterCanvas c(ancho, alto);
  g.DibujaGrafico(c, 0, 0, ancho, alto, 0xFFFFFF);
  return c.Bmp();
}

}  // namespace

TEST(Graficos, EscalaAutomatica) {
  struct Caso {
    double min, max;
    double ejeMin, ejeMax;
    int divisiones, decimales;
  } casos[] = {
      {0, 10, -1, 11, 12, 0},           // the values 0 to 10 without bands
      {0.5, 0.9, 0.45, 0.95, 10, 2},
      {5, 5, 3.8, 6.2, 12, 1},          // equal values widen by 20%; 11.999 divisions are 12
      {0, 0, -0.0001, 0.0001, 2, 4},
      {-5, -1, -5.5, -0.5, 10, 1},
      {1, 1000, -100, 1100, 12, 0},
  };
  for (const Caso& c : casos) {
    EjeGrafico e = EscalaAutomatica(c.min, c.max);
    SCOPED_TRACE(std::to_string(c.min) + " .. " + std::to_string(c.max));
    EXPECT_NEAR(e.min, c.ejeMin, 1e-9);
    EXPECT_NEAR(e.max, c.ejeMax, 1e-9);
    EXPECT_EQ(e.divisiones, c.divisiones);
    EXPECT_EQ(e.decimales, c.decimales);
  }
  EXPECT_EQ(EscalaAutomatica(3, 1).divisiones, 0);  // nothing on that axis
  EXPECT_EQ(EscalaAutomatica(0, 1e12).divisiones, 100);  // huge values: bounded divisions
  EXPECT_EQ(EscalaAutomatica(NAN, 1).divisiones, 0);
}

TEST(Graficos, EscalaDeLaEvolucion) {
  struct Caso {
    std::string ref;
    std::vector<double> valores;
    double min, max, paso;
    int divisiones, decimales;
    std::optional<double> inferior, superior;
  } casos[] = {
      {"(3.5 - 5.5)", {4.2, 5.1, 6.3}, 3.5, 6.5, 0.5, 6, 1, 3.5, 5.5},
      {"(Inf. 5)", {1, 2, 3}, 0, 3.5, 0.5, 7, 1, std::nullopt, 5},
      {"(Sup. 10)", {12, 15}, 10, 16, 1, 6, 1, std::nullopt, 10},
      {"(13.5 - 17.5) Hombre", {14, 20}, 13.5, 20.5, 1, 7, 1, 13.5, 17.5},
      {"", {0, 0}, 0, 1.2, 0.2, 6, 1, std::nullopt, std::nullopt},  // flat chart: no division by zero
      {"", {-4, 2}, -4, 3, 1, 7, 1, std::nullopt, std::nullopt},    // negative values stay on the axis
      {"(a - b)", {2, 4}, 0, 4.5, 0.5, 9, 1, 0, 0},                  // unreadable limits count as 0
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.ref);
    EscalaEvolucion e = EscalaPrueba(c.ref, c.valores);
    EXPECT_NEAR(e.min, c.min, 1e-9);
    EXPECT_NEAR(e.max, c.max, 1e-9);
    EXPECT_NEAR(e.paso, c.paso, 1e-9);
    EXPECT_EQ(e.divisiones, c.divisiones);
    EXPECT_EQ(e.decimales, c.decimales);
    EXPECT_EQ(e.inferior, c.inferior);
    EXPECT_EQ(e.superior, c.superior);
  }
}

TEST(Graficos, EtiquetasDeTiempo) {
  struct Caso {
    int minutos;
    const char* texto;
  } casos[] = {{0, "Basal"}, {30, "30m"}, {360, "360m"}, {-30, "-30m"}, {361, "6h 01m"},
               {2879, "47h 59m"}, {2880, "2d 00h"}, {3000, "2d 02h"}, {-3000, "-2d 02h"}};
  for (const Caso& c : casos) EXPECT_EQ(EtiquetaTiempo(c.minutos), c.texto) << c.minutos;
}

TEST(Graficos, DatosDeCurva) {
  tCurva c("@=*,GLU,INS,120,0,30,60,30,X Y,999999999,abc\r\nGLU=90\r\nGLU+30=140\r\nGLU+60=-\r\nINS+120=20\r\nGLU-15=80");
  EXPECT_EQ(c.Minutos(), (std::vector<int>{0, 30, 60, 120}));
  EXPECT_EQ(c.Pruebas(), (std::vector<std::string>{"GLU", "INS"}));
  EXPECT_EQ(c.Valor("GLU", 0), "90");
  EXPECT_EQ(c.Valor("GLU", 30), "140");
  EXPECT_EQ(c.Valor("GLU", -15), "80");
  EXPECT_EQ(c.Valor("INS", 0), "");
  EXPECT_EQ(c.Valor("INS", 120), "20");
}

TEST(Graficos, TokenDeGrafico) {
  TokenGrafico t = LeeTokenGrafico("GRAFICO\r\nTITULO=GLUCOSA\r\n\r\nANCHO=99999\r\nALTO=ABC\r\nPUNTOS:\r\n1,2\r\n  3,4  \r\nFIN:\r\n5,6");
  EXPECT_EQ(t.parametros.Valor("TITULO"), "GLUCOSA");
  EXPECT_EQ(t.datos, (std::vector<std::string>{"1,2", "3,4"}));
  EXPECT_EQ(ParametroAcotado(t.parametros, "ANCHO", 600, 50, 2000), 2000);
  EXPECT_EQ(ParametroAcotado(t.parametros, "ALTO", 400, 50, 2000), 400);
  EXPECT_EQ(CodigosGrafico(" GLU, ,HB "), (std::vector<std::string>{"GLU", "HB"}));
  EXPECT_EQ(ColorWindows(255), 0xFF0000u);
  EXPECT_EQ(ColorWindows(16711680), 0x0000FFu);
  EXPECT_EQ(ColorWindows(14540253), 0xDDDDDDu);
}

// Points (0,1), (1,2), (0,3), (1,4): two series, the first blue, the second green.
TEST(Graficos, DosSeriesAzulYVerde) {
  TGrafico g;
  g.series = true;
  for (auto [x, y] : {std::pair{0.0, 1.0}, {1.0, 2.0}, {0.0, 3.0}, {1.0, 4.0}}) g.AnadePunto(x, y, 0x0000FF);
  Bitmap b = Decodifica(Dibuja(g, 600, 400));
  EXPECT_EQ(b.ancho, 600);
  EXPECT_EQ(b.alto, 400);
  EXPECT_GE(Cuenta(b, 0x0000FF), 2 * 49);  // two blue marks of 7 x 7 and their line
  EXPECT_GE(Cuenta(b, 0x008000), 2 * 49);
  // The green series lies above the blue one.
  EXPECT_LT(PrimeraFila(b, 0x008000), PrimeraFila(b, 0x0000FF));
}

TEST(Graficos, SinPuntosUnPuntoYValoresExtremos) {
  for (std::vector<std::pair<double, double>> puntos :
       {std::vector<std::pair<double, double>>{}, {{1, 1}}, {{1, 5}, {2, 5}, {3, 5}}, {{0, 1e300}, {1, -1e300}},
        {{0, NAN}, {1, INFINITY}}, {{0, 1e14}, {1, -1e14}}}) {
    TGrafico g;
    g.logaritmico = puntos.size() == 3;
    for (auto [x, y] : puntos) g.AnadePunto(x, y, 0x0000FF);
    Bitmap b = Decodifica(Dibuja(g, 300, 200));
    EXPECT_EQ(b.ancho, 300);
  }
}

// A bar for 12 against 4-10: low 57, high 143, value 171 percent; the value
// bar rises above the range bar.
TEST(Graficos, PerfilConValorAlto) {
  TGrafico g;
  g.barras = {"GLU|171|57-143"};
  g.autoEscala = false;
  g.ejeX = {0, 2, 2, 0};
  g.ejeY = {0, 500, 5, 0};
  g.colorContorno = 0x00FF00;
  g.colorRango = 0xFF0000;
  Bitmap b = Decodifica(Dibuja(g, 400, 300));
  int rango = PrimeraFila(b, 0xFF0000), valor = PrimeraFila(b, 0x00FF00);
  ASSERT_GE(rango, 0);
  ASSERT_GE(valor, 0);
  EXPECT_LT(valor, rango);
}

TEST(Graficos, TartaDeDoceTrozos) {
  TTarta t;
  t.porcentajes = true;
  for (int i = 0; i < 12; ++i) t.contadores.push_back({"T" + std::to_string(i), "", 20.0 - i});
  RasterCanvas c(600, 400);
  t.DibujaTarta(c, 0, 0, 600, 400, 0xFFFFFF);
  Bitmap b = Decodifica(c.Bmp());
  for (long long bgr : {255LL, 65280LL, 16711680LL, 8388608LL, 65535LL, 8421376LL, 16776960LL, 16711935LL,
                        8388736LL, 32768LL, 32896LL})
    EXPECT_GT(Cuenta(b, ColorWindows(bgr)), 100) << bgr;
  // The centre of the pie is painted.
  EXPECT_NE(Pixel(b, 150, 210), 0xFFFFFFu);
}

TEST(Graficos, EvolucionConBandaSuperior) {
  std::vector<PuntoEvolucion> p = {{20240101, "1", 4.2}, {20240201, "2", 5.1}, {20240301, "3", 6.3}};
  Bitmap b = Decodifica(GraficoEvolucion("Glucosa", "mg/dL", "(3.5 - 5.5)", p));
  EXPECT_EQ(b.ancho, 640);
  EXPECT_EQ(b.alto, 480);
  EXPECT_EQ(Pixel(b, 325, 90), 0xD7D7D7u);   // above 5.5
  EXPECT_EQ(Pixel(b, 325, 430), 0xFFFFFFu);  // nothing below 3.5
  EXPECT_GT(Cuenta(b, 0x0000FF), 3 * 40);
}

TEST(Graficos, EvolucionDeUnSoloPunto) {
  Bitmap b = Decodifica(GraficoEvolucion("Glucosa", "", "", {{20240101, "1", 0}}));
  EXPECT_EQ(Cuenta(b, 0x0000FF), 8 * 6);  // one box, no line
  Bitmap v = Decodifica(GraficoEvolucion("Vac\xEDo", "", "(1 - 2)", {}));
  EXPECT_EQ(Cuenta(v, 0x0000FF), 0);
}

// Values whose sum overflows still share the pie out (the drawing library
// must never see an angle that is not a number).
TEST(Graficos, TartaConValoresEnormes) {
  TTarta t;
  for (double v : {1e308, 1e308, 5.0}) t.contadores.push_back({"X", "", v});
  RasterCanvas c(300, 300);
  t.DibujaTarta(c, 0, 0, 300, 300, 0xFFFFFF);
  Bitmap b = Decodifica(c.Bmp());
  EXPECT_GT(Cuenta(b, 0xFF0000), 100);
  EXPECT_GT(Cuenta(b, 0x00FF00), 100);
}
