// The patient's earlier values beside today's: the section history table,
// the evolution report, and the anticoagulant dosing calendar.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/ListaValores.h"
#include "kernel/Nucleus.h"
#include "kernel/Utiles.h"
#include "platform/Cp1252.h"
#include "platform/Log.h"
#include "report/MotorInforme.h"

namespace vv {

namespace {

// Earlier analyses looked at before giving up finding five with values: a
// patient with thousands of old analyses must not make a report crawl.
constexpr int kMaxAnalisisAnteriores = 200;
// The dosing calendar shows at most this many weeks (the latest ones).
constexpr int kMaxSemanasCalendario = 53;

// The entries of a comma-separated list.
std::vector<std::string> PartirComas(const std::string& texto) {
  std::vector<std::string> r;
  size_t desde = 0;
  for (size_t coma; (coma = texto.find(',', desde)) != std::string::npos; desde = coma + 1)
    r.push_back(texto.substr(desde, coma - desde));
  r.push_back(texto.substr(desde));
  return r;
}

const char* const kCeldaFecha = "<TD ALIGN=\"RIGHT\" WIDTH=\"10%\" BGCOLOR=\"#DDDDDD\"><SMALL><XX>";

}  // namespace

// ---- Earlier results ----------------------------------------------------------

// Fills the earlier values of the report's items from the patient's up to
// five latest earlier analyses that have any (restricted to `codigos` when
// given) and answers how many analyses gave values.
int TDMImprime::Impl::ResultadosAnteriores(const std::vector<std::string>& codigos) {
  anteriores.clear();
  for (int& f : fechasAnteriores) f = 0;
  std::string pid = Trim(k.Analisis.Pid);
  if (pid == "-") pid.clear();
  if (pid.empty()) pid = "0";
  auto fecha = ParseInt(k.Analisis.Fecha);
  if (!fecha) return 0;
  std::vector<std::pair<long long, long long>> previos;
  {
    db::Query q = k.Consulta("SELECT SID,FECHA FROM ADATOS\r\nWHERE PID=? AND FECHA<? AND BAJA=" + k.T3000() +
                                 "\r\nORDER BY FECHA DESC",
                             {pid, IntToStr(*fecha)}, kMaxAnalisisAnteriores);
    while (q.Next() && previos.size() < static_cast<size_t>(kMaxAnalisisAnteriores)) {
      auto s = ParseInt(q.Get(0)), f = ParseInt(q.Get(1));
      if (s && f) previos.emplace_back(*s, *f);
    }
  }
  std::string filtro;
  db::Params params;
  if (codigos.size() == 1) {
    filtro = "\r\nAND PRUEBA=?";
    params.push_back(codigos[0]);
  } else if (!codigos.empty()) {
    filtro = "\r\nAND PRUEBA IN (";
    for (size_t i = 0; i < codigos.size(); ++i) {
      filtro += i ? ",?" : "?";
      params.push_back(codigos[i]);
    }
    filtro += ")";
  }
  const std::string& nulo = k.Ajustes().SQLNULO;
  int usados = 0;
  for (const auto& [sid, f] : previos) {
    if (usados >= 5) break;
    db::Params p = {IntToStr(f), IntToStr(sid)};
    p.insert(p.end(), params.begin(), params.end());
    db::Query q = k.Consulta("SELECT PRUEBA,MUESTRA,VALOR,STATUS FROM AVALOR\r\nWHERE FECHA=? AND SID=? AND BAJA=" +
                                 k.T3000() + "\r\nAND QVAL<>-1" + filtro,
                             p);
    int slot = 0;
    while (q.Next()) {
      std::string muestra = Trim(q.Get(1));
      std::string clave = Trim(q.Get(0)) + (muestra.empty() || muestra == nulo ? "" : "@" + muestra);
      const tItemPrueba* it = BuscaItem(clave);
      if (!it || !it->disponible || it->valor == "-") continue;
      std::string v = Disponible(PrimerCaracter(q.Get(3))) ? q.Get(2) : "-";
      if (v.empty() || v == "-") continue;
      if (slot == 0) {
        slot = ++usados;
        fechasAnteriores[slot - 1] = static_cast<int>(f);
      }
      anteriores[Upper(clave) + "@" + IntToStr(slot)] = v;
    }
  }
  return usados;
}

// ---- The history table ----------------------------------------------------------

// Opens the history table when no table is open. Section histories head it
// with the settings title and the date caption; the evolution report with
// the title of the group of tests (their sample, else their section).
void TDMImprime::Impl::AbreHistorial(bool evolucion, const std::string& titulo) {
  if (columnas != 0) return;
  std::string l = "<BR>\r\n<!--ZEPAL PARRAFO-->\r\n<CENTER>\r\n";
  if (!evolucion) Corre(l + TextoParametro("TITULO-HISTORIAL"));
  else Emite(l);
  std::string cab = "<TABLE>\r\n";
  if (evolucion)
    cab += "<TR><TD WIDTH=\"40%\"><B><BIG>" + EscapaHTML(titulo) + "</BIG></B></TD>";
  else
    cab += "<TR><TD WIDTH=\"40%\" BGCOLOR=\"#DDDDDD\"><SMALL><XX>" + EscapaHTML(TextoParametro("FECHA")) +
           "</XX></SMALL></TD>";
  cab += kCeldaFecha + TextoFechaIdioma(&textosIdioma, static_cast<int>(IntDef(k.Analisis.Fecha, 0))) +
         "</XX></SMALL></TD>";
  for (int f : fechasAnteriores) {
    if (f) cab += kCeldaFecha + TextoFechaIdioma(&textosIdioma, f) + "</XX></SMALL></TD>";
    else if (evolucion) cab += "<TD WIDTH=\"10%\"></TD>";
  }
  Emite(cab + "</TR>\r\n");
  columnas = 7;
  historialAbierto = true;
}

void TDMImprime::Impl::CierraHistorial() {
  if (!historialAbierto) return;
  Emite("</TABLE></CENTER>\r\n<BR>\r\n<!--ZEPAL /PARRAFO-->\r\n");
  historialAbierto = false;
  columnas = 0;
}

// The value a history row shows today: the pending text for a result not
// yet available.
std::string TDMImprime::Impl::ValorHistorial(const tItemPrueba& it) {
  return it.disponible ? it.valor : TextoParametro("PENDIENTE");
}

void TDMImprime::Impl::FilaHistorial(tItemPrueba& it, bool evolucion) {
  if (!historialAbierto) return;
  ++impresosCuenta;
  const std::string& c = it.codigo;
  std::string r = "<TR VALIGN=\"TOP\"><TD><XT " + c + "-0>" + it.titulo + "</XT>";
  if (!it.unidades.empty()) r += " <XU " + c + "-0>(" + MarcaUnidades(it.unidades) + ")</XU>";
  r += "</TD><TD ALIGN=\"RIGHT\"><XR " + c + "-0=" + k.Analisis.Fecha + ">" +
       EscapaHTML(Traduce(&textosIdioma, ValorHistorial(it))) + "</XR></TD>";
  for (int n = 1; n <= 5; ++n) {
    int f = fechasAnteriores[n - 1];
    if (!f) {
      if (evolucion) r += "<TD></TD>";
      continue;
    }
    auto v = anteriores.find(Upper(c) + "@" + IntToStr(n));
    std::string valor = v == anteriores.end() ? std::string() : v->second;
    r += "<TD ALIGN=\"RIGHT\"><XR " + c + "-" + IntToStr(n) + "=" + IntToStr(f) + ">" +
         EscapaHTML(Traduce(&textosIdioma, valor)) + "</XR></TD>";
  }
  Emite(r + "</TR>\r\n");
}

// The section's HISTORIAL parameter: test codes of the report whose earlier
// values print below the section, and optionally (a number) how many
// columns the table must at least have to be worth printing.
void TDMImprime::Impl::HistorialSeccion() {
  int minimo = 2;
  std::vector<std::string> codigos;
  for (const auto& e : PartirComas(TextoParametro("HISTORIAL"))) {
    std::string t = Trim(e);
    if (t.empty()) continue;
    if (auto n = ParseInt(t)) {
      minimo = static_cast<int>(std::clamp<long long>(*n, -100, 100));
      continue;
    }
    if (BuscaItem(t) && codigos.size() < 100) codigos.push_back(t);
  }
  if (codigos.empty() || ResultadosAnteriores(codigos) <= minimo - 2) return;
  CierraTabla();
  AbreHistorial(false, std::string());
  for (const auto& c : codigos) {
    tItemPrueba* it = BuscaItem(c);
    if (it && ValorHistorial(*it) != "-") FilaHistorial(*it, false);
  }
  CierraHistorial();
}

// The evolution report: every printed test beside its earlier values, on
// pages of their own numbered from 1, one table per sample or section.
void TDMImprime::Impl::InformeEvolucion() {
  if (ResultadosAnteriores({}) == 0) return;
  const tItemPrueba* previo = nullptr;
  for (auto& it : items) {
    if (it.impreso != "1" || ValorHistorial(it) == "-") continue;
    if (!previo || previo->seccion1 != it.seccion1 || previo->seccion2 != it.seccion2 ||
        previo->seccion3 != it.seccion3 || previo->muestra != it.muestra) {
      if (!historialAbierto) Emite("<!-- INFORME EVOLUCION -->\r\n<!--ZEPAL PAG RESET-->\r\n");
      CierraHistorial();
      std::string titulo;
      if (!it.muestra.empty()) {
        const FilaPrueba& f = LeePrueba(MuestraBase(it.muestra));
        titulo = Campo(f.idioma && !f.iTitulo.empty() ? f.iTitulo : f.titulo, 1, '|');
      }
      if (titulo.empty()) {
        SeleccionaSeccion(it.seccion1, it.seccion2, it.seccion3);
        titulo = seccion.titulo;
      }
      AbreHistorial(true, titulo);
    }
    FilaHistorial(it, true);
    previo = &it;
  }
  CierraHistorial();
}

// ---- Dosing calendar ---------------------------------------------------------

// The dose of a calendar line in thousandths, read as the formula evaluator
// reads a number to three decimals; 0 when it cannot be read.
long long TDMImprime::Impl::DosisMiles(const std::string& dosis) {
  if (Trim(dosis).empty()) return 0;
  TFormula f;
  f.Formula = dosis + ":3";
  f.Tipo = tfNumerica;
  f.Evalua();
  if (f.Error() != 0 || !std::isfinite(f.ResultadoNumerico())) return 0;
  double v = f.ResultadoNumerico() * 1000;
  if (v <= 0 || v > 1e9) return 0;
  return std::llround(v);
}

// The section's CALENDARIO parameter names the anticoagulant test whose
// comment holds the dosing plan as "date=dose" lines; the plan prints as a
// calendar of whole weeks with a tablet picture per dose.
void TDMImprime::Impl::Calendario() {
  tItemPrueba* it = BuscaItem(Trim(TextoParametro("CALENDARIO")));
  if (!it || !it->disponible) return;
  std::map<int, std::pair<std::string, long long>> dias;  // date -> dose text, thousandths
  long long mayor = 0;
  for (const auto& linea : PartirLineas(it->comentario)) {
    size_t igual = linea.find('=');
    if (igual == std::string::npos) continue;
    int f = LeeFecha(Trim(linea.substr(0, igual)));
    if (f <= 0 || DiaSemana(f) == 0) continue;
    std::string texto = Trim(linea.substr(igual + 1));
    long long n = DosisMiles(texto);
    dias[f] = {texto, n};
    mayor = std::max(mayor, n);
  }
  if (dias.empty() || mayor <= 0) return;
  int desde = dias.begin()->first, hasta = dias.rbegin()->first;
  if (DiasEntre(desde, hasta) > kMaxSemanasCalendario * 7) {
    Escribe("Informe: calendario de " + it->codigo + " demasiado largo, se muestran las \xFAltimas semanas");
    desde = hasta;
    for (int i = 0; i < kMaxSemanasCalendario * 7 - 7; ++i) desde = DiaAnterior(desde);
  }
  while (DiaSemana(desde) != 1) desde = DiaAnterior(desde);
  while (DiaSemana(hasta) != 7) hasta = DiaSiguiente(hasta);
  int escala = mayor > 2000 ? 30 : 50;

  Corre("<BR>\r\n<!--ZEPAL PARRAFO-->\r\n<CENTER>\r\n" + TextoParametro("TITULO-CALENDARIO"));
  std::string t = "<TABLE BORDER=1 CELLPADDING=3 CELLSPACING=0>\r\n<TR BGCOLOR=\"#DDDDDD\" ALIGN=\"CENTER\">";
  for (const char* d : {"Lunes", "Martes", "Mi\xE9rcoles", "Jueves", "Viernes", "S\xE1" "bado", "Domingo"})
    t += "<TH WIDTH=\"12%\">" + EscapaHTML(Traduce(&textosIdioma, d)) + "</TH>";
  t += "</TR>\r\n";
  for (int d = desde;;) {
    if (DiaSemana(d) == 1) t += "<TR ALIGN=\"CENTER\" VALIGN=\"TOP\">";
    auto p = dias.find(d);
    if (p == dias.end()) {
      t += "<TD BGCOLOR=\"#DDDDDD\"><small>" + TextoDiaMes(d) + "</small></TD>";
    } else {
      t += "<TD><small>" + TextoDiaMes(d);
      if (!p->second.first.empty()) t += ": " + EscapaHTML(p->second.first);
      long long n = p->second.second;
      if (n > 0) {
        t += "<BR>";
        for (; n > 1000; n -= 1000) t += Anagrama("T1000", escala) + " ";
        char nombre[16];
        std::snprintf(nombre, sizeof nombre, "T%.4lld", n);
        t += Anagrama(nombre, escala);
      }
      t += "</small></TD>";
    }
    if (DiaSemana(d) == 7) t += "</TR>\r\n";
    if (d == hasta) break;
    d = DiaSiguiente(d);
  }
  Emite(t + "</TABLE></CENTER>\r\n<BR>\r\n<!--ZEPAL /PARRAFO-->\r\n");
}

}  // namespace vv
