// Tag syntax, page production helpers, the menu rows, the record-number
// normalisation, the signed request-PDF stamp and the filter guard.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "web/Derechos.h"
#include "web/Despachador.h"
#include "web/Plantillas.h"
#include "web/Viduzaduda.h"

namespace vv {
namespace {

// A handler that shows what it was given: name and parameters.
std::string Eco(const std::string& nombre, const ParametrosEtiqueta& p) {
  std::string s = "[" + nombre;
  for (const auto& x : p) s += "|" + x;
  return s + "]";
}

TEST(Etiquetas, SyntaxTable) {
  struct Caso {
    const char* plantilla;
    const char* esperado;
  } casos[] = {
      {"sin etiquetas", "sin etiquetas"},
      {"a<#USR>b", "a[USR]b"},
      {"<#usr>", "[usr]"},
      {"<#NCOLS 2>", "[NCOLS|2]"},
      {"<#CITACION DESPLAZA=3 otro>", "[CITACION|DESPLAZA=3|otro]"},
      {"<#X a=\"b c\" \"d e\">", "[X|a=b c|d e]"},
      {"<#X \"a>b\">z", "[X|a>b]z"},
      {"<#_CAMPO_1 :E>", "[_CAMPO_1|:E]"},
      {"<# nada>", "<# nada>"},
      {"<#>", "<#>"},
      {"fin <#ABIERTA sin cerrar", "fin <#ABIERTA sin cerrar"},
      {"<#A><#B \"sin comilla>", "[A]<#B \"sin comilla>"},
      {"x<#A-B>", "x[A|-B]"},  // "-" ends the name and starts a parameter
  };
  for (const auto& c : casos) EXPECT_EQ(SustituyeEtiquetas(c.plantilla, Eco), c.esperado) << c.plantilla;
}

TEST(Etiquetas, ReplacementIsNotScannedAgain) {
  auto h = [](const std::string&, const ParametrosEtiqueta&) { return std::string("<#USR>"); };
  EXPECT_EQ(SustituyeEtiquetas("<#A>", h), "<#USR>");
}

TEST(Etiquetas, ActionTableLooksUpWithoutCase) {
  EXPECT_EQ(PosicionAccion("lista"), 2);
  EXPECT_EQ(PosicionAccion("EVOLUCION"), 29);
  EXPECT_EQ(PosicionAccion("ft"), -1);
  EXPECT_EQ(PosicionAccion(""), -1);
  EXPECT_STREQ(Acciones()[21].pagina, "MENU.HTM");
}

TEST(Etiquetas, ParameterByName) {
  ParametrosEtiqueta p{"2", "DESPLAZA=7"};
  EXPECT_EQ(ValorParametro(p, "desplaza"), "7");
  EXPECT_EQ(ValorParametro(p, "OTRO"), "");
}

class PlantillasSesion : public ::testing::Test {
 protected:
  TVIDUZADUDA m{"/tmp/"};
};

TEST_F(PlantillasSesion, MenuFollowsTheRights) {
  m.Usuario.Tipo = TUSRWEB::kWeb;
  m.Usuario.DerechoEstado = true;
  EXPECT_EQ(MenuUsuario(m),
            "<tr><td><input type=\"image\" src=\"public/images/estadobig.gif\"     alt=\"Estado de An\xE1lisis\"       "
            "     onclick=\"return check(2)\"></td><td class=\"letramenu\">Descarga de Informes</td></tr>\r\n"
            "<tr><td><input type=\"image\" src=\"public/images/usrbig.gif\"        alt=\"Cambio de Contrase\xF1" "a\"  "
            "                          onclick=\"return check(8)\"></td><td class=\"letramenu\">Cambio de "
            "Contrase\xF1" "a</td></tr>\r\n");
  m.Usuario.Tipo = TUSRWEB::kDirectorio;
  m.Usuario.DerechoEstado = false;
  EXPECT_EQ(MenuUsuario(m), "");
  m.Usuario.Tipo = TUSRWEB::kAdministrador;
  std::string admin = MenuUsuario(m);
  EXPECT_NE(admin.find("check(6)\"></td><td class=\"letramenu\">Grupos</td>"), std::string::npos);
  EXPECT_NE(admin.find("check(7)\"></td><td class=\"letramenu\">Usuarios</td>"), std::string::npos);
}

TEST_F(PlantillasSesion, MenuRowsPassThroughTheSubstitutionsExceptFiles) {
  m.Sustituciones = {{"public/images/", "img/"}};
  m.Usuario.DerechoConsulta = true;
  m.Usuario.Directo = "carpeta";
  std::string menu = MenuUsuario(m);
  EXPECT_NE(menu.find("src=\"img/consultabig.gif\""), std::string::npos);
  EXPECT_NE(menu.find("src=\"public/images/centrosbig.gif\""), std::string::npos);
}

TEST_F(PlantillasSesion, DebugTableHidesPasswordsAndEscapes) {
  m.Depuracion = true;
  m.DepuracionVisible = true;
  m.ListCampos.Pon("PWD", "secreta1");
  m.ListCampos.Pon("pass", "secreta2");
  m.ListCampos.Pon("Clave", "secreta3");
  m.ListCampos.Pon("XCLAVE1", "secreta4");
  m.ListCampos.Pon("xclave2", "secreta5");
  m.ListCampos.Pon("NOMBRE", "<b>x</b>");
  std::string t = TablaDepuracion(m);
  EXPECT_EQ(t.find("secreta"), std::string::npos);
  EXPECT_NE(t.find("<tr><td>NOMBRE</td><td>&lt;b&gt;x&lt;/b&gt;</td></tr>\r\n"), std::string::npos);
  EXPECT_EQ(t.rfind("</table>\r\n"), t.size() - 10);
  m.Depuracion = false;
  EXPECT_EQ(TablaDepuracion(m), "");
  // An installation that has not turned debugging on never shows the table.
  m.Depuracion = true;
  m.DepuracionVisible = false;
  EXPECT_EQ(TablaDepuracion(m), "");
}

TEST_F(PlantillasSesion, TagTable) {
  m.Usuario.Codigo = "DOC";
  m.Usuario.DemosL = "DEMO1,DEMO5";
  m.NombresDemo[3] = "Urgente";
  m.ListCampos.Pon("ESTADO", "T");
  m.ListCampos.Pon("CODIGO", "X1");
  m.MensajeError = "fallo <script>";
  struct Caso {
    const char* nombre;
    ParametrosEtiqueta p;
    const char* esperado;
  } casos[] = {
      {"usr", {}, "DOC"},
      {"USR", {}, "DOC"},
      {"NCOLS", {"2"}, "4"},
      {"NCOLS", {"x"}, "2"},
      {"DEMO3", {}, "Urgente"},
      {"DEMO10", {}, ""},
      {"DEMOX", {}, ""},
      {"EXTRA7", {}, ""},
      {"DESCONOCIDA", {}, ""},
      {"ERROR", {}, "fallo &lt;script&gt;"},
      {"MODO", {}, "MODIFICAR"},
      {"LCODIGO", {}, "readonly"},
      {"DIAS", {}, "<input type=\"text\" class=\"numero\" name=\"DIAS\" maxlength=\"2\" size=\"3\" value=\"1\">"},
      {"ESTADO", {},
       "<select name=\"ESTADO\"><option value=\"P\" >No Impresos</option><option value=\"T\" selected>Todos</option>"
       "</select>"},
      {"_CODIGO", {}, "X1"},
      {"_CODIGO", {":E"}, "Error de Fecha"},
  };
  for (const auto& c : casos) EXPECT_EQ(PageProducerHTMLTag(m, c.nombre, c.p), c.esperado) << c.nombre;
}

TEST(Pid, NormalisationTable) {
  const char* sws = "DOC=SI\r\nOTRO=NO\r\n";
  struct Caso {
    const char* codigo;
    const char* pid;
    const char* esperado;
  } casos[] = {
      {"DOC", "00012345x", "12345"}, {"DOC", "00012345X", "12345"}, {"DOC", "12A45", "12A45"},
      {"DOC", "12345", "12345"},     {"DOC", "0000x", "0"},         {"DOC", "x", "x"},
      {"DOC", "12345\xD1", "12345\xD1"}, {"OTRO", "00012345x", "00012345x"}, {"NADIE", "0012x", "0012x"},
  };
  for (const auto& c : casos) EXPECT_EQ(NormalizaPid(sws, c.codigo, c.pid), c.esperado) << c.codigo << " " << c.pid;
}

TEST(PeticionFirmada, TimeStampAndSignature) {
  std::string digitos;
  // 15/12/2026 10:30:00 is the decimal 15122026103000.
  EXPECT_EQ(SelloPeticion("DC0DEFE80D8", &digitos), "15/12/2026 10:30:00");
  EXPECT_EQ(digitos, "15122026103000");
  EXPECT_EQ(SelloPeticion("dc0defe80d8"), "15/12/2026 10:30:00");
  EXPECT_EQ(SelloPeticion("no-hex", &digitos), "00/00/0000 00:00:00");
  EXPECT_EQ(digitos, "00000000000000");
  EXPECT_EQ(SelloPeticion(""), "00/00/0000 00:00:00");
  // MD5 of the empty text and of "abc" (RFC 1321 test suite).
  EXPECT_EQ(FirmaPeticion("", "", ""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(FirmaPeticion("a", "b", "c"), "900150983CD24FB0D6963F7D28E17F72");
  // With a secret: HMAC-SHA256 (RFC 4231 test case 2, key "Jefe").
  EXPECT_EQ(FirmaPeticion("what do ya want ", "for nothing", "?", "Jefe"),
            "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843");
}

// A link's time stamp is good for the given minutes, never from the future
// (a minute of clock difference aside) nor an impossible date.
TEST(PeticionFirmada, FreshStampsOnly) {
  std::tm t{};
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 18, t.tm_hour = 9, t.tm_min = 30, t.tm_isdst = -1;
  long long ahora = static_cast<long long>(std::mktime(&t));
  struct Caso {
    const char* digitos;
    bool vigente;
  } casos[] = {
      {"18122026093000", true},   {"18122026092100", true},  {"18122026091959", false},
      {"18122026093100", true},   {"18122026093200", false}, {"13031999120000", false},
      {"00000000000000", false},  {"31022026093000", false}, {"18132026093000", false},
      {"1812202609300", false},   {"18122026x93000", false},
  };
  for (const auto& c : casos) EXPECT_EQ(SelloVigente(c.digitos, 10, ahora), c.vigente) << c.digitos;
}

TEST(Derechos, FilterValueMustBeOneOfTheUsersOwn) {
  TUSRWEB u;
  u.Filtros = "Urgentes=DEMO3='S'\\Todos=\\Mios=DEMO1='M01'";
  EXPECT_TRUE(FiltroPermitido(u, "DEMO3='S'"));
  EXPECT_TRUE(FiltroPermitido(u, "DEMO1='M01'"));
  EXPECT_FALSE(FiltroPermitido(u, "demo3='s'"));
  EXPECT_FALSE(FiltroPermitido(u, "1=1"));
  EXPECT_FALSE(FiltroPermitido(u, ""));
  EXPECT_FALSE(FiltroPermitido(u, "DEMO3='S' OR 1=1"));
}

}  // namespace
}  // namespace vv
