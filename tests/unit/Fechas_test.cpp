#include "kernel/Fechas.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/ListaValores.h"
#include "platform/Error.h"

using namespace vv;

TEST(Fechas, ComponeFecha) {
  struct Caso { uint16_t d, m, a; int r; } casos[] = {
      {29, 2, 2023, 0},        {29, 2, 2024, 20240229}, {0, 3, 2024, 20240300},
      {0, 0, 2024, 20240000},  {5, 0, 2024, 0},         {15, 3, 24, 19240315},
      {15, 3, 124, 20240315},  {1, 1, 199, 20990101},   {1, 1, 200, 2000101},
      {0, 0, 0, 0},            {31, 4, 2024, 0},        {1, 13, 2024, 0},
      {0, 13, 2024, 0},        {1, 1, 0, 0},            {31, 12, 9999, 99991231},
      {1, 1, 10000, 0},        {65535, 65535, 65535, 0}};
  for (auto& c : casos) EXPECT_EQ(ComponeFecha(c.d, c.m, c.a), c.r) << c.d << "/" << c.m << "/" << c.a;
}

TEST(Fechas, DescomponeFecha) {
  struct Caso { int n; uint16_t d, m, a; } casos[] = {
      {20240231, 0, 2, 2024}, {50000101, 1, 1, 5000}, {50010101, 0, 0, 0},
      {20240300, 0, 3, 2024}, {1240315, 15, 3, 2024}, {240315, 15, 3, 1924},
      {0, 0, 0, 0},           {-20240101, 0, 0, 0},   {20241301, 0, 0, 2024},
      {20240132, 0, 1, 2024}};
  for (auto& c : casos) {
    uint16_t d, m, a;
    DescomponeFecha(c.n, d, m, a);
    EXPECT_EQ(d, c.d) << c.n;
    EXPECT_EQ(m, c.m) << c.n;
    EXPECT_EQ(a, c.a) << c.n;
  }
}

TEST(Fechas, DescomponeHora) {
  struct Caso { int n; uint16_t h, m, s; } casos[] = {
      {246070, 0, 0, 0}, {123456, 12, 34, 56}, {126070, 12, 0, 0}, {0, 0, 0, 0}, {-5, 0, 0, 0}};
  for (auto& c : casos) {
    uint16_t h, m, s;
    DescomponeHora(c.n, h, m, s);
    EXPECT_EQ(h, c.h) << c.n;
    EXPECT_EQ(m, c.m) << c.n;
    EXPECT_EQ(s, c.s) << c.n;
  }
}

TEST(Fechas, ConversionesDeFechaHora) {
  EXPECT_EQ(EnteroAFecha(20240300), 0);
  EXPECT_EQ(EnteroAFecha(18991230), 0);  // year 1899 > 199: the day count 0 itself
  EXPECT_EQ(EnteroAFecha(18991231), 1);
  EXPECT_EQ(EnteroAFecha(30000101), FechaInfinita);
  EXPECT_EQ(FechaAEntero(401769.0), 30000101);
  EXPECT_EQ(FechaAEntero(45366.75), 20240315);
  EXPECT_EQ(FechaAEntero(0), 0);
  EXPECT_EQ(FechaAEntero(-3), 0);
  EXPECT_EQ(FechaAEntero(1e300), 0);
  EXPECT_EQ(FechaAEntero(std::nan("")), 0);
  EXPECT_EQ(HoraAEntero(45366.75), 180000);
  EXPECT_EQ(HoraAEntero(EnteroAHora(80509)), 80509);
  EXPECT_EQ(EnteroAHora(120000), 0.5);
  EXPECT_EQ(HoraAEntero(1e300), 0);
}

TEST(Fechas, Textos) {
  EXPECT_EQ(TextoFecha(20240315), "15/Mar/2024");
  EXPECT_EQ(TextoFecha(20240300), "Mar/2024");
  EXPECT_EQ(TextoFecha(20240000), "2024");
  EXPECT_EQ(TextoFecha(0), "");
  EXPECT_EQ(TextoFecha(20240105), "5/Ene/2024");
  EXPECT_EQ(TextoFechaNumerica(20240315), "15/03/2024");
  EXPECT_EQ(TextoFechaNumerica(20240300), "03/2024");
  EXPECT_EQ(TextoFechaNumerica(20240000), "2024");
  EXPECT_EQ(TextoDiaMes(20240305), "05/Mar");
  EXPECT_EQ(TextoDiaMes(20240300), "");
  EXPECT_EQ(TextoHora(80509), "08:05:09");
  EXPECT_EQ(TextoFechaHora(EnteroAFecha(20240315) + EnteroAHora(80509)), "15/Mar/2024 08:05");
  EXPECT_EQ(TextoFechaHora(0), "");
  EXPECT_EQ(TextoFechaHora(FechaInfinita), "");
  ListaValores idioma("Mar=Mar.\r\nDic=Dec");
  EXPECT_EQ(TextoFechaIdioma(&idioma, 20241224), "24/Dec/2024");
  EXPECT_EQ(TextoFechaIdioma(nullptr, 20241224), "24/Dic/2024");
}

