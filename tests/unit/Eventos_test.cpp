// The external reports service client: its messages byte for byte, the
// reading of answers, and whole exchanges with the fake service on loopback
// (listings, reports, chunked answers, faults, garbage, cut, huge, slow and
// silent answers, a service that is down).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "tests/Loopback.h"
#include "tests/ServicioFalso.h"
#include "web/Viduzaduda.h"
#include "web/pages/Eventos.h"
#include "web/pages/SoapInformes.h"

namespace vv {
namespace {

const char* const kNs = "http://tempuri.org/";

// What follows the empty line of an HTTP message.
std::string CuerpoDe(const std::string& mensaje) {
  size_t p = mensaje.find("\r\n\r\n");
  return p == std::string::npos ? "" : mensaje.substr(p + 4);
}

TEST(SoapInformes, EscapaXmlSoloAmpersandYAngulos) {
  struct Caso {
    const char* entrada;
    const char* salida;
  } casos[] = {{"DNI=123|Perfil=A", "DNI=123|Perfil=A"},
               {"a<b", "a&lt;b"},
               {"a>b&c", "a&gt;b&amp;c"},
               {"\"'", "\"'"},
               {"\xD1", "\xD1"}};
  for (const auto& c : casos) EXPECT_EQ(EscapaXml(c.entrada), c.salida) << c.entrada;
}

TEST(SoapInformes, CuerpoDelListadoLineaALinea) {
  EXPECT_EQ(CuerpoListado(kNs, "Perfil=P1|Apellidos=A<B", "C1"),
            "<?xml version=\"1.0\"?>\r\n"
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
            "<s:Body><ObtenerListado_Particular xmlns=\"http://tempuri.org/\">\r\n"
            "<Parametros>Perfil=P1|Apellidos=A&lt;B</Parametros><Centro>C1</Centro></ObtenerListado_Particular>\r\n"
            "</s:Body>\r\n"
            "</s:Envelope>\r\n"
            "\r\n");
}

TEST(SoapInformes, CuerpoDelInformeLineaALinea) {
  EXPECT_EQ(CuerpoInforme(kNs, "C1", "7001", "20240301"),
            "<?xml version=\"1.0\"?>\r\n"
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
            "<s:Body> <ObtenerInforme_Particular xmlns=\"http://tempuri.org/\">\r\n"
            "<Parametros>7001|20240301</Parametros>\r\n"
            "<Centro>C1</Centro>\r\n"
            "<IncluirAdjuntos>true</IncluirAdjuntos>\r\n"
            "<Stream></Stream>\r\n"
            "</ObtenerInforme_Particular>\r\n"
            "</s:Body>\r\n"
            "</s:Envelope>\r\n"
            "\r\n");
}

TEST(SoapInformes, PeticionEnUtf8ConSuLongitud) {
  std::string cuerpo = CuerpoListado(kNs, "X", "ESPA\xD1" "A");
  std::string p = PeticionHttp("servidor.lab", kNs, "ObtenerListado_Particular", cuerpo);
  std::string enviado = CuerpoDe(p);
  EXPECT_NE(enviado.find("<Centro>ESPA\xC3\x91" "A</Centro>"), std::string::npos);
  EXPECT_EQ(enviado.size(), cuerpo.size() + 1);
  EXPECT_EQ(p.substr(0, p.find("\r\n\r\n") + 4),
            "POST /WS_Informes/InformeNET.svc HTTP/1.1\r\n"
            "Host: servidor.lab\r\n"
            "Content-Type: text/xml; charset=utf-8\r\n"
            "Content-Length: " + std::to_string(enviado.size()) + "\r\n"
            "Connection: close\r\n"
            "SOAPAction: \"http://tempuri.org/IInformeNET/ObtenerListado_Particular\"\r\n"
            "\r\n");
}

TEST(SoapInformes, ValorDeElemento) {
  struct Caso {
    const char* texto;
    const char* valor;
  } casos[] = {{"<NIF>123</NIF>", "123"},
               {"<nif>abc</nif>", "abc"},
               {"<R><NIF/><X><NIF>123</NIF>", ""},
               {"<NIF>123</NIF><NIF/>", "123"},
               {"<OTRO>1</OTRO>", ""},
               {"<NIF>sin cierre", "sin cierre"}};
  for (const auto& c : casos) EXPECT_EQ(ValorElemento(c.texto, "<NIF>"), c.valor) << c.texto;
}

// A listing answer body whose result document is `doc`, escaped as the
// service sends it.
std::string Listado(const std::string& doc) {
  std::string e;
  for (char c : doc) e += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  return "<s:Envelope><s:Body><ObtenerListado_ParticularResponse><ObtenerListado_ParticularResult>" + e +
         "</ObtenerListado_ParticularResult></ObtenerListado_ParticularResponse></s:Body></s:Envelope>";
}

TEST(SoapInformes, ListadoOrdenadoPorIngreso) {
  std::string doc =
      "<L><NIF>1Z</NIF><NOMBRE>ANA</NOMBRE><APELLIDOS>SOL</APELLIDOS><FNACIMIENTO>19900101</FNACIMIENTO><SEXO>M</SEXO>"
      "<I><REFERENCIA>3</REFERENCIA><FINGRESO>20240301</FINGRESO><FEMISION>20240302</FEMISION><ESTADO>4</ESTADO></I>"
      "<I><REFERENCIA>1</REFERENCIA><FINGRESO>20240101</FINGRESO><FEMISION/><ESTADO>1</ESTADO></I>"
      "<I><REFERENCIA>2</REFERENCIA><FINGRESO>20240201</FINGRESO><FEMISION>20240203</FEMISION><ESTADO>3</ESTADO>"
      "<CODIGOINTERNET>K2</CODIGOINTERNET></I></L>";
  TListado l = LeeListado(Listado(doc));
  EXPECT_EQ(l.Nif, "1Z");
  EXPECT_EQ(l.Apellidos, "SOL");
  EXPECT_EQ(l.Sexo, "M");
  ASSERT_EQ(l.Lista.size(), 3u);
  EXPECT_EQ(l.Lista[0], "20240101|1||1");
  EXPECT_EQ(l.Lista[1], "20240201|2|20240203|3");
  EXPECT_EQ(l.Lista[2], "20240301|3|20240302|4");
  EXPECT_EQ(l.Referencia, "2");
  EXPECT_EQ(l.CodigoInternet, "K2");
}

TEST(SoapInformes, NifAutocerradoDaVacio) {
  TListado l = LeeListado(Listado("<L><NIF/><NOMBRE>ANA</NOMBRE><I><NIF>9X</NIF><REFERENCIA>1</REFERENCIA></I></L>"));
  EXPECT_EQ(l.Nif, "");
  EXPECT_EQ(l.Nombre, "ANA");
  EXPECT_TRUE(LeeListado("<html>nada</html>").Lista.empty());
}

TEST(SoapInformes, ListadoCompletoSinOrdenar) {
  std::string doc =
      "<L><PACIENTE><REFERENCIA>9</REFERENCIA><FINGRESO>20240301</FINGRESO><FEMISION/><NIF>1Z</NIF><NOMBRE>ANA</NOMBRE>"
      "<APELLIDOS>SOL</APELLIDOS><SEXO>M</SEXO><FNACIMIENTO>19900101</FNACIMIENTO><ESTADO>2</ESTADO>"
      "<CODIGOINTERNET>K9</CODIGOINTERNET></PACIENTE><PACIENTE><REFERENCIA>1</REFERENCIA></PACIENTE></L>";
  std::vector<std::string> l = LeeListadoCompleto(Listado(doc));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], "9|20240301||1Z|ANA|SOL|M|19900101|2|K9");
  EXPECT_EQ(l[1], "1|||||||||");
  EXPECT_EQ(PartesBarra(l[0]).size(), 10u);
}

