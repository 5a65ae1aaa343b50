// Mail jobs sent through the real libcurl to the SMTP sink on loopback: the
// job's keys, the secure channel, the attachment, and every failure coming
// back as false with nothing sent.
#include "web/pages/Correo.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/Correo.h"
#include "platform/Log.h"
#include "tests/Sumidero.h"
#include "tests/unit/SitioSesion.h"

namespace vv::prueba {
namespace {

using test::Sumidero;

class Correo : public SitioSesion {
 protected:
  void SetUp() override {
    SitioSesion::SetUp();
    logAnterior = DameLog().Fichero();
    DameLog().SetFichero(cgi + "correo");
  }
  void TearDown() override {
    DameLog().SetFichero(logAnterior);
    SitioSesion::TearDown();
  }
  // The program's settings with the trusted authority and a short time limit.
  void Ajustes(const std::string& ca) {
    Escribe("varuvaro.ini", "[ACCESO]\r\nTIEMPO=15\r\n[CORREO]\r\nCA=" + ca + "\r\nTIEMPO=3\r\n");
  }
  static std::string Trabajo(int puerto, const std::string& extra, const std::string& texto = "texto:\r\n<p>Hola</p>\r\n") {
    return "a=paciente@example.org\r\ncorreo=lab@example.org\r\nasunto=Prueba \xE1\r\nSMTPSRV=127.0.0.1\r\nPORT=" +
           std::to_string(puerto) + "\r\n" + extra + texto;
  }
  static std::string LeeLog() {
    return ReadWholeFile(DameLog().NombreDelDia(std::chrono::system_clock::now())).value_or("");
  }
  std::string logAnterior;
};

struct Caso {
  const char* nombre;
  const char* modo;      // of the sink
  bool usuario;          // the sink asks for a login
  const char* extra;     // job lines
  bool conCa;            // the sink's certificate is trusted
  bool enviado;          // expected result and one message received
  const char* tls;       // X-TLS of the message
};

const Caso kCasos[] = {
    {"plano", "plain", false, "", false, true, "no"},
    {"starttls", "starttls", false, "SSL=TLSV1\r\n", true, true, "TLSv1.3"},
    {"starttls_por_usuario", "starttls", true, "SMTPUSR=mailer\r\nSMTPPWD=s3creta\r\n", true, true, "TLSv1.3"},
    {"implicito", "smtps", true, "SSL=SSL23\r\nSMTPUSR=mailer\r\nSMTPPWD=s3creta\r\n", true, true, "TLSv1.3"},
    {"implicito_ssl3", "smtps", false, "SSL=SSL3\r\n", true, true, "TLSv1.3"},
    {"certificado_no_fiable", "starttls", false, "SSL=TLSV1\r\n", false, false, ""},
    {"ssl_desconocido", "plain", false, "SSL=TLS13\r\n", false, false, ""},
    {"clave_incorrecta", "starttls", true, "SMTPUSR=mailer\r\nSMTPPWD=otra\r\n", true, false, ""},
    {"servidor_sin_starttls", "plain", false, "SSL=TLSV1\r\n", false, false, ""},
    {"adjunto_fuera_del_sitio", "plain", false, "insertar=/etc/hostname\r\n", false, false, ""},
    {"adjunto_que_sale", "plain", false, "insertar=../../../etc/hostname\r\n", false, false, ""},
};

TEST_F(Correo, TablaDeTrabajos) {
  for (const Caso& c : kCasos) {
    SCOPED_TRACE(c.nombre);
    std::vector<std::string> extra;
    if (c.usuario) extra = {"--user", "mailer", "--password", "s3creta"};
    Sumidero s(c.modo, extra);
    Ajustes(c.conCa ? s.Certificado() : "");
    EXPECT_EQ(EnviaCorreo(*m, Trabajo(s.Puerto(), c.extra)), c.enviado);
    auto msgs = s.Mensajes();
    ASSERT_EQ(msgs.size(), c.enviado ? 1u : 0u);
    if (c.enviado) {
      EXPECT_NE(msgs[0].find("X-TLS: " + std::string(c.tls) + "\r\n"), std::string::npos) << msgs[0];
      EXPECT_NE(msgs[0].find("X-Envelope-To: paciente@example.org"), std::string::npos);
    }
  }
  std::string log = LeeLog();
  EXPECT_EQ(log.find("s3creta"), std::string::npos);
  EXPECT_NE(log.find("Metodo SSL \"TLS13\" no encontrado"), std::string::npos);
}

TEST_F(Correo, MensajeHtmlConCabecerasYCuerpoExacto) {
  Sumidero s;
  Ajustes("");
  EXPECT_TRUE(EnviaCorreo(*m, Trabajo(s.Puerto(), "", "TEXTO:\r\n<p>Resultado: a=b</p>\r\nSMTPSRV=otro\r\nCaf\xE9\r\n")));
  auto msgs = s.Mensajes();
  ASSERT_EQ(msgs.size(), 1u);
  const std::string& t = msgs[0];
  for (const char* esperado :
       {"From: \"lab@example.org\" <lab@example.org>", "To: <paciente@example.org>",
        "Subject: =?windows-1252?Q?Prueba_=E1?=", "Content-Type: text/html; charset=windows-1252", "Message-ID: <",
        "Date: ", "<p>Resultado: a=3Db</p>", "SMTPSRV=3Dotro", "Caf=E9"})
    EXPECT_NE(t.find(esperado), std::string::npos) << esperado << "\n" << t;
}

TEST_F(Correo, SinDestinatarioNoEnviaYEsCorrecto) {
  Sumidero s;
  Ajustes("");
  EXPECT_TRUE(EnviaCorreo(*m, "a=\r\ncorreo=lab@example.org\r\nSMTPSRV=127.0.0.1\r\nPORT=" +
                                  std::to_string(s.Puerto()) + "\r\ntexto:\r\nx\r\n"));
  EXPECT_TRUE(s.Mensajes().empty());
}

TEST_F(Correo, SinLineaTextoElCuerpoVaVacio) {
  Sumidero s;
  Ajustes("");
  EXPECT_TRUE(EnviaCorreo(*m, Trabajo(s.Puerto(), "nota=no es cuerpo\r\n", "")));
  auto msgs = s.Mensajes();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].find("no es cuerpo"), std::string::npos);
}

