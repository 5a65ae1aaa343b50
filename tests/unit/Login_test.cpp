#include "web/Login.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "tests/unit/SitioSesion.h"
#include "web/Auditoria.h"
#include "web/Sesion.h"

using namespace vv;

namespace {

class Login : public prueba::SitioSesion {
 protected:
  int Cadena(const std::string& usr, const std::string& clave, const std::string& ajustes = "ldap=0") {
    Peticion("ACCESO", "", usr);
    return LoginCadena(*m, clave, "10.1.1.1", SettingsText(ajustes));
  }
  std::string Intentos(const char* tabla, const std::string& codigo) {
    return Sql(std::string("SELECT INTENTOS FROM ") + tabla + " WHERE CODIGO=?", {codigo});
  }
};

// One row per login: who, which password, the result, the type and the
// counters afterwards.
TEST_F(Login, CadenaDeAcceso) {
  const std::string largo(41, 'A');
  struct Caso {
    std::string usr, clave;
    int codigo;
    int tipo;
    const char* tabla;
    std::string intentos;
  } casos[] = {
      {"DOC", "secreta", 0, 0, "WEBUSR", "0"},
      {"doc", "SECRETA", 0, 0, "WEBUSR", "0"},  // the password is compared in lower case
      {"DOC", "otra", 5, 0, "WEBUSR", "1"},
      {"DOC", "", 5, 0, "WEBUSR", "2"},
      {"ADMIN", "secreta", 0, 1, "WEBUSR", "0"},
      {"LOCK5", "secreta", 0, 0, "WEBUSR", "0"},  // at the limit: accepted, counter back to 0
      {"LOCK6", "secreta", 5, 0, "WEBUSR", "6"},  // above it: a wait; the group step answers last
      {"LOCK6", "otra", 5, 0, "WEBUSR", "6"},     // in its wait nothing is checked or counted
      {"OFF", "secreta", 5, 0, "WEBUSR", "1000"},
      {"OFF", "otra", 5, 0, "WEBUSR", "1000"},  // a wrong key leaves a deactivation alone
      {"GRP", "secreta", 0, 2, "WEBGRUPOS", "0"},
      {"GRP", "otra", 5, 2, "WEBGRUPOS", "1"},
      {"GRPOFF", "secreta", 7, 2, "WEBGRUPOS", "1000"},
      {"GRPLOCK", "secreta", 6, 2, "WEBGRUPOS", "6"},
      {"GRPLOCK", "otra", 6, 2, "WEBGRUPOS", "6"},  // locked: the same answer, no count
      {"NADIE", "secreta", 5, -1, "WEBUSR", "<sin fila>"},
      {"", "", 5, -1, "WEBUSR", "<sin fila>"},
      {largo, "secreta", 5, -1, "WEBUSR", "<sin fila>"},
      {"DOC", std::string(300, 'x'), 5, -1, "WEBUSR", "2"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.usr + "/" + c.clave);
    EXPECT_EQ(Cadena(c.usr, c.clave), c.codigo);
    if (c.tipo != -1 || c.codigo == 0) {
      EXPECT_EQ(m->Usuario.Tipo, c.tipo);
    }
    EXPECT_EQ(Intentos(c.tabla, Upper(c.usr)), c.intentos);
  }
}

TEST_F(Login, PasosPorSeparado) {
  Peticion("ACCESO", "", "LOCK6");
  EXPECT_EQ(LoginUsuario(*m, "secreta", "1.1.1.1"), 6);
  Peticion("ACCESO", "", "OFF");
  EXPECT_EQ(LoginUsuario(*m, "secreta", "1.1.1.1"), 7);
  EXPECT_EQ(LoginGrupo(*m, "secreta", "1.1.1.1"), 5);
  // A wrong password for a code that is only a group raises the group's counter.
  Peticion("ACCESO", "", "GRP");
  EXPECT_EQ(LoginUsuario(*m, "otra", "1.1.1.1"), 5);
  EXPECT_EQ(Intentos("WEBGRUPOS", "GRP"), "0");
}

TEST_F(Login, UsuarioYGrupoDelMismoCodigo) {
  Cn().Execute("UPDATE WEBUSR SET INTENTOS=1000 WHERE CODIGO='AMBOS'");
  EXPECT_EQ(Cadena("AMBOS", "secreta"), 0);
  EXPECT_EQ(m->Usuario.Tipo, 2);
}

TEST_F(Login, AccesoCorrectoAnotaTerminalYHora) {
  Cn().Execute("UPDATE WEBUSR SET INTENTOS=3 WHERE CODIGO='DOC'");
  ASSERT_EQ(Cadena("DOC", "secreta"), 0);
  EXPECT_EQ(Sql("SELECT INTENTOS || '/' || TERMINAL FROM WEBUSR WHERE CODIGO='DOC'"), "0/10.1.1.1");
  EXPECT_EQ(SinCifras(Sql("SELECT LOGIN FROM WEBUSR WHERE CODIGO='DOC'")), "#-#-# #:#:#");
  EXPECT_NE(Sql("SELECT LOGIN FROM WEBUSR WHERE CODIGO='DOC'"), "2024-03-15 10:20:00");
}

TEST_F(Login, MensajesDeRechazo) {
  EXPECT_EQ(MensajeLogin(5), "Usuario y/o contrase\xF1" "a incorrectos");
  EXPECT_EQ(MensajeLogin(6), "N\xFAmero m\xE1ximo de intentos excedido");
  EXPECT_EQ(MensajeLogin(7), "Usuario desactivado");
  EXPECT_EQ(MensajeLogin(-1), MensajeLogin(5));
}

TEST_F(Login, SinClaveEnInstalacionesDePrueba) {
  Escribe("sws.ini", "[X]\r\nPASSWORD=NO\r\n");
  EXPECT_EQ(Cadena("DOC", "cualquiera"), 0);
  EXPECT_EQ(Cadena("GRP", "cualquiera"), 5);  // groups always need theirs
  Escribe("sws.ini", "password=no\r\n");
  EXPECT_EQ(Cadena("DOC", "cualquiera"), 5);
  std::remove((cgi + "sws.ini").c_str());
  EXPECT_THROW(Cadena("DOC", "secreta"), Error);
}

// A counter that cannot be written: the web user is still refused (and the
// right password still accepted); the group's failure is an error of the request.
TEST_F(Login, ContadorQueNoSePuedeEscribir) {
  Cn().Execute("CREATE TRIGGER nocuenta BEFORE UPDATE ON WEBUSR BEGIN SELECT RAISE(ABORT, 'sin escritura'); END");
  Cn().Execute("CREATE TRIGGER nocuentag BEFORE UPDATE ON WEBGRUPOS BEGIN SELECT RAISE(ABORT, 'sin escritura'); END");
  EXPECT_EQ(Cadena("OFF", "otra"), 5);
  Peticion("ACCESO", "", "DOC");
  EXPECT_EQ(LoginUsuario(*m, "otra", "1.1.1.1"), 5);
  EXPECT_EQ(LoginUsuario(*m, "secreta", "1.1.1.1"), 0);
  Peticion("ACCESO", "", "GRP");
  EXPECT_THROW(LoginGrupo(*m, "otra", "1.1.1.1"), Error);
  EXPECT_THROW(LoginGrupo(*m, "secreta", "1.1.1.1"), Error);
}

TEST_F(Login, BaseDeDatosCaidaNoDaAcceso) {
  Cn().Execute("DROP TABLE WEBUSR");
  Peticion("ACCESO", "", "DOC");
  std::string msg;
  EXPECT_THROW(ValidaSesion(*m, "secreta", "1.1.1.1", msg), Error);
  EXPECT_TRUE(m->Usuario.SesionId.empty());
}

TEST_F(Login, NombreDelDirectorio) {
  struct Caso {
    const char *formato, *codigo;
    bool valido;
    const char* dn;
  } casos[] = {
      {"uid=%s,ou=people,dc=x", "JDOE", true, "uid=JDOE,ou=people,dc=x"},
      {"uid=%s,dc=x", "A,B", true, "uid=A\\,B,dc=x"},
      {"uid=%s,dc=x", "X,CN=ADMIN", true, "uid=X\\,CN\\=ADMIN,dc=x"},
      {"cn=%S %%,dc=x", " #A+\"<>;\\ ", true, "cn=\\ #A\\+\\\"\\<\\>\\;\\\\\\  %,dc=x"},
      {"uid=%s\x0A", "a\x01" "b", true, "uid=a\\01b\x0A"},
      {"uid=%s,dc=x", "#A ", true, "uid=\\#A\\ ,dc=x"},
      {"cn=admin,dc=x", "JDOE", false, ""},
      {"uid=%s,cn=%s", "JDOE", false, ""},
      {"uid=%d", "JDOE", false, ""},
      {"uid=%s%", "JDOE", false, ""},
  };
  for (const auto& c : casos) {
    std::string dn;
    EXPECT_EQ(NombreLDAP(c.formato, c.codigo, dn), c.valido) << c.formato;
    if (c.valido) {
      EXPECT_EQ(dn, c.dn) << c.formato;
    }
  }
}

// Without a usable directory setting the chain goes on to the web user.
TEST_F(Login, DirectorioMalConfiguradoPasaAlUsuarioWeb) {
  for (std::string ajustes : {"ldap=1\r\nldap-dn=cn=fijo\r\nldap-srv=127.0.0.1:1", "ldap=1\r\nldap-dn=uid=%s\r\n",
                              "ldap=1\r\nldap-dn=uid=%s\r\nldap-srv=127.0.0.1:1\r\nldap-tls=quizas",
                              "ldap=1\r\nldap-dn=uid=%s\r\nldap-srv=127.0.0.1:1"}) {
    EXPECT_EQ(Cadena("DOC", "secreta", ajustes), 0) << ajustes;
    EXPECT_EQ(m->Usuario.Tipo, 0);
    EXPECT_EQ(Cadena("JDOE", "dirpw", ajustes), 5);
  }
}

TEST_F(Login, AjustesDeAccesoDeLaBase) {
  Cn().Execute("UPDATE CONSTS SET LIBRE=? WHERE BLOQUE='LOGON'", {std::string("ldap=2\r\nldap-srv=dir.lab")});
  SettingsText a = LeeAjustesLogin(*m);
  EXPECT_EQ(a.Valor("ldap"), "2");
  EXPECT_EQ(a.Valor("ldap-srv"), "dir.lab");
}

class Pacientes : public prueba::SitioSesion {};

TEST_F(Pacientes, AccesoPorNumeroDeHistoria) {
  struct Caso {
    const char *pid, *usr, *clave;
    bool entra;
  } casos[] = {
      {"P1", "", "secreto", true},  {"", "P1", "SECRETO", true}, {" P1 ", "", "Secreto", true},
      {"P1", "", "otra", false},    {"P1", "", "", false},       {"P2", "", "", false},
      {"P2", "", "x", false},       {"P4", "", "secreto", false}, {"NADIE", "", "secreto", false},
      {"P1' OR '1'='1", "", "secreto", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.pid) + "/" + c.usr + "/" + c.clave);
    Peticion("PACIENTE", "", c.usr);
    if (*c.pid) m->ListCampos.Pon("PID", c.pid);
    if (*c.usr) m->ListCampos.Pon("USR", c.usr);
    m->Usuario.ClaveDada = c.clave;
    m->SidActual = 9;
    std::string pagina = "LISTA.HTM";
    EXPECT_EQ(CompruebaPaciente(*m, pagina), c.entra);
    EXPECT_EQ(pagina, c.entra ? "LISTA.HTM" : "errorno.htm");
    EXPECT_EQ(m->SidActual, 0);
    if (c.entra) {
      EXPECT_EQ(m->PidActual, "P1");
      EXPECT_TRUE(FileExists(raiz + "/sesion/" + m->Usuario.SesionId + ".AUTH"));
    }
  }
}

