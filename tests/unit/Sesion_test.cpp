#include "web/Sesion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>

#include "kernel/Fechas.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "tests/unit/SitioSesion.h"
#include "web/ListCampos.h"

using namespace vv;

namespace {

class Sesion : public prueba::SitioSesion {
 protected:
  // Logs DOC in and returns the new session identifier.
  std::string Entra(const std::string& usr = "DOC") {
    Peticion("ACCESO", "", usr);
    std::string msg;
    EXPECT_TRUE(ValidaSesion(*m, "secreta", "10.0.0.1", msg)) << msg;
    return m->Usuario.SesionId;
  }
  std::string Ruta(const std::string& id) { return raiz + "/sesion/" + id + ".AUTH"; }
  // Rewrites FECHA and HORA of a session file to now plus `segundos`.
  void MueveReloj(const std::string& id, long segundos) {
    std::time_t t = std::time(nullptr) + segundos;
    std::tm tm{};
    localtime_r(&t, &tm);
    char f[40], h[16];
    std::snprintf(f, sizeof f, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::snprintf(h, sizeof h, "%d", tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec);
    Cambia(id, "FECHA", f);
    Cambia(id, "HORA", h);
  }
  void Cambia(const std::string& id, const std::string& clave, const std::string& valor) {
    TListCampos d;
    ASSERT_TRUE(LeeFicheroSesion(Ruta(id), d));
    d.Pon(clave, valor);
    ASSERT_TRUE(WriteWholeFile(Ruta(id), TextoSesion(d)));
  }
  bool Valida(const std::string& id, std::string& msg, const std::string& accion = "MENU") {
    Peticion(accion, id);
    return ValidaSesion(*m, "", "10.0.0.2", msg);
  }
  size_t FicherosSesion() {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(raiz + "/sesion")) n += e.is_regular_file();
    return n;
  }
};

// A session file without its last key, the form code (32 hexadecimal
// digits), which is checked to be there and well made.
std::string SinToken(const std::string& texto) {
  size_t p = texto.rfind("TOKENFORM=");
  if (p == std::string::npos) return texto + "(sin TOKENFORM)";
  std::string token = texto.substr(p + 10);
  bool bien = token.size() == 34 && token.find_first_not_of("0123456789abcdef") == 32 && token.substr(32) == "\r\n";
  return bien ? texto.substr(0, p) : texto + "(TOKENFORM mal hecho)";
}

TEST_F(Sesion, LoginEscribeElFicheroConSusClavesEnOrden) {
  Peticion("ACCESO", "", "doc");
  m->ListCampos.Pon("ACCIONID", "17");
  m->ListCampos.Pon("INTRANET", "1");
  std::string msg;
  ASSERT_TRUE(ValidaSesion(*m, "Secreta", "10.0.0.1", msg)) << msg;
  const std::string& id = m->Usuario.SesionId;
  EXPECT_TRUE(EsIdentificador(id, "DOC")) << id;
  auto texto = ReadWholeFile(Ruta(id));
  ASSERT_TRUE(texto);
  std::string forma(
      "USR=DOC\r\nDESCUSR=Doctora Ruiz\r\nIP=10.0.0.1\r\nFECHA=1\r\nHORA=1\r\nTUSR=0\r\n"
      "ACCIONID=17\r\nINTRANET=1\r\nIMPRESO=S\r\nVERINFORMES=S\r\nCONDICION=DEMO5='C1'\r\nCOMPLETOS=S\r\n"
      "GRUPO=MEDICOS\r\nDEMOSL=DEMO0,DEMO5\r\nMODELO1=RUT\r\nMODELO2=VOL\r\nPROPIAS=S\r\nDEMO0=Dr. Perez\r\n"
      "VALIDA=S\r\nCONLOGO=S\r\nDIRECTO=medicos\r\n");
  EXPECT_EQ(SinCifras(SinToken(*texto)), SinCifras(forma));
  EXPECT_EQ(Sql("SELECT QUIEN || '/' || TERMINAL || '/' || STATUS FROM LOPD1"), "000000002/10.0.0.1/4");
  EXPECT_EQ(m->Usuario.AccionId, "");
}

TEST_F(Sesion, LoginFallidoNoEscribeYDejaRastro) {
  Peticion("MENU", "", "DOC");
  std::string msg;
  EXPECT_FALSE(ValidaSesion(*m, "otra", "10.0.0.9", msg));
  EXPECT_EQ(msg, "Usuario y/o contrase\xF1" "a incorrectos");
  EXPECT_EQ(FicherosSesion(), 0u);
  EXPECT_EQ(Sql("SELECT QUIEN || '/' || TERMINAL || '/' || STATUS FROM LOPD1"), "DOC/10.0.0.9/3");
}

TEST_F(Sesion, IdentificadoresNoSeRepiten) {
  std::set<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.insert(NuevoSesionId("DOC"));
  EXPECT_EQ(ids.size(), 20u);
  std::set<int> tokens;
  for (int i = 0; i < 200; ++i) {
    int n = NumeroAleatorio(1000);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 1000);
    tokens.insert(n);
  }
  EXPECT_GT(tokens.size(), 150u);
}

