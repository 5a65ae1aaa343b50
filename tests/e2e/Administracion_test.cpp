// Administration of web users and groups through the real program and its
// real templates (USR.HTM, GRUPO.HTM, USRLIS.HTM, GRUPOLIS.HTM) in a demo
// site: code rules, keys, the rights of each kind of user on every save,
// activation, the lists, PARAMETROS written and read back, and new ORDEN
// numbers taken by simultaneous saves. SQLite always; PostgreSQL too when
// VV_TEST_PGSERVER holds a libpq connection where databases may be created.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Site.h"
#include "platform/Cp1252.h"

using vv::test::Answer;
using vv::test::Shell;
using vv::test::Site;

namespace {

using Campos = std::vector<std::pair<std::string, std::string>>;

std::string Codifica(const std::string& v) {
  std::string r;
  for (unsigned char c : v) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
        c == '.') {
      r += static_cast<char>(c);
    } else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      r += b;
    }
  }
  return r;
}

std::string Query(const Campos& campos) {
  std::string q;
  for (const auto& [k, v] : campos) q += (q.empty() ? "" : "&") + Codifica(k) + "=" + Codifica(v);
  return q;
}

std::string Mensaje(const Answer& a) {
  const std::string marca = "class=\"mensaje\" role=\"alert\">";
  size_t i = a.body.find(marca);
  if (i == std::string::npos) return "<sin mensaje> " + a.body.substr(0, 300);
  i += marca.size();
  return a.body.substr(i, a.body.find('<', i) - i);
}

// A demo site on one database kind, shared by the tests of that kind.
struct Sitio {
  std::unique_ptr<Site> site;
  std::string pg;  // libpq connection of its PostgreSQL database, or empty

  std::string Sql(const std::string& sql) const {
    // From "/": an earlier test of the process may have left it in a removed directory.
    std::string out = pg.empty() ? Shell("cd / && sqlite3 '" + site->Dir() + "/data/lab.db' \"" + sql + "\" 2>&1")
                                 : Shell("cd / && PGCLIENTENCODING=WIN1252 psql -X -q -At '" + pg + "' -c \"" + sql +
                                         "\" 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
};

Sitio* Construye(const std::string& tipo) {
  static std::map<std::string, std::unique_ptr<Sitio>> sitios;
  auto it = sitios.find(tipo);
  if (it != sitios.end()) return it->second.get();
  auto s = std::make_unique<Sitio>();
  if (tipo == "postgresql") {
    const char* server = std::getenv("VV_TEST_PGSERVER");
    if (!server || !*server) return nullptr;
    std::string nombre =
        "vvadm" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000000);
    s->pg = std::string(server) + " dbname=" + nombre;
    s->site = std::make_unique<Site>(true, "--postgres '" + s->pg + "' --crear-pg");
    static std::vector<std::string> borrar;
    borrar.push_back("cd / && psql -X -q '" + std::string(server) + " dbname=postgres' -c 'DROP DATABASE " + nombre +
                     "' >/dev/null 2>&1");
    static bool registrado = false;
    if (!registrado) {
      registrado = true;
      std::atexit([] {
        for (const auto& c : borrar) Shell(c);
      });
    }
  } else {
    s->site = std::make_unique<Site>(true);
  }
  Sitio* r = s.get();
  sitios[tipo] = std::move(s);
  return r;
}

class Administracion : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    s_ = Construye(GetParam());
    if (!s_) GTEST_SKIP() << "VV_TEST_PGSERVER no definido";
  }
  std::string Login(const std::string& usr, const std::string& pwd) {
    return vv::test::SesionDe(s_->site->Get("ACCION=ACCESO&USR=" + Codifica(usr) + "&PWD=" + Codifica(pwd)).body);
  }
  std::string Admin() {
    std::string s = Login("ADMIN", "demo-admin");
    EXPECT_FALSE(s.empty());
    return s;
  }
  Answer Pide(const std::string& sesion, const Campos& campos) {
    return s_->site->Cambia(sesion, Query(campos));
  }
  std::string Sql(const std::string& sql) { return s_->Sql(sql); }
  Sitio* s_ = nullptr;
};

