#include "report/Formula.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/Error.h"

using namespace vv;

namespace {

struct Resultado {
  int error;
  std::string texto;
};

Resultado Evalua(const std::string& formula, TTipoFormula tipo, const std::map<std::string, std::string>& vars = {}) {
  TFormula f;
  f.Formula = formula;
  f.Tipo = tipo;
  f.OnVariable = [&vars](TFormula&, const std::string& n, bool& existe) {
    auto it = vars.find(n);
    if (it == vars.end()) {
      existe = false;
      return std::string();
    }
    return it->second;
  };
  f.Evalua();
  return {f.Error(), f.ResultadoTexto()};
}

}  // namespace

TEST(Formula, Numericas) {
  std::map<std::string, std::string> vars{{"EDAD", "40"}, {"VIEJO", "70"}, {"GLU", "90.5"}, {"TXT", "abc"},
                                          {"CERO", "0"}, {"A.B#1%", "2"}, {"NI\xD1O", "3"}};
  struct Caso { const char* f; int error; const char* texto; } casos[] = {
      {"2+3*4", 0, "14.00"},
      {"2^3^2", 0, "64.00"},
      {"10/4:1", 0, "2.5"},
      {"1234:-2", 0, "1200"},
      {"1250:-2", 0, "1300"},
      {"-1234:-2", 0, "-1200"},
      {"-1250:-2", 0, "-1300"},
      {"-1249:-2", 0, "-1200"},
      {"-:0", 0, "-"},
      {"- :0", 1, ""},
      {"-2^2", 0, "-4.00"},
      {"(1+2)*3:0", 0, "9"},
      {"0.125", 0, "0.13"},
      {"2.5:0", 0, "3"},
      {"0.5:0", 0, "1"},
      {"1/3:6", 0, "0.333333"},
      {"5:+3", 0, "5.000"},
      {"5:7", 10, ""},
      {"5:-7", 10, ""},
      {"5:1.5", 10, ""},
      {"5:x", 10, ""},
      {"GLU*2", 0, "181.00"},
      {"A.B#1%+NI\xD1O", 0, "5.00"},
      {"?EDAD<18:1?EDAD<65:2:3", 0, "2.00"},
      {"?VIEJO<18:1?VIEJO<65:2:3", 0, "3.00"},
      {"?EDAD<65:1?NADA<18:2:3", 7, ""},  // later conditions are still evaluated
      {"?EDAD<65:1:NADA", 0, "1.00"},      // later expressions are not resolved
      {"?EDAD<65:1:1/CERO", 0, "1.00"},
      {"?EDAD>65:-:2:0", 0, "2"},
      {"?EDAD<65:-:2:0", 0, "-"},
      {"TXT+1", 8, ""},
      {"NADA+1", 7, ""},
      {"\"a\"+1", 14, ""},
      {"2+", 16, ""},
      {"", 16, ""},
      {"(2+3", 3, ""},
      {"2+3)", 1, ""},
      {"@EXP 1", 2, ""},
      {"@SQRT(4)", 9, ""},
      {"@exp(0)", 0, "1.00"},
      {"@LN(0)", 6, ""},
      {"@LOG(100)", 0, "2.00"},
      {"@LOG(-1)", 6, ""},
      {"@EXP(1000)", 6, ""},
      {"10^400", 5, ""},
      {"(-8)^0.5", 5, ""},
      {"2\t+3", 1, ""},
      {"2\r\n+\a3", 0, "5.00"},
      {"\"abc", 11, ""},
      {"1.", 8, ""},
      {"$", 1, ""},
      {"1/0", 0, ""},
      {"1/CERO", 0, ""},
      {"1e3", 1, ""},
      {"1000000000000000000", 5, ""},
      {"999999999999", 0, "999999999999.00"},
      {"99999999999999999999999999999999999999", 5, ""},
      {"@TRUE", 1, ""},
  };
  for (auto& c : casos) {
    auto r = Evalua(c.f, tfNumerica, vars);
    EXPECT_EQ(r.error, c.error) << c.f;
    EXPECT_EQ(r.texto, c.texto) << c.f;
  }
}

TEST(Formula, NumeroDemasiadoLargo) {
  auto r = Evalua("1" + std::string(400, '0'), tfNumerica);
  EXPECT_EQ(r.error, 8);
}

TEST(Formula, Logicas) {
  std::map<std::string, std::string> vars{{"GLU", "<5"}, {"ALB", ">50"}, {"EDAD", "40"}, {"SEXO", "h"},
                                          {"NOMBRE", "  jos\xE9   mar\xCD" "a "}, {"TXT", "abc"}};
  struct Caso { const char* f; int error; const char* texto; } casos[] = {
      {"GLU<10", 0, "SI"},  {"GLU<=5", 0, "SI"}, {"GLU<3", 15, ""},   {"GLU>10", 0, "NO"},
      {"GLU>=5", 0, "NO"},  {"GLU>3", 15, ""},   {"ALB>10", 0, "SI"}, {"ALB<10", 0, "NO"},
      {"ALB<60", 15, ""},   {"ALB>60", 15, ""},  {"EDAD>=40", 0, "SI"}, {"EDAD>40", 0, "NO"},
      {"EDAD<40+1", 0, "SI"},
      {"SEXO=\"h\",\"m\"", 0, "SI"}, {"SEXO=\"M\",\"H\"", 0, "SI"}, {"SEXO<>\"H\"", 0, "NO"},
      {"SEXO<>\"X\",\"Y\"", 0, "SI"},
      {"NOMBRE=\"JOSE MARIA\"", 0, "SI"},
      {"SEXO=\"H\"&EDAD>18", 0, "SI"}, {"SEXO=\"M\"|EDAD>18", 0, "SI"}, {"SEXO=\"M\"&EDAD>18", 0, "NO"},
      {"(SEXO=\"M\"|EDAD>18)&@TRUE", 0, "SI"}, {"@FALSE|@false", 0, "NO"},
      {"SEXO=\"M\"|NADA=\"1\"", 7, ""},
      {"TXT>1", 8, ""},   {"SEXO=1", 12, ""},  {"SEXO+1", 4, ""},   {"SEXO", 16, ""},
      {"5>1", 13, ""},    {"SEXO=", 16, ""},   {"(SEXO=\"H\"", 3, ""}, {"SEXO=\"H\")", 1, ""},
      {"EDAD>1/0", 0, ""}, {"", 16, ""},
  };
  for (auto& c : casos) {
    auto r = Evalua(c.f, tfLogica, vars);
    EXPECT_EQ(r.error, c.error) << c.f;
    EXPECT_EQ(r.texto, c.texto) << c.f;
  }
}

