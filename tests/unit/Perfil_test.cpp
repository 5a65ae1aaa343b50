#include "web/Perfil.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/Fechas.h"
#include "platform/Error.h"
#include "platform/Ini.h"
#include "tests/unit/SitioSesion.h"

using namespace vv;

namespace {

class Perfil : public prueba::SitioSesion {
 protected:
  TUSRWEB& Carga(const std::string& codigo, int tipo) {
    Peticion("MENU", "x", codigo);
    m->Usuario.Tipo = tipo;
    CargaPerfil(*m);
    return m->Usuario;
  }
  const std::string base = nucleo;
  // Restarts the site with extra kernel settings (they come first, so they win).
  void ConNucleo(const std::string& mas) {
    nucleo = mas + base;
    TearDown();
    SetUp();
  }
};

TEST_F(Perfil, UsuarioWebDeUnGrupo) {
  const TUSRWEB& u = Carga("DOC", 0);
  EXPECT_EQ(u.Descripcion, "Doctora Ruiz");
  EXPECT_EQ(u.CodigoAuditoria, "000000002");
  EXPECT_EQ(u.Grupo, "MEDICOS");
  EXPECT_EQ(u.DescGrupo, "Medicos");
  EXPECT_EQ(u.Hora, "15/03/2024 10:20");
  EXPECT_EQ(u.Condicion, "DEMO5='C1'");
  EXPECT_EQ(u.Completos, "S");
  EXPECT_EQ(u.Modelo1, "RUT");
  EXPECT_EQ(u.Modelo2, "VOL");
  EXPECT_EQ(u.DemosL, "DEMO0,DEMO5");
  EXPECT_TRUE(u.Impreso && u.Propias && u.ConLogo && u.Valida && u.VerInformes);
  EXPECT_TRUE(u.DerechoConsulta && u.DerechoEstado && u.DerechoPeticiones && u.DerechoCatalogo);
  EXPECT_FALSE(u.DerechoMonitor);
  EXPECT_EQ(u.Directo, "medicos");
  // A filter stored without an SQL part gives an empty condition.
  EXPECT_EQ(u.Filtros, "Urgentes=DEMO3='S'\\Todos=");
  EXPECT_EQ(u.Demo[0], "Dr. Perez");
}

// How the access condition is put together from the group's SQLWHERE, the
// kernel's condition, VALIDAWEB and SOLOIMPRESOS.
TEST_F(Perfil, CondicionDeAcceso) {
  struct Caso {
    const char *sqlwhere, *validaweb, *comentario, *nucleo, *condicion;
    bool valida;
  } casos[] = {
      {"DEMO5='C1'", "", "", "", "DEMO5='C1'", true},
      {"DEMO5='C1'", "", "", "AND PID<>'X'", "DEMO5='C1' AND PID<>'X'", true},
      {"", "S", "", "PID<>'X'", "PID<>'X' AND GLOBAL='W'", true},
      {"", "", "", "and PID<>'X'", "PID<>'X'", true},
      {"", "S", "", "", " GLOBAL='W'", true},
      {"", "", "Centro de SoloImpresos", "", " GLOBAL<>'A'", false},
      {"DEMO5='C1'", "Si", "soloimpresos", "", "DEMO5='C1' AND GLOBAL='W' AND GLOBAL<>'A'", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.sqlwhere) + "|" + c.validaweb + "|" + c.comentario + "|" + c.nucleo);
    ConNucleo(std::string("condicion=") + c.nucleo + "\r\n");
    std::string p = std::string("SQLWHERE=") + c.sqlwhere + "\r\nVALIDAWEB=" + c.validaweb;
    Cn().Execute("UPDATE WEBGRUPOS SET PARAMETROS=?, COMENTARIO=? WHERE CODIGO='NADA'", {p, std::string(c.comentario)});
    Cn().Execute("UPDATE WEBUSR SET GRUPO='NADA' WHERE CODIGO='DOC'");
    const TUSRWEB& u = Carga("DOC", 0);
    EXPECT_EQ(u.Condicion, c.condicion);
    EXPECT_EQ(u.Valida, c.valida);
  }
}

TEST_F(Perfil, AdministradorVeTodosLosMenus) {
  Cn().Execute("UPDATE WEBGRUPOS SET PARAMETROS=? WHERE CODIGO='NADA'",
               {std::string("PETICIONES=I\r\nDIRECTO=otro\r\nCONSULTA=N")});
  const TUSRWEB& u = Carga("ADMIN", 1);
  EXPECT_TRUE(u.DerechoConsulta && u.DerechoEstado && u.DerechoMonitor && u.DerechoPeticiones && u.DerechoCatalogo);
  EXPECT_TRUE(u.VerInformes);
  EXPECT_EQ(u.Directo, "");
  const TUSRWEB& v = Carga("SOLO1", 0);
  EXPECT_FALSE(v.VerInformes);
  EXPECT_FALSE(v.DerechoConsulta);
}