Campos Usuario(const std::string& modo, const std::string& codigo, const std::string& desc,
               const std::string& grupo, const std::string& c1, const std::string& c2) {
  return {{"ACCION", "USRLIS"}, {"MODIFICAR.X", "1"}, {"MODO", modo},  {"CODIGO", codigo},
          {"DESCRIPCION", desc}, {"GRUPO", grupo},     {"XCLAVE1", c1}, {"XCLAVE2", c2}};
}

Campos Grupo(const std::string& modo, const std::string& codigo, Campos mas) {
  Campos c = {{"ACCION", "GRUPOLIS"}, {"MODO", modo}, {"CODIGO", codigo}};
  c.insert(c.end(), mas.begin(), mas.end());
  return c;
}

TEST_P(Administracion, UserSavesFollowTheCodeAndKeyRules) {
  std::string admin = Admin();
  struct Caso {
    Campos campos;
    std::string mensaje;
    const char* creado;  // code that must exist afterwards, or nullptr
  } casos[] = {
      {Usuario("CREAR", "ab-1", "Dra. Ab", "HOSP", "Clave1", "clave1"), "", "AB-1"},
      {Usuario("CREAR", "AB/1", "Dra. Ab", "HOSP", "k", "k"), "(AB/1) c\xF3" "digo incorrecto", nullptr},
      {Usuario("CREAR", std::string(26, 'X'), "Largo", "HOSP", "k", "k"),
       "(" + std::string(26, 'X') + ") c\xF3" "digo incorrecto", nullptr},
      {Usuario("CREAR", "A<B", "x", "HOSP", "k", "k"), "(A&lt;B) c\xF3" "digo incorrecto", nullptr},
      {Usuario("CREAR", "NUEVO1", "", "HOSP", "uno", "dos"), "Clave Incorrecta", nullptr},
      {Usuario("CREAR", "NUEVO1", "", "HOSP", "k", "k"), "Descripci\xF3n obligatoria", nullptr},
      {Usuario("CREAR", "NUEVO1", "Nuevo", "", "k", "k"), "Grupo obligatorio", nullptr},
      {Usuario("CREAR", "NUEVO1", "Nuevo", "HOSP", "", ""), "Clave Obligatoria", nullptr},
      {Usuario("CREAR", "NUEVO1", std::string(81, 'n'), "HOSP", "k", "k"),
       "Descripci\xF3n demasiado larga o de varias l\xEDneas", nullptr},
      {Usuario("CREAR", "HOSP", "Choca con un grupo", "HOSP", "k", "k"), "ya existente", nullptr},
      {Usuario("CREAR", "TEC1", "Choca con el laboratorio", "HOSP", "k", "k"), "ya existente", nullptr},
      {Usuario("CREAR", "DRAPENA", "Repetido", "HOSP", "k", "k"), "con C\xF3" "digo (DRAPENA) ya existente",
       nullptr},
      {Usuario("OTRO", "NUEVO2", "", "", "", ""), "", nullptr},
  };
  ASSERT_EQ(Sql("SELECT COUNT(*) FROM USUARIOS WHERE CODIGO='TEC1'"), "1");
  for (const auto& c : casos) {
    Answer a = Pide(admin, c.campos);
    EXPECT_EQ(a.exitCode, 0);
    std::string m = Mensaje(a);
    if (c.mensaje.empty()) {
      EXPECT_EQ(m, "") << Query(c.campos);
    } else {
      EXPECT_NE(m.find(c.mensaje), std::string::npos) << Query(c.campos) << " -> " << m;
    }
    if (c.creado) {
      EXPECT_EQ(Sql(std::string("SELECT GRUPO FROM WEBUSR WHERE CODIGO='") + c.creado + "'"), "HOSP");
    }
  }
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM WEBUSR WHERE CODIGO IN ('NUEVO1','NUEVO2','AB/1')"), "0");
  // The new user: next ORDEN, its audit identity, creator, never-logged-in
  // mark, and the key of the login (the password case does not matter).
  std::string orden = Sql("SELECT ORDEN FROM WEBUSR WHERE CODIGO='AB-1'");
  EXPECT_EQ(orden, Sql("SELECT MAX(ORDEN) FROM WEBUSR"));
  char ident[16];
  std::snprintf(ident, sizeof ident, "%.9d", std::atoi(orden.c_str()));
  EXPECT_EQ(Sql(std::string("SELECT DESCRIPCION||'|'||VALORT FROM CONSTS WHERE BLOQUE='IDUSR' AND ITEMS='") + ident +
                "'"),
            "Dra. Ab|WEB");
  EXPECT_EQ(Sql("SELECT QUIEN||'|'||INTENTOS||'|'||CADUCIDAD FROM WEBUSR WHERE CODIGO='AB-1'"), "ADMIN|0|30000101");
  EXPECT_FALSE(Login("AB-1", "CLAVE1").empty());
  // The list shows it, and never a key.
  Answer lista = Pide(admin, {{"ACCION", "USRLIS"}});
  EXPECT_NE(lista.body.find("<TD>AB-1</TD><TD>Dra. Ab</TD><TD>HOSP</TD>"), std::string::npos);
  EXPECT_EQ(lista.body.find(Sql("SELECT CLAVE FROM WEBUSR WHERE CODIGO='AB-1'")), std::string::npos);
}

