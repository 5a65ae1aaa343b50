// Walks through the request form and the administration pages in a real
// browser (headless Chromium) on a demo site served by lighttpd: a doctor
// sends the demo request form with only a record number and is told beside
// each field what is missing, then fills it in and gets the appointment
// sheet, with names and a request number; the administrator creates a group
// and a user, who then logs in and sees what the group allows. A page of the
// site's web root drives the pages in a frame, step by step, as a person
// would: typing, ticking, clicking.
// Screenshots are left in the build directory (solicitud-*.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "Site.h"
#include "platform/Files.h"

using vv::test::Escucha;
using vv::test::PuertoLibre;
using vv::test::Servidor;
using vv::test::Shell;
using vv::test::Site;

namespace {

// The driver: runs the steps one per page load of the frame and writes what
// the last one returns (or the failure) into <pre id="r">.
std::string Conductor(const std::string& pasos) {
  return "<!DOCTYPE html><html><head><meta charset=\"windows-1252\"></head><body>"
         "<pre id=\"r\">sin terminar</pre><iframe id=\"f\" style=\"width:1240px;height:2400px;border:0\"></iframe>"
         "<script>\n"
         "var pasos = [\n" + pasos + "\n];\n"
         "var i = 0, f = document.getElementById('f'), r = document.getElementById('r');\n"
         "function campo(d, n) { var c = d.getElementsByName(n)[0]; if (!c) throw new Error('sin campo ' + n); return c; }\n"
         "function pon(d, n, v) { campo(d, n).value = v; }\n"
         "function marca(d, n) { campo(d, n).click(); }\n"
         "function pulsa(d, sel) { var b = d.querySelector(sel); if (!b) throw new Error('sin ' + sel); b.click(); }\n"
         "f.onload = function() {\n"
         "  var d = f.contentDocument;\n"
         "  r.textContent = 'sin terminar: paso ' + (i + 1) + ' en ' + d.title;\n"
         "  try { var fin = pasos[i++](d); if (fin !== undefined) r.textContent = 'FIN ' + fin; }\n"
         "  catch (e) { r.textContent = 'ERROR en el paso ' + i + ': ' + e.message + '\\n' + d.body.innerText; }\n"
         "};\n"
         "f.src = '/cgi-bin/varuvaro';\n"
         "</script></body></html>";
}

class NavegadorFormularios : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v chromium").empty() || Shell("command -v lighttpd").empty())
      GTEST_SKIP() << "chromium o lighttpd no instalados (install/deps.sh test)";
    puerto_ = PuertoLibre();
    site_ = std::make_unique<Site>(true, "--port " + std::to_string(puerto_));
    servidor_ = std::make_unique<Servidor>(*site_, puerto_);
    for (int i = 0; i < 50 && !Escucha(puerto_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(Escucha(puerto_));
  }
  void TearDown() override {
    servidor_.reset();
    site_.reset();
  }
  std::string Chromium(const std::string& pagina, int ancho, const std::string& opcion) {
    return Shell(vv::test::OrdenChromium(*site_, ancho, 2400, 20000, 120) + opcion + " 'http://127.0.0.1:" +
                 std::to_string(puerto_) + "/" + pagina + "' 2>/dev/null");
  }
  // Runs the steps and answers the text the driver ends with.
  std::string Recorre(const std::string& nombre, const std::string& pasos) {
    vv::WriteWholeFile(site_->Dir() + "/www/" + nombre + ".html", Conductor(pasos));
    std::string dom = Chromium(nombre + ".html", 1280, "--dump-dom");
    size_t i = dom.find("<pre id=\"r\">");
    if (i == std::string::npos) return dom.substr(0, 2000);
    i += 12;
    return dom.substr(i, dom.find("</pre>", i) - i);
  }
  void Captura(const std::string& url, int ancho, const std::string& png) {
    std::string ruta = std::string(VV_BUILD_DIR) + "/" + png;
    unlink(ruta.c_str());
    Chromium(url, ancho, "--screenshot=" + ruta);
    auto imagen = vv::ReadWholeFile(ruta);
    ASSERT_TRUE(imagen.has_value()) << png;
    EXPECT_EQ(imagen->substr(1, 3), "PNG");
  }

  int puerto_ = 0;
  std::unique_ptr<Site> site_;
  std::unique_ptr<Servidor> servidor_;
};

const char* const kEntraDoctora =
    "function(d) { pon(d, 'USR', 'drapena'); pon(d, 'PWD', 'pena2024'); d.forms[0].submit(); },\n";

TEST_F(NavegadorFormularios, ADoctorFillsInAndSendsTheRequestForm) {
  std::string fin = Recorre("doctora", std::string(kEntraDoctora) +
      "function(d) { pulsa(d, 'input[alt=\"Solicitud de An\\u00e1lisis\"]'); },\n"
      "function(d) { pulsa(d, 'input[alt^=\"Crear Solicitud\"]'); },\n"
      "function(d) { pon(d, 'PID', '777001'); pulsa(d, 'button[type=submit]'); },\n"
      "function(d) {\n"
      "  var apellido = campo(d, 'APE1'), motivo = d.getElementById('error-APE1');\n"
      "  if (!motivo || apellido.getAttribute('aria-describedby') !== 'error-APE1' ||\n"
      "      apellido.getAttribute('aria-invalid') !== 'true') throw new Error('sin motivo junto al apellido');\n"
      "  if (d.querySelector('.mensaje').textContent.indexOf('La solicitud no se ha enviado') !== 0)\n"
      "    throw new Error('sin aviso de la solicitud rechazada');\n"
      "  if (campo(d, 'PID').value !== '777001') throw new Error('la historia se perdi\u00f3');\n"
      "  if (d.getElementById('error-PID')) throw new Error('la historia no falta');\n"
      "  pon(d, 'PID', '777001'); pon(d, 'APE1', 'Garc\\u00eda'); pon(d, 'APE2', 'L\\u00f3pez');\n"
      "  pon(d, 'NOMBRE', 'Luc\\u00eda'); pon(d, 'FNAC', '03/05/1971');\n"
      "  d.querySelector('input[name=SEXO][value=M]').click();\n"
      "  campo(d, 'DEMO8').selectedIndex = 2;\n"
      "  marca(d, 'PRU-GLU'); marca(d, 'PRU-PLIP'); marca(d, 'PRU-UROC');\n"
      "  d.querySelector('input[name=DEMO3][value^=U]').click();\n"
      "  pon(d, 'OBSERVA', 'Ayunas <script>alert(1)<\\/script>');\n"
      "  if (!campo(d, 'PRU-HEMOGRAMA').checked) throw new Error('el hemograma viene marcado en una solicitud nueva');\n"
      "  pulsa(d, 'button[type=submit]');\n"
      "},\n"
      "function(d) {\n"
      "  var marcadas = [];\n"
      "  d.querySelectorAll('input[type=checkbox]:checked').forEach(function(c) { marcadas.push(c.value); });\n"
      "  var urg = d.querySelector('input[name=DEMO3]:checked');\n"
      "  if (campo(d, 'DEMO0').value !== 'PRIV|Consultas privadas') throw new Error('centro perdido: ' + campo(d, 'DEMO0').value);\n"
      "  return d.querySelector('h2').textContent + '|' + d.querySelector('dl').innerText.replace(/\\n/g, ';') + '|' +\n"
      "         marcadas.join(',') + '|' + (urg ? urg.value : '') + '|' + d.querySelectorAll('script').length;\n"
      "}");
  EXPECT_EQ(fin.rfind("FIN Hoja de citaci", 0), 0u) << fin;
  EXPECT_NE(fin.find("777001"), std::string::npos) << fin;
  EXPECT_NE(fin.find("Garc\xC3\xAD" "a L\xC3\xB3pez, Luc\xC3\xAD" "a"), std::string::npos) << fin;
  EXPECT_NE(fin.find("Mujer"), std::string::npos) << fin;
  // Shown as text (the dump writes the text's "<" as "&lt;" again).
  EXPECT_NE(fin.find("Observaciones;Ayunas &lt;script&gt;alert(1)&lt;/script&gt;|"), std::string::npos) << fin;
  EXPECT_NE(fin.find("|HEMOGRAMA,GLU,PLIP,UROC|U|Urgente|"), std::string::npos) << fin;
  // The sheet names doctor and centre and carries its request number.
  EXPECT_NE(fin.find("dico;Dra. Ana Pe\xC3\xB1" "a Castell\xC3\xB3;Centro;Consultas privadas;"), std::string::npos) << fin;
  EXPECT_TRUE(std::regex_search(fin, std::regex("Solicitud;[0-9]{10};N"))) << fin;
  // The sheet's own scripts only (its inline one and the portal's shared
  // file): the typed one stayed text.
  EXPECT_EQ(fin.substr(fin.rfind('|')), "|2") << fin;

  std::string sesion = Shell("ls " + site_->Dir() + "/sesion/*_DRAPENA_*.AUTH 2>/dev/null | head -1");
  while (!sesion.empty() && (sesion.back() == '\n')) sesion.pop_back();
  sesion = sesion.substr(sesion.rfind('/') + 1);
  sesion = sesion.substr(0, sesion.rfind('.'));
  ASSERT_FALSE(sesion.empty());
  std::string url = "cgi-bin/varuvaro?SESIONID=" + sesion + "&ACCION=PETICION&MODO=C&PID=777001&PRUEBAS=%2BGLU%5C%2BTSH%5C";
  Captura(url, 1280, "solicitud-1280.png");
  Captura(url, 390, "solicitud-390.png");
}

TEST_F(NavegadorFormularios, AnAdministratorCreatesAGroupAndAUserWhoLogsIn) {
  std::string fin = Recorre("admin",
      "function(d) { pon(d, 'USR', 'ADMIN'); pon(d, 'PWD', 'demo-admin'); d.forms[0].submit(); },\n"
      "function(d) { pulsa(d, 'input[alt=\"Configuraci\\u00f3n Centros\"]'); },\n"
      "function(d) { pulsa(d, 'input[alt=\"Crear Grupo\"]'); },\n"
      "function(d) {\n"
      "  pon(d, 'CODIGO', 'clinsur'); pon(d, 'DESCRIPCION', 'Cl\\u00ednica del Sur');\n"
      "  pon(d, 'CONDICION', 'DEMO0=\"C02\"'); pon(d, 'FILTROS', 'Urgentes=DEMO3=\"U\"\\nTodos=*');\n"
      "  marca(d, 'CONSULTA'); campo(d, 'PETICIONES').value = 'S'; marca(d, 'CATALOGO');\n"
      "  campo(d, 'MODELO1').value = 'RUTINA'; campo(d, 'MODELO2').value = 'VOLANTE';\n"
      "  pon(d, 'XCLAVE1', 'Sur-2026'); pon(d, 'XCLAVE2', 'Sur-2026');\n"
      "  pulsa(d, 'button[type=submit]');\n"
      "},\n"
      "function(d) {\n"
      "  if (d.body.innerText.indexOf('CLINSUR') < 0) throw new Error('el grupo no est\\u00e1 en la lista');\n"
      "  pulsa(d, 'input[onclick=\"return check(\\'CLINSUR\\')\"]');\n"
      "},\n"
      "function(d) {\n"
      "  if (campo(d, 'PETICIONES').value !== 'S' || !campo(d, 'CONSULTA').checked || campo(d, 'ESTADO').checked)\n"
      "    throw new Error('el grupo no vuelve como se guard\\u00f3');\n"
      "  pulsa(d, 'input[alt=\"Men\\u00fa Principal\"]');\n"
      "},\n"
      "function(d) { pulsa(d, 'input[alt=\"Men\\u00fa Principal\"]'); },\n"
      "function(d) { pulsa(d, 'input[alt=\"Configuraci\\u00f3n de Usuarios\"]'); },\n"
      "function(d) { pulsa(d, 'input[alt=\"Crear Usuario\"]'); },\n"
      "function(d) {\n"
      "  pon(d, 'CODIGO', 'drsur'); pon(d, 'DESCRIPCION', 'Dr. Sur');\n"
      "  campo(d, 'GRUPO').value = 'CLINSUR';\n"
      "  pon(d, 'XCLAVE1', 'una'); pon(d, 'XCLAVE2', 'otra');\n"
      "  d.getElementById('usuario').onsubmit = null;\n"
      "  pulsa(d, 'button[type=submit]');\n"
      "},\n"
      "function(d) {\n"
      "  if (d.querySelector('.mensaje').textContent !== 'Clave Incorrecta') throw new Error('sin aviso de claves');\n"
      "  pon(d, 'XCLAVE1', 'Sur-medico'); pon(d, 'XCLAVE2', 'Sur-medico');\n"
      "  pulsa(d, 'button[type=submit]');\n"
      "},\n"
      "function(d) {\n"
      "  if (d.body.innerText.indexOf('DRSUR') < 0) throw new Error('el usuario no est\\u00e1 en la lista');\n"
      "  pulsa(d, 'input[alt=\"Salir\"]');\n"
      "},\n"
      "function(d) { pon(d, 'USR', 'drsur'); pon(d, 'PWD', 'sur-medico'); d.forms[0].submit(); },\n"
      "function(d) {\n"
      "  var menus = [];\n"
      "  d.querySelectorAll('td.letramenu').forEach(function(t) { menus.push(t.textContent); });\n"
      "  return d.querySelector('.aviso').innerText + '|' + menus.join(',');\n"
      "}");
  EXPECT_EQ(fin.rfind("FIN Usuario DRSUR", 0), 0u) << fin;
  EXPECT_NE(fin.find("Cl\xC3\xADnica del Sur"), std::string::npos) << fin;
  EXPECT_NE(fin.find("|Consulta de Resultados,Solicitud de An\xC3\xA1lisis,Cat\xC3\xA1logo del Laboratorio,"
                     "Cambio de Contrase\xC3\xB1" "a"),
            std::string::npos)
      << fin;
}

}  // namespace