// Accepted, the clock slides; 14 minutes are fine and 15 are too many; a
// clock in the future is refused; the file of an expired session stays.
TEST_F(Sesion, CicloDeVida) {
  std::string id = Entra();
  std::string msg;
  MueveReloj(id, -14 * 60);
  ASSERT_TRUE(Valida(id, msg)) << msg;
  EXPECT_EQ(m->Usuario.Codigo, "DOC");
  EXPECT_EQ(m->Usuario.Grupo, "MEDICOS");
  EXPECT_TRUE(m->Usuario.ConLogo);
  TListCampos d;
  ASSERT_TRUE(LeeFicheroSesion(Ruta(id), d));
  EXPECT_EQ(d.Valor("IP"), "10.0.0.2");
  EXPECT_EQ(d.Valor("FECHA"), IntToStr(FechaAEntero(Ahora())));
  ASSERT_TRUE(Valida(id, msg)) << "en el mismo segundo: " << msg;

  MueveReloj(id, -15 * 60);
  EXPECT_FALSE(Valida(id, msg));
  EXPECT_EQ(msg, "Tiempo de conexi\xF3n excedido (15 min)");
  EXPECT_TRUE(FileExists(Ruta(id)));

  MueveReloj(id, 300);
  EXPECT_FALSE(Valida(id, msg));
  EXPECT_EQ(msg, "Tiempo de conexi\xF3n excedido (-5 min)");
}

TEST_F(Sesion, FechasYHorasIlegibles) {
  std::string id = Entra();
  struct Caso {
    const char* fecha;
    const char* hora;
  } casos[] = {{"abc", "101010"}, {"20241345", "101010"}, {"20240101", "256000"}, {"", ""},
               {"99999999999999999999999", "1"}, {"20240101", "12:00"}};
  for (const auto& c : casos) {
    Cambia(id, "FECHA", c.fecha);
    Cambia(id, "HORA", c.hora);
    std::string msg;
    EXPECT_FALSE(Valida(id, msg)) << c.fecha;
    EXPECT_EQ(msg, std::string("Formato de fecha u hora incorrecto: ") + c.fecha + " " + c.hora);
  }
}

TEST_F(Sesion, TokenYRepeticiones) {
  std::string id = Entra();
  Cambia(id, "ACCIONID", "321");
  struct Caso {
    const char* pedido;
    bool repetida;
    const char* guardado;
  } casos[] = {{"321", true, "321"}, {"-1", true, "321"}, {"320", false, "320"}, {"", false, ""},
               {"abc", false, "abc"}};
  for (const auto& c : casos) {
    Cambia(id, "ACCIONID", "321");
    MueveReloj(id, -1);
    Peticion("MENU", id);
    if (*c.pedido) m->ListCampos.Pon("ACCIONID", c.pedido);
    std::string msg;
    ASSERT_TRUE(ValidaSesion(*m, "", "1.2.3.4", msg)) << msg;
    EXPECT_EQ(m->Usuario.Repetida, c.repetida) << c.pedido;
    auto token = ParseInt(m->Usuario.AccionId);
    ASSERT_TRUE(token);
    EXPECT_TRUE(*token >= 0 && *token <= 999);
    TListCampos d;
    ASSERT_TRUE(LeeFicheroSesion(Ruta(id), d));
    EXPECT_EQ(d.Valor("ACCIONID"), c.guardado) << c.pedido;
  }
}

