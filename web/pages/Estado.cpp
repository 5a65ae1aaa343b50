#include "web/pages/Estado.h"

#include <vector>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "platform/Cp1252.h"
#include "platform/Odbc.h"
#include "platform/Log.h"
#include "web/Viduzaduda.h"
#include "web/pages/Envios.h"
#include "web/pages/Listas.h"
#include "web/pages/Monitor.h"

namespace vv {

bool EsPendiente(char e) {
  switch (e) {
    case 'D': case 'F': case 'P': case 'R': case 'd': case 'r': return true;
    default: return false;
  }
}

// "h" is a printed letter like "H": a result printed in lower case is as
// reported as one printed in upper case.
bool EsInformado(char e) {
  switch (e) {
    case 'H': case 'h': case 'I': case 'Y': case 'i': case 'y': return true;
    default: return false;
  }
}

char LetraEstado(long long total, long long pendientes, long long informados) {
  if (pendientes == total) return 'N';
  if (informados == total) return 'I';
  if (pendientes > 0) return 'P';
  return 'C';
}

char LetraEstadoExterno(std::string_view codigo) {
  if (codigo == "4") return 'I';
  if (codigo == "3") return 'C';
  if (codigo == "2") return 'P';
  if (codigo == "1") return 'N';
  return '-';
}

// The coloured dot of an analysis' state; its letter goes in alt so that a
// screen reader says the state the colour shows.
std::string IconoEstado(char letra) {
  std::string alt = letra == '"' || letra == '<' || letra == '&' ? std::string("-") : std::string(1, letra);
  switch (letra) {
    case 'N': return "<img src=\"public/images/rojo.gif\"    border=\"0\" alt=\"" + alt + "\">";
    case 'I': return "<img src=\"public/images/azul.gif\"    border=\"0\" alt=\"" + alt + "\">";
    case 'P': return "<img src=\"public/images/naranja.gif\" border=\"0\" alt=\"" + alt + "\">";
    default: return "<img src=\"public/images/verde.gif\"   border=\"0\" alt=\"" + alt + "\">";
  }
}

std::string SqlCuentasEstado(const TAjustesLista& a, std::string_view alias) {
  std::string al(alias);
  std::string base = "(SELECT COUNT(*) FROM AVALOR V WHERE V.SID=" + al + ".SID AND V.FECHA=" + al +
                     ".FECHA AND V.BAJA=" + a.T3000;
  return ", " + base + ")" + ", " + base + " AND V.STATUS IN ('D','F','P','R','d','r'))" + ", " + base +
         " AND V.STATUS IN ('H','h','I','Y','i','y'))";
}

char TEstadosAnalisis::Letra(long long sid, long long fecha) {
  // Grouped by status, an analysis gives a row per status rather than one
  // per result.
  db::Params p{IntToStr(sid), IntToStr(fecha)};
  if (q_) {
    q_->Repite(p);
  } else {
    q_.emplace(m_.Conexion(), "SELECT STATUS, COUNT(*) FROM AVALOR WHERE SID=? AND FECHA=? AND BAJA=" + a_.T3000 +
                                  " GROUP BY STATUS", p);
  }
  long long total = 0, pendientes = 0, informados = 0;
  while (q_->Next()) {
    char e = q_->Get(0).empty() ? '\0' : q_->Get(0)[0];
    long long n = IntDef(q_->Get(1), 0);
    total += n;
    if (EsPendiente(e)) pendientes += n;
    if (EsInformado(e)) informados += n;
  }
  return LetraEstado(total, pendientes, informados);
}

// ---- Monitor -----------------------------------------------------------------

void SeleccionaMonitor(TVIDUZADUDA& m) {
  m.PidActual.clear();
  m.NombreActual.clear();
  m.SidActual = 0;
  m.FechaActual = 0;
  m.FechaDesde = 0;
  m.FechaHasta = 0;
  m.Demos.clear();
  m.CondicionDemos.clear();
  if (m.ListCampos.Valor("FILTRO").empty()) {
    const std::string& f = m.Usuario.Filtros;
    std::string primera = f.substr(0, f.find('\\'));
    size_t eq = primera.find('=');
    m.ListCampos.Pon("FILTRO", eq == std::string::npos ? std::string() : primera.substr(eq + 1));
  }
  PreparaLista(m, true);
}

std::string TablaMonitor(TVIDUZADUDA& m) {
  LeeDemosL(m);
  TAjustesLista a = LeeAjustesLista(m);
  TDescripciones desc(m, a);
  std::vector<std::string> demos = EntradasDemos(m.Usuario.DemosL);
  TPosicionesFila pos = PosicionesFila(a, demos.size());
  std::string html = CabeceraLista(m, a, demos);
  if (!a.SinPruebas()) {
    std::vector<std::string_view> listas;
    for (const auto& fila : m.ListaResultados)
      if (fila.size() > pos.informados) listas.emplace_back(fila[pos.pruebas]);
    desc.Precarga(listas);
  }
  size_t n = 0;
  for (const auto& fila : m.ListaResultados) {
    // Only rows that carry an analysis have a place in the monitor.
    if (fila.size() <= pos.informados) continue;
    m.PidActual = fila[0];
    m.NombreActual = fila[1];
    html += "<TR class=" + ClaseFila(n++) + " valign=\"top\"><TD>" + EscapaTexto(fila[0]) + "</TD><TD>" +
            EscapaTexto(fila[1]) + "</TD>";
    std::string csv;  // the monitor writes no CSV file
    FilaAnalisis(m, a, desc, fila, pos, demos.size(), {html, csv});
  }
  html += LineaTotal(m, "cablistado", demos.size(), static_cast<long long>(n));
  return html;
}

// ---- Batch sends -----------------------------------------------------------

namespace {

struct TDiaEnvios {
  long long fecha = 0, n = 0, c = 0, e = 0;
};

// The cell of a count of reports with its download button, or a zero cell.
std::string CeldaLote(TVIDUZADUDA& m, long long cuenta, const char* que, const std::string& texto, long long fecha,
                      const char* estado) {
  if (cuenta <= 0) return m.AplicaSustituciones("<TD>0</TD><TD></TD>");
  return Rellena(m.AplicaSustituciones("<TD>%d</TD><TD><input type=\"image\" src=\"public/images/pdf.gif\" alt=\"Informes %s %s\" "
                                       "border=\"0\" onclick=\"return HazParametros(%d,'C','%s')\"></TD>"),
                 {IntToStr(cuenta), que, texto, IntToStr(fecha), estado});
}

const char* AbreFila(size_t n) {
  return n % 2 == 0 ? "<tr class=\"impar\" align=\"center\">" : "<tr class=\"par\"   align=\"center\">";
}

}  // namespace

std::string EstadoEnvios(TVIDUZADUDA& m) {
  db::Connection& cn = m.Conexion();
  const std::string& centro = m.Usuario.Grupo;
  cn.Execute("UPDATE ENVIOSWEB SET ENVIADO=1 WHERE CENTRO=? AND ENVIADO=-1", {centro});
  std::vector<TDiaEnvios> dias;
  {
    db::Query q(cn,
                "SELECT FECHA, COUNT(*), SUM(COMPLETO), SUM(ENVIADO) FROM ENVIOSWEB WHERE CENTRO=? "
                "GROUP BY FECHA ORDER BY FECHA DESC",
                {centro}, 10000);
    while (q.Next()) {
      TDiaEnvios d;
      d.fecha = ParseInt(q.Get(0)).value_or(0);
      d.n = ParseInt(q.Get(1)).value_or(0);
      d.c = ParseInt(q.Get(2)).value_or(0);
      d.e = ParseInt(q.Get(3)).value_or(0);
      dias.push_back(d);
    }
  }
  long long hace7 = FechaAEntero(Ahora() - 7);
  std::string html;
  size_t mostradas = 0;
  long long tNC = 0, tCE = 0, tE = 0, tN = 0;
  for (const TDiaEnvios& d : dias) {
    if (d.n == d.e && d.fecha < hace7) {
      cn.Execute("DELETE FROM ENVIOSWEB WHERE CENTRO=? AND FECHA=" + IntToStr(d.fecha), {centro});
      continue;
    }
    std::string texto = d.fecha > 0 && d.fecha <= 99991231 ? TextoFecha(static_cast<int>(d.fecha)) : "";
    html += AbreFila(mostradas++);
    html += Rellena(m.AplicaSustituciones("<TD><input type=\"image\" src=\"public/images/consulta.gif\" alt=\"Consulta An\xE1lisis %s\" "
                                          "border=\"0\" onclick=\"return HazParametros(%d,'L','')\"></TD><td align=\"right\">%s</td>"),
                    {texto, IntToStr(d.fecha), texto});
    html += "<td>" + IntToStr(d.n - d.c) + "</td>";
    html += CeldaLote(m, d.c - d.e, "Completos", texto, d.fecha, "C");
    html += CeldaLote(m, d.e, "Recibidos", texto, d.fecha, "R");
    html += "<td>" + IntToStr(d.n) + "</td></TR>\r\n";
    tNC += d.n - d.c;
    tCE += d.c - d.e;
    tE += d.e;
    tN += d.n;
  }
  if (mostradas > 1) {
    html += AbreFila(mostradas);
    html += "<td colspan=2></td><td>" + IntToStr(tNC) + "</td>";
    html += CeldaLote(m, tCE, "Completos", "", 0, "C");
    html += "<td>" + IntToStr(tE) + "</td><td></td><td>" + IntToStr(tN) + "</td></tr>\r\n";
  }
  return html;
}

}  // namespace vv
