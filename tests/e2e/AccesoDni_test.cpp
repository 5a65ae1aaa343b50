// Patient access by identity number through the real program in a demo site,
// with the SMTP sink on loopback receiving the confirmation mails:
// registration, confirmation inside and beyond six hours, login, lock-out,
// new password, the list of the patient's analyses and a report viewed from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Site.h"
#include "kernel/Cifrado.h"
#include "platform/Files.h"
#include "tests/Sumidero.h"

using vv::test::Answer;
using vv::test::Shell;
using vv::test::Site;
using vv::test::Sumidero;

namespace {

// Quoted-printable as the mails carry their HTML body.
std::string DecodificaQP(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=' && i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
      i += 2;
    } else if (s[i] == '=' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

std::string Cod(const std::string& s) {
  std::string r;
  static const char* h = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') r += static_cast<char>(c);
    else r += '%', r += h[c >> 4], r += h[c & 15];
  }
  return r;
}

class AccesoDni : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new Site(true);
    sumidero_ = new Sumidero();
    Correo(sumidero_->Puerto(), "");
    libres_ = Libres();
  }
  static void TearDownTestSuite() {
    delete sumidero_;
    delete site_;
  }

  // Points the confirmation mails (registration and new password) at a port, with an SSL value.
  static void Correo(int puerto, const std::string& ssl) {
    for (const char* fichero : {"WEBMAIL.txt", "WEBMAILCLAVE.txt"}) {
      std::string ruta = site_->CgiBin() + fichero;
      std::string t = vv::ReadWholeFile(ruta).value_or("");
      t = std::regex_replace(t, std::regex("PORT=[0-9]*"), "PORT=" + std::to_string(puerto));
      t = std::regex_replace(t, std::regex("SSL=[A-Z0-9]*"), "SSL=" + ssl);
      ASSERT_TRUE(vv::WriteWholeFile(ruta, t));
    }
  }

  static std::string Sql(const std::string& sql) {
    std::string r = Shell("sqlite3 '" + site_->Dir() + "/data/lab.db' \"" + sql + "\"");
    while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
    return r;
  }
  // Patients of the demo with an identity number and an access code, not yet registered.
  static std::vector<std::pair<std::string, std::string>> Libres() {
    std::vector<std::pair<std::string, std::string>> r;
    std::string t = Sql("SELECT PID || ' ' || PWD FROM PACIENTE WHERE PWD LIKE 'AC%' AND PID GLOB '[0-9]*[A-Z]' AND PID NOT IN "
                        "(SELECT DNI FROM WEBDNIACCESO) ORDER BY PID");
    size_t p = 0;
    while (p < t.size()) {
      size_t f = t.find('\n', p);
      std::string l = t.substr(p, f == std::string::npos ? std::string::npos : f - p);
      r.emplace_back(l.substr(0, l.find(' ')), l.substr(l.find(' ') + 1));
      p = f == std::string::npos ? t.size() : f + 1;
    }
    return r;
  }

  static Answer Post(const std::string& cuerpo) { return site_->Post(cuerpo, "", {{"REMOTE_ADDR", "10.9.8.7"}}); }
  static Answer Registra(const std::string& dni, const std::string& pwd, const std::string& email,
                         const std::string& code) {
    return Post("ACCION=REGISTROWEB&USR=" + Cod(dni) + "&PWD=" + Cod(pwd) + "&EMAIL=" + Cod(email) + "&CODE=" +
                Cod(code) + "&PUBLI=X");
  }
  static Answer Entra(const std::string& dni, const std::string& pwd) {
    return Post("ACCION=ACCESOWEB&USR=" + Cod(dni) + "&PWD=" + Cod(pwd));
  }
  static Answer Confirma(const std::string& dni, const std::string& code) {
    return site_->Get("ACCION=CONFIRMADNI&DNI=" + Cod(dni) + "&CONFIRMA=" + Cod(code));
  }
  static Answer NuevaClave(const std::string& dni, const std::string& pwd, const std::string& email) {
    return Post("ACCION=WEBNUEVACLAVE&USR=" + Cod(dni) + "&PWD=" + Cod(pwd) + "&EMAIL=" + Cod(email));
  }

  // The confirmation code of the last mail, checking its headers and link.
  static std::string CodigoDelCorreo(size_t esperados, const std::string& email, const std::string& dni) {
    auto msgs = sumidero_->Mensajes();
    EXPECT_EQ(msgs.size(), esperados);
    if (msgs.size() != esperados) return "";
    const std::string& m = msgs.back();
    EXPECT_NE(m.find("X-Envelope-To: " + email + "\r\n"), std::string::npos) << m;
    EXPECT_NE(m.find("X-Envelope-From: resultados@laboratorio.example"), std::string::npos) << m;
    EXPECT_NE(m.find("Subject: Confirme su acceso a los resultados del laboratorio"), std::string::npos) << m;
    EXPECT_NE(m.find("To: <" + email + ">"), std::string::npos) << m;
    EXPECT_NE(m.find("Content-Type: text/html; charset=windows-1252"), std::string::npos) << m;
    std::smatch r;
    std::string cuerpo = DecodificaQP(m);
    if (!std::regex_search(cuerpo, r, std::regex("ACCION=CONFIRMADNI&amp;DNI=" + dni + "&amp;CONFIRMA=([^\"]+)\"")))
      return "";
    return r[1].str();
  }
  static bool Contiene(const Answer& a, const std::string& t) { return a.body.find(t) != std::string::npos; }

  // Each test's own patient: registration and report [0], new password [1],
  // expiry, bad input and mail server [2].
  static std::pair<std::string, std::string> Paciente(size_t i) {
    EXPECT_GT(libres_.size(), i);
    return libres_.size() > i ? libres_[i] : std::pair<std::string, std::string>{"00000000T", "-"};
  }

  static Site* site_;
  static Sumidero* sumidero_;
  static std::vector<std::pair<std::string, std::string>> libres_;
};
std::vector<std::pair<std::string, std::string>> AccesoDni::libres_;
Site* AccesoDni::site_ = nullptr;
Sumidero* AccesoDni::sumidero_ = nullptr;