TEST(Formula, ProfundidadLimitada) {
  std::string f = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(Evalua(f, tfNumerica).error, 5);
  EXPECT_EQ(Evalua(std::string(50, '(') + "1" + std::string(50, ')'), tfNumerica).texto, "1.00");
  std::string l = std::string(100000, '(') + "@TRUE" + std::string(100000, ')');
  EXPECT_EQ(Evalua(l, tfLogica).error, 5);
}

TEST(Formula, Mensajes) {
  TFormula f;
  f.Formula = "X+1";
  f.Evalua();
  EXPECT_EQ(f.Error(), 7);
  EXPECT_EQ(f.TextoError(), "Variable \"X\" no definida");
  f.Formula = "1+";
  f.Evalua();
  EXPECT_EQ(f.TextoError(), "Final inesperado");
  f.Formula = "1\t";
  f.Evalua();
  EXPECT_EQ(f.TextoError(), "S\xEDmbolo inesperado");
  f.Formula = "1/0";
  f.Evalua();
  EXPECT_EQ(f.Error(), 0);
  EXPECT_EQ(f.TextoError(), "");
  EXPECT_EQ(f.ResultadoNumerico(), 0);
  EXPECT_EQ(f.ResultadoTexto(), "");
  f.Formula = "@SQRT(2)";
  f.Evalua();
  EXPECT_EQ(f.TextoError(), "Espera funci\xF3n");
  EXPECT_EQ(EvaluaNumero("2+3*4"), 14);
  EXPECT_EQ(EvaluaNumero("1/3:2"), 0.33);
  try {
    EvaluaNumero("(1");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Falta par\xE9ntesis");
    EXPECT_EQ(e.codigo(), 3);
  }
}

TEST(Formula, Reescritura) {
  std::map<std::string, std::string> columnas{{"SEXO", "P.SEXO"}, {"EDAD", "A.EDAD"}, {"CENTRO", "A.CENTRO"}};
  auto reescribe = [&](const std::string& formula, TTipoFormato formato, TTipoFormula tipo = tfLogica) {
    TFormula f;
    f.Formula = formula;
    f.Tipo = tipo;
    f.Formato = formato;
    f.OnVariable = [&](TFormula&, const std::string& n, bool& existe) {
      auto it = columnas.find(n);
      existe = it != columnas.end();
      return existe ? it->second : std::string();
    };
    f.ReescribeFormula();
    return std::make_pair(f.Error(), f.ResultadoTexto());
  };
  struct Caso { const char* f; TTipoFormato fmt; const char* r; } casos[] = {
      {"SEXO=\"h\"", tfSQL, "P.SEXO='H'"},
      {"SEXO=\"h\",\"m\"", tfSQL, "P.SEXO IN  ('H','M')"},
      {"SEXO<>\"h\",\"m\"", tfSQL, "NOT P.SEXO IN  ('H','M')"},
      {"SEXO<>\"h\"", tfSQL, "P.SEXO<>'H'"},
      {"CENTRO=\"d'or\"", tfSQL, "A.CENTRO='D''OR'"},
      {"SEXO=\"h\" & EDAD >= 18 | @TRUE", tfSQL, "((P.SEXO='H' AND A.EDAD>=18) OR 1=1)"},
      {"SEXO=\"h\" & (EDAD<@exp(2)*3|@false)", tfSQL, "(P.SEXO='H' AND (A.EDAD<@Exp(2)*3 OR 1=2))"},
      {"SEXO=\"h\",\"m\"&EDAD>-1", tfNativo, "(P.SEXO=\"H\",\"M\"&A.EDAD>-1)"},
      {"@true|@FALSE", tfNativo, "(@true|@false)"},
  };
  for (auto& c : casos) EXPECT_EQ(reescribe(c.f, c.fmt), std::make_pair(0, std::string(c.r))) << c.f;
  EXPECT_EQ(reescribe("?EDAD<18:EDAD*2:-:1", tfNativo, tfNumerica), std::make_pair(0, std::string("?A.EDAD<18:A.EDAD*2:-:1")));
  EXPECT_EQ(reescribe("NADA=\"1\"", tfSQL).first, 7);
  EXPECT_EQ(reescribe("SEXO=\"1", tfSQL).first, 11);
  TFormula f;
  f.Formula = "SEXO=\"H\"|EDAD>1|SEXO=\"M\"";
  f.Tipo = tfLogica;
  f.OnVariable = [](TFormula&, const std::string& n, bool&) { return n; };
  f.ReescribeFormula();
  EXPECT_EQ(f.Nombres(), (std::vector<std::string>{"EDAD", "SEXO"}));
}