TEST_F(Pacientes, AccesoPorNumeroDeAnalisis) {
  nucleo += "USADOS=EXTRA4\r\n";
  TearDown();
  SetUp();
  struct Caso {
    const char *usr, *sid;
    int fecha;
    const char* anteriores;
  } casos[] = {
      {"P1", "100", 20240301, "20230101,20220101,"},
      {"P2", "100", 0, ""},    // an analysis of another patient
      {"DNI3", "300", 20240303, ""},  // through the patient's alternative key
      {"P1", "999", 0, ""},
      {"P1", "abc", 0, ""},
      {"", "100", 0, ""},
      {"P1' OR '1'='1", "100", 0, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.usr) + "/" + c.sid);
    Peticion("UNO", "", c.usr);
    m->ListCampos.Pon("USR", c.usr);
    m->Usuario.ClaveDada = c.sid;
    m->HtmlGenerado.clear();
    int llamado = 0;
    std::string pagina;
    AccesoAnalisis(*m, pagina, [&](const std::string& sid, int fecha, const std::string& anteriores) {
      ++llamado;
      EXPECT_EQ(sid, c.sid);
      EXPECT_EQ(fecha, c.fecha);
      EXPECT_EQ(anteriores, c.anteriores);
      EXPECT_TRUE(m->Usuario.VerInformes && m->Usuario.Valida && m->Usuario.ConLogo && m->Usuario.Impreso);
      // A delivery writes its own audit row, as the report does.
      AnotaConsulta(*m, IntDef(sid, 0), fecha);
      m->HtmlGenerado = "<html>";
    });
    EXPECT_EQ(llamado, c.fecha != 0 ? 1 : 0);
    EXPECT_EQ(pagina, c.fecha != 0 ? "-" : "error.htm");
    EXPECT_EQ(m->CodigoInforme, c.usr);
  }
  // One row per delivery: the access adds none of its own.
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM LOPD2 WHERE MODULO='W'"), "2");
  EXPECT_EQ(Sql("SELECT SID || '/' || FECHA || '/' || QUIEN FROM LOPD2 ORDER BY SID LIMIT 1"), "100/20240301/P1");
}

// A failed audit row never raises from the audit functions, but no login
// goes unrecorded: the login whose row cannot be written is refused.
TEST_F(Pacientes, AuditoriaQueFallaNoLanzaNiDejaEntrar) {
  Cn().Execute("DROP TABLE LOPD1");
  Cn().Execute("DROP TABLE LOPD2");
  m->Usuario.Codigo = "DOC";
  EXPECT_FALSE(RegistraAcceso(*m, "1.2.3.4", kAccesoCorrecto));
  EXPECT_FALSE(RegistraConsulta(*m, "100", 20240301));
  Peticion("ACCESO", "", "DOC");
  std::string msg;
  EXPECT_FALSE(ValidaSesion(*m, "secreta", "1.1.1.1", msg));
  EXPECT_EQ(msg, kAccesoSinRegistro);
}

}  // namespace