const char* const kEnviado = "Hemos enviado a ";
const char* const kActivado = "est\xE1 activado";
const char* const kNoCoincide = "no es el \xFAltimo enviado";
const char* const kUsado = "ya se us\xF3";
const char* const kCaducado = "ha caducado";
const char* const kClaveMal = "o la contrase\xF1" "a no son correctos";
const char* const kPendiente = "a\xFAn no est\xE1 confirmado";

TEST_F(AccesoDni, RegistroConfirmacionEntradaEInforme) {
  auto [dni, code] = Paciente(0);
  size_t n = sumidero_->Mensajes().size();

  Answer a = Registra(dni, "Clave.Buena1", "paciente1@example.org", code);
  EXPECT_TRUE(Contiene(a, kEnviado)) << a.body;
  std::string primero = CodigoDelCorreo(n + 1, "paciente1@example.org", dni);
  EXPECT_TRUE(std::regex_match(primero, std::regex("[0-9]{14}:[0-9A-F]{32}"))) << primero;
  EXPECT_FALSE(Contiene(a, primero.substr(15)));  // the code travels only by mail
  EXPECT_EQ(Sql("SELECT CONFIRMANTE FROM WEBDNIACCESO WHERE DNI='" + dni + "'"), primero);
  EXPECT_EQ(Sql("SELECT substr(PWD,1,8) || PUBLICIDAD || ifnull(INTENTOS,'null') FROM WEBDNIACCESO WHERE DNI='" +
                dni + "'"),
            "$argon2iXnull");

  // Registering again replaces the code: only the last one confirms.
  Registra(dni, "Clave.Buena1", "paciente1@example.org", code);
  std::string segundo = CodigoDelCorreo(n + 2, "paciente1@example.org", dni);
  EXPECT_NE(segundo, primero);
  EXPECT_TRUE(Contiene(Entra(dni, "clave.buena1"), kPendiente));
  EXPECT_TRUE(Contiene(Confirma(dni, primero), kNoCoincide));
  EXPECT_TRUE(Contiene(Confirma(dni, segundo), kActivado));
  EXPECT_TRUE(Contiene(Confirma(dni, segundo), kUsado));  // a code confirms once
  EXPECT_FALSE(Contiene(Confirma(dni, segundo), kActivado));

  EXPECT_TRUE(Contiene(Entra(dni, "otra"), kClaveMal));
  Answer lista = Entra(dni, "CLAVE.BUENA1");
  EXPECT_TRUE(Contiene(lista, "<tr class=\"par\" valign=\"top\">")) << lista.body;
  EXPECT_EQ(Sql("SELECT INTENTOS FROM WEBDNIACCESO WHERE DNI='" + dni + "'"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM WEBDNILOG WHERE DNI='" + dni + "' AND TIPO='Entrada'"), "1");
  EXPECT_EQ(Sql("SELECT count(*) FROM WEBDNILOG WHERE DNI='" + dni + "' AND TIPO='No Activado'"), "1");

  // A confirmed account keeps its address unless its password comes along.
  size_t antes = sumidero_->Mensajes().size();
  EXPECT_TRUE(Contiene(Registra(dni, "intruso", "otro@example.org", code), kClaveMal));
  EXPECT_EQ(sumidero_->Mensajes().size(), antes);
  EXPECT_EQ(Sql("SELECT EMAIL || '/' || INTENTOS FROM WEBDNIACCESO WHERE DNI='" + dni + "'"),
            "paciente1@example.org/1");

  // A report from the list, then a report of somebody else with the same session.
  std::smatch r;
  // The report's button posts its code and the session: neither is in an address.
  EXPECT_EQ(lista.body.find("SESSION="), std::string::npos);
  ASSERT_TRUE(std::regex_search(lista.body, r, std::regex("<form class=\"en-linea\" method=\"post\" action=\"varuvaro\" "
                                                          "target=\"_blank\"><input type=\"hidden\" name=\"ACCION\" "
                                                          "value=\"INFORMEWEB\"><input type=\"hidden\" name=\"KODE\" "
                                                          "value=\"([0-9A-F]+)\"><input type=\"hidden\" name=\"SESSION\" "
                                                          "value=\"([^\"]+)\">")))
      << lista.body;
  std::string kode = r[1].str(), sesion = r[2].str();
  EXPECT_TRUE(std::regex_match(sesion, std::regex("[0-9]{14}_" + dni + "_[0-9A-F]{32}"))) << sesion;
  Answer inf = site_->Get("ACCION=INFORMEWEB&KODE=" + kode + "&SESSION=" + sesion);
  EXPECT_TRUE(Contiene(inf, ".pdf")) << inf.body.substr(0, 400);
  EXPECT_EQ(Sql("SELECT count(*) FROM WEBDNILOG WHERE DNI='" + dni + "' AND TIPO='Visualiza informe' AND SID>0"), "1");
  std::string ajeno = Sql("SELECT SID || ' ' || FECHA FROM ADATOS WHERE PID<>'" + dni + "' LIMIT 1");
  std::string clave = vv::ClavesDeInstalacion(site_->CgiBin()).enlace;
  std::string kodeAjeno = vv::CodigoEnlace(std::stoll(ajeno.substr(0, ajeno.find(' '))),
                                           std::stoi(ajeno.substr(ajeno.find(' ') + 1)), clave);
  Answer otro = site_->Get("ACCION=INFORMEWEB&KODE=" + kodeAjeno + "&SESSION=" + sesion);
  EXPECT_TRUE(Contiene(otro, "Acceso no v\xE1lido")) << otro.body.substr(0, 400);
  EXPECT_FALSE(Contiene(otro, ".pdf"));
}

// A code made 5 h 59 min ago confirms; 6 h 1 min or a day ago it has expired.
TEST_F(AccesoDni, CaducidadDeLaConfirmacion) {
  auto [dni, code] = Paciente(2);
  ASSERT_TRUE(Contiene(Registra(dni, "Clave.Buena1", "caduca@example.org", code), kEnviado));
  struct {
    const char* hace;
    const char* pagina;
  } casos[] = {{"-1 day -5 minutes", kCaducado}, {"-361 minutes", kCaducado}, {"-359 minutes", kActivado}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.hace);
    std::string t = Shell(std::string("env -u TZ date -d '") + c.hace + "' +%Y%m%d%H%M%S");
    std::string conf = t.substr(0, 14) + ":" + std::string(32, 'A');
    Sql("UPDATE WEBDNIACCESO SET CONFIRMANTE='" + conf + "', INTENTOS=NULL WHERE DNI='" + dni + "'");
    EXPECT_TRUE(Contiene(Confirma(dni, conf), c.pagina));
  }
  EXPECT_EQ(Sql("SELECT INTENTOS FROM WEBDNIACCESO WHERE DNI='" + dni + "'"), "0");
}

// The demo's confirmed patient: the right password opens the list until too
// many failures lock the number; then it is refused alike.
TEST_F(AccesoDni, BloqueoPorIntentosYMismoMensaje) {
  std::string linea = Shell("grep -v '^#' '" VV_SOURCE_DIR "/install/demo/claves-dni.txt' | head -n1");
  std::string dni = linea.substr(0, linea.find(' '));
  std::string pwd = linea.substr(linea.find(' ') + 1);
  pwd = pwd.substr(0, pwd.find('\n'));
  Answer bien = Entra(dni, pwd);
  EXPECT_TRUE(Contiene(bien, "Jos\xE9")) << bien.body.substr(0, 600);
  Answer mal = Entra(dni, "nada");
  Answer desconocido = Entra("00000000T", "nada");
  EXPECT_TRUE(Contiene(mal, kClaveMal));
  EXPECT_EQ(std::regex_replace(desconocido.body, std::regex("00000000T"), dni), mal.body);
  for (int i = 0; i < 5; ++i) Entra(dni, "nada");
  Answer bloqueado = Entra(dni, pwd);
  EXPECT_EQ(bloqueado.body, mal.body);
  EXPECT_EQ(Sql("SELECT INTENTOS FROM PACINTENTOS WHERE PID='" + dni + "'"), "6");
}

TEST_F(AccesoDni, NuevaClave) {
  auto [dni, code] = Paciente(1);
  size_t n = sumidero_->Mensajes().size();
  Registra(dni, "Vieja.1", "p2@example.org", code);
  ASSERT_TRUE(Contiene(Confirma(dni, CodigoDelCorreo(n + 1, "p2@example.org", dni)), kActivado));

  Answer otro = NuevaClave(dni, "Nueva.2", "ajeno@example.org");
  EXPECT_TRUE(Contiene(otro, "ajeno@example.org"));
  EXPECT_FALSE(Contiene(otro, "p2@example.org"));  // the address on record is not shown
  EXPECT_EQ(sumidero_->Mensajes().size(), n + 1);
  EXPECT_TRUE(Contiene(NuevaClave("00000000T", "x", "p2@example.org"), "00000000T"));

  Answer pedida = NuevaClave(dni, "Nueva.2", "p2@example.org");
  EXPECT_TRUE(Contiene(pedida, kEnviado)) << pedida.body;
  std::string conf = CodigoDelCorreo(n + 2, "p2@example.org", dni);
  // Until the mail is answered the old password still opens and the new one does not.
  EXPECT_TRUE(Contiene(Entra(dni, "Nueva.2"), kClaveMal));
  EXPECT_TRUE(Contiene(Entra(dni, "Vieja.1"), "<table class=\"lista\">"));
  EXPECT_TRUE(Contiene(Confirma(dni, conf), kActivado));
  EXPECT_TRUE(Contiene(Entra(dni, "nueva.2"), "<table class=\"lista\">"));
  EXPECT_TRUE(Contiene(Entra(dni, "Vieja.1"), kClaveMal));
}

// Nothing from a bad request is saved or mailed; what it typed is escaped.
TEST_F(AccesoDni, EntradasMalas) {
  auto [dni, code] = Paciente(2);
  std::string filas = Sql("SELECT count(*) || '/' || ifnull(max(CONFIRMANTE),'') FROM WEBDNIACCESO");
  size_t n = sumidero_->Mensajes().size();
  struct {
    std::string dni, email, code, esperado;
  } casos[] = {
      {dni, "@example.org", code, "Email &quot;@example.org&quot; err\xF3neo"},
      {dni, "a@example.org\r\nSMTPSRV=10.0.0.1", code, "err\xF3neo"},
      {dni, "a@example.org\r\ntexto:\r\n<script>", code, "&lt;script&gt;"},
      {dni, "a@example.org,b@example.org", code, "err\xF3neo"},
      // An unknown number gets the answer of a wrong code.
      {"12345678A", "a@example.org", "AC1000", "no corresponde al DNI 12345678A"},
      {"00000000T", "a@example.org", "AC1000", "no corresponde al DNI 00000000T"},
      {"<b>X", "a@example.org", "AC1000", "&lt;B&gt;X"},
      {dni, "a@example.org", code + "x", "no corresponde al DNI"},
      {dni, "a@example.org", "", "no corresponde al DNI"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.dni + " " + c.email);
    Answer a = Registra(c.dni, "Clave.1", c.email, c.code);
    EXPECT_TRUE(Contiene(a, c.esperado)) << a.body;
    EXPECT_FALSE(Contiene(a, "<script>"));
  }
  EXPECT_EQ(sumidero_->Mensajes().size(), n);
  EXPECT_EQ(Sql("SELECT count(*) || '/' || ifnull(max(CONFIRMANTE),'') FROM WEBDNIACCESO"), filas);
  // The two wrong access codes count against the number.
  EXPECT_EQ(Sql("SELECT INTENTOS FROM PACINTENTOS WHERE PID='" + dni + "'"), "2");
}

// A mail server down leaves the account as it was and says so; STARTTLS with
// the site's trusted authority carries the mail.
TEST_F(AccesoDni, ServidorDeCorreoCaidoYStartTls) {
  auto [dni, code] = Paciente(2);
  int cerrado = 0;
  close(vv::test::EscuchaLoopback(1, cerrado));
  Correo(cerrado, "");
  const std::string fila = "SELECT count(*) || ifnull(max(EMAIL || CONFIRMANTE || INTENTOS),'') FROM WEBDNIACCESO WHERE DNI='" + dni + "'";
  std::string antes = Sql(fila);
  Answer a = Registra(dni, "Clave.Buena1", "caido@example.org", code);
  EXPECT_TRUE(Contiene(a, "No se ha podido enviar el correo")) << a.body;
  EXPECT_EQ(Sql(fila), antes);

  Sumidero tls("starttls", {"--user", "mailer", "--password", "s3creta"});
  std::string webmail = site_->CgiBin() + "WEBMAIL.txt";
  std::string correoPrevio = vv::ReadWholeFile(webmail).value_or("");
  std::string ini = site_->CgiBin() + "varuvaro.ini";
  std::string previo = vv::ReadWholeFile(ini).value_or("");
  ASSERT_TRUE(vv::WriteWholeFile(ini, previo + "\r\n[CORREO]\r\nCA=" + tls.Certificado() + "\r\n"));
  Correo(tls.Puerto(), "TLSV1\r\nSMTPUSR=mailer\r\nSMTPPWD=s3creta");
  Answer b = Registra(dni, "Clave.Buena1", "seguro@example.org", code);
  ASSERT_TRUE(vv::WriteWholeFile(webmail, correoPrevio));
  Correo(sumidero_->Puerto(), "");
  ASSERT_TRUE(vv::WriteWholeFile(ini, previo));
  EXPECT_TRUE(Contiene(b, kEnviado)) << b.body;
  auto msgs = tls.Mensajes();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_NE(msgs[0].find("X-TLS: TLSv1.3\r\nX-Auth: mailer\r\n"), std::string::npos) << msgs[0];
  std::string log = Shell("cat '" + site_->CgiBin() + "'log/* 2>/dev/null");
  EXPECT_EQ(log.find("s3creta"), std::string::npos);
}

}  // namespace

