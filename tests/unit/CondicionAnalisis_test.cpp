#include "kernel/CondicionAnalisis.h"

#include <gtest/gtest.h>

using namespace vv;

TEST(CondicionAnalisis, Casos) {
  Tadatos a;
  a.Sid = "1500";
  a.Datos[0] = "C01";
  a.Datos[1] = "Y";
  a.Datos[2] = "CENTRO A";
  a.Datos[12] = "texto doce";
  struct Caso { const char* condicion; bool esperado; } casos[] = {
      {"", false},
      {"DEMO2=\"CENTRO A\"", true},
      {"DEMO2=CENTRO A", false},  // two words, neither is the whole value
      {"DEMO0=C02 C01 C03", true},
      {"demo0 = C01", true},
      {"DEMO0=c01", false},  // values compare exactly
      {"DEMO1<>X", true},
      {"DEMO1<>Y", false},
      {"(DEMO1=Y) & (DEMO2=\"CENTRO A\")", true},
      {"DEMO1=Y & DEMO2=\"CENTRO A\"", true},
      {"(DEMO1=A) & (DEMO2=\"CENTRO A\")", false},
      {"DEMO1=A & DEMO2=\"CENTRO A\"", false},
      {"DEMO1=A | DEMO0=C01", true},
      {"DEMO1=Y | DEMO0=NO", true},  // "|" after a true part ends with true
      {"(DEMO1=A) | (DEMO0=C01)", true},
      {"DEMO1<>X & DEMO0=C01", true},  // the first operator of each part counts
      {"DEMO5=X", false},              // an empty value ends with the result so far
      {"DEMO1=Y & DEMO5=X", true},
      {"DEMO12=\"texto doce\"", true},
      {"DEMO35=X", false},
      {"DEMOX=1", false},
      {"OTRO=1 | DEMO1=Y", false},  // an unknown name ends the evaluation
      {"SID>1000", true},
      {"SID>=1500", true},
      {"SID>1501", false},
      {"SID>1000 & DEMO1=Y", true},
      {"SID>1000 & DEMO1=Z", false},
      {"SID>1000 | DEMO1=Y", false},  // nothing but "&" is read after SID>
      {"SID<2000", true},
      {"SID<=1499", false},
      {"SID<2000 & DEMO1=Z", true},  // nothing is read after SID<
      {"SID>0", false},
      {"SID>abc", false},
      {"DEMO1=Y & SID>2000", false},
      {"((DEMO1=Y)", true},
      {"(DEMO1=Y", true},
  };
  for (const auto& c : casos) EXPECT_EQ(CondicionAnalisis(c.condicion, a), c.esperado) << c.condicion;
}

TEST(CondicionAnalisis, ParentesisProfundos) {
  Tadatos a;
  a.Datos[1] = "Y";
  std::string c(100000, '(');
  c += "DEMO1=Y";
  EXPECT_FALSE(CondicionAnalisis(c, a));  // bounded, not a stack overflow
}