TEST_F(Perfil, SinGrupoTomaElDelDirectorio) {
  const TUSRWEB& u = Carga("SINGRUPO", 0);
  EXPECT_EQ(u.Grupo, "LDAP");
  EXPECT_EQ(u.Condicion, "DEMO6='D'");
  EXPECT_TRUE(u.DerechoConsulta);
  EXPECT_EQ(u.Hora, "01/01/3000 00:00");
}

TEST_F(Perfil, UsuarioDelDirectorioSinFilaPropia) {
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM CONSTS WHERE BLOQUE='IDUSR'"), "1");
  const TUSRWEB& u = Carga("JDOE.LARGO.NOMBRE", 3);
  EXPECT_EQ(u.Grupo, "LDAP");
  EXPECT_EQ(u.DescGrupo, "Directorio");
  EXPECT_EQ(u.Descripcion, "JDOE.LARGO.NOMBRE");
  EXPECT_EQ(u.CodigoAuditoria, "JDOE.LARGO");
  EXPECT_EQ(u.Hora.substr(0, 10), FormateaFechaHora("dd/mm/yyyy", Ahora()));
  EXPECT_EQ(Sql("SELECT DESCRIPCION || '/' || VALORT || '/' || VALORN || '/' || COALESCE(LIBRE, 'nulo') FROM CONSTS "
                "WHERE BLOQUE='IDUSR' AND ITEMS='JDOE.LARGO.NOMBRE'"),
            "JDOE.LARGO.NOMBRE/WEB/8/nulo");
  Carga("JDOE.LARGO.NOMBRE", 3);
  Carga("OTRO", 3);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM CONSTS WHERE BLOQUE='IDUSR'"), "3");
  EXPECT_EQ(Sql("SELECT VALORN FROM CONSTS WHERE BLOQUE='IDUSR' AND ITEMS='OTRO'"), "9");
}

TEST_F(Perfil, IdentidadQueNoSePuedeInsertarEsUnError) {
  Cn().Execute("CREATE TRIGGER noidusr BEFORE INSERT ON CONSTS BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_THROW(Carga("JDOE", 3), Error);
}

TEST_F(Perfil, GrupoQueEntraConSuCodigo) {
  const TUSRWEB& u = Carga("GRP", 2);
  EXPECT_EQ(u.Descripcion, "Grupo con acceso");
  EXPECT_EQ(u.DescGrupo, "Grupo con acceso");
  EXPECT_EQ(u.Grupo, "GRP");
  EXPECT_EQ(u.Condicion, "DEMO5='G'");
  EXPECT_TRUE(u.DerechoEstado && u.Impreso && u.Valida);
  EXPECT_FALSE(u.DerechoConsulta);
  EXPECT_EQ(u.Hora.substr(0, 10), FormateaFechaHora("dd/mm/yyyy", Ahora()));
}

TEST_F(Perfil, UsuarioAutomatico) {
  Peticion("CATALOGOL", "x", "AUTO");
  m->Usuario.Tipo = 4;
  m->Usuario.Grupo = "MEDICOS";
  CargaPerfil(*m);
  const TUSRWEB& u = m->Usuario;
  EXPECT_EQ(u.CodigoAuditoria, "AUTO");
  EXPECT_EQ(u.Condicion, "DEMO5='C1'");
  EXPECT_EQ(u.Modelo1, "RUT");
  EXPECT_TRUE(u.Impreso);
  EXPECT_FALSE(u.DerechoConsulta);
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM CONSTS WHERE BLOQUE='IDUSR' AND ITEMS='AUTO'"), "1");
}

TEST(PerfilTexto, FiltrosDeGrupo) {
  struct Caso {
    const char *parametros, *filtros;
  } casos[] = {
      {"", ""},
      {"FILTRO0=Urgentes=DEMO3=\"S\"\\DEMO3='S'", "Urgentes=DEMO3='S'"},
      {"FILTRO0=A=*\r\nFILTRO9=B=x\\X=1\\resto", "A=\\B=X=1"},
      {"FILTRO1=\r\nFILTRO3=C=y\\Y<>2", "C=Y<>2"},
  };
  for (const auto& c : casos) EXPECT_EQ(FiltrosDeGrupo(SettingsText(c.parametros)), c.filtros) << c.parametros;
}

}  // namespace
