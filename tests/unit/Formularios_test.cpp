// The request form drawn from small SCANDEF definitions: the exact HTML of
// each element kind, colours, positions, the requested tests without a box,
// the input of each kind of field, display values, and bad definitions.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "tests/unit/SitioSesion.h"
#include "web/pages/Formularios.h"

namespace vv {
namespace {

class Formularios : public prueba::SitioSesion {
 protected:
  void SetUp() override {
    prueba::SitioSesion::SetUp();
    Cn().Execute("INSERT INTO PRUEBAS (CODIGO,DESCRIPCION,CLASE) VALUES ('GLU','Glucosa','1'),('TSH','Tirotropina','1'),"
                 "('SUERO','Suero','@'),('PLIP','Perfil lip\xED" "dico','#')");
    Cn().Execute("UPDATE PRUEBAS SET ITEMS='GLU' || char(13,10) || 'TSH@SUERO' WHERE CODIGO='PLIP'");
    Cn().Execute("INSERT INTO CODIGOS (BLOQUE,CODIGO,DESCRIPCION) VALUES ('DEMO1','M01','Dra. Pe\xF1" "a'),"
                 "('DEMO1','M02','Dr. Ib\xE1\xF1" "ez'),('DEMO1','M03','Dr. <L\xF3pez>')");
    m->Usuario.Modelo1 = "RUT";
  }
  // The form of one definition with the given request fields.
  std::string Forma(const std::vector<std::string>& lineas, std::vector<std::pair<std::string, std::string>> campos = {},
                    int desplaza = 0) {
    std::string def;
    for (const auto& l : lineas) def += (def.empty() ? "" : "\r\n") + l;
    Cn().Execute("DELETE FROM SCANDEF");
    Cn().Execute("INSERT INTO SCANDEF (CODIGO,DESCRIPCION,DEFINICION) VALUES ('RUT','Rutina',?)", {def});
    m->ListCampos.Limpia();
    for (const auto& [k, v] : campos) m->ListCampos.Pon(k, v);
    return FormularioPeticion(*m, desplaza);
  }
};

TEST_F(Formularios, EachElementKind) {
  const std::string div = "<div style=\"position:absolute;left:16.0ex;top:30.0ex;width:48.0ex;height:6.0ex\">";
  struct Caso {
    const char* linea;
    std::vector<std::pair<std::string, std::string>> campos;
    std::string html;
  } casos[] = {
      {"B|OTRO|100|400|200|240", {}, ""},
      {"B|rut|100|400|200|240", {{"CITA", "77"}, {"FECHA", "20241215"}},
       "<table class=\"panel\" style=\"position:absolute;left:16.0ex;top:30.0ex\" border=\"1\" cellpadding=\"0\" "
       "cellspacing=\"0\"><tr><td>&nbsp;N\xBA Solicitud&nbsp;</td><td align=\"right\">&nbsp;<input type=\"hidden\" "
       "name=\"CITA\" value=\"77\">77&nbsp;</td></tr><tr><td>&nbsp;Fecha&nbsp;</td><td align=\"right\">&nbsp;<input aria-label=\"Fecha de la solicitud\" "
       "class=\"numero\" style=\"font-size:100%;width:14.7ex\" type=\"text\" name=\"FECHA\" value=\"15/12/2024\" "
       "onkeydown=\"FechaActual()\" maxlength=\"10\">&nbsp;</td></tr></table>\r\n"},
      {"C|TIT|100|400|200|240",
       {},
       "<table id=\"TIT\" bgcolor=\"\" style=\"position:absolute;left:16.0ex;top:30.0ex;width:48.0ex;height:6.0ex\" "
       "border=\"1\" cellpadding=\"0\" cellspacing=\"0\"><tr valign=\"top\" align=\"left\"><td "
       "style=\"font-size:1.54ex\">&nbsp;&nbsp;&nbsp;</td></tr></table>\r\n"},
      {"C|TIT|100|400|200|240||20|Uno||Dos||||||||0|||$0000FF",
       {},
       "<table id=\"TIT\" bgcolor=\"#FF0000\" style=\"position:absolute;left:16.0ex;top:30.0ex;width:48.0ex;"
       "height:6.0ex\" border=\"1\" cellpadding=\"0\" cellspacing=\"0\"><tr valign=\"top\" align=\"center\"><td "
       "style=\"font-size:2.20ex\">&nbsp;Uno<br>Dos&nbsp;</td></tr></table>\r\n"},
      {"C|TIT|100|400|200|240||14|X||||||||||2|||#FF8000",
       {},
       "<table id=\"TIT\" bgcolor=\"#0080FF\" style=\"position:absolute;left:16.0ex;top:30.0ex;width:48.0ex;"
       "height:6.0ex\" border=\"1\" cellpadding=\"0\" cellspacing=\"0\"><tr valign=\"top\" align=\"right\"><td "
       "style=\"font-size:1.54ex\">&nbsp;X&nbsp;</td></tr></table>\r\n"},
      // 54 and 52 scale to 40 and 39 units of height: a text area, then one line.
      {"C|OBS|100|400|0|54|||||||||||||||2", {{"OBS", "</textarea><script>x</script>"}},
       "<div style=\"position:absolute;left:16.0ex;top:0.0ex;width:48.0ex;height:8.0ex\"><textarea "
       "style=\"width:46.4ex;height:6.0ex\" name=\"OBS\">&lt;/textarea&gt;&lt;script&gt;x&lt;/script&gt;</textarea>"
       "</div>\r\n\r\n"},
      {"C|OBS|100|400|0|52|||||||||||||||2", {{"OBS", "a\"b"}},
       "<div style=\"position:absolute;left:16.0ex;top:0.0ex;width:48.0ex;height:7.8ex\"><span "
       "style=\"font-size:1.54ex\"><input  style=\"font-size:100%;width:46.4ex\" type=\"text\" name=\"OBS\" "
       "value=\"a&quot;b\"  ></span></div>\r\n\r\n"},
      {"G||100|400|200|240", {},
       "<table style=\"position:absolute;left:16.0ex;top:30.0ex;width:48.0ex;height:6.0ex\" border=\"0\" "
       "cellpadding=\"0\" cellspacing=\"0\"><tr><td><img src=\"public/images/logo.gif\" width=\"100%\" "
       "height=\"100%\"></td></tr></table>\r\n"},
      {"M|glu|100|400|200|240||Glucosa|12", {{"PRUEBAS", "+GLU\\"}},
       "<div valign=\"center\" style=\"position:absolute;left:16.0ex;top:30.0ex;width:60.0ex;height:30.0ex\"><label><input "
       "type=\"checkbox\" name=\"PRU-GLU\" value=\"GLU\" checked>&nbsp;<span style=\"font-size:1.32ex\">Glucosa</span>"
       "</label></div>\r\n"},
      {"M|GLU|100|400|200|240||Glucosa||1", {{"MODO", "C"}},
       "<div valign=\"center\" style=\"position:absolute;left:16.0ex;top:30.0ex;width:60.0ex;height:30.0ex\"><label><input "
       "type=\"checkbox\" name=\"PRU-GLU\" value=\"GLU\" checked>&nbsp;<span style=\"font-size:1.54ex\">Glucosa</span>"
       "</label></div>\r\n"},
      {"M|GLU|100|400|200|240||Glucosa||1", {{"MODO", "M"}},
       "<div valign=\"center\" style=\"position:absolute;left:16.0ex;top:30.0ex;width:60.0ex;height:30.0ex\"><label><input "
       "type=\"checkbox\" name=\"PRU-GLU\" value=\"GLU\" >&nbsp;<span style=\"font-size:1.54ex\">Glucosa</span>"
       "</label></div>\r\n"},
      {"M|U|100|400|200|240||Urgente|||4", {{"DEMO3", "u|Urgente"}},
       "<div valign=\"center\" style=\"position:absolute;left:16.0ex;top:30.0ex;width:60.0ex;height:30.0ex\"><label><input "
       "type=\"radio\"    name=\"DEMO3\"     value=\"U|Urgente\" checked>&nbsp;<span style=\"font-size:1.54ex\">"
       "Urgente</span></label></div>\r\n"},
      {"M|N|100|400|200|240||Normal||1|12", {},
       "<div valign=\"center\" style=\"position:absolute;left:16.0ex;top:30.0ex;width:60.0ex;height:30.0ex\"><label><input "
       "type=\"radio\"    name=\"EXTRA1\"     value=\"N|Normal\" checked readonly=true>&nbsp;<span "
       "style=\"font-size:1.54ex\">Normal</span></label></div>\r\n"},
      {"T|DEMO1|100|400|200|240|0|M\xE9" "dico|12|10|*", {{"DEMO1", "M02|Dr. Ib\xE1\xF1" "ez"}},
       div + "<span style=\"font-size:1.32ex\"><label>M\xE9" "dico<BR><select name=\"DEMO1\">\r\n<option value=\"\"></option>\r\n"
             "<option value=\"M01|Dra. Pe\xF1" "a\" >Dra. Pe\xF1" "a</option><option value=\"M02|Dr. Ib\xE1\xF1" "ez\" "
             "selected>Dr. Ib\xE1\xF1" "ez</option><option value=\"M03|Dr. &lt;L\xF3pez&gt;\" >Dr. &lt;L\xF3pez&gt;"
             "</option></select>\r\n</label></span></div>\r\n\r\n"},
      {"T|DEMO1|100|400|200|240|1|M\xE9" "dico||10|M03,M01", {},
       div + "<span style=\"font-size:1.54ex\"><label><select name=\"DEMO1\">\r\n<option value=\"M03|Dr. &lt;L\xF3pez&gt;\" "
             "selected>Dr. &lt;L\xF3pez&gt;</option><option value=\"M01|Dra. Pe\xF1" "a\" >Dra. Pe\xF1" "a</option>"
             "</select>\r\n<BR>M\xE9" "dico</label></span></div>\r\n\r\n"},
      {"T|DEMO1|100|400|200|240|2|M\xE9" "dico||10|M01", {},
       div + "<span style=\"font-size:1.54ex\"><label>M\xE9" "dico&nbsp;<input type=\"hidden\" name=\"DEMO1\" "
             "value=\"M01|Dra. Pe\xF1" "a\"> Dra. Pe\xF1" "a</label></span></div>\r\n\r\n"},
      {"T|DEMO2|100|400|200|240|2|Servicio||10", {{"DEMO2", "<b>"}},
       div + "<span style=\"font-size:1.54ex\"><label>Servicio&nbsp;<input style=\"font-size:100%;width:36.8ex\" "
             "type=\"text\" name=\"DEMO2\" value=\"&lt;b&gt;\"></label></span></div>\r\n\r\n"},
      {"T|MUJER|100|400|200|240|2|Mujer", {{"SEXO", "2"}},
       div + "<span style=\"font-size:1.54ex\"><label>Mujer&nbsp;<input type=\"radio\" name=\"SEXO\" value=\"M\" checked>"
             "</label></span></div>\r\n\r\n"},
      {"T|HOMBRE|100|400|200|240|2|Hombre", {{"SEXO", "2"}},
       div + "<span style=\"font-size:1.54ex\"><label>Hombre&nbsp;<input type=\"radio\" name=\"SEXO\" value=\"H\" >"
             "</label></span></div>\r\n\r\n"},
      {"T|FNAC|100|400|200|240|0|Nacimiento||3", {{"FNAC", "19800115"}},
       div + "<span style=\"font-size:1.54ex\"><label>Nacimiento<BR><input class=\"numero\" "
             "style=\"font-size:100%;width:14.7ex\" type=\"text\" name=\"FNAC\" value=\"15/01/1980\"  "
             "maxlength=\"10\"></label></span></div>\r\n\r\n"},
      {"X|RARO|1|2|3|4", {}, ""},
  };
  for (const auto& c : casos) EXPECT_EQ(Forma({c.linea}, c.campos), c.html) << c.linea;
}

TEST_F(Formularios, DesplazaMovesEveryElementDown) {
  std::string sin = Forma({"C|A|100|400|200|240", "M|GLU|0|100|400|440||G"});
  std::string con = Forma({"C|A|100|400|200|240", "M|GLU|0|100|400|440||G"}, {}, 100);
  EXPECT_NE(sin.find("top:30.0ex"), std::string::npos);
  EXPECT_NE(con.find("top:50.0ex"), std::string::npos);
  EXPECT_NE(sin.find("top:60.0ex"), std::string::npos);
  EXPECT_NE(con.find("top:80.0ex"), std::string::npos);
}

TEST_F(Formularios, RequestedTestsWithoutABoxAreListedAtTheMarker) {
  std::vector<std::pair<std::string, std::string>> pedidas = {
      {"PRUEBAS", "+GLU\\+TSH \"+X Y\"\\"}, {"PRU-PLIP", "PLIP"}, {"PRU-1", "<img src=x>"}};
  std::string extra =
      "<BR><label><input type=\"checkbox\" checked name=\"PRU-TSH\" value=\"TSH\"> Tirotropina</label>"
      "<BR><label><input type=\"checkbox\" checked name=\"PRU-X Y\" value=\"X Y\"> X Y no encontrado</label>"
      "<BR><label><input type=\"checkbox\" checked name=\"PRU-PLIP\" value=\"PLIP\"> Perfil lip\xED" "dico</label>"
      "<BR><label><input type=\"checkbox\" checked name=\"PRU-&lt;img src=x&gt;\" value=\"&lt;img src=x&gt;\"> "
      "&lt;img src=x&gt; no encontrado</label>";
  std::string con = Forma({"M|GLU|0|100|0|40||Glucosa", "C|ADICIONAL2|0|400|100|140||14|no se ve"}, pedidas);
  EXPECT_NE(con.find("<td style=\"font-size:1.54ex\">&nbsp;" + extra + "&nbsp;</td>"), std::string::npos) << con;
  EXPECT_NE(con.find("value=\"GLU\" checked"), std::string::npos);
  EXPECT_EQ(con.find("no se ve"), std::string::npos);
  std::string sin = Forma({"M|GLU|0|100|0|40||Glucosa"}, pedidas);
  EXPECT_EQ(sin.rfind(extra + "<div", 0), 0u) << sin;
}

TEST_F(Formularios, AddButtonsOfTheFirstAdditionalCaption) {
  std::string html = Forma({"C|adicional1|0|400|100|140||14|Otras"});
  EXPECT_NE(html.find("&nbsp;Otras&nbsp;<input type=\"image\" alt=\"A\xF1" "adir Pruebas\" src=\"public/images/prueba.gif\" "
                      "onclick=\"return maspruebas(1)\">&nbsp;<input type=\"image\" alt=\"A\xF1" "adir Pruebas de "
                      "Microbiolog\xED" "a\" src=\"public/images/micro.gif\" onclick=\"return maspruebas(2)\">&nbsp;"),
            std::string::npos)
      << html;
}

TEST_F(Formularios, DefinitionsThatCannotBeDrawnAreRefusedByLine) {
  struct Caso {
    std::vector<std::string> lineas;
    const char* mensaje;
  } casos[] = {
      {{"C|A|0|10|0|10", "C|B|-5|10|0|10"}, "coordenada fuera de rango en la l\xEDnea 2"},
      {{"T|A|0|999999|0|10"}, "coordenada fuera de rango en la l\xEDnea 1"},
      {{"M|GLU|0|10|0|10||Glucosa|||16"}, "el grupo de opciones 16 no es un dato del paciente (l\xEDnea 1)"},
  };
  for (const auto& c : casos) {
    try {
      Forma(c.lineas);
      ADD_FAILURE() << c.mensaje;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.mensaje), std::string::npos) << e.what();
    }
  }
  // Missing fields read as empty and 0; a form without definition has no elements.
  EXPECT_EQ(Forma({"M|GLU"}), "<div valign=\"center\" style=\"position:absolute;left:0.0ex;top:0.0ex;width:0.0ex;"
                              "height:0.0ex\"><label><input type=\"checkbox\" name=\"PRU-GLU\" value=\"GLU\" >&nbsp;<span "
                              "style=\"font-size:1.54ex\"></span></label></div>\r\n");
  m->Usuario.Modelo1 = "NOHAY";
  EXPECT_EQ(FormularioPeticion(*m, 0), "");
}

