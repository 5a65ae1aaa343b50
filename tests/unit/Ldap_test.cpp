#include "tests/Loopback.h"
#include "platform/Ldap.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/Files.h"
#include "tests/unit/SitioSesion.h"
#include "web/Login.h"
#include "web/Sesion.h"

using namespace vv;

namespace {

// The directory server of tests/ldap/start.sh, when one runs.
std::string Entorno(const char* nombre) {
  const char* v = std::getenv(nombre);
  return v ? v : "";
}

#define REQUIERE_DIRECTORIO()                                                   \
  if (Entorno("VV_LDAP_URI").empty()) GTEST_SKIP() << "sin VV_LDAP_URI (tests/ldap/start.sh)"

std::string Dn(const std::string& uid) { return "uid=" + ldap::EscapeDnValue(uid) + ",ou=people,dc=varuvaro,dc=test"; }

// A TCP port on 127.0.0.1 that accepts connections and never answers: a
// directory server that hangs.
class ServidorMudo {
 public:
  ServidorMudo() {
    fd_ = vv::test::EscuchaLoopback(8, puerto_);
    if (fd_ < 0) ADD_FAILURE() << "no se pudo escuchar";
  }
  ~ServidorMudo() { close(fd_); }
  std::string Uri() const { return "ldap://127.0.0.1:" + std::to_string(puerto_); }

 private:
  int fd_ = -1;
  int puerto_ = 0;
};

// A port nobody listens on: a directory server that is down.
std::string UriCerrada() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), n);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return "ldap://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

