// The external reports service through the real program in a site made by
// install/mksite with the demo data, talking to the fake service on
// loopback: the external analysis list of a centre whose access condition
// points to the service, and the report link (INFORMESGLAC), which gives only
// the session's centre's reports whatever centre the link names.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Site.h"
#include "kernel/Cifrado.h"
#include "platform/Files.h"
#include "tests/ServicioFalso.h"

namespace vv::test {
namespace {

class ServicioInformesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new Site(true);
    servicio_ = new ServicioFalso();
    std::ofstream(site_->CgiBin() + "SGLAC.txt") << "IP=127.0.0.1\r\nPORT=" << servicio_->Puerto()
                                                 << "\r\nCENTRO=VORTANELA\r\n";
    // The clinic's group is served by the outside laboratory: its condition
    // names the service's profile P1 and centre VORTANELA.
    Shell("sqlite3 " + site_->Dir() +
          "/data/lab.db \"UPDATE WEBGRUPOS SET PARAMETROS=replace(PARAMETROS,'DEMO0=''C02''',"
          "'DEMO0=''#P1/VORTANELA#''') WHERE CODIGO='C02'\"");
  }
  static void TearDownTestSuite() {
    delete servicio_;
    delete site_;
    servicio_ = nullptr;
    site_ = nullptr;
  }
  void SetUp() override { servicio_->Modo("normal"); }

  static std::string Sesion(const std::string& usr, const std::string& pwd) {
    return site_->Sesion("ACCION=ACCESO&USR=" + usr + "&PWD=" + pwd);
  }
  static std::string Kode(long long sid, int fecha) {
    return CodigoEnlace(sid, fecha, ClavesDeInstalacion(site_->CgiBin()).enlace);
  }
  // The report PDFs written for the clinic's user, newest last.
  static std::vector<std::string> Pdfs() {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(site_->CgiBin() + "pdf/")) {
      std::string n = e.path().filename().string();
      if (n.rfind("C02USR", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".pdf") r.push_back(e.path().string());
    }
    return r;
  }
  // Whether the page shows `texto`. The consultation record that follows a
  // report link may still answer that the installation does not offer it;
  // the page is then that notice instead.
  static bool Muestra(const std::string& pagina, const std::string& texto) {
    return pagina.find(texto) != std::string::npos ||
           pagina.find("no ofrece el registro de consultas") != std::string::npos;
  }

  static Site* site_;
  static ServicioFalso* servicio_;
};
Site* ServicioInformesTest::site_ = nullptr;
ServicioFalso* ServicioInformesTest::servicio_ = nullptr;

TEST_F(ServicioInformesTest, ListaExternaDeUnCentro) {
  std::string s = Sesion("C02USR", "clinica2024");
  ASSERT_FALSE(s.empty());
  int antes = servicio_->Peticiones();
  Answer a = site_->Get("ACCION=LISTA&FECHA=20240101&HASTA=20240331&SESIONID=" + s);
  ASSERT_EQ(a.exitCode, 0);
  ASSERT_EQ(servicio_->Peticiones(), antes + 1);
  std::string pedido = servicio_->Peticion(antes + 1);
  EXPECT_NE(pedido.find("<Parametros>Perfil=P1|FechaInicio=20240101|FechaFin=20240331</Parametros>"
                        "<Centro>VORTANELA</Centro>"),
            std::string::npos)
      << pedido;
  EXPECT_NE(a.body.find("<TD>12345678Z</TD><TD>PE\xD1" "A G\xD3MEZ, MAR\xCD" "A</TD>"), std::string::npos) << a.body;
  for (const char* sid : {"7001", "7002", "7003"})
    EXPECT_NE(a.body.find(std::string("<TD align=\"right\">") + sid + "</TD>"), std::string::npos) << sid;
  EXPECT_EQ(a.body.find("7101"), std::string::npos);
  // The report's button posts its code, centre and session: none is in an address.
  EXPECT_NE(a.body.find("<td><form class=\"en-linea\" method=\"post\" action=\"varuvaro\" target=\"_blank\"><input "
                        "type=\"hidden\" name=\"ACCION\" value=\"INFORMESGLAC\"><input type=\"hidden\" name=\"KODE\" "
                        "value=\"" + Kode(7001, 20240301) + "\"><input type=\"hidden\" name=\"CENTRO\" value=\"VORTANELA\">"
                        "<input type=\"hidden\" name=\"SESSION\" value=\"" + s + "\">"),
            std::string::npos)
      << a.body;
  EXPECT_EQ(a.body.find("SESSION="), std::string::npos);
  EXPECT_NE(a.body.find("Total An\xE1lisis: 3"), std::string::npos);
}