TEST_F(Formularios, DisplayValuesOfFields) {
  struct Caso {
    const char* nombre;
    const char* valor;
    const char* mostrado;
  } casos[] = {
      {"SEXO", "2", "Mujer"},          {"SEXO", "H", "Hombre"},   {"SEXO", "X", "X"},
      {"FNAC", "19800115", "15/01/1980"}, {"FNAC", "ayer", "ayer"}, {"DEMO1", "M01|Dra.", "M01"},
      {"DEMO1", "|M02|x", "M02"},      {"EXTRA4", "<i>", "&lt;i&gt;"}, {"NOMBRE", "\"Ana\" & <b>", "&quot;Ana&quot; &amp; &lt;b&gt;"},
  };
  for (const auto& c : casos) {
    m->ListCampos.Limpia();
    m->ListCampos.Pon(c.nombre, c.valor);
    EXPECT_EQ(ValorCampo(*m, c.nombre, ""), c.mostrado) << c.nombre << "=" << c.valor;
  }
}

TEST_F(Formularios, ComputedCatalogueValues) {
  m->ListCampos.Limpia();
  m->ListCampos.Pon("CLASE", "#");
  m->ListCampos.Pon("ITEMS", "GLU\r\nTSH@SUERO");
  EXPECT_EQ(ValorCampo(*m, "CLASE", ""), "Perfil");
  EXPECT_EQ(ValorCalculado(*m, "COMPO:#EEEEEE"),
            "<table border=\"1\" cellpadding=\"3\" cellspacing=\"0\">\r\n"
            "<tr bgcolor=\"#EEEEEE\" color=\"#000000\"><td colspan=\"4\" align=\"center\">Componentes</td></tr>\r\n"
            "<tr bgcolor=\"#EEEEEE\" color=\"#000000\"><td>Tipo</td><td>C\xF3" "digo</td><td>Muestra</td>"
            "<td>Descripci\xF3n</td></tr>\r\n"
            "<tr><td><input type=\"image\" src=\"public/images/prueba.gif\" border=\"0\" alt=\"Ver Glucosa\" "
            "onclick=\"return verprueba('GLU')\"></td><td>&nbsp;GLU&nbsp;</td><td>&nbsp;&nbsp;</td><td>&nbsp;<a href=\"#GLU\">Glucosa"
            "</a>&nbsp;</td></tr>\r\n"
            "<tr><td><input type=\"image\" src=\"public/images/prueba.gif\" border=\"0\" alt=\"Ver Tirotropina en "
            "Suero\" onclick=\"return verprueba('TSH')\"></td><td>&nbsp;TSH&nbsp;</td><td>&nbsp;SUERO&nbsp;</td><td>&nbsp;<a href=\"#TSH\">"
            "Tirotropina en Suero</a>&nbsp;</td></tr>\r\n</table>\r\n");
  m->ListCampos.Pon("MUESTRA", "SUERO");
  EXPECT_EQ(ValorCampo(*m, "MUESTRA", ""), "Suero");
  m->ListCampos.Pon("CLASE", "@");
  EXPECT_EQ(ValorCampo(*m, "CLASE", ""), "Tipo de Muestra");
}

}  // namespace
// A request form is checked before its sheet is made: each refused field
// is named, marked for assistive technology and given its reason beside it.
TEST_F(Formularios, ChecksBeforeTheAppointmentSheet) {
  const std::vector<std::string> def = {"T|PID|0|100|0|40|0|Historia", "T|APE1|0|100|0|40|0|Primer apellido",
                                        "T|NOMBRE|0|100|0|40|0|Nombre", "T|FNAC|0|100|0|40|0|Nacimiento",
                                        "T|HOMBRE|0|100|0|40|2|Hombre", "T|MUJER|0|100|0|40|2|Mujer",
                                        "M|GLU|0|100|0|40||Glucosa"};
  using Campos = std::vector<std::pair<std::string, std::string>>;
  const Campos bien = {{"APE1", "Garc\xED" "a"}, {"NOMBRE", "Ana"}, {"SEXO", "M"}, {"FNAC", "03/05/1971"},
                       {"PRU-GLU", "GLU"}};
  auto con = [&](Campos c, const std::string& nombre, const std::string& valor) {
    for (auto& [k, v] : c)
      if (k == nombre) v = valor;
    if (nombre == "FECHA" || nombre == "PRUEBAS") c.push_back({nombre, valor});
    return c;
  };
  struct Caso {
    Campos campos;
    std::vector<std::string> refusados;
  } casos[] = {
      {{{"PID", "777001"}}, {"APE1", "NOMBRE", "SEXO", "FNAC", "PRUEBAS"}},
      {bien, {}},
      {con(bien, "APE1", "   "), {"APE1"}},
      {con(bien, "FNAC", "31/02/1971"), {"FNAC"}},
      {con(bien, "FNAC", "05/1971"), {"FNAC"}},
      {con(bien, "FNAC", "01/01/2999"), {"FNAC"}},
      {con(bien, "FECHA", "ma\xF1" "ana"), {"FECHA"}},
      {con(bien, "FECHA", "15/12/2026"), {}},
      {con(con(bien, "PRU-GLU", ""), "PRUEBAS", "+TSH\\"), {}},
      {con(bien, "PRU-GLU", ""), {"PRUEBAS"}},
  };
  for (const auto& c : casos) {
    Forma(def, c.campos);
    EXPECT_EQ(CompruebaSolicitud(*m), c.refusados.empty());
    std::vector<std::string> nombres;
    for (const auto& [nombre, motivo] : m->ErroresSolicitud) nombres.push_back(nombre);
    EXPECT_EQ(nombres, c.refusados) << (c.campos.empty() ? "" : c.campos.back().second);
  }

  Forma(def, {{"PID", "777001"}});
  ASSERT_FALSE(CompruebaSolicitud(*m));
  EXPECT_EQ(m->MensajeError.rfind("La solicitud no se ha enviado: Escriba el primer apellido.", 0), 0u) << m->MensajeError;
  std::string html = FormularioPeticion(*m, 0);
  EXPECT_NE(html.find("<label>Primer apellido<BR><input aria-invalid=\"true\" aria-describedby=\"error-APE1\" "),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("</label><span class=\"error-campo\" id=\"error-APE1\">Escriba el primer apellido.</span>"),
            std::string::npos);
  EXPECT_EQ(html.find("error-PID"), std::string::npos);
  // The sex's reason once, after its last choice; both choices point at it.
  auto cuenta = [&](const std::string& trozo) {
    size_t n = 0;
    for (size_t p = html.find(trozo); p != std::string::npos; p = html.find(trozo, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(cuenta("id=\"error-SEXO\""), 1u);
  EXPECT_EQ(cuenta("aria-describedby=\"error-SEXO\""), 2u);
}

// The sheet names a coded field by its description.
TEST_F(Formularios, DescriptionOfACodedField) {
  struct Caso {
    const char* valor;
    const char* descripcion;
  } casos[] = {
      {"M02|Dr. Ib\xE1\xF1" "ez", "Dr. Ib\xE1\xF1" "ez"}, {"M03", "Dr. &lt;L\xF3pez&gt;"}, {"M99", "M99"}, {"", ""}};
  for (const auto& c : casos) {
    m->ListCampos.Limpia();
    m->ListCampos.Pon("DEMO1", c.valor);
    EXPECT_EQ(DescripcionCampo(*m, "DEMO1"), c.descripcion) << c.valor;
  }
}

}  // namespace vv
