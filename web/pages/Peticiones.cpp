#include "web/pages/Peticiones.h"

#include "kernel/Formato.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Odbc.h"
#include "platform/Log.h"
#include "web/Viduzaduda.h"
#include "web/pages/Listas.h"

namespace vv {

namespace {

// No page shows more: a patient's requests, days with requests.
constexpr int kMaxFilas = 1000;
// The search shows at most this many requests.
constexpr int kMaxBusqueda = 100;

const char* const kCabeceraBuzon =
    "<tr class=\"%s\" align=\"center\"><td>Solicitud</td><td>Fecha</td><td>Pruebas</td><td></td></tr>";
const char* const kFilaBuzon =
    "<tr class=\"%s\" align=\"right\" valign=\"top\"><td>%d</td><td>%s</td><td align=\"left\">%s</td><td><input "
    "type=\"image\" src=\"public/images/peticiones.gif\" alt=\"Modificar Solicitud %d %s\" "
    "onclick=\"peticion(%d,'%d')\"></td></tr>\r\n";

const char* const kBotonDia =
    "<td align=\"right\"><input type=\"image\" src=\"public/images/consulta.gif\" alt=\"Consulta Solicitudes %s\" "
    "onclick=\"busqueda('%d')\"></td>";
const char* const kFilaDia =
    "<tr class=\"%s\" align=\"right\">%s<td>%s</td><td>%d</td><td align=\"center\"><input type=\"image\" "
    "src=\"public/images/peticiones.gif\" alt=\"Crear Solicitud para %s\" onclick=\"return peticion('%d')\"></td></tr>\r\n";
const char* const kTotalDias =
    "<tr class=\"%s\" align=\"right\"><td colspan=\"2\">Total Solicitudes</td><td>%d</td><td></td></tr>";

const char* const kCabeceraBusqueda =
    "<TR class=\"%s\"><TD>N\xBA Historia</TD><TD>Nombre</TD><TD>Solicitud</TD><TD>Fecha</TD><TD></TD></TR>\r\n";
const char* const kFilaBusqueda =
    "<tr class=\"%s\"><td>%s</td><td>%s %s, %s</td><td align=\"right\">%d</td><td align=\"right\">%s</td>"
    "<td align=\"right\"><input type=\"image\" src=\"public/images/peticiones.gif\" alt=\"Solicitud %d del %s\" "
    "onclick=\"return peticion('%d','%d')\"></td></tr>\r\n";
const char* const kTotalBusqueda =
    "<tr class=\"%s\" align=\"right\"><td colspan=\"4\">Total Solicitudes</td><td>%d</td></tr>";

// The request number shown: the locator without its leading letter.
std::string NumeroSolicitud(const std::string& localizador) {
  return IntToStr(localizador.empty() ? 0 : IntDef(localizador.substr(1), 0));
}

// The mailbox rows the user may see: live rows under the user's limits.
std::string CondicionBuzon(const TVIDUZADUDA& m, const TAjustesLista& a, bool conValida, db::Params& params) {
  return " B.BAJA=" + a.T3000 + CondicionUsuario(m, a, conValida, params);
}

}  // namespace

void SeleccionaPeticiones(TVIDUZADUDA& m) {
  m.PidActual = Trim(m.ListCampos.Valor("PID"));
  m.NombreActual = Trim(m.ListCampos.Valor("NOMBRE"));
  m.SidActual = NumeroCampo(m, "SIDACTUAL", false);
  m.FechaActual = NumeroCampo(m, "FECHAACTUAL", true);
  m.FechaHasta = NumeroCampo(m, "FECHAHASTA", true);
}

std::string ListaBuzon(TVIDUZADUDA& m) {
  std::string pid = Trim(m.ListCampos.Valor("PID"));
  if (pid.empty() || pid == "-") return "";
  TAjustesLista a = LeeAjustesLista(m);
  db::Params params{pid};
  std::string sql = "SELECT " + ClausulaTop(a, kMaxFilas) + " B.LOCALIZADOR, B.FECHA, B.PRUEBAS FROM BUZON B WHERE B.PID=? AND" +
                    CondicionBuzon(m, a, false, params) + " ORDER BY B.FECHA DESC, B.LOCALIZADOR" + ClausulaLimite(a, kMaxFilas);
  Escribe(sql);
  std::string html = Rellena(m.AplicaSustituciones(kCabeceraBuzon), {"cablistado"});
  std::string formato = m.AplicaSustituciones(kFilaBuzon);
  TDescripciones desc(m, a);
  db::Query q(m.Conexion(), sql, params, kMaxFilas);
  for (size_t i = 0; q.Next() && i < static_cast<size_t>(kMaxFilas); ++i) {
    long long f = IntDef(q.Get(1), 0);
    std::string n = NumeroSolicitud(q.Get(0)), fecha = IntToStr(f), texto = FechaTexto(f);
    html += Rellena(formato, {ClaseFila(i), n, texto, PruebasHtml(m, a, desc, q.Get(2)), n, texto, n, fecha});
  }
  return html;
}

std::string ListaPeticiones(TVIDUZADUDA& m) {
  TAjustesLista a = LeeAjustesLista(m);
  db::Params params;
  std::string sql = "SELECT " + ClausulaTop(a, kMaxFilas) + " B.FECHA, COUNT(*) FROM BUZON B WHERE" +
                    CondicionBuzon(m, a, false, params) + " GROUP BY B.FECHA ORDER BY B.FECHA DESC" + ClausulaLimite(a, kMaxFilas);
  Escribe(sql);
  std::string boton = m.AplicaSustituciones(kBotonDia), formato = m.AplicaSustituciones(kFilaDia);
  std::string html;
  long long total = 0;
  db::Query q(m.Conexion(), sql, params, kMaxFilas);
  for (size_t i = 0; q.Next() && i < static_cast<size_t>(kMaxFilas); ++i) {
    long long f = IntDef(q.Get(0), 0), cuantas = IntDef(q.Get(1), 0);
    std::string fecha = IntToStr(f), texto = FechaTexto(f);
    total += cuantas;
    html += Rellena(formato, {ClaseFila(i), Rellena(boton, {texto, fecha}), texto, IntToStr(cuantas), texto, fecha});
  }
  return html + Rellena(m.AplicaSustituciones(kTotalDias), {"cablistado", IntToStr(total)});
}

std::string ListaPeticionesLT(TVIDUZADUDA& m) {
  TAjustesLista a = LeeAjustesLista(m);
  db::Params params;
  std::string sel;
  if (!m.PidActual.empty()) {
    sel = "B.PID=?";
    params.push_back(m.PidActual);
  } else if (!m.NombreActual.empty()) {
    // A name made only of signs has no search key: it finds no one.
    std::string selector = SelectorNombre(m.NombreActual);
    sel = selector.empty() ? "1=0" : "B.SELECTOR LIKE ? ESCAPE '\\'";
    if (!selector.empty()) params.push_back(PatronComienzo(selector));
  } else if (m.SidActual > 0) {
    sel = "B.LOC=?";
    params.push_back("*" + IntToStr(m.SidActual));
    if (m.FechaActual > 0) sel += " AND B.FECHA=" + IntToStr(m.FechaActual);
  } else if (m.FechaActual > 0) {
    sel = "B.FECHA=" + IntToStr(m.FechaActual);
  } else {
    throw Error("Indique el n\xFAmero de historia, el nombre, el n\xFAmero de solicitud o la fecha de las solicitudes");
  }
  std::string sql = "SELECT " + ClausulaTop(a, kMaxBusqueda) +
                    " B.PID, B.APE1, B.APE2, B.NOMBRE, B.LOCALIZADOR, B.FECHA FROM BUZON B WHERE " + sel + " AND" +
                    CondicionBuzon(m, a, true, params);
  sql += AnadeFragmento(m.Filtro) + " ORDER BY B.FECHA DESC, B.LOCALIZADOR" + ClausulaLimite(a, kMaxBusqueda);
  Escribe(sql);
  std::string html = Rellena(m.AplicaSustituciones(kCabeceraBusqueda), {"cablistado"});
  std::string formato = m.AplicaSustituciones(kFilaBusqueda);
  size_t n = 0;
  db::Query q(m.Conexion(), sql, params, kMaxBusqueda);
  for (; q.Next() && n < static_cast<size_t>(kMaxBusqueda); ++n) {
    long long f = IntDef(q.Get(5), 0);
    std::string num = NumeroSolicitud(q.Get(4)), fecha = IntToStr(f), texto = FechaTexto(f);
    html += Rellena(formato, {ClaseFila(n), EscapaTexto(q.Get(0)), EscapaTexto(q.Get(1)), EscapaTexto(q.Get(2)),
                              EscapaTexto(q.Get(3)), num, texto, num, texto, num, fecha});
  }
  return html + Rellena(m.AplicaSustituciones(kTotalBusqueda), {"cablistado", IntToStr(static_cast<long long>(n))});
}

}  // namespace vv