TEST_F(Correo, AdjuntoDelSitio) {
  Sumidero s;
  Ajustes("");
  Escribe("informe.pdf", "%PDF-1.4 prueba");
  EXPECT_TRUE(EnviaCorreo(*m, Trabajo(s.Puerto(), "insertar=informe.pdf\r\n")));
  auto msgs = s.Mensajes();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(msgs[0].find("Content-Type: application/pdf"), std::string::npos);
  EXPECT_NE(msgs[0].find("filename=\"informe.pdf\""), std::string::npos);
  EXPECT_NE(msgs[0].find("JVBERi0xLjQgcHJ1ZWJh"), std::string::npos);  // the bytes in Base64
}

TEST_F(Correo, ServidorCaidoLentoORechazando) {
  Ajustes("");
  int puertoCerrado = 0;
  close(test::EscuchaLoopback(1, puertoCerrado));
  EXPECT_FALSE(EnviaCorreo(*m, Trabajo(puertoCerrado, "")));
  {
    Sumidero mudo("plain", {"--silent"});
    EXPECT_FALSE(EnviaCorreo(*m, Trabajo(mudo.Puerto(), "")));  // the 3 s limit ends it
  }
  Sumidero rechaza("plain", {"--refuse-rcpt"});
  EXPECT_FALSE(EnviaCorreo(*m, Trabajo(rechaza.Puerto(), "")));
  EXPECT_TRUE(rechaza.Mensajes().empty());
  EXPECT_EQ(LeeLog().find("envio ok"), std::string::npos);
}

TEST_F(Correo, LaClaveNoViajaEnClaro) {
  Sumidero s("plain", {"--user", "mailer", "--password", "s3creta"});
  Ajustes("");
  // No SSL and no STARTTLS offered: a login would have to go in the clear.
  EXPECT_FALSE(EnviaCorreo(*m, Trabajo(s.Puerto(), "SMTPUSR=mailer\r\nSMTPPWD=s3creta\r\n")));
  EXPECT_TRUE(s.Mensajes().empty());
}

TEST(DireccionCorreo, NombreQueLeenLosLectoresDeCorreo) {
  struct {
    const char* nombre;
    const char* frase;
  } casos[] = {{"Laboratorio", "Laboratorio"},
               {"Laboratorio Central", "Laboratorio Central"},
               {"lab@example.org", "\"lab@example.org\""},
               {"Dr. Pe\"na \\ Lab", "\"Dr. Pe\\\"na \\\\ Lab\""},
               {" Lab", "\" Lab\""},
               {"Autom\xE1tico", "=?windows-1252?Q?Autom=E1tico?="},
               {"Lab. Cl\xEDnico", "=?windows-1252?Q?Lab=2E_Cl=EDnico?="}};
  for (const auto& c : casos) EXPECT_EQ(mail::DisplayName(c.nombre), c.frase) << c.nombre;
}

TEST(DireccionCorreo, SoloUnBuzonSencillo) {
  struct {
    const char* d;
    bool ok;
  } casos[] = {{"paciente@example.org", true}, {"a.b+c@sub.example.es", true}, {"@example.org", false},
               {"a@b", false}, {"a@b.c\r\nSMTPSRV=x", false}, {"a@b.c,x@y.z", false}, {"<a@b.c>", false},
               {"a b@c.d", false}, {"a@b..c", false}, {"", false}};
  for (const auto& c : casos) EXPECT_EQ(mail::ValidAddress(c.d), c.ok) << c.d;
}

}  // namespace
}  // namespace vv::prueba
