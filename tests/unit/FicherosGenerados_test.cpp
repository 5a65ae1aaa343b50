#include "web/FicherosGenerados.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "web/TokenFormulario.h"

namespace vv {
namespace {

const std::string kAzar = "0123456789abcdef0123456789ABCDEF";

TEST(FicherosGenerados, OnlyFinishedFilesWithTheRandomPartAreServed) {
  struct Caso {
    std::string nombre;
    bool servible;
  } casos[] = {
      {"31323-20240110" + kAzar + ".pdf", true},
      {"REQ-1-" + kAzar + ".PDF", true},
      {kAzar + ".csv", true},
      {"informe-" + kAzar + ".pdf.bak", false},
      {"informe-" + kAzar + ".pdf.tmp", false},
      {"~lote-" + kAzar + ".pdf", false},
      {"." + kAzar + ".pdf", false},
      {"REQ-1.pdf", false},
      {"informe-" + kAzar.substr(1) + ".pdf", false},
      {"informe-" + kAzar.substr(0, 31) + "g.pdf", false},
      {"sub/" + kAzar + ".pdf", false},
      {kAzar + ".html", false},
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(NombreServible(c.nombre), c.servible) << c.nombre;
}

TEST(FicherosGenerados, RandomPartsAre128BitsAndDiffer) {
  std::set<std::string> vistas;
  for (int i = 0; i < 100; ++i) {
    std::string p = ParteAleatoria();
    ASSERT_EQ(p.size(), 32u);
    EXPECT_EQ(p.find_first_not_of("0123456789abcdef"), std::string::npos);
    vistas.insert(p);
  }
  EXPECT_EQ(vistas.size(), 100u);
}

TEST(TokenFormulario, TheCodeGoesBesideEverySessionField) {
  const std::string t = "<input type=\"hidden\" name=\"TOKENFORM\" value=\"abc\">";
  struct Caso {
    std::string pagina, esperada;
  } casos[] = {
      {"<form><input type=\"hidden\" name=\"SESIONID\" value=\"S1\"></form>",
       "<form><input type=\"hidden\" name=\"SESIONID\" value=\"S1\">" + t + "</form>"},
      {"<INPUT TYPE=hidden NAME=\"SesionId\" value=\"S1\"><input name=\"SESIONID\">",
       "<INPUT TYPE=hidden NAME=\"SesionId\" value=\"S1\">" + t + "<input name=\"SESIONID\">" + t},
      // Text that only names the field is left alone.
      {"<p>name=\"SESIONID\"</p>", "<p>name=\"SESIONID\"</p>"},
      {"<a href=\"x?SESIONID=S1\">", "<a href=\"x?SESIONID=S1\">"},
      {"sin formularios", "sin formularios"},
  };
  for (const auto& c : casos) EXPECT_EQ(PonTokenEnFormularios(c.pagina, "abc"), c.esperada) << c.pagina;
  EXPECT_EQ(PonTokenEnFormularios(casos[0].pagina, ""), casos[0].pagina);
}

}  // namespace
}  // namespace vv