namespace {

// A patient pre-registered by an outside centre (B mode): registration with
// the centre's access code, confirmation, and a login whose list comes from
// the reports service (not configured in the demo: empty). A password kept
// in the clear by an older installation still opens, and becomes a key.
TEST_F(AccesoDni, CentroExternoYClaveAntiguaEnClaro) {
  const std::string dni = "44556677K";
  std::string code = Sql("SELECT NUMERO FROM WEBDNIACCESOB WHERE DNI='" + dni + "'");
  ASSERT_FALSE(code.empty());
  size_t n = sumidero_->Mensajes().size();
  EXPECT_TRUE(Contiene(Registra(dni, "Externa.1", "externo@example.org", code), kEnviado));
  EXPECT_EQ(Sql("SELECT count(*) FROM WEBDNIACCESO WHERE DNI='" + dni + "'"), "0");
  EXPECT_TRUE(Contiene(Confirma(dni, CodigoDelCorreo(n + 1, "externo@example.org", dni)), kActivado));
  EXPECT_EQ(Sql("SELECT EMAIL || '/' || INTENTOS || '/' || substr(PWD,1,8) FROM WEBDNIACCESOB WHERE DNI='" + dni + "'"),
            "externo@example.org/0/$argon2i");

  Sql("UPDATE WEBDNIACCESOB SET PWD='Texto.Plano' WHERE DNI='" + dni + "'");
  Answer a = Entra(dni, "texto.plano");
  EXPECT_TRUE(Contiene(a, "<table class=\"lista\">")) << a.body;
  EXPECT_EQ(Sql("SELECT substr(PWD,1,8) FROM WEBDNIACCESOB WHERE DNI='" + dni + "'"), "$argon2i");
  EXPECT_TRUE(Contiene(Entra(dni, "Texto.Plano"), "<table class=\"lista\">"));
}

}  // namespace