TEST_P(Administracion, ModifyingAUserKeepsOrChangesItsKey) {
  std::string admin = Admin();
  ASSERT_EQ(Mensaje(Pide(admin, Usuario("CREAR", "MODIF1", "Antes", "HOSP", "primera", "primera"))), "");
  std::string clave = Sql("SELECT CLAVE FROM WEBUSR WHERE CODIGO='MODIF1'");
  ASSERT_EQ(Mensaje(Pide(admin, Usuario("MODIFICAR", "MODIF1", "Despu\xE9s", "C01", "", ""))), "");
  EXPECT_EQ(Sql("SELECT GRUPO||'|'||DESCRIPCION||'|'||CLAVE FROM WEBUSR WHERE CODIGO='MODIF1'"),
            "C01|Despu\xE9s|" + clave);
  EXPECT_EQ(Mensaje(Pide(admin, Usuario("MODIFICAR", "MODIF1", "Despu\xE9s", "C01", "a", "b"))), "Clave Incorrecta");
  ASSERT_EQ(Mensaje(Pide(admin, Usuario("MODIFICAR", "MODIF1", "Despu\xE9s", "C01", "segunda", "segunda"))), "");
  EXPECT_TRUE(Login("MODIF1", "primera").empty());
  EXPECT_FALSE(Login("MODIF1", "segunda").empty());
  EXPECT_EQ(Mensaje(Pide(admin, Usuario("MODIFICAR", "NOHAY", "x", "C01", "", ""))), "Usuario (NOHAY) inexistente");
}