TEST_F(Sesion, SinSesionNiPerfilAnonimo) {
  std::string msg;
  for (std::string id : {"20240101000000_DOC", "nada"}) {
    EXPECT_FALSE(Valida(id, msg));
    EXPECT_EQ(msg, "Sesi\xF3n no registrada");
  }
}

// Identifiers with path characters never name a file, even when a session
// file lies where they point.
TEST_F(Sesion, IdentificadoresConRutaCuentanComoAusentes) {
  std::string id = Entra();
  std::filesystem::copy_file(Ruta(id), raiz + "/fuera.AUTH");
  std::filesystem::copy_file(Ruta(id), cgi + "fuera.AUTH");
  for (std::string malo : {std::string("../fuera"), std::string("..\\fuera"), std::string("../cgi-bin/fuera"),
                           std::string("c:fuera"), std::string("/tmp/x"), std::string("a\r\nb"), std::string(".."),
                           std::string(5000, 'a')}) {
    std::string msg;
    EXPECT_FALSE(Valida(malo, msg)) << malo;
    EXPECT_EQ(msg, "Sesi\xF3n no registrada");
  }
  EXPECT_TRUE(SesionIdValida(id));
}

TEST_F(Sesion, PerfilAnonimoAceptadoSinEscribir) {
  ASSERT_TRUE(WriteWholeFile(raiz + "/sesion/ANONIMO.",
                             "\r\nUSR=INVITADO  \r\nTUSR=0\r\nFECHA=19990101\r\nHORA=0\r\nCONDICION=DEMO5='P'\r\n\r\n"));
  size_t antes = FicherosSesion();
  for (std::string id : {"desconocida", "../ANONIMO."}) {
    std::string msg;
    ASSERT_TRUE(Valida(id, msg)) << msg;
    EXPECT_EQ(m->Usuario.SesionId, "XSID");
    EXPECT_EQ(m->Usuario.Codigo, "INVITADO");
    EXPECT_EQ(m->Usuario.Tipo, 0);
    EXPECT_EQ(m->Usuario.Condicion, "DEMO5='P'");
  }
  EXPECT_EQ(FicherosSesion(), antes);
}

TEST_F(Sesion, UsuarioAutomaticoDelCatalogo) {
  std::string msg;
  ASSERT_TRUE(Valida("nada", msg, "CATALOGOL"));
  EXPECT_EQ(m->Usuario.Tipo, 4);
  EXPECT_EQ(m->Usuario.Codigo, "AUTO");
  EXPECT_EQ(m->Usuario.Condicion, "PID<>\"\"");
  EXPECT_EQ(FicherosSesion(), 0u);
  m->CatalogoLibre = false;
  EXPECT_FALSE(Valida("nada", msg, "CATALOGOL"));
  EXPECT_EQ(msg, "Sesi\xF3n no registrada");
}

TEST_F(Sesion, AccesoEntraDeNuevoConSesionValida) {
  std::string id = Entra();
  Peticion("ACCESO", id, "DOC");
  std::string msg;
  EXPECT_FALSE(ValidaSesion(*m, "mala", "1.1.1.1", msg));
  EXPECT_EQ(msg, "Usuario y/o contrase\xF1" "a incorrectos");
}

TEST_F(Sesion, FicherosManipulados) {
  std::string id = Entra();
  std::string msg;
  Cambia(id, "TUSR", "99");
  MueveReloj(id, -1);
  ASSERT_TRUE(Valida(id, msg)) << msg;
  EXPECT_EQ(m->Usuario.Tipo, -1);

  ASSERT_TRUE(WriteWholeFile(Ruta(id), std::string(70000, 'A')));
  EXPECT_FALSE(Valida(id, msg));
  EXPECT_EQ(msg, "Sesi\xF3n no registrada");
}

// A description typed with line breaks cannot make its user an administrator.
TEST_F(Sesion, DescripcionConSaltosNoCambiaElTipo) {
  Cn().Execute("UPDATE WEBUSR SET DESCRIPCION=? WHERE CODIGO='DOC'", {std::string("x\r\nTUSR=1")});
  std::string id = Entra();
  std::string msg;
  ASSERT_TRUE(Valida(id, msg)) << msg;
  EXPECT_EQ(m->Usuario.Tipo, 0);
}

