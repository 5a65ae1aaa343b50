/*
 * Checks the template parser, which copies text to the output and hands each bracketed token to
 * OnToken. The handler gets the token by reference, and whatever it leaves there is written in its
 * place. Output builds up over successive runs until Limpia empties it. A handler can also move
 * the run with Salta, and a token that starts with an asterisk pauses it until the next Ejecuta.
 */
#include "report/Parser.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vv;

namespace {

// Runs one template through a parser whose handler writes every token as <token>.
std::string Marca(const std::vector<std::string>& lineas, std::vector<std::string>* vistos = nullptr) {
  TParser p;
  p.SetPlantilla(lineas);
  p.OnToken = [&](TParser&, std::string& t) {
    // The token is recorded before it is rewritten, so vistos holds what the parser passed in.
    if (vistos) vistos->push_back(t);
    t = "<" + t + ">";
  };
  p.Ejecuta();
  return p.Salida();
}

}  // namespace

// Brackets are matched in pairs, so an inner pair belongs to the outer token, and a token may run
// over a line end. A bracket that is never closed swallows the rest: "a[b" gives only "a", without
// a line break.
TEST(Parser, TemplateCases) {
  struct Case {
    std::vector<std::string> lineas;
    const char* salida;
  } cases[] = {
      {{"sin corchetes", "dos"}, "sin corchetes\r\ndos\r\n"},
      {{}, ""},
      {{""}, "\r\n"},
      {{"Hola [NOMBRE]!"}, "Hola <NOMBRE>!\r\n"},
      {{"[  NOMBRE  ]"}, "<NOMBRE>\r\n"},
      {{"[\tNombre\x01]"}, "<Nombre>\r\n"},
      {{"x]y"}, "x]y\r\n"},
      {{"a[b"}, "a"},
      {{"a[b", "c]d"}, "a<b\r\nc>d\r\n"},
      {{"a[]b[   ]c"}, "abc\r\n"},
      {{"[A[B]C]"}, "<A[B]C>\r\n"},
      {{"[A[B]C"}, ""},
      {{"[=GLU*2] y [=GLU*3]"}, "<=GLU*2> y <=GLU*3>\r\n"},
      {{"]][X]]"}, "]]<X>]\r\n"},
      {{"[[X]"}, ""},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& l : c.lineas) joined += l + "|";
    EXPECT_EQ(Marca(c.lineas), c.salida) << joined;
  }
}

TEST(Parser, BlankTokensDoNotReachTheHandler) {
  std::vector<std::string> vistos;
  Marca({"[] [ ] [\r\n] [ NOMBRE ] [a[b]c]"}, &vistos);
  EXPECT_EQ(vistos, (std::vector<std::string>{"NOMBRE", "a[b]c"}));
}

TEST(Parser, ReplacementIsNotScannedAgain) {
  TParser p;
  p.SetPlantilla({"[X]"});
  int llamadas = 0;
  p.OnToken = [&](TParser&, std::string& t) { ++llamadas; t = "[Y]"; };
  p.Ejecuta();
  EXPECT_EQ(p.Salida(), "[Y]\r\n");
  EXPECT_EQ(llamadas, 1);
}

// The pause comes after the replacement is written, so the second run adds only what follows the
// token.
TEST(Parser, PauseResumesBehindTheAsteriskToken) {
  TParser p;
  p.SetPlantilla({"uno [*FIN] dos [A]"});
  p.OnToken = [](TParser&, std::string& t) { t = "<" + t + ">"; };
  p.Ejecuta();
  EXPECT_EQ(p.Salida(), "uno <*FIN>");
  EXPECT_TRUE(p.Pausado());
  p.Ejecuta();
  EXPECT_EQ(p.Salida(), "uno <*FIN> dos <A>\r\n");
  EXPECT_FALSE(p.Pausado());
}

TEST(Parser, ChangingTheTemplateForgetsThePause) {
  TParser p;
  p.SetPlantilla({"a[*P]b"});
  p.OnToken = [](TParser&, std::string& t) { t = "<" + t + ">"; };
  p.Ejecuta();
  EXPECT_EQ(p.Salida(), "a<*P>");
  p.SetPlantilla({"c[*Q]d"});
  p.Ejecuta();
  // SetPlantilla drops the pause but keeps the output, so the new template is written after the
  // old text.
  EXPECT_EQ(p.Salida(), "a<*P>c<*Q>");
  p.Limpia();
  EXPECT_FALSE(p.Pausado());
  p.Ejecuta();  // Limpia forgot the pause: from the beginning again
  EXPECT_EQ(p.Salida(), "c<*Q>");
}

TEST(Parser, RunsAccumulateUntilLimpia) {
  TParser p;
  p.SetPlantilla({"[A]"});
  p.OnToken = [](TParser&, std::string& t) { t = "x"; };
  p.Ejecuta();
  p.AnadeLinea("b");
  p.Ejecuta();
  // The first run gives one x line. The second runs the whole template again, now with the added
  // line b.
  EXPECT_EQ(p.Salida(), "x\r\nx\r\nb\r\n");
  p.Limpia();
  EXPECT_EQ(p.Salida(), "");
}

TEST(Parser, JumpBackLoopsAndSkipsNoText) {
  // [#BUCLE] is a label; [OTRA] jumps back to it twice, then lets the run go on.
  TParser p;
  p.SetPlantillaTexto("ini [#BUCLE] cuerpo [OTRA] fin");
  int vueltas = 0;
  std::vector<std::string> vistos;
  p.OnToken = [&](TParser& s, std::string& t) {
    vistos.push_back(t);
    // The counter moves only on OTRA, because && stops early for other tokens. It jumps at 0 and 1
    // and goes on at 2, so the body appears three times.
    if (t == "OTRA" && vueltas++ < 2) {
      EXPECT_TRUE(s.Salta("#bucle"));
      // The replacement is still written after a jump is set, which puts each plus sign before the
      // repeated label.
      t = "+";
    } else if (t == "OTRA") {
      t = "";
    } else {
      t = "L";
    }
  };
  p.Ejecuta();
  EXPECT_EQ(p.Salida(), "ini L cuerpo +L cuerpo +L cuerpo  fin\r\n");
  EXPECT_EQ(vistos, (std::vector<std::string>{"#BUCLE", "OTRA", "#BUCLE", "OTRA", "#BUCLE", "OTRA"}));
}

TEST(Parser, JumpForwardSkipsTheStretchAndTargetsTheFirstOccurrence) {
  TParser p;
  p.SetPlantilla({"[IR] saltado [X] [DESTINO] a [destino] b"});
  int destinos = 0;
  p.OnToken = [&](TParser& s, std::string& t) {
    if (t == "IR") {
      // A failed jump leaves the run where it was. Case is ignored in the match, but blanks in the
      // argument are not cut.
      EXPECT_FALSE(s.Salta("NOEXISTE"));
      EXPECT_TRUE(s.Salta(" destino") == false);  // the argument is compared as given
      EXPECT_TRUE(s.Salta("Destino"));
      t = "";
    } else {
      ++destinos;
      t = "(" + t + ")";
    }
  };
  p.Ejecuta();
  EXPECT_EQ(p.Salida(), "(DESTINO) a (destino) b\r\n");
  // A count of two shows that X, inside the skipped stretch, never reached the handler.
  EXPECT_EQ(destinos, 2);
}

TEST(Parser, SaltaBeforeAnyRunBuildsTheIndex) {
  TParser p;
  p.SetPlantilla({"a [X] b [Y] c"});
  EXPECT_TRUE(p.Salta("y"));
  EXPECT_FALSE(p.Salta(""));
}