TEST_P(Administracion, RightsOfEachKindOfUserOnEverySave) {
  std::string admin = Admin();
  ASSERT_EQ(Mensaje(Pide(admin, Usuario("CREAR", "PROPIO", "Propio", "C01", "propia", "propia"))), "");
  ASSERT_EQ(Mensaje(Pide(admin, Usuario("CREAR", "AJENO", "Ajeno", "HOSP", "ajena", "ajena"))), "");
  std::string claveAjeno = Sql("SELECT CLAVE FROM WEBUSR WHERE CODIGO='AJENO'");

  // An ordinary user: whatever the form names, only their own key changes.
  std::string propio = Login("PROPIO", "propia");
  ASSERT_FALSE(propio.empty());
  Answer a = Pide(propio, Usuario("MODIFICAR", "AJENO", "Cambiado", "LAB", "nueva", "nueva"));
  EXPECT_EQ(Mensaje(a), "");
  EXPECT_NE(a.body.find("Men\xFA principal"), std::string::npos);
  EXPECT_EQ(Sql("SELECT GRUPO||'|'||DESCRIPCION||'|'||CLAVE FROM WEBUSR WHERE CODIGO='AJENO'"),
            "HOSP|Ajeno|" + claveAjeno);
  EXPECT_EQ(Sql("SELECT GRUPO||'|'||DESCRIPCION FROM WEBUSR WHERE CODIGO='PROPIO'"), "C01|Propio");
  EXPECT_FALSE(Login("PROPIO", "nueva").empty());
  propio = Login("PROPIO", "nueva");
  EXPECT_EQ(Mensaje(Pide(propio, Usuario("CREAR", "OTRO9", "x", "LAB", "k", "k"))), "");
  EXPECT_FALSE(Login("PROPIO", "k").empty());
  EXPECT_EQ(Mensaje(Pide(propio, Usuario("MODIFICAR", "PROPIO", "x", "LAB", "", ""))), "Clave Obligatoria");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM WEBUSR WHERE CODIGO='OTRO9'"), "0");
  EXPECT_EQ(Mensaje(Pide(propio, Grupo("MODIFICAR", "C01", {{"DESCRIPCION", "x"}, {"CONDICION", "SID>0"}}))),
            "Acceso no v\xE1lido: (PROPIO)");
  EXPECT_EQ(Mensaje(Pide(propio, {{"ACCION", "USRLIS"}, {"CODIGO", "PROPIO"}, {"DESACTIVAR.X", "1"}})),
            "Acceso no v\xE1lido: (PROPIO)");
  // A user's own form loads their own row only, without the key.
  Answer ficha = Pide(propio, {{"ACCION", "USR"}, {"CODIGO", "ADMIN"}});
  EXPECT_NE(ficha.body.find("value=\"PROPIO\""), std::string::npos);
  EXPECT_EQ(ficha.body.find(Sql("SELECT CLAVE FROM WEBUSR WHERE CODIGO='PROPIO'")), std::string::npos);

  // A group login: users of its own group only, never ADMIN, never groups.
  std::string grupo = Login("HOSP", "hospital2024");
  ASSERT_FALSE(grupo.empty());
  EXPECT_EQ(Mensaje(Pide(grupo, Usuario("CREAR", "DEGRUPO", "Del grupo", "LAB", "g", "g"))), "");
  EXPECT_EQ(Sql("SELECT GRUPO||'|'||QUIEN FROM WEBUSR WHERE CODIGO='DEGRUPO'"), "HOSP|HOSP");
  EXPECT_EQ(Mensaje(Pide(grupo, Usuario("MODIFICAR", "PROPIO", "x", "HOSP", "", ""))), "Acceso no v\xE1lido: (HOSP)");
  EXPECT_EQ(Mensaje(Pide(grupo, Usuario("MODIFICAR", "ADMIN", "x", "HOSP", "a", "a"))), "Acceso no v\xE1lido: (HOSP)");
  Sql("UPDATE WEBUSR SET CODIGO='ADMINX' WHERE CODIGO='ADMIN'");
  EXPECT_EQ(Mensaje(Pide(grupo, Usuario("CREAR", "ADMIN", "Yo mando", "HOSP", "a", "a"))), "Acceso no v\xE1lido: (HOSP)");
  Sql("UPDATE WEBUSR SET CODIGO='ADMIN' WHERE CODIGO='ADMINX'");
  EXPECT_EQ(Mensaje(Pide(grupo, Usuario("MODIFICAR", "AJENO", "Nuevo nombre", "LAB", "", ""))), "");
  EXPECT_EQ(Sql("SELECT GRUPO||'|'||DESCRIPCION FROM WEBUSR WHERE CODIGO='AJENO'"), "HOSP|Nuevo nombre");
  std::string antes = Sql("SELECT PARAMETROS FROM WEBGRUPOS WHERE CODIGO='HOSP'");
  EXPECT_EQ(Mensaje(Pide(grupo, Grupo("MODIFICAR", "HOSP", {{"DESCRIPCION", "x"}, {"CONDICION", "SID>0"}}))),
            "Acceso no v\xE1lido: (HOSP)");
  EXPECT_EQ(Sql("SELECT PARAMETROS FROM WEBGRUPOS WHERE CODIGO='HOSP'"), antes);
  Answer lista = Pide(grupo, {{"ACCION", "USRLIS"}});
  EXPECT_NE(lista.body.find("<TD>DEGRUPO</TD>"), std::string::npos);
  EXPECT_EQ(lista.body.find("<TD>ADMIN</TD>"), std::string::npos);
  EXPECT_EQ(lista.body.find("<TD>PROPIO</TD>"), std::string::npos);
  EXPECT_EQ(Pide(grupo, {{"ACCION", "GRUPOLIS"}}).body.find("<TD>LAB</TD>"), std::string::npos);
  EXPECT_EQ(Mensaje(Pide(grupo, {{"ACCION", "USRLIS"}, {"CODIGO", "PROPIO"}, {"DESACTIVAR.X", "1"}})),
            "Acceso no v\xE1lido: (HOSP)");
  EXPECT_EQ(Sql("SELECT INTENTOS FROM WEBUSR WHERE CODIGO='PROPIO'"), "0");
  EXPECT_EQ(Mensaje(Pide(grupo, {{"ACCION", "USRLIS"}, {"CODIGO", "DEGRUPO"}, {"DESACTIVAR.X", "1"}})), "");
  EXPECT_EQ(Sql("SELECT INTENTOS FROM WEBUSR WHERE CODIGO='DEGRUPO'"), "1000");
  Answer desactivado = Pide(admin, {{"ACCION", "USRLIS"}});
  EXPECT_NE(desactivado.body.find("<TR class=\"inactivo\"><TD><input type=\"image\" src=\"public/images/modificar.gif\" "
                                  "alt=\"Modificar\" border=\"0\" onclick=\"return check('DEGRUPO')\"></TD>"),
            std::string::npos);
  EXPECT_NE(Pide(admin, {{"ACCION", "USR"}, {"CODIGO", "DEGRUPO"}}).body.find("name=\"ACTIVAR\""), std::string::npos);
}