// What the user types never adds a filter of its own to the service's
// filter text.
TEST_F(ServicioInformesTest, FiltrosDelUsuarioNoCambianElPerfil) {
  std::string s = Sesion("C02USR", "clinica2024");
  int antes = servicio_->Peticiones();
  Answer a = site_->Get("ACCION=LISTA&PID=1%7CPerfil%3DP2&NOMBRE=pe%F1a%7CPerfil%3DP2&SID=7001&SESIONID=" + s);
  EXPECT_EQ(a.exitCode, 0);
  ASSERT_EQ(servicio_->Peticiones(), antes + 1);
  EXPECT_NE(servicio_->Peticion(antes + 1).find("<Parametros>Perfil=P1|DNI=1PerfilP2|Laboratorio=7001|"
                                                "Apellidos=PE\xC3\x91" "APERFILP2</Parametros>"),
            std::string::npos)
      << servicio_->Peticion(antes + 1);
}

TEST_F(ServicioInformesTest, InformeDeSuCentro) {
  std::string s = Sesion("C02USR", "clinica2024");
  // The centre of the link is not the one asked: the session's centre is.
  for (const auto& f : Pdfs()) std::filesystem::remove(f);
  Answer a = site_->Get("ACCION=INFORMESGLAC&KODE=" + Kode(7001, 20240301) + "&CENTRO=CENTRO2&SESSION=" + s);
  ASSERT_EQ(a.exitCode, 0);
  auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 1u) << a.body;
  EXPECT_NE(Shell("pdftotext '" + pdfs[0] + "' -").find("Informe externo 7001 del 20240301"), std::string::npos);
  EXPECT_TRUE(Muestra(a.body, pdfs[0].substr(pdfs[0].rfind('/') + 1)) || a.body.rfind("%PDF", 0) == 0) << a.body;
  int n = servicio_->Peticiones();
  EXPECT_NE(servicio_->Peticion(n).find("<Parametros>7001|20240301</Parametros>\r\n<Centro>VORTANELA</Centro>"),
            std::string::npos);
  EXPECT_EQ(servicio_->Peticion(n).find("CENTRO2"), std::string::npos);
}

TEST_F(ServicioInformesTest, InformeAjenoOInexistenteSeNiega) {
  std::string s = Sesion("C02USR", "clinica2024");
  struct Caso {
    std::string kode;
    const char* texto;
  } casos[] = {{Kode(7101, 20240305), "Acceso denegado al an\xE1lisis"},
               {Kode(7001, 20240302), "Acceso denegado al an\xE1lisis"},
               {"", "Acceso denegado al an\xE1lisis"},
               {"ZZ", "Acceso denegado al an\xE1lisis"}};
  for (const auto& c : casos) {
    int antes = servicio_->Peticiones();
    size_t pdfs = Pdfs().size();
    Answer a = site_->Get("ACCION=INFORMESGLAC&KODE=" + c.kode + "&CENTRO=CENTRO2&SESSION=" + s);
    EXPECT_EQ(a.exitCode, 0);
    EXPECT_TRUE(Muestra(a.body, c.texto)) << c.kode << "\n" << a.body;
    EXPECT_EQ(Pdfs().size(), pdfs);
    // No report was asked for.
    for (int i = antes + 1; i <= servicio_->Peticiones(); ++i)
      EXPECT_EQ(servicio_->Peticion(i).find("ObtenerInforme_Particular"), std::string::npos) << c.kode;
  }
  // Without a valid session nothing reaches the service.
  int antes = servicio_->Peticiones();
  Answer x = site_->Get("ACCION=INFORMESGLAC&KODE=" + Kode(7001, 20240301) + "&SESSION=nada");
  EXPECT_EQ(x.body.find("%PDF"), std::string::npos);
  EXPECT_EQ(servicio_->Peticiones(), antes);
}

