#include "web/pages/Administracion.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/Odbc.h"
#include "platform/OdbcTransaction.h"
#include "report/Formula.h"
#include "web/ClaveUsuario.h"
#include "web/Derechos.h"
#include "web/Plantillas.h"
#include "web/Viduzaduda.h"
#include "web/pages/Listas.h"

namespace vv {

namespace {

constexpr size_t kMaxCodigoUsuario = 25;
constexpr size_t kMaxCodigoGrupo = 10;
// Codes of 1 to 10 characters may collide with the laboratory's own users
// and with groups, whose codes are never longer.
constexpr size_t kMaxCodigoCorto = 10;
// Column widths of the rows written here, and the longest password a login
// accepts: a longer one could never be used to log in.
constexpr size_t kMaxDescripcion = 80;
constexpr size_t kMaxClave = 256;
constexpr size_t kMaxTextoLargo = 32000;
// The profile reads FILTRO0 to FILTRO9.
constexpr size_t kMaxFiltros = 10;
// Two administrators creating users at once may pick the same ORDEN; the
// second one takes the next free number.
constexpr int kIntentosOrden = 5;
constexpr long long kCaducidadNueva = 30000101;
// LOGIN dates after this day mean "never logged in".
constexpr int kSinAcceso = 30000100;

// The setting fields of the group page, each feeding the key of its name.
const char* const kAjustesGrupo[] = {"IMPPDF",  "CONSULTA", "ESTADO",  "MONITOR", "PETICIONES", "MODELO1",
                                     "MODELO2", "MODELO3",  "DEMOSL",  "DEMO0",   "DEMO1",      "DEMO2",
                                     "DEMO3",   "DEMO4",    "DEMO5",   "DEMO6",   "DEMO7",      "DEMO8",
                                     "DEMO9",   "CATALOGO", "PROPIAS"};

std::string Campo(TVIDUZADUDA& m, const char* nombre) { return m.ListCampos.Valor(nombre); }

std::string AccesoNoValido(const TVIDUZADUDA& m) { return "Acceso no v\xE1lido: (" + m.Usuario.Codigo + ")"; }

std::string Identidad(long long orden) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9lld", orden);
  return buf;
}

bool TieneSaltoDeLinea(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool Existe(db::Connection& cn, const std::string& sql, const std::string& valor) {
  return cn.Scalar(sql, {valor}).has_value();
}

// The ORDEN a new user takes: the highest one plus 1, or 1 for the first.
long long SiguienteOrden(db::Connection& cn) {
  return IntDef(Trim(cn.Scalar("SELECT MAX(ORDEN) FROM WEBUSR").value_or("")), 0) + 1;
}

// An audit identity left by an earlier user that no user row holds any more:
// a new user cannot take it. One that a user row holds was just taken by a
// simultaneous creation, which only moves this one to the next number.
bool IdentidadHuerfana(db::Connection& cn, long long orden) {
  return Existe(cn, "SELECT ITEMS FROM CONSTS WHERE BLOQUE='IDUSR' AND ITEMS=?", Identidad(orden)) &&
         !Existe(cn, "SELECT ORDEN FROM WEBUSR WHERE ORDEN=?", IntToStr(orden));
}

// ---- Users ---------------------------------------------------------------

std::string YaExistente(long long orden, const std::string& codigo) {
  return "Identificador " + Identidad(orden) + " con C\xF3" "digo (" + codigo + ") ya existente";
}

struct FormularioUsuario {
  bool crear = false;
  // An ordinary user's form only changes the key, so the key is required.
  bool soloClave = false;
  std::string codigo, grupo, descripcion, clave1, clave2;
};

// The stored group and description of an existing user.
std::optional<std::pair<std::string, std::string>> FilaUsuario(db::Connection& cn, const std::string& codigo) {
  db::Query q(cn, "SELECT GRUPO,DESCRIPCION FROM WEBUSR WHERE CODIGO=?", {codigo}, 1);
  if (!q.Next()) return std::nullopt;
  return std::make_pair(Trim(q.Get(0)), q.Get(1));
}

// Applies the administration rights to what the form asks: an ordinary user
// always saves their own row, keeping its group and description; a group
// login saves users of its own group only (never ADMIN) and gives them that
// group; only the administrator chooses freely. Returns the refusal, or "".
std::string AplicaDerechos(TVIDUZADUDA& m, FormularioUsuario& f) {
  const TUSRWEB& u = m.Usuario;
  db::Connection& cn = m.Conexion();
  switch (u.Tipo) {
    case TUSRWEB::kAdministrador:
      return std::string();
    case TUSRWEB::kWeb: {
      f.crear = false;
      f.codigo = Upper(Trim(u.Codigo));
      auto fila = FilaUsuario(cn, f.codigo);
      if (!fila) return AccesoNoValido(m);
      f.grupo = fila->first;
      f.descripcion = fila->second;
      f.soloClave = true;
      return std::string();
    }
    case TUSRWEB::kGrupo:
      if (u.Grupo.empty() || f.codigo == "ADMIN") return AccesoNoValido(m);
      if (!f.crear && !PuedeAdministrarUsuario(u, cn, f.codigo)) return AccesoNoValido(m);
      f.grupo = Upper(u.Grupo);
      return std::string();
    default:
      return AccesoNoValido(m);
  }
}

// The checks of a user save, in order; the last one that fails gives the
// message.
std::string ValidaUsuario(db::Connection& cn, const FormularioUsuario& f) {
  std::string msg;
  if (!CodigoAdministrable(f.codigo, kMaxCodigoUsuario, false)) msg = "(" + f.codigo + ") c\xF3" "digo incorrecto";
  if (Trim(f.descripcion).empty()) msg = "Descripci\xF3n obligatoria";
  if (f.descripcion.size() > kMaxDescripcion || TieneSaltoDeLinea(f.descripcion))
    msg = "Descripci\xF3n demasiado larga o de varias l\xEDneas";
  if (f.codigo != "ADMIN" && f.grupo.empty()) msg = "Grupo obligatorio";
  if (f.clave1 != f.clave2) msg = "Clave Incorrecta";
  if (f.clave2.size() > kMaxClave) msg = "Clave demasiado larga";
  if (f.soloClave && f.clave2.empty()) msg = "Clave Obligatoria";
  if (!f.crear) return msg;
  if (f.clave2.empty()) msg = "Clave Obligatoria";
  long long orden = SiguienteOrden(cn);
  bool corto = !f.codigo.empty() && f.codigo.size() <= kMaxCodigoCorto;
  if ((corto && (Existe(cn, "SELECT CODIGO FROM USUARIOS WHERE CODIGO=?", f.codigo) ||
                 Existe(cn, "SELECT CODIGO FROM WEBGRUPOS WHERE CODIGO=?", f.codigo))) ||
      Existe(cn, "SELECT CODIGO FROM WEBUSR WHERE CODIGO=?", f.codigo) || IdentidadHuerfana(cn, orden))
    msg = YaExistente(orden, f.codigo);
  return msg;
}

// Inserts the audit identity and the user row of a new user in one
// transaction. The identity's primary key makes ORDEN a claim: when another
// save took the same number first (or the database was busy with it), this
// one is rolled back and tries again with the next free number.
std::string CreaUsuario(TVIDUZADUDA& m, const FormularioUsuario& f, const std::string& clave) {
  db::Connection& cn = m.Conexion();
  std::string formato = m.Nucleo().Ajustes().formato;
  if (formato.empty()) formato = "yyyy-mm-dd hh:nn:ss";
  std::string error;
  long long orden = 0;
  for (int intento = 0; intento < kIntentosOrden; ++intento) {
    db::Transaction t(cn);
    try {
      // A write first: a database that locks the whole file (SQLite) then
      // queues simultaneous creations instead of failing one of them.
      cn.Execute("UPDATE WEBUSR SET ORDEN=ORDEN WHERE ORDEN<0");
      orden = SiguienteOrden(cn);
      cn.Execute("INSERT INTO CONSTS (BLOQUE,ITEMS,DESCRIPCION,VALORT,VALORN,LIBRE) "
                 "SELECT 'IDUSR',?,?,'WEB',COALESCE(MAX(VALORN),0)+1,NULL FROM CONSTS "
                 "WHERE BLOQUE='IDUSR' AND VALORN>0",
                 {Identidad(orden), f.descripcion});
      cn.Execute("INSERT INTO WEBUSR (CODIGO,ORDEN,CLAVE,GRUPO,DESCRIPCION,QUIEN,ALTA,INTENTOS,CADUCIDAD,TERMINAL,"
                 "LOGIN,COMENTARIO) VALUES (?,?,?,?,?,?,?,0," + IntToStr(kCaducidadNueva) + ",?," +
                     m.Nucleo().T3000() + ",NULL)",
                 {f.codigo, IntToStr(orden), clave, f.grupo, f.descripcion, m.Usuario.Codigo,
                  FormateaFechaHora(formato, Ahora()), std::string()});
      t.Commit();
      Escribe("Usuario creado: " + f.codigo + " " + Identidad(orden));
      return std::string();
    } catch (const Error& e) {
      t.Rollback();
      error = e.what();
      if (Existe(cn, "SELECT CODIGO FROM WEBUSR WHERE CODIGO=?", f.codigo) || IdentidadHuerfana(cn, orden))
        return YaExistente(orden, f.codigo);
      Escribe("Alta de " + f.codigo + " con ORDEN " + Identidad(orden) + " no hecha (" + error + "); se reintenta");
      std::this_thread::sleep_for(std::chrono::milliseconds(10 * (intento + 1)));
    }
  }
  return error;
}

// Updates the audit identity's description and the user row together.
std::string ModificaUsuario(TVIDUZADUDA& m, const FormularioUsuario& f, const std::string& clave) {
  db::Connection& cn = m.Conexion();
  db::Transaction t(cn);
  try {
    auto orden = cn.Scalar("SELECT ORDEN FROM WEBUSR WHERE CODIGO=?", {f.codigo});
    if (!orden) return "Usuario (" + f.codigo + ") inexistente";
    cn.Execute("UPDATE CONSTS SET DESCRIPCION=? WHERE BLOQUE='IDUSR' AND ITEMS=?",
               {f.descripcion, Identidad(IntDef(Trim(*orden), 0))});
    if (clave.empty())
      cn.Execute("UPDATE WEBUSR SET GRUPO=?,DESCRIPCION=? WHERE CODIGO=?", {f.grupo, f.descripcion, f.codigo});
    else
      cn.Execute("UPDATE WEBUSR SET GRUPO=?,DESCRIPCION=?,CLAVE=? WHERE CODIGO=?",
                 {f.grupo, f.descripcion, clave, f.codigo});
    t.Commit();
  } catch (const Error& e) {
    return e.what();
  }
  return std::string();
}

// ---- Groups --------------------------------------------------------------

// A group settings text being edited: NAME=VALUE lines kept in their order;
// a key set to a value replaces its line, set empty removes it.
class AjustesEditables {
 public:
  explicit AjustesEditables(std::string_view texto) : lineas_(SettingsText(texto).Lineas()) {}
  void Pon(const std::string& nombre, const std::string& valor) {
    bool puesta = false;
    std::vector<std::pair<std::string, std::string>> r;
    for (auto& l : lineas_) {
      if (!EqualsNoCase(l.first, nombre)) {
        r.push_back(std::move(l));
      } else if (!puesta && !valor.empty()) {
        r.emplace_back(l.first, valor);
        puesta = true;
      } else {
        puesta = puesta || valor.empty();
      }
    }
    if (!puesta && !valor.empty()) r.emplace_back(nombre, valor);
    lineas_ = std::move(r);
  }
  std::string Texto() const {
    std::string t;
    for (const auto& [n, v] : lineas_) {
      if (n.empty()) continue;
      if (!t.empty()) t += "\r\n";
      t += n + "=" + v;
    }
    return t;
  }

 private:
  std::vector<std::pair<std::string, std::string>> lineas_;
};

// The filter lines of the group page, each "label=formula", checked; a line
// that passes gets "\" and the SQL form of its formula unless the formula is
// empty or "*". The first failing line stops the checking of filters.
std::string ValidaFiltros(TVIDUZADUDA& m, const std::string& texto, std::vector<std::string>& filtros) {
  for (const std::string& linea : SplitLines(texto)) {
    if (Trim(linea).empty()) continue;
    if (filtros.size() >= kMaxFiltros) return "Como m\xE1ximo " + IntToStr(kMaxFiltros) + " filtros";
    size_t igual = linea.find('=');
    std::string etiqueta = Trim(linea.substr(0, igual));
    std::string formula = igual == std::string::npos ? std::string() : Trim(linea.substr(igual + 1));
    if (etiqueta.empty() || etiqueta.find('\\') != std::string::npos)
      return "Filtro err\xF3neo: " + linea;
    if (formula.empty() || formula == "*") {
      filtros.push_back(etiqueta + "=" + formula);
      continue;
    }
    std::string sql, mensaje;
    if (!ValidaCondicion(m, formula, sql, mensaje)) return mensaje;
    filtros.push_back(etiqueta + "=" + formula + "\\" + sql);
  }
  return std::string();
}

bool DemoslCorrecto(const std::string& demosl) {
  if (Trim(demosl).empty()) return true;
  size_t i = 0;
  while (i <= demosl.size()) {
    size_t coma = demosl.find(',', i);
    std::string item = Trim(demosl.substr(i, coma == std::string::npos ? std::string::npos : coma - i));
    if (item.size() != 5 || item.compare(0, 4, "DEMO") != 0 || item[4] < '0' || item[4] > '9') return false;
    if (coma == std::string::npos) break;
    i = coma + 1;
  }
  return true;
}

bool CodigoDeGrupoUsado(db::Connection& cn, const std::string& codigo) {
  return Existe(cn, "SELECT CODIGO FROM USUARIOS WHERE CODIGO=?", codigo) ||
         Existe(cn, "SELECT ITEMS FROM CONSTS WHERE BLOQUE='IDUSR' AND ITEMS=?", codigo) ||
         Existe(cn, "SELECT CODIGO FROM WEBUSR WHERE CODIGO=?", codigo) ||
         Existe(cn, "SELECT CODIGO FROM WEBGRUPOS WHERE CODIGO=?", codigo);
}

// No statement separator outside the quoted texts.
bool UnaSolaCondicion(std::string_view sql) {
  bool texto = false;
  for (char c : sql) {
    if (c == '\'') texto = !texto;
    else if (c == ';' && !texto) return false;
  }
  return !texto;
}

}  // namespace

bool CodigoAdministrable(const std::string& codigo, size_t maximo, bool barra) {
  if (codigo.empty() || codigo.size() > maximo) return false;
  if (!barra && codigo.find('/') != std::string::npos) return false;
  return CodigoValido(codigo, static_cast<int>(maximo));
}

bool ValidaCondicion(TVIDUZADUDA& m, const std::string& formula, std::string& sql, std::string& mensaje) {
  TFormula fla;
  fla.Formula = formula;
  fla.Tipo = tfLogica;
  fla.Formato = tfSQL;
  fla.OnVariable = [](TFormula&, const std::string& nombre, bool& existe) {
    existe = true;
    return nombre;
  };
  fla.ReescribeFormula();
  if (fla.Error() != 0 || fla.ResultadoTexto().empty()) {
    mensaje = "Condici\xF3n o Filtro: " + (fla.Error() != 0 ? fla.TextoError() : std::string("vac\xEDo"));
    return false;
  }
  // The SQL form is made of column names, quoted texts, numbers and
  // operators; it is checked to be one condition, run once inside a
  // transaction that is rolled back, and only then kept.
  std::string forma = fla.ResultadoTexto();
  db::Connection& cn = m.Conexion();
  if (!UnaSolaCondicion(forma)) {
    mensaje = "Condici\xF3n err\xF3nea";
    return false;
  }
  try {
    db::Transaction t(cn);
    db::Query q(cn, "SELECT SID,FECHA FROM ADATOS WHERE SID=0 AND FECHA=0 AND BAJA=" + m.Nucleo().T3000() +
                        "\r\nAND " + forma, {}, 1);
    q.Next();
  } catch (const Error& e) {
    Escribe(std::string("Condici\xF3n err\xF3nea: ") + e.what());
    mensaje = "Condici\xF3n err\xF3nea";
    return false;
  }
  sql = forma;
  return true;
}

std::string GuardaUsuario(TVIDUZADUDA& m) {
  std::string modo = Upper(Trim(Campo(m, "MODO")));
  if (modo != "CREAR" && modo != "MODIFICAR") return std::string();
  FormularioUsuario f;
  f.crear = modo == "CREAR";
  f.codigo = Upper(Trim(Campo(m, "CODIGO")));
  f.grupo = Upper(Trim(Campo(m, "GRUPO")));
  f.descripcion = Campo(m, "DESCRIPCION");
  f.clave1 = Lower(Campo(m, "XCLAVE1"));
  f.clave2 = Lower(Campo(m, "XCLAVE2"));
  std::string rechazo = AplicaDerechos(m, f);
  if (!rechazo.empty()) {
    Escribe("Guardar usuario rechazado: " + m.Usuario.Codigo + " -> " + f.codigo);
    return rechazo;
  }
  db::Connection& cn = m.Conexion();
  std::string msg = ValidaUsuario(cn, f);
  if (!msg.empty()) return msg;
  std::string clave =
      f.clave2.empty() ? std::string() : ClaveGuardada(m.DirPrograma, f.codigo, f.clave2, AnchoClave(cn, "WEBUSR"));
  return f.crear ? CreaUsuario(m, f, clave) : ModificaUsuario(m, f, clave);
}

std::string GuardaGrupo(TVIDUZADUDA& m) {
  std::string modo = Upper(Trim(Campo(m, "MODO")));
  if (modo != "CREAR" && modo != "MODIFICAR") return std::string();
  if (!PuedeAdministrarGrupo(m.Usuario)) return AccesoNoValido(m);
  bool crear = modo == "CREAR";
  std::string codigo = Upper(Trim(Campo(m, "CODIGO")));
  std::string descripcion = Campo(m, "DESCRIPCION");
  std::string clave1 = Lower(Campo(m, "XCLAVE1")), clave2 = Lower(Campo(m, "XCLAVE2"));
  // The condition is one formula: line breaks only separate its words.
  std::string condicion = Trim(ReemplazaTodo(" ", ReemplazaTodo(" ", Campo(m, "CONDICION"), "\r"), "\n"));
  std::string comentario = Campo(m, "COMENTARIO");
  db::Connection& cn = m.Conexion();

  std::string msg;
  if (!CodigoAdministrable(codigo, kMaxCodigoGrupo, true)) msg = "(" + codigo + ") c\xF3" "digo incorrecto";
  if (Trim(descripcion).empty()) msg = "Descripci\xF3n obligatoria";
  if (descripcion.size() > kMaxDescripcion || TieneSaltoDeLinea(descripcion))
    msg = "Descripci\xF3n demasiado larga o de varias l\xEDneas";
  if (clave1 != clave2) msg = "Clave Incorrecta";
  if (clave2.size() > kMaxClave) msg = "Clave demasiado larga";
  if (condicion.empty()) msg = "Condici\xF3n de Acceso a An\xE1lisis Obligatoria";
  if (Campo(m, "PETICIONES").starts_with('S')) {
    if (Campo(m, "MODELO1").empty()) msg = "Modelo de Rutina Obligatorio";
    if (Campo(m, "MODELO2").empty()) msg = "Modelo de Volante Obligatorio";
  }
  if (!DemoslCorrecto(Campo(m, "DEMOSL"))) msg = "Demogr\xE1" "fico para listado erroneo";
  for (const char* nombre : kAjustesGrupo)
    if (TieneSaltoDeLinea(Campo(m, nombre))) msg = std::string("Valor no v\xE1lido en ") + nombre;
  if (comentario.size() > kMaxTextoLargo) msg = "Comentario demasiado largo";
  std::string sqlCondicion;
  if (!condicion.empty()) {
    std::string mensaje;
    if (!ValidaCondicion(m, condicion, sqlCondicion, mensaje)) msg = mensaje;
  }
  std::vector<std::string> filtros;
  std::string mensajeFiltros = ValidaFiltros(m, Campo(m, "FILTROS"), filtros);
  if (!mensajeFiltros.empty()) msg = mensajeFiltros;
  if (crear) {
    if (clave2.empty()) msg = "Clave Obligatoria";
    if (CodigoDeGrupoUsado(cn, codigo)) msg = "(" + codigo + ") c\xF3" "digo ya existente";
  }
  if (!msg.empty()) return msg;

  std::string guardados;
  if (!crear) {
    db::Query q(cn, "SELECT PARAMETROS FROM WEBGRUPOS WHERE CODIGO=?", {codigo}, 1);
    if (!q.Next()) return "Grupo (" + codigo + ") inexistente";
    guardados = q.Get(0);
  }
  AjustesEditables p(guardados);
  p.Pon("SQLWHERE", sqlCondicion);
  p.Pon("CONDICION", condicion);
  for (size_t i = 0; i < filtros.size(); ++i) p.Pon("FILTRO" + IntToStr(static_cast<long long>(i)), filtros[i]);
  for (const char* nombre : kAjustesGrupo) p.Pon(nombre, Campo(m, nombre));
  std::string parametros = p.Texto();
  std::string clave =
      clave2.empty() ? std::string() : ClaveGuardada(m.DirPrograma, codigo, clave2, AnchoClave(cn, "WEBGRUPOS"));
  try {
    if (crear) {
      cn.Execute("INSERT INTO WEBGRUPOS (CODIGO,DESCRIPCION,CLAVE,INTENTOS,PARAMETROS,COMENTARIO) "
                 "VALUES (?,?,?,0,?,?)",
                 {codigo, descripcion, clave, parametros, comentario});
    } else if (clave.empty()) {
      cn.Execute("UPDATE WEBGRUPOS SET DESCRIPCION=?,PARAMETROS=?,COMENTARIO=? WHERE CODIGO=?",
                 {descripcion, parametros, comentario, codigo});
    } else {
      cn.Execute("UPDATE WEBGRUPOS SET DESCRIPCION=?,PARAMETROS=?,COMENTARIO=?,CLAVE=? WHERE CODIGO=?",
                 {descripcion, parametros, comentario, clave, codigo});
    }
  } catch (const Error& e) {
    return e.what();
  }
  Escribe("Grupo guardado: " + codigo);
  return std::string();
}

std::string ListaUsuarios(TVIDUZADUDA& m) {
  const TUSRWEB& u = m.Usuario;
  if (u.Tipo != TUSRWEB::kAdministrador && u.Tipo != TUSRWEB::kGrupo) return std::string();
  std::string sql = "SELECT GRUPO,CODIGO,INTENTOS,DESCRIPCION,LOGIN FROM WEBUSR";
  db::Params params;
  if (u.Tipo == TUSRWEB::kGrupo) {
    sql += " WHERE GRUPO=? AND CODIGO<>'ADMIN'";
    params.push_back(u.Grupo);
  }
  sql += " ORDER BY GRUPO,CODIGO";
  std::string formato = m.Nucleo().Ajustes().formato;
  std::string fila = m.AplicaSustituciones(
      "<TR class=\"%s\"><TD><input type=\"image\" src=\"public/images/modificar.gif\" alt=\"Modificar\" "
      "border=\"0\" onclick=\"return check('%s')\"></TD><TD>%s</TD><TD>%s</TD><TD>%s</TD>"
      "<TD align=\"right\">%s</TD></TR>");
  std::string html = Rellena(
      m.AplicaSustituciones("<tr class=\"%s\"><td><input type=\"image\" src=\"public/images/crear.gif\" "
                            "border=\"0\" alt=\"Crear Usuario\" onclick=\"return check('')\"></td>"
                            "<td>C\xF3" "digo</td><td>Nombre</td><td>Grupo</td><td>\xDAltimo Acceso</td></tr>"),
      {"cablistado"});
  db::Query q(m.Conexion(), sql, params);
  size_t n = 0;
  while (q.Next()) {
    ++n;
    long long intentos = IntDef(Trim(q.Get(2)), 0);
    std::string clase = intentos > m.MaxIntentos ? "inactivo" : intentos > 0 ? "errusr" : ClaseFila(n - 1);
    std::string login = q.Get(4);
    double t = LeeFechaHoraSQL(login, formato);
    if (t != 0 && FechaAEntero(t) > kSinAcceso) login.clear();
    std::string codigo = Trim(q.Get(1));
    html += Rellena(fila, {clase, EscapaTexto(TextoJs(codigo)), EscapaTexto(codigo), EscapaTexto(q.Get(3)),
                           EscapaTexto(Trim(q.Get(0))), EscapaTexto(login)});
  }
  html += Rellena(m.AplicaSustituciones("<TR class=\"%s\"><TD colspan=\"5\" align=\"right\">Total Usuarios: %d</TD></TR>"),
                  {"cablistado", IntToStr(static_cast<long long>(n))});
  return html;
}

std::string ListaGrupos(TVIDUZADUDA& m) {
  if (!PuedeAdministrarGrupo(m.Usuario)) return std::string();
  std::string fila = m.AplicaSustituciones(
      "<TR class=\"%s\"><TD><input type=\"image\" src=\"public/images/modificar.gif\" alt=\"Modificar\" "
      "border=\"0\" onclick=\"return check('%s')\"></TD><TD>%s</TD><TD>%s</TD></TR>");
  std::string html = Rellena(
      m.AplicaSustituciones("<tr class=\"%s\"><td><input type=\"image\" src=\"public/images/crear.gif\" "
                            "alt=\"Crear Grupo\" border=\"0\" onclick=\"return check('')\"></td>"
                            "<td>C\xF3" "digo</td><td>Descripci\xF3n</td></tr>"),
      {"cablistado"});
  db::Query q(m.Conexion(), "SELECT CODIGO,DESCRIPCION FROM WEBGRUPOS ORDER BY CODIGO");
  size_t n = 0;
  while (q.Next()) {
    ++n;
    std::string codigo = Trim(q.Get(0));
    html += Rellena(fila, {ClaseFila(n - 1), EscapaTexto(TextoJs(codigo)), EscapaTexto(codigo), EscapaTexto(q.Get(1))});
  }
  html += Rellena(m.AplicaSustituciones("<TR class=\"%s\"><TD colspan=\"3\" align=\"right\">Total Grupos: %d</TD></TR>"),
                  {"cablistado", IntToStr(static_cast<long long>(n))});
  return html;
}

}  // namespace vv