TEST_P(Administracion, GroupSavesCheckConditionsAndFilters) {
  std::string admin = Admin();
  Campos base = {{"DESCRIPCION", "Centro de pruebas"}, {"CONDICION", "DEMO0=\"C09\""}, {"XCLAVE1", "g"},
                 {"XCLAVE2", "g"}};
  auto con = [&](Campos mas) {
    Campos c = base;
    for (auto& [k, v] : mas) {
      bool puesto = false;
      for (auto& [k2, v2] : c)
        if (k2 == k) v2 = v, puesto = true;
      if (!puesto) c.emplace_back(k, v);
    }
    return c;
  };
  struct Caso {
    std::string codigo;
    Campos campos;
    std::string mensaje;
  } casos[] = {
      {"AB/1", con({}), ""},
      {"ABCDEFGHIJK", con({}), "(ABCDEFGHIJK) c\xF3" "digo incorrecto"},
      {"G2", con({{"DESCRIPCION", ""}}), "Descripci\xF3n obligatoria"},
      {"G2", con({{"XCLAVE2", "h"}}), "Clave Incorrecta"},
      {"G2", con({{"CONDICION", ""}}), "Condici\xF3n de Acceso a An\xE1lisis Obligatoria"},
      {"G2", con({{"PETICIONES", "S"}}), "Modelo de Volante Obligatorio"},
      {"G2", con({{"PETICIONES", "S"}, {"MODELO2", "VOLANTE"}}), "Modelo de Rutina Obligatorio"},
      {"G2", con({{"DEMOSL", "DEMO1,DEMO10"}}), "Demogr\xE1" "fico para listado erroneo"},
      {"G2", con({{"CONDICION", "DEMO0="}}), "Condici\xF3n o Filtro: "},
      {"G2", con({{"CONDICION", "DEMO0=\"A\"; DROP TABLE WEBUSR"}}), "Condici\xF3n o Filtro: "},
      {"G2", con({{"CONDICION", "NOEXISTE=\"A\""}}), "Condici\xF3n err\xF3nea"},
      {"G2", con({{"FILTROS", "Bien=DEMO3=\"U\"\r\nMal=NOEXISTE>1\r\nPeor=DEMO0="}}), "Condici\xF3n err\xF3nea"},
      {"G2", con({{"XCLAVE1", ""}, {"XCLAVE2", ""}}), "Clave Obligatoria"},
      {"HOSP", con({}), "(HOSP) c\xF3" "digo ya existente"},
      {"DRAPENA", con({}), "(DRAPENA) c\xF3" "digo ya existente"},
      {"LABREF", con({}), "(LABREF) c\xF3" "digo ya existente"},
      {"G2", con({{"DEMO0", "C09\r\nSQLWHERE=1=1"}}), "Valor no v\xE1lido en DEMO0"},
  };
  for (const auto& c : casos) {
    Answer a = Pide(admin, Grupo("CREAR", c.codigo, c.campos));
    std::string m = Mensaje(a);
    if (c.mensaje.empty()) {
      EXPECT_EQ(m, "") << c.codigo;
    } else {
      EXPECT_EQ(m.rfind(c.mensaje, 0), 0u) << Query(c.campos) << " -> " << m;
    }
  }
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM WEBGRUPOS WHERE CODIGO IN ('G2','ABCDEFGHIJK')"), "0");
  EXPECT_EQ(Sql("SELECT PARAMETROS FROM WEBGRUPOS WHERE CODIGO='AB/1'"),
            "SQLWHERE=DEMO0='C09'\r\nCONDICION=DEMO0=\"C09\"");
}