TEST(Fechas, Patrones) {
  double t = EnteroAFecha(20240305) + EnteroAHora(80509);
  struct Caso { const char* p; const char* r; } casos[] = {
      {"dd/mm/yyyy", "05/03/2024"},
      {"yyyymmdd", "20240305"},
      {"YYYYMMDDHHNNSS", "20240305080509"},
      {"dd_mm_yyyy_hh_nn_ss", "05_03_2024_08_05_09"},
      {"d/mmm/yyyy hh:nn", "5/Mar/2024 08:05"},
      {"yyyy-mm-dd hh:nn:ss", "2024-03-05 08:05:09"},
      {"dddd", "Martes"},
      {"ddd d/m/yy h:n:s", "Mar 5/3/24 8:5:9"},
      {"mm/dd/yyyy hh:nn:ss", "03/05/2024 08:05:09"}};
  for (auto& c : casos) EXPECT_EQ(FormateaFechaHora(c.p, t), c.r) << c.p;
  EXPECT_EQ(FormateaFechaHora("dddd", EnteroAFecha(20240309)), "S\xE1" "bado");
  EXPECT_EQ(FormateaFechaHora("dd/mm/yyyy", 1e300), "");
}

TEST(Fechas, LeeFecha) {
  struct Caso { const char* t; int r; } casos[] = {
      {"15/03/2024", 20240315}, {"15-Mar-2024", 20240315}, {"15.03.2024", 20240315},
      {"15-mar-2024", 20240315}, {" 15 / 03 / 2024 ", 20240315}, {"03/2024", 20240300},
      {"2024", 20240000},        {"15/03/24", 19240315},      {"31/02/2024", 0},
      {"hoy", 0},                {"", 0},                     {"1/2/3/2024", 0},
      {"15/xx/2024", 20240000},         {"xx/03/2024", 20240300},    {"15/03/", 0},
      {"15/03/65536", 0},        {"15/65539/2024", 0},        {"99999999999999999999", 0},
      {"15/Marzo/2024", 20240000},      {"29/2/2024", 20240229}};
  for (auto& c : casos) EXPECT_EQ(LeeFecha(c.t), c.r) << c.t;
}

TEST(Fechas, DiasEntreYDiaSemana) {
  EXPECT_EQ(DiasEntre(20240101, 20240301), 60);
  EXPECT_EQ(DiasEntre(20240301, 20240101), 60);
  EXPECT_EQ(DiasEntre(20240100, 20230300), 304);
  EXPECT_EQ(DiasEntre(20240000, 20220000), 730);  // 730.5: half to even
  EXPECT_EQ(DiasEntre(20240000, 20210000), 1096);  // 1095.75
  EXPECT_EQ(DiaSemana(20240304), 1);
  EXPECT_EQ(DiaSemana(20240310), 7);
  EXPECT_EQ(DiaSemana(20240300), 0);
  EXPECT_EQ(DiaAnterior(20240301), 20240229);
  EXPECT_EQ(DiaSiguiente(20231231), 20240101);
  EXPECT_EQ(DiaSiguiente(20240300), 0);
  EXPECT_EQ(DiaAnterior(0), 0);
}

TEST(Fechas, Edades) {
  struct Caso { int nac, fecha; const char* r; } casos[] = {
      {20240101, 20240115, "14d"}, {20240101, 20240201, "4s"}, {20230101, 20240101, "12m"},
      {19800101, 20240101, "44a"}, {0, 20240101, ""},          {18000101, 20240101, ""},
      {20240101, 20240101, "0d"},  {19800000, 20240101, "44a"}};
  for (auto& c : casos) EXPECT_EQ(TextoEdad(c.nac, c.fecha), c.r) << c.nac;
  EXPECT_EQ(TextoEdadSinA("19800101", "20240101"), "44");
  EXPECT_EQ(TextoEdadSinA("20240101", "20240115"), "14d");
  EXPECT_EQ(TextoEdadSinA("x", "20240115"), "");
}

TEST(Fechas, EdadEnDias) {
  struct Caso { const char* t; int r; } casos[] = {
      {"2m", 61}, {"3", 1096}, {"3a", 1096}, {"1s", 7}, {"12d", 12}, {"0d", 0}, {"2a", 730}};
  for (auto& c : casos) EXPECT_EQ(EdadEnDias(c.t), c.r) << c.t;
  for (const char* malo : {"5x", "", "-1a", "a", "1e300a", "nana"}) {
    try {
      EdadEnDias(malo);
      ADD_FAILURE() << malo;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Edad err\xF3nea");
    }
  }
}

TEST(Fechas, EdadEnPalabras) {
  EXPECT_EQ(EdadEnPalabras(nullptr, "1a"), "1 a\xF1o");
  EXPECT_EQ(EdadEnPalabras(nullptr, "35a"), "35 a\xF1os");
  EXPECT_EQ(EdadEnPalabras(nullptr, "1m"), "1 mes");
  EXPECT_EQ(EdadEnPalabras(nullptr, "3s"), "3 semanas");
  EXPECT_EQ(EdadEnPalabras(nullptr, "2d"), "2 dias");
  EXPECT_EQ(EdadEnPalabras(nullptr, "150a"), "");
  EXPECT_EQ(EdadEnPalabras(nullptr, "5x"), "");
  EXPECT_EQ(EdadEnPalabras(nullptr, ""), "");
  ListaValores idioma("a\xF1os=years");
  EXPECT_EQ(EdadEnPalabras(&idioma, "35a"), "35 years");
}

TEST(Fechas, RedondeaPar) {
  struct Caso { double x, r; } casos[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, -0.0}, {-1.5, -2},
                                          {2.4999, 2}, {2.5001, 3}, {730.5, 730}};
  for (auto& c : casos) EXPECT_EQ(RedondeaPar(c.x), c.r) << c.x;
}