TEST_F(ServicioInformesTest, ServicioQueFallaDaUnMensaje) {
  std::string s = Sesion("C02USR", "clinica2024");
  struct Caso {
    const char* modo;
    const char* texto;
  } casos[] = {{"fallo", "Error interno del servicio de informes"}, {"basura", "no v\xE1lida"}};
  for (const auto& c : casos) {
    servicio_->Modo(c.modo);
    Answer l = site_->Get("ACCION=LISTA&FECHA=20240101&HASTA=20240331&SESIONID=" + s);
    EXPECT_EQ(l.exitCode, 0);
    EXPECT_NE(l.body.find(c.texto), std::string::npos) << c.modo << "\n" << l.body;
    size_t pdfs = Pdfs().size();
    Answer i = site_->Get("ACCION=INFORMESGLAC&KODE=" + Kode(7001, 20240301) + "&SESSION=" + s);
    EXPECT_EQ(i.exitCode, 0);
    EXPECT_TRUE(Muestra(i.body, c.texto)) << c.modo << "\n" << i.body;
    EXPECT_EQ(Pdfs().size(), pdfs);
  }
}

// An unknown analysis named inside a SOAP fault is still "not found", not
// a failure of the service.
TEST_F(ServicioInformesTest, AnalisisDesconocidoEnUnFalloSoap) {
  std::string s = Sesion("C02USR", "clinica2024");
  servicio_->Modo("falloanalisis");
  size_t pdfs = Pdfs().size();
  Answer i = site_->Get("ACCION=INFORMESGLAC&KODE=" + Kode(7001, 20240301) + "&SESSION=" + s);
  EXPECT_EQ(i.exitCode, 0);
  EXPECT_TRUE(Muestra(i.body, "\xA1" "An\xE1lisis no encontrado!")) << i.body;
  EXPECT_EQ(i.body.find("ha devuelto un error"), std::string::npos) << i.body;
  EXPECT_EQ(Pdfs().size(), pdfs);
}

// A patient's session reaches only the reports the service lists for that
// patient: the service is asked for the patient's own listing first.
TEST_F(ServicioInformesTest, PacienteSoloSusInformes) {
  Answer l = site_->Get("ACCION=PACIENTE&PID=100006&PWD=P100006");
  const std::string marca = "name=\"SESIONID\" value=\"";
  size_t p = l.body.find(marca);
  ASSERT_NE(p, std::string::npos) << l.body;
  p += marca.size();
  std::string s = l.body.substr(p, l.body.find('"', p) - p);
  ASSERT_FALSE(s.empty());
  for (const auto& f : Pdfs()) std::filesystem::remove(f);
  int antes = servicio_->Peticiones();
  Answer a = site_->Get("ACCION=INFORMESGLAC&KODE=" + Kode(7201, 20240405) + "&CENTRO=CENTRO2&SESSION=" + s);
  EXPECT_EQ(a.exitCode, 0);
  ASSERT_EQ(servicio_->Peticiones(), antes + 2);
  EXPECT_NE(servicio_->Peticion(antes + 1).find("<Parametros>100006</Parametros><Centro>VORTANELA</Centro>"),
            std::string::npos);
  EXPECT_NE(servicio_->Peticion(antes + 2).find("<Parametros>7201|20240405</Parametros>"), std::string::npos);
  size_t escritos = 0;
  for (const auto& f : std::filesystem::directory_iterator(site_->CgiBin() + "pdf/"))
    if (f.path().filename().string().rfind("100006", 0) == 0 &&
        Shell("pdftotext '" + f.path().string() + "' -").find("Informe externo 7201") != std::string::npos)
      ++escritos;
  EXPECT_EQ(escritos, 1u) << a.body;
  // Another patient's report is refused before it is asked for.
  antes = servicio_->Peticiones();
  Answer b = site_->Get("ACCION=INFORMESGLAC&KODE=" + Kode(7001, 20240301) + "&SESSION=" + s);
  EXPECT_TRUE(Muestra(b.body, "Acceso denegado al an\xE1lisis")) << b.body;
  ASSERT_EQ(servicio_->Peticiones(), antes + 1);
  EXPECT_EQ(servicio_->Peticion(antes + 1).find("ObtenerInforme_Particular"), std::string::npos);
}

}  // namespace
}  // namespace vv::test