TEST_P(Administracion, GroupSettingsRoundTripAndTheMembersGetThem) {
  std::string admin = Admin();
  Campos g = {{"DESCRIPCION", "Consulta <b>Ruiz</b>"},
              {"XCLAVE1", "Grupo-R"},
              {"XCLAVE2", "grupo-r"},
              {"CONDICION", "DEMO1=\"M03\",\"M04\""},
              {"FILTROS", "Urgentes=DEMO3=\"U\"\r\nPendientes=*\r\nHoy=FECHA>20240101"},
              {"CONSULTA", "S"},
              {"PETICIONES", "S"},
              {"MODELO1", "RUTINA"},
              {"MODELO2", "VOLANTE"},
              {"DEMOSL", "DEMO1,DEMO3"},
              {"DEMO0", "PRIV"},
              {"DEMO1", "M03"},
              {"COMENTARIO", "Alta de prueba"}};
  ASSERT_EQ(Mensaje(Pide(admin, Grupo("CREAR", "RUIZ", g))), "");
  std::string p = Sql("SELECT PARAMETROS FROM WEBGRUPOS WHERE CODIGO='RUIZ'");
  for (const char* linea :
       {"SQLWHERE=DEMO1 IN  ('M03','M04')", "CONDICION=DEMO1=\"M03\",\"M04\"", "FILTRO0=Urgentes=DEMO3=\"U\"\\DEMO3='U'",
        "FILTRO1=Pendientes=*", "FILTRO2=Hoy=FECHA>20240101\\FECHA>20240101", "CONSULTA=S", "PETICIONES=S",
        "MODELO1=RUTINA", "MODELO2=VOLANTE", "DEMOSL=DEMO1,DEMO3", "DEMO0=PRIV", "DEMO1=M03"})
    EXPECT_NE(p.find(linea), std::string::npos) << linea << " in " << p;
  EXPECT_EQ(p.find("ESTADO"), std::string::npos);
  // The group page shows it back (escaped), with the filters as typed.
  Answer ficha = Pide(admin, {{"ACCION", "GRUPO"}, {"CODIGO", "RUIZ"}});
  EXPECT_NE(ficha.body.find("value=\"Consulta &lt;b&gt;Ruiz&lt;/b&gt;\""), std::string::npos);
  EXPECT_NE(ficha.body.find("value=\"DEMO1=&quot;M03&quot;,&quot;M04&quot;\""), std::string::npos);
  EXPECT_NE(ficha.body.find("Urgentes=DEMO3=&quot;U&quot;\r\nPendientes=*\r\nHoy=FECHA&gt;20240101\r\n"),
            std::string::npos);
  EXPECT_NE(ficha.body.find("name=\"CONSULTA\" value=\"S\" checked"), std::string::npos);
  EXPECT_NE(ficha.body.find("name=\"ESTADO\" value=\"S\" >"), std::string::npos);
  EXPECT_NE(ficha.body.find("<option value=\"RUTINA\" selected>"), std::string::npos);
  EXPECT_NE(ficha.body.find("name=\"PETICIONES\" data-valor=\"checked\""), std::string::npos);
  // A kept key stays; one filter line instead of three leaves FILTRO1 and 2.
  Sql("UPDATE WEBGRUPOS SET PARAMETROS=PARAMETROS||'\r\nVALIDAWEB=S' WHERE CODIGO='RUIZ'");
  Campos g2 = g;
  for (auto& [k, v] : g2) {
    if (k == "FILTROS") v = "Solo urgentes=DEMO3=\"U\"";
    if (k == "CONSULTA") v = "";
    if (k == "XCLAVE1" || k == "XCLAVE2") v = "";
  }
  ASSERT_EQ(Mensaje(Pide(admin, Grupo("MODIFICAR", "RUIZ", g2))), "");
  p = Sql("SELECT PARAMETROS FROM WEBGRUPOS WHERE CODIGO='RUIZ'");
  EXPECT_NE(p.find("FILTRO0=Solo urgentes=DEMO3=\"U\"\\DEMO3='U'"), std::string::npos) << p;
  EXPECT_NE(p.find("FILTRO1=Pendientes=*"), std::string::npos);
  EXPECT_NE(p.find("FILTRO2=Hoy="), std::string::npos);
  EXPECT_NE(p.find("VALIDAWEB=S"), std::string::npos);
  EXPECT_EQ(p.find("CONSULTA=S"), std::string::npos);
  // The group logs in with its unchanged key and a member sees what it allows.
  EXPECT_FALSE(Login("RUIZ", "GRUPO-R").empty());
  ASSERT_EQ(Mensaje(Pide(admin, Usuario("CREAR", "DRRUIZ", "Dr. Ruiz", "RUIZ", "ruiz", "ruiz"))), "");
  std::string miembro = Login("DRRUIZ", "ruiz");
  ASSERT_FALSE(miembro.empty());
  Answer menu = Pide(miembro, {{"ACCION", "MENU"}});
  EXPECT_NE(menu.body.find("check(4)"), std::string::npos);
  EXPECT_EQ(menu.body.find("check(1)"), std::string::npos);
  EXPECT_EQ(menu.body.find("check(7)"), std::string::npos);
  Answer grupos = Pide(admin, {{"ACCION", "GRUPOLIS"}});
  EXPECT_NE(grupos.body.find("<TD>RUIZ</TD><TD>Consulta &lt;b&gt;Ruiz&lt;/b&gt;</TD>"), std::string::npos);
  EXPECT_NE(grupos.body.find("Total Grupos: "), std::string::npos);
}

