#include "web/Perfil.h"

#include <cstdio>

#include "kernel/Fechas.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Ini.h"
#include "platform/Odbc.h"
#include "kernel/Nucleus.h"
#include "kernel/NucleusIni.h"
#include "platform/Log.h"
#include "web/Viduzaduda.h"

namespace vv {

namespace {

const char* const kFormatoHora = "dd/mm/yyyy hh:nn";

struct FilaGrupo {
  std::string descripcion;
  SettingsText parametros;
  std::string comentario;
};

// The WEBGRUPOS row of a group; a missing row reads as empty columns.
FilaGrupo LeeGrupo(db::Connection& cn, const std::string& codigo) {
  FilaGrupo g;
  db::Query q(cn, "SELECT DESCRIPCION, PARAMETROS, COMENTARIO FROM WEBGRUPOS WHERE CODIGO=?", {codigo});
  if (q.Next()) {
    g.descripcion = q.Get(0);
    g.parametros = SettingsText(q.Get(1));
    g.comentario = q.Get(2);
  }
  return g;
}

bool EmpiezaS(const std::string& s) { return !s.empty() && s[0] == 'S'; }

std::string TextoLogin(const std::string& login, const std::string& formato) {
  double t = LeeFechaHoraSQL(login, formato);
  return t == 0 ? std::string() : FormateaFechaHora(kFormatoHora, t);
}

// Rights, reports and the user's folder from a group's settings text; the
// administrator sees every menu whatever its group says.
void Derechos(TUSRWEB& u, const SettingsText& p) {
  if (u.Tipo == TUSRWEB::kAdministrador) {
    u.DerechoConsulta = u.DerechoEstado = u.DerechoMonitor = u.DerechoPeticiones = u.DerechoCatalogo = true;
    u.VerInformes = true;
    u.Directo.clear();
    return;
  }
  u.DerechoConsulta = EmpiezaS(p.Valor("CONSULTA"));
  u.DerechoEstado = EmpiezaS(p.Valor("ESTADO"));
  u.DerechoMonitor = EmpiezaS(p.Valor("MONITOR"));
  u.DerechoPeticiones = EmpiezaS(p.Valor("PETICIONES"));
  u.DerechoCatalogo = EmpiezaS(p.Valor("CATALOGO"));
  u.VerInformes = !p.Valor("PETICIONES").starts_with('I');
  u.Directo = p.Valor("DIRECTO");
}

// Groups whose comment says SOLOIMPRESOS only show printed reports.
bool ValidaDeComentario(const std::string& comentario) {
  if (FindNoCase(comentario, "SOLOIMPRESOS") != std::string::npos) {
    Escribe("no impvalidados");
    return false;
  }
  Escribe("Impvalidados 2");
  return true;
}

// WEBUSR users, the administrator, directory users and patients.
void PerfilUsuario(TVIDUZADUDA& m, const AjustesNucleo& k) {
  TUSRWEB& u = m.Usuario;
  db::Connection& cn = m.Conexion();
  {
    db::Query q(cn, "SELECT DESCRIPCION, ORDEN, GRUPO, LOGIN FROM WEBUSR WHERE CODIGO=?", {u.Codigo});
    u.FilaWebusr = q.Next();
    if (*u.FilaWebusr) {
      u.Descripcion = q.Get(0);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.9lld", IntDef(q.Get(1), 0));
      u.CodigoAuditoria = buf;
      u.Grupo = Trim(q.Get(2));
      u.Hora = TextoLogin(q.Get(3), k.formato);
    } else {
      u.Descripcion = u.Codigo;
      u.CodigoAuditoria = u.Codigo.substr(0, 10);
      u.Grupo.clear();
      if (u.Tipo == TUSRWEB::kDirectorio) u.Hora = FormateaFechaHora(kFormatoHora, Ahora());
    }
  }
  if (u.Grupo.empty()) u.Grupo = "LDAP";
  FilaGrupo g = LeeGrupo(cn, u.Grupo);
  const SettingsText& p = g.parametros;
  u.DescGrupo = g.descripcion;
  std::string c = Trim(p.Valor("SQLWHERE") + " " + k.condicion);
  if (StartsWithNoCase(c, "AND ")) c = Trim(c.substr(4));
  u.Condicion = c;
  Escribe("condicion " + c);
  std::string validaWeb = p.Valor("VALIDAWEB");
  if (EmpiezaS(validaWeb)) u.Condicion = AnadeCondicion(u.Condicion, k.global + "='W'");
  u.Completos = validaWeb == "COMPLETOS" ? "S" : "";
  u.Modelo1 = p.Valor("MODELO1");
  u.Modelo2 = p.Valor("MODELO2");
  u.Modelo3 = p.Valor("MODELO3");
  u.DemosL = p.Valor("DEMOSL");
  u.Impreso = EmpiezaS(p.Valor("IMPPDF"));
  u.Propias = EmpiezaS(p.Valor("PROPIAS"));
  u.ConLogo = EmpiezaS(p.Valor("CONLOGO"));
  u.Valida = ValidaDeComentario(g.comentario);
  if (!u.Valida) u.Condicion = AnadeCondicion(u.Condicion, k.global + "<>'A'");
  Derechos(u, p);
  u.Filtros = FiltrosDeGrupo(p);
  for (size_t i = 0; i < u.Demo.size(); ++i) {
    std::string v = p.Valor("DEMO" + std::to_string(i));
    if (!v.empty()) u.Demo[i] = v;
  }
}

// A group that logged in with its own code and key.
void PerfilGrupo(TVIDUZADUDA& m) {
  TUSRWEB& u = m.Usuario;
  FilaGrupo g = LeeGrupo(m.Conexion(), u.Codigo);
  const SettingsText& p = g.parametros;
  u.Descripcion = u.DescGrupo = g.descripcion;
  u.Condicion = p.Valor("SQLWHERE");
  u.ConLogo = EmpiezaS(p.Valor("CONLOGO"));
  u.Valida = ValidaDeComentario(g.comentario);
  u.Grupo = u.Codigo;
  u.Impreso = EmpiezaS(p.Valor("IMPPDF"));
  Derechos(u, p);
  u.Hora = FormateaFechaHora(kFormatoHora, Ahora());
}

// The automatic user working for a group.
void PerfilAutomatico(TVIDUZADUDA& m) {
  TUSRWEB& u = m.Usuario;
  FilaGrupo g = LeeGrupo(m.Conexion(), u.Grupo);
  const SettingsText& p = g.parametros;
  u.DescGrupo = g.descripcion;
  u.Condicion = p.Valor("SQLWHERE");
  u.Modelo1 = p.Valor("MODELO1");
  u.Modelo2 = p.Valor("MODELO2");
  u.Modelo3 = p.Valor("MODELO3");
  u.DemosL = p.Valor("DEMOSL");
  u.Impreso = EmpiezaS(p.Valor("IMPPDF"));
  u.Hora = FormateaFechaHora(kFormatoHora, Ahora());
}

}  // namespace

std::string AnadeCondicion(const std::string& condicion, const std::string& mas) {
  return condicion.empty() ? " " + mas : condicion + " AND " + mas;
}

std::string FiltrosDeGrupo(const SettingsText& parametros) {
  std::string r;
  for (int i = 0; i <= 9; ++i) {
    std::string f = parametros.Valor("FILTRO" + std::to_string(i));
    if (f.empty()) continue;
    size_t eq = f.find('=');
    std::string etiqueta = f.substr(0, eq);
    std::string sql;
    size_t b1 = f.find('\\');
    if (b1 != std::string::npos) {
      size_t b2 = f.find('\\', b1 + 1);
      sql = f.substr(b1 + 1, b2 == std::string::npos ? std::string::npos : b2 - b1 - 1);
    }
    r += "\\" + etiqueta + "=" + sql;
  }
  return r.empty() ? r : r.substr(1);
}

void AseguraIdentidad(TVIDUZADUDA& m, const std::string& identidad, const std::string& descripcion) {
  db::Connection& cn = m.Conexion();
  const char* existe = "SELECT COUNT(*) FROM CONSTS WHERE BLOQUE='IDUSR' AND ITEMS=?";
  if (IntDef(cn.Scalar(existe, {identidad}).value_or("0"), 0) > 0) return;
  long long n = IntDef(cn.Scalar("SELECT MAX(VALORN) FROM CONSTS WHERE BLOQUE='IDUSR' AND VALORN>0").value_or(""), 0);
  try {
    cn.Execute(
        "INSERT INTO CONSTS (BLOQUE, ITEMS, DESCRIPCION, VALORT, VALORN, LIBRE) VALUES ('IDUSR', ?, ?, 'WEB', " +
            IntToStr(n + 1) + ", NULL)",
        {identidad, descripcion.substr(0, 80)});
  } catch (const Error&) {
    // Another request of the same user may have inserted it first.
    if (IntDef(cn.Scalar(existe, {identidad}).value_or("0"), 0) > 0) return;
    throw;
  }
}

void CargaPerfil(TVIDUZADUDA& m) {
  TUSRWEB& u = m.Usuario;
  Escribe("USER_" + IntToStr(u.Tipo));
  AjustesNucleo k = m.Nucleo().Ajustes();
  if (u.Tipo == TUSRWEB::kDirectorio || u.Tipo == TUSRWEB::kAutomatico) {
    if (u.Descripcion.empty()) u.Descripcion = u.Codigo;
    AseguraIdentidad(m, u.Codigo, u.Descripcion);
    u.CodigoAuditoria = u.Codigo;
  }
  if (u.Tipo == TUSRWEB::kGrupo) PerfilGrupo(m);
  else if (u.Tipo == TUSRWEB::kAutomatico) {
    if (!u.Grupo.empty()) PerfilAutomatico(m);
  } else PerfilUsuario(m, k);
}

}  // namespace vv
