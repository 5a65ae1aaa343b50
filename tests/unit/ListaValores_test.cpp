#include "kernel/ListaValores.h"

#include <gtest/gtest.h>

using namespace vv;

TEST(ListaValores, NombresSinMayusculasYPrimeroGana) {
  ListaValores l("UNO=1\r\nuno=otro\r\nDOS=a=b\nSIN\r\nVACIO=\r\n");
  struct Caso { const char* nombre; const char* valor; bool tiene; } casos[] = {
      {"Uno", "1", true}, {"DOS", "a=b", true}, {"SIN", "", false}, {"VACIO", "", true}, {"TRES", "", false}};
  for (auto& c : casos) {
    EXPECT_EQ(l.Valor(c.nombre), c.valor) << c.nombre;
    EXPECT_EQ(l.Tiene(c.nombre), c.tiene) << c.nombre;
  }
  l.PonValor("dos", "2");
  l.PonValor("CUATRO", "4");
  EXPECT_EQ(l.Valor("DOS"), "2");
  EXPECT_EQ(l.Valor("cuatro"), "4");
  EXPECT_EQ(ListaValores("").Lineas().size(), 0u);
}