TEST(SoapInformes, RespuestasHttp) {
  TRespuestaHttp r = LeeRespuestaHttp("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef");
  EXPECT_EQ(r.estado, 200);
  EXPECT_EQ(r.cuerpo, "abc");
  r = LeeRespuestaHttp("HTTP/1.1 500 Error\r\ntransfer-encoding: Chunked\r\n\r\n3\r\nabc\r\na;x=1\r\n0123456789\r\n0\r\n\r\n");
  EXPECT_EQ(r.estado, 500);
  EXPECT_EQ(r.cuerpo, "abc0123456789");
  EXPECT_EQ(LeeRespuestaHttp("HTTP/1.0 200 OK\r\n\r\nhasta el cierre").cuerpo, "hasta el cierre");
  struct Caso {
    std::string crudo;
    const char* mensaje;
  } malos[] = {{"", "no ha respondido"},
               {std::string("\x00\xFFGARBAGE", 9), "no v\xE1lida"},
               {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "incompleta"},
               {"HTTP/1.1 200 OK\r\nContent-Le", "incompleta"},
               {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", "incompleta"},
               {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "no v\xE1lida"},
               {"HTTP/1.1 2x OK\r\n\r\n", "no v\xE1lida"}};
  for (const auto& c : malos) {
    try {
      LeeRespuestaHttp(c.crudo);
      ADD_FAILURE() << c.crudo;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.mensaje), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(MotivoFallo("<s:Fault><faultstring xml:lang=\"es\">Roto</faultstring></s:Fault>"), "Roto");
  EXPECT_EQ(MotivoFallo("<s:Envelope/>"), "");
}

// An answer cut at any byte, or with any byte changed, is read or refused
// with vv::Error: never a crash or an endless loop.
TEST(SoapInformes, RespuestasCortadasOAlteradas) {
  std::string doc = "&lt;PACIENTE&gt;&lt;REFERENCIA&gt;1&lt;/REFERENCIA&gt;&lt;NIF/&gt;&lt;FINGRESO&gt;2024";
  std::string cuerpo = "<ObtenerListado_ParticularResult>" + doc + "</ObtenerListado_ParticularResult>"
                       "<ObtenerInforme_ParticularResponse><Stream>JVBERi0x</Stream>";
  std::string crudo = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (size_t p = 0; p < cuerpo.size(); p += 13) {
    std::string trozo = cuerpo.substr(p, 13);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%zx\r\n", trozo.size());
    crudo += hex + trozo + "\r\n";
  }
  crudo += "0\r\n\r\n";
  ASSERT_EQ(LeeRespuestaHttp(crudo).cuerpo, cuerpo);
  auto lee = [](const std::string& r) {
    try {
      std::string c = LeeRespuestaHttp(r).cuerpo;
      LeeListado(c);
      LeeListadoCompleto(c);
      MotivoFallo(c);
      LeeInforme(c);
    } catch (const Error&) {
    }
  };
  for (size_t n = 0; n <= crudo.size(); ++n) lee(crudo.substr(0, n));
  for (size_t i = 0; i < crudo.size(); ++i)
    for (char c : {'\0', '<', '>', '/', 'f', '\r', '\xFF'}) {
      std::string r = crudo;
      r[i] = c;
      lee(r);
    }
}

TEST(SoapInformes, InformeEnBase64) {
  std::string r = "<ObtenerInforme_ParticularResponse xmlns=\"x\"><ObtenerInforme_ParticularResult>&lt;OK&gt;"
                  "</ObtenerInforme_ParticularResult><Stream>JVBE\r\nRi0x</Stream></ObtenerInforme_ParticularResponse>";
  EXPECT_EQ(LeeInforme(r), "%PDF-1");
  EXPECT_FALSE(EsErrorAnalisis(r));
  EXPECT_TRUE(EsErrorAnalisis("&lt;ERROR&gt;ErrorAnalisis&lt;/ERROR&gt;"));
  EXPECT_THROW(LeeInforme("<obtenerinforme_x><Stream>@@@</Stream>"), Error);
}

TEST(SoapInformes, Utf8AWindows1252) {
  EXPECT_EQ(Texto1252DeUtf8("PE\xC3\x91" "A \xE2\x82\xAC"), "PE\xD1" "A \x80");
  EXPECT_EQ(Texto1252DeUtf8("\xE4\xB8\xAD|\xC3"), "?|?");
  EXPECT_EQ(Texto1252DeUtf8(Utf8De1252("\x80\x9F\xA0\xFF")), "\x80\x9F\xA0\xFF");
}

// A program directory with sglac.txt (named in mixed case) pointing to the
// fake service, and a settings file with short time limits.
class ServicioInformes : public ::testing::Test {
 protected:
  void SetUp() override {
    char plantilla[] = "/tmp/vveventos.XXXXXX";
    dir = mkdtemp(plantilla);
    Ajustes(servicio.Puerto());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Ajustes(int puerto) {
    std::ofstream(dir + "/Sglac.TXT") << "IP=127.0.0.1\r\nPORT=" << puerto << "\r\nCENTRO=VORTANELA\r\n";
    std::ofstream(dir + "/varuvaro.ini") << "[SGLAC]\r\nESPACIONOMBRES=http://lab.example/informes/\r\nESPERA=1500\r\n";
  }

  test::ServicioFalso servicio;
  std::string dir;
};

TEST_F(ServicioInformes, LeeSusAjustes) {
  TVIDUZADUDA m(dir);
  TEventos e(m);
  EXPECT_TRUE(e.Configurado());
  EXPECT_EQ(e.Ip, "127.0.0.1");
  EXPECT_EQ(e.Puerto, servicio.Puerto());
  EXPECT_EQ(e.Centro, "VORTANELA");
  EXPECT_EQ(e.EspacioNombres, "http://lab.example/informes/");
  EXPECT_EQ(e.EsperaRespuestaMs, 1500);
  std::filesystem::remove(dir + "/Sglac.TXT");
  TEventos sin(m);
  EXPECT_FALSE(sin.Configurado());
  sin.ObtenListado("12345678Z", "VORTANELA");
  EXPECT_TRUE(sin.Lista.empty());
  EXPECT_EQ(servicio.Peticiones(), 0);
}

TEST_F(ServicioInformes, ListadoDeUnPaciente) {
  TVIDUZADUDA m(dir);
  TEventos e(m);
  for (const char* modo : {"normal", "chunked"}) {
    servicio.Modo(modo);
    e.ObtenListado("12345678Z", "VORTANELA");
    EXPECT_EQ(e.Fallo, "") << modo;
    ASSERT_EQ(e.Lista.size(), 3u) << modo;
    EXPECT_EQ(e.Lista[0], "20240115081500|7003|20240116100000|3");
    EXPECT_EQ(e.Lista[1], "20240220110000|7002||1");
    EXPECT_EQ(e.Lista[2], "20240301093000|7001|20240302120000|4");
    EXPECT_EQ(e.Nif, "12345678Z");
    EXPECT_EQ(e.Nombre, "MAR\xCD" "A");
    EXPECT_EQ(e.Apellidos, "PE\xD1" "A G\xD3MEZ");
  }
  std::string esperado =
      "POST /WS_Informes/InformeNET.svc HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n"
      "Content-Type: text/xml; charset=utf-8\r\n"
      "Content-Length: 281\r\n"
      "Connection: close\r\n"
      "SOAPAction: \"http://lab.example/informes/IInformeNET/ObtenerListado_Particular\"\r\n"
      "\r\n"
      "<?xml version=\"1.0\"?>\r\n"
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
      "<s:Body><ObtenerListado_Particular xmlns=\"http://lab.example/informes/\">\r\n"
      "<Parametros>12345678Z</Parametros><Centro>VORTANELA</Centro></ObtenerListado_Particular>\r\n"
      "</s:Body>\r\n"
      "</s:Envelope>\r\n"
      "\r\n";
  EXPECT_EQ(servicio.Peticion(1), esperado);
  EXPECT_EQ(CuerpoDe(esperado).size(), 281u);
}

TEST_F(ServicioInformes, CaracteresEspecialesEnLaPeticion) {
  TVIDUZADUDA m(dir);
  TEventos e(m);
  e.ObtenListado("A<B", "ESPA\xD1" "A");
  std::string p = servicio.Peticion(1);
  std::string cuerpo = CuerpoDe(p);
  EXPECT_NE(cuerpo.find("<Parametros>A&lt;B</Parametros><Centro>ESPA\xC3\x91" "A</Centro>"), std::string::npos);
  EXPECT_NE(p.find("Content-Length: " + std::to_string(cuerpo.size()) + "\r\n"), std::string::npos);
  EXPECT_TRUE(e.Lista.empty());
  EXPECT_EQ(e.Fallo, "");
}

TEST_F(ServicioInformes, ListadoCompletoDeUnCentro) {
  TVIDUZADUDA m(dir);
  TEventos e(m);
  auto l = e.ObtenListadoCompleto("Perfil=P|FechaInicio=20240301|FechaFin=20240331", "CENTRO2");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], "7101|20240305080000|20240306090000|87654321X|JUAN|L\xD3PEZ RU\xCDZ|H|19751224|3|K7101");
  EXPECT_NE(servicio.Peticion(1).find("<Parametros>Perfil=P|FechaInicio=20240301|FechaFin=20240331</Parametros>"),
            std::string::npos);
}

TEST_F(ServicioInformes, InformeDecodificado) {
  TVIDUZADUDA m(dir);
  TEventos e(m);
  for (const char* modo : {"normal", "chunked"}) {
    servicio.Modo(modo);
    ASSERT_TRUE(e.ObtenInforme("VORTANELA", "7001", "20240301")) << e.Respuesta;
    EXPECT_EQ(e.Informe.substr(0, 8), "%PDF-1.4");
    EXPECT_NE(e.Informe.find("Informe externo 7001 del 20240301"), std::string::npos);
  }
  std::string p = servicio.Peticion(1);
  EXPECT_NE(p.find("SOAPAction: \"http://lab.example/informes/IInformeNET/ObtenerInforme_Particular\"\r\n\r\n"
                   "<?xml version=\"1.0\"?>\r\n"),
            std::string::npos);
  EXPECT_NE(p.find("<s:Body> <ObtenerInforme_Particular xmlns=\"http://lab.example/informes/\">\r\n"
                   "<Parametros>7001|20240301</Parametros>\r\n<Centro>VORTANELA</Centro>\r\n"),
            std::string::npos);
  EXPECT_FALSE(e.ObtenInforme("VORTANELA", "9999", "20240301"));
  EXPECT_EQ(e.Informe, "");
  EXPECT_EQ(e.Respuesta, "<html><body><br><h2>\xA1" "An\xE1lisis no encontrado!</h2></body></html>");
  EXPECT_FALSE(e.ObtenInforme("CENTRO2", "7001", "20240301"));
}

// Every way the service can fail gives a clear reason, no report and no
// listing, and never holds the request beyond the time limit.
TEST_F(ServicioInformes, FallosDelServicio) {
  struct Caso {
    const char* modo;
    const char* motivo;
  } casos[] = {{"fallo", "Error interno del servicio de informes"},
               {"basura", "no v\xE1lida"},
               {"corta", "incompleta"},
               {"enorme", "demasiado larga"},
               {"lento", "Tiempo agotado"},
               {"mudo", "Tiempo agotado"}};
  TVIDUZADUDA m(dir);
  TEventos e(m);
  for (const auto& c : casos) {
    servicio.Modo(c.modo);
    EXPECT_FALSE(e.ObtenInforme("VORTANELA", "7001", "20240301")) << c.modo;
    EXPECT_NE(e.Fallo.find(c.motivo), std::string::npos) << c.modo << ": " << e.Fallo;
    EXPECT_NE(e.Respuesta.find("<h2>"), std::string::npos) << c.modo;
    e.ObtenListado("12345678Z", "VORTANELA");
    EXPECT_TRUE(e.Lista.empty()) << c.modo;
    EXPECT_NE(e.Fallo.find(c.motivo), std::string::npos) << c.modo << ": " << e.Fallo;
    try {
      e.ObtenListadoCompleto("Perfil=P", "VORTANELA");
      ADD_FAILURE() << c.modo;
    } catch (const Error& ex) {
      EXPECT_NE(std::string(ex.what()).find(c.motivo), std::string::npos) << ex.what();
    }
  }
}

TEST_F(ServicioInformes, ServicioCaido) {
  int puerto = 0;
  int fd = test::EscuchaLoopback(1, puerto);
  ASSERT_GE(fd, 0);
  close(fd);
  Ajustes(puerto);
  TVIDUZADUDA m(dir);
  TEventos e(m);
  EXPECT_FALSE(e.ObtenInforme("VORTANELA", "7001", "20240301"));
  EXPECT_NE(e.Fallo.find("No se puede conectar con 127.0.0.1"), std::string::npos) << e.Fallo;
  EXPECT_THROW(e.ObtenListadoCompleto("Perfil=P", "VORTANELA"), Error);
}

}  // namespace
}  // namespace vv