TEST_P(Administracion, SimultaneousCreationsTakeDistinctOrdenNumbers) {
  std::string admin = Admin();
  constexpr int kAltas = 6;
  std::vector<std::thread> hilos;
  std::vector<std::string> mensajes(kAltas);
  for (int i = 0; i < kAltas; ++i)
    hilos.emplace_back([&, i] {
      std::string codigo = "PAR" + std::to_string(i);
      mensajes[static_cast<size_t>(i)] = Mensaje(Pide(admin, Usuario("CREAR", codigo, "Paralelo", "HOSP", "p", "p")));
    });
  for (auto& h : hilos) h.join();
  for (const auto& m : mensajes) EXPECT_EQ(m, "");
  EXPECT_EQ(Sql("SELECT COUNT(DISTINCT ORDEN) FROM WEBUSR WHERE CODIGO LIKE 'PAR%'"), std::to_string(kAltas));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM WEBUSR GROUP BY ORDEN HAVING COUNT(*)>1"), "");
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM CONSTS C, WEBUSR W WHERE C.BLOQUE='IDUSR' AND W.CODIGO LIKE 'PAR%' AND "
                "C.ITEMS=" + std::string(GetParam() == "postgresql" ? "LPAD(CAST(W.ORDEN AS TEXT),9,'0')"
                                                                     : "printf('%09d',W.ORDEN)")),
            std::to_string(kAltas));
}

INSTANTIATE_TEST_SUITE_P(Bases, Administracion, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& i) { return std::string(i.param); });

}  // namespace
