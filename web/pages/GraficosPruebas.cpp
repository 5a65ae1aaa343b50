#include "web/pages/GraficosPruebas.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "kernel/Formato.h"
#include "kernel/KestoHTML.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/PdfCanvas.h"
#include "report/DMImprime.h"
#include "report/Graficos.h"
#include "report/ImagenesInforme.h"
#include "web/Viduzaduda.h"

namespace vv {

namespace {

// Earlier analyses a chart reaches back to, and rows read to find them.
constexpr int kAnalisisPrevios = 30;
constexpr int kFilasPrevias = 300;
// Charts one document draws at most: each costs a picture in the PDF.
constexpr size_t kMaxGraficos = 200;

struct PruebaGrafico {
  std::string codigo;
  std::vector<PuntoEvolucion> puntos;
};

// The tests of the analysis worth a chart: validated or printed, printed in
// the report, with a numeric value; each with the analysis' own point.
std::vector<PruebaGrafico> Candidatas(Tnucleus& k, const std::string& codigosImpresos) {
  std::vector<PruebaGrafico> r;
  int fecha = static_cast<int>(IntDef(k.Analisis.Fecha, 0));
  for (const tResultado& res : k.Resultados) {
    if (res.Estado == 0 || std::string_view("GHIJVWY").find(ToUpper1252(res.Estado)) == std::string_view::npos) continue;
    if (codigosImpresos.find(ComillasSQL(res.Prueba)) == std::string::npos) continue;
    auto v = ParseDouble(Trim(res.Resultado));
    if (!v) continue;
    auto it = std::find_if(r.begin(), r.end(), [&](const PruebaGrafico& p) { return p.codigo == res.Prueba; });
    if (it == r.end()) it = r.insert(r.end(), PruebaGrafico{res.Prueba, {}});
    it->puntos.push_back({fecha, k.Analisis.Sid, *v});
  }
  return r;
}

// Adds the values of the patient's earlier analyses that the user may see.
void PuntosPrevios(Tnucleus& k, std::vector<PruebaGrafico>& pruebas, const std::function<bool(long long, int)>& puedeVer) {
  std::vector<std::pair<std::string, std::string>> previos;
  {
    db::Query q = k.Consulta("SELECT " + k.SqlTop(kFilasPrevias) +
                                 " SID, FECHA FROM ADATOS WHERE PID=? AND FECHA<? AND BAJA=" + k.T3000() +
                                 " ORDER BY FECHA DESC",
                             {k.Analisis.Pid, k.Analisis.Fecha}, kFilasPrevias);
    while (q.Next() && previos.size() < kAnalisisPrevios) previos.push_back({q.Get(0), q.Get(1)});
  }
  for (const auto& [sid, fecha] : previos) {
    auto s = ParseInt(Trim(sid));
    auto f = ParseInt(Trim(fecha));
    if (!s || !f || !puedeVer(*s, static_cast<int>(*f))) continue;
    db::Query q = k.Consulta("SELECT PRUEBA, VALOR FROM AVALOR WHERE SID=? AND FECHA=? AND BAJA=" + k.T3000(),
                             {Trim(sid), Trim(fecha)});
    while (q.Next()) {
      auto v = ParseDouble(Trim(q.Get(1)));
      if (!v) continue;
      for (PruebaGrafico& p : pruebas)
        if (p.codigo == Trim(q.Get(0))) p.puntos.push_back({static_cast<int>(*f), Trim(sid), *v});
    }
  }
}

// The chart of one test, kept among the document's pictures; answers its
// picture name.
std::string GraficoPrueba(Tnucleus& k, const PruebaGrafico& p, MemoryPictures& fotos, std::string& titulo) {
  std::string descripcion, unidades, items;
  {
    db::Query q = k.Consulta("SELECT DESCRIPCION, UNIDADES, ITEMS FROM PRUEBAS WHERE CODIGO=? AND BAJA=" + k.T3000(),
                             {p.codigo}, 1);
    if (q.Next()) descripcion = Trim(q.Get(0)), unidades = Trim(q.Get(1)), items = q.Get(2);
  }
  char sexo = k.Paciente.Sexo.empty() ? 'X' : k.Paciente.Sexo[0];
  std::string ref = TextoValRef(sexo, k.Paciente.Edad, items, 1, nullptr, nullptr);
  ref = Trim(Campo(ref, 1, '\r'));
  titulo = descripcion.empty() ? p.codigo : descripcion;
  if (!k.Idioma.empty()) {
    db::Query q = k.Consulta("SELECT TITULO, UNIDADES FROM IPRUEBAS WHERE CODIGO=? AND IDIOMA=? AND BAJA=" + k.T3000(),
                             {p.codigo, k.Idioma}, 1);
    if (q.Next()) {
      if (!Trim(q.Get(0)).empty()) titulo = Trim(q.Get(0));
      if (!Trim(q.Get(1)).empty()) unidades = Trim(q.Get(1));
    }
  }
  uint32_t h = fotos.Add(GraficoEvolucion(titulo, unidades, ref, p.puntos));
  std::string marca = NombreFoto(h);
  return marca.substr(marca.find('"') + 1, marca.rfind('"') - marca.find('"') - 1);
}

// The report's header: its document up to the end of the header block's
// closing mark, the layout comment " /CAB" or the </hCAB> tag.
std::string CabeceraInforme(const std::string& html) {
  std::string mayus = Upper(html);
  size_t p = mayus.find(" /CAB");
  if (p == std::string::npos) p = mayus.find("</HCAB");
  if (p == std::string::npos) return std::string();
  size_t fin = html.find('>', p);
  return fin == std::string::npos ? html : html.substr(0, fin + 1);
}

}  // namespace

void GraficosPruebas(TVIDUZADUDA& m, const std::string& codigosImpresos,
                     const std::function<bool(long long, int)>& puedeVer) {
  Tnucleus& k = m.Nucleo();
  std::vector<PruebaGrafico> pruebas = Candidatas(k, codigosImpresos);
  Escribe("Graficos: " + std::to_string(pruebas.size()) + " pruebas");
  if (pruebas.size() > kMaxGraficos) {
    Escribe("Graficos: solo se dibujan las " + std::to_string(kMaxGraficos) + " primeras");
    pruebas.resize(kMaxGraficos);
  }
  PuntosPrevios(k, pruebas, puedeVer);
  // The report's own pictures (logos of the header) stay reachable beside the charts.
  MemoryPictures fotos = m.Imprime().Fotos();
  std::string indice, imagenes;
  for (size_t i = 0; i < pruebas.size(); ++i) {
    std::string titulo;
    std::string nombre = GraficoPrueba(k, pruebas[i], fotos, titulo);
    std::string ancla = EscapaTexto(pruebas[i].codigo);
    if (i % 3 == 0) indice += "<tr>";
    indice += "<td><ul><li><a href=#" + ancla + ">" + EscapaHTML(titulo) + "</a></li></ul></td>";
    if (i % 3 == 2 || i + 1 == pruebas.size()) indice += "</tr>";
    imagenes += "<br><a name=#" + ancla + ">&nbsp;<img src=\"" + nombre + "\" ></a><br>";
  }
  std::string doc = CabeceraInforme(m.Imprime().TextoInforme()) +
                    m.AplicaSustituciones("<br><br><center><h2>Gr\xE1" "ficos de las pruebas</h2></center><br>") +
                    "<table width=95%>" + indice + "</table>" + imagenes + "</html>";
  TKestoHTML& kh = m.Kesto();
  kh.Texto = doc;
  kh.AltoPagina = static_cast<int>(PdfCanvas::kAltoPagina);
  kh.Fotos = &fotos;
  kh.Compone();
  for (int i = 1; i <= kh.Paginas(); ++i) {
    kh.DibujaPagina(i, 0);
    if (i < kh.Paginas()) m.PDF().NewPage();
  }
  kh.Fotos = &m.Imprime().Fotos();
}

}  // namespace vv