TEST_F(Sesion, ValorConSaltosNoAnadeLineas) {
  TListCampos l;
  l.Pon("USR", "A");
  l.Pon("DESCUSR", "x\r\nTUSR=1\ny");
  l.Pon("TUSR", "0");
  l.Pon("VACIO", "");
  EXPECT_EQ(TextoSesion(l), "USR=A\r\nDESCUSR=x  TUSR=1 y\r\nTUSR=0\r\n");
}

// Two frames of a page: one process rewrites the session while another reads
// it; the reader sees a whole file every time.
TEST_F(Sesion, LectorConcurrenteVeSiempreUnFicheroEntero) {
  std::string id = Entra();
  std::string ruta = Ruta(id);
  auto original = ReadWholeFile(ruta);
  ASSERT_TRUE(original);
  std::atomic<bool> fin{false};
  std::atomic<int> rotos{0}, lecturas{0};
  std::thread lector([&] {
    while (!fin) {
      auto t = ReadWholeFile(ruta);
      if (!t || t->rfind("USR=DOC\r\n", 0) != 0 || t->find("DIRECTO=medicos\r\n") == std::string::npos) ++rotos;
      ++lecturas;
    }
  });
  for (int i = 0; i < 300; ++i) {
    std::string msg;
    Peticion("MENU", id);
    m->ListCampos.Pon("ACCIONID", IntToStr(i));
    if (!ValidaSesion(*m, "", "10.0.0.3", msg)) ADD_FAILURE() << msg;
  }
  fin = true;
  lector.join();
  EXPECT_EQ(rotos, 0) << "de " << lecturas;
  size_t otros = 0;
  // accesos/ holds the login turns and waits, not sessions.
  for (auto& e : std::filesystem::directory_iterator(raiz + "/sesion"))
    otros += e.path().filename() != id + ".AUTH" && e.path().filename() != "accesos";
  EXPECT_EQ(otros, 0u);
}

TEST_F(Sesion, SesionDePaciente) {
  m->PidActual = "P1";
  m->ListCampos.Pon("ACCIONID", "5");
  GrabaSesionPaciente(*m);
  const std::string id = m->Usuario.SesionId;
  EXPECT_TRUE(EsIdentificador(id, "P1")) << id;
  auto t = ReadWholeFile(Ruta(id));
  ASSERT_TRUE(t);
  EXPECT_EQ(SinCifras(SinToken(*t)), SinCifras("USR=P1\r\nDESCUSR=P1\r\nFECHA=1\r\nHORA=1\r\nTUSR=-1\r\n"
                                      "ACCIONID=5\r\nIMPRESO=S\r\nVERINFORMES=S\r\nVALIDA=S\r\nCONLOGO=S\r\n"));

  // From the laboratory's own network the (empty) profile keys go too.
  m->ListCampos.Pon("INTRANET", "1");
  m->Usuario.Condicion = "DEMO5='X'";
  GrabaSesionPaciente(*m);
  t = ReadWholeFile(Ruta(m->Usuario.SesionId));
  ASSERT_TRUE(t);
  EXPECT_NE(t->find("INTRANET=1\r\nIMPRESO=S\r\nVERINFORMES=S\r\nCONDICION=DEMO5='X'\r\nVALIDA=S"), std::string::npos)
      << *t;

  // The next request of the patient finds the session.
  std::string msg;
  ASSERT_TRUE(Valida(id, msg)) << msg;
  EXPECT_EQ(m->Usuario.Codigo, "P1");
  EXPECT_EQ(m->Usuario.Tipo, -1);
}

TEST_F(Sesion, SesionDePacienteConRutaNoSeEscribe) {
  for (std::string pid : {"../../x", "..\\x", "a:b", "a/b"}) {
    m->PidActual = pid;
    GrabaSesionPaciente(*m);
  }
  EXPECT_EQ(FicherosSesion(), 0u);
  size_t total = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(raiz))
    total += e.path().extension() == ".AUTH";
  EXPECT_EQ(total, 0u);
}

TEST_F(Sesion, FicheroQueNoSePuedeGrabarEsUnError) {
  std::filesystem::remove_all(raiz + "/sesion");
  ASSERT_TRUE(WriteWholeFile(raiz + "/sesion", "no es un directorio"));
  Peticion("ACCESO", "", "DOC");
  std::string msg;
  EXPECT_THROW(ValidaSesion(*m, "secreta", "1.1.1.1", msg), Error);
}

}  // namespace