TEST(Ldap, EscapaValoresDeUnNombre) {
  struct Caso {
    const char *valor, *escapado;
  } casos[] = {
      {"JDOE", "JDOE"},
      {"a,b", "a\\,b"},
      {"x+y=z", "x\\+y\\=z"},
      {"\"q\" <a>; b\\c", "\\\"q\\\" \\<a\\>\\; b\\\\c"},
      {" lead", "\\ lead"},
      {"trail ", "trail\\ "},
      {"#hash", "\\#hash"},
      {"in#side", "in#side"},
      {"nl\nx\x7F", "nl\\0Ax\\7F"},
      {"MU\xD1OZ", "MU\xD1OZ"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(ldap::EscapeDnValue(c.valor), c.escapado) << c.valor;
}

TEST(Ldap, ModoTls) {
  ldap::Tls t;
  EXPECT_TRUE(ldap::ParseTls("", t));
  EXPECT_EQ(t, ldap::Tls::Ninguno);
  EXPECT_TRUE(ldap::ParseTls(" starttls ", t));
  EXPECT_EQ(t, ldap::Tls::StartTls);
  EXPECT_TRUE(ldap::ParseTls("LDAPS", t));
  EXPECT_EQ(t, ldap::Tls::Ldaps);
  EXPECT_FALSE(ldap::ParseTls("SSL", t));
}

// An empty password would be an anonymous bind, which servers accept: it is
// refused without contacting anyone (the address here is not even valid).
TEST(Ldap, ClaveVaciaNoLlegaAlServidor) {
  ldap::BindOptions o;
  o.uri = "esto no es una direccion";
  o.dn = "uid=JDOE,dc=x";
  EXPECT_EQ(ldap::SimpleBind(o).code, 49);
  o.password = "x";
  o.dn.clear();
  EXPECT_EQ(ldap::SimpleBind(o).code, 49);
}

TEST(Ldap, ServidorCaidoLentoOMalEscrito) {
  ldap::BindOptions o;
  o.dn = "uid=JDOE,dc=x";
  o.password = "dirpw";
  o.networkTimeoutMs = o.operationTimeoutMs = 700;
  o.uri = UriCerrada();
  EXPECT_NE(ldap::SimpleBind(o).code, 0);
  ServidorMudo mudo;
  o.uri = mudo.Uri();
  auto t0 = std::chrono::steady_clock::now();
  ldap::BindResult r = ldap::SimpleBind(o);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_NE(r.code, 0);
  EXPECT_LT(ms, 5000) << "el tiempo de espera no se aplica";
  o.tls = ldap::Tls::StartTls;
  EXPECT_NE(ldap::SimpleBind(o).code, 0);
  o.uri = "ldap://[nada";
  EXPECT_NE(ldap::SimpleBind(o).code, 0);
}

TEST(Ldap, EnlaceContraUnDirectorioReal) {
  REQUIERE_DIRECTORIO();
  struct Caso {
    std::string uid, clave;
    ldap::Tls tls;
    bool ca;
    bool entra;
  } casos[] = {
      {"jdoe", "dirpw", ldap::Tls::Ninguno, false, true},
      {"JDOE", "dirpw", ldap::Tls::Ninguno, false, true},
      {"jdoe", "DIRPW", ldap::Tls::Ninguno, false, false},
      {"nadie", "dirpw", ldap::Tls::Ninguno, false, false},
      {"perez,j", "dirpw", ldap::Tls::Ninguno, false, true},
      {"MU\xD1OZ", "contrase\xF1" "a", ldap::Tls::Ninguno, false, true},
      {"jdoe", "dirpw", ldap::Tls::StartTls, true, true},
      {"jdoe", "otra", ldap::Tls::StartTls, true, false},
      {"jdoe", "dirpw", ldap::Tls::StartTls, false, false},  // certificate not trusted
      {"jdoe", "dirpw", ldap::Tls::Ldaps, true, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.uid + "/" + c.clave + "/" + std::to_string(static_cast<int>(c.tls)));
    ldap::BindOptions o;
    o.uri = c.tls == ldap::Tls::Ldaps ? Entorno("VV_LDAPS_URI") : Entorno("VV_LDAP_URI");
    o.dn = Dn(c.uid);
    o.password = c.clave;
    o.tls = c.tls;
    if (c.ca) o.caFile = Entorno("VV_LDAP_CA");
    ldap::BindResult r = ldap::SimpleBind(o);
    EXPECT_EQ(r.code == 0, c.entra) << r.code << " " << r.mensaje;
  }
}

// Directory users through the whole login: the chain, the profile of group
// LDAP, the audit identity and the session file.
class LoginDirectorio : public prueba::SitioSesion {
 protected:
  void SetUp() override {
    prueba::SitioSesion::SetUp();
    if (Entorno("VV_LDAP_URI").empty()) return;
    std::string ajustes = "ldap=1\r\nldap-dn=" + Entorno("VV_LDAP_DN") + "\r\nldap-srv=" + Entorno("VV_LDAP_URI") +
                          "\r\nldap-timeout=3";
    Cn().Execute("UPDATE CONSTS SET LIBRE=? WHERE BLOQUE='LOGON'", {ajustes});
  }
  bool Entra(const std::string& usr, const std::string& clave, std::string& msg) {
    Peticion("ACCESO", "", usr);
    return ValidaSesion(*m, clave, "10.9.9.9", msg);
  }
};

TEST_F(LoginDirectorio, CadenaConDirectorio) {
  REQUIERE_DIRECTORIO();
  std::string msg;
  ASSERT_TRUE(Entra("jdoe", "dirpw", msg)) << msg;
  EXPECT_EQ(m->Usuario.Tipo, 3);
  EXPECT_EQ(m->Usuario.Grupo, "LDAP");
  EXPECT_EQ(m->Usuario.Condicion, "DEMO6='D'");
  auto texto = ReadWholeFile(raiz + "/sesion/" + m->Usuario.SesionId + ".AUTH");
  ASSERT_TRUE(texto);
  EXPECT_NE(texto->find("TUSR=3\r\n"), std::string::npos);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM CONSTS WHERE BLOQUE='IDUSR' AND ITEMS='JDOE'"), "1");
  EXPECT_EQ(Sql("SELECT QUIEN || '/' || STATUS FROM LOPD1"), "JDOE/4");

  EXPECT_FALSE(Entra("jdoe", "mala", msg));
  EXPECT_EQ(msg, "Usuario y/o contrase\xF1" "a incorrectos");
  EXPECT_FALSE(Entra("jdoe", "", msg));
  ASSERT_TRUE(Entra("PEREZ,J", "dirpw", msg)) << msg;
  ASSERT_TRUE(Entra("mu\xF1oz", "contrase\xF1" "a", msg)) << msg;
  // A web user unknown to the directory goes on to WEBUSR.
  ASSERT_TRUE(Entra("DOC", "secreta", msg)) << msg;
  EXPECT_EQ(m->Usuario.Tipo, 0);
  // ADMIN never asks the directory, where it has another password.
  EXPECT_FALSE(Entra("ADMIN", "dirpw", msg));
  ASSERT_TRUE(Entra("ADMIN", "secreta", msg)) << msg;
  EXPECT_EQ(m->Usuario.Tipo, 1);
}

TEST_F(LoginDirectorio, DirectorioLentoCaeAlUsuarioWeb) {
  ServidorMudo mudo;
  Cn().Execute("UPDATE CONSTS SET LIBRE=? WHERE BLOQUE='LOGON'",
               {"ldap=1\r\nldap-dn=uid=%s,dc=x\r\nldap-srv=" + mudo.Uri() + "\r\nldap-timeout=1"});
  std::string msg;
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(Entra("DOC", "secreta", msg)) << msg;
  EXPECT_EQ(m->Usuario.Tipo, 0);
  EXPECT_FALSE(Entra("JDOE", "dirpw", msg));
  auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(s, 8);
}

}  // namespace
