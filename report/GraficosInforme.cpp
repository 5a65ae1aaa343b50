// The report engine's charts and curves: the GRAFICO tokens read the
// analysis' results and the catalogue, draw with report/Graficos and leave
// the picture in the engine's in-memory pictures, which the typesetter
// reads; no picture file is ever written. Curve results print as tables.
#include <algorithm>
#include <cmath>

#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "report/FormatoInforme.h"
#include "report/Graficos.h"
#include "report/MotorInforme.h"

namespace vv {

namespace {

constexpr uint32_t kAzulGrafico = 0x0000FF;

std::string SinSignos(const std::string& v) {
  std::string s = Trim(v);
  if (!s.empty() && (s[0] == '<' || s[0] == '>')) s.erase(0, 1);
  return Trim(s);
}

// Percent of a profile bar, to the nearest unit.
std::string Porcentaje(double v) { return std::to_string(std::lround(std::clamp(v, -1e9, 1e9))); }

}  // namespace

// The curve attachment of a result, hexadecimal "X'...'" or as stored.
static std::string DatosCurva(const tResultado& r) {
  std::string d = r.Binario;
  if (d.size() > 3 && StartsWithNoCase(d, "X'") && d.back() == '\'') {
    try {
      d = DesdeHex(d);
    } catch (const Error&) {
      d.clear();
    }
  }
  return d;
}

const tResultado* TDMImprime::Impl::UltimoResultado(const std::string& codigo) {
  int i = k.BuscaPrueba(codigo);
  if (i < 1 || i > static_cast<int>(k.Resultados.size())) return nullptr;
  return &k.Resultados[static_cast<size_t>(i) - 1];
}

// A chart is drawn for the analyses that hold one of the EXISTE tests or
// asked for one of the PERFIL profiles.
bool TDMImprime::Impl::GraficoAplicable(const TokenGrafico& g) {
  for (const std::string& c : CodigosGrafico(g.parametros.Valor("EXISTE")))
    if (UltimoResultado(c)) return true;
  for (const std::string& c : CodigosGrafico(g.parametros.Valor("PERFIL")))
    if (k.Analisis.Pruebas.find("+" + c + "\\") != std::string::npos) return true;
  return false;
}

std::string TDMImprime::Impl::Grafico(const std::string& t) {
  TokenGrafico g = LeeTokenGrafico(t);
  if (!GraficoAplicable(g)) return std::string();
  char tipo = t.size() > 7 ? t[7] : ' ';
  try {
    if (tipo == '2' || tipo == '3') return GraficoRangos(g, tipo == '3');
    if (tipo == '4') return GraficoTarta(g);
    return GraficoLineas(g);
  } catch (const Error& e) {
    // A chart that cannot be drawn leaves the rest of the report standing.
    Escribe(std::string("Informe: gr\xE1" "fico no dibujado: ") + e.what());
    return std::string();
  }
}

// The picture kept in memory for the typesetter, under a name of its own.
std::string TDMImprime::Impl::ImagenGrafico(const std::string& bmp) {
  const tAnagrama& a = anagramas.Guarda("#GRAFICO" + std::to_string(++graficos), tAnagrama(), bmp);
  std::string marca = NombreFoto(a.handle);
  return marca.substr(marca.find('"') + 1, marca.rfind('"') - marca.find('"') - 1);
}

// A coordinate of a line chart point: a number, a test code, or
// code.test.minute of a curve result.
std::optional<double> TDMImprime::Impl::CoordenadaGrafico(const std::string& texto) {
  std::string s = Trim(texto);
  if (auto v = ParseDouble(s)) return v;
  if (const tResultado* r = UltimoResultado(s)) return ParseDouble(Trim(r->Resultado));
  if (CuentaPartes(s, '.') != 3) return std::nullopt;
  const tResultado* r = UltimoResultado(Campo(s, 1, '.'));
  auto minuto = ParseInt(Campo(s, 3, '.'));
  if (!r || r->TipoBin != 'C' || !minuto || std::llabs(*minuto) > 100000079) return std::nullopt;
  return ParseDouble(Trim(tCurva(DatosCurva(*r)).Valor(Campo(s, 2, '.'), static_cast<int>(*minuto))));
}

std::string TDMImprime::Impl::GraficoLineas(const TokenGrafico& g) {
  const ListaValores& p = g.parametros;
  for (const std::string& l : p.Lineas()) Escribe("Grafico: " + l.substr(0, kMaxValorMostrado));
  TGrafico gr;
  gr.Title = p.Valor("TITULO");
  gr.Xunits = p.Valor("EJEX");
  gr.Yunits = p.Valor("EJEY");
  if (auto a = ParseDouble(Trim(p.Valor("BANDAALTA")))) gr.zonas.push_back({*a, 1e20, "", ColorWindows(14540253)});
  if (auto b = ParseDouble(Trim(p.Valor("BANDABAJA")))) gr.zonas.push_back({-1e20, *b, "", ColorWindows(14540253)});
  for (const std::string& l : g.datos) {
    auto x = CoordenadaGrafico(Campo(l, 1, ','));
    auto y = CoordenadaGrafico(Campo(l, 2, ','));
    if (x && y) gr.AnadePunto(*x, *y, kAzulGrafico);
  }
  gr.series = true;
  gr.logaritmico = Trim(p.Valor("EXP")) == "SI";
  int ancho = ParametroAcotado(p, "ANCHO", 600, 50, 2000), alto = ParametroAcotado(p, "ALTO", 400, 50, 2000);
  RasterCanvas c(ancho, alto);
  gr.DibujaGrafico(c, 0, 0, ancho, alto, 0xFFFFFF);
  return "<center><img src=\"" + ImagenGrafico(c.Bmp()) + "\"></center>";
}

// One bar of a range profile: "label|value%|low%-high%".
std::string TDMImprime::Impl::BarraPerfil(const std::string& codigo, const std::string& etiqueta, bool signo) {
  const tResultado* r = UltimoResultado(codigo);
  std::string rango = "0-0", valor = "-";
  if (!r) return etiqueta + "|" + valor + "|" + rango;
  std::string items = k.ValorConsulta("select items from pruebas where codigo=? and baja=" + k.T3000(), {codigo});
  std::string ref = TextoValRef(SexoPaciente(), EdadPaciente(), items, r->SignoQVal, nullptr, nullptr);
  ref = ref.substr(0, ref.find(')'));
  ref = Trim(ref.empty() ? ref : ref.substr(1));
  auto v = ParseDouble(SinSignos(r->Resultado));
  std::optional<double> bajo, alto, m;
  double desplaza = 0;
  bool negativo = false;
  if (StartsWithNoCase(ref, "Inf")) {
    bajo = 0;
    alto = ParseDouble(Trim(ref.substr(std::min(ref.size(), ref.find_first_of("0123456789-")))));
  } else if (signo && StartsWithNoCase(ref, "Sup")) {
    auto x = ParseDouble(Trim(ref.substr(std::min(ref.size(), ref.find_first_of("0123456789-")))));
    if (x && *x != 0 && v) {
      rango = "100-200";
      valor = Porcentaje(100 * *v / *x);
    }
    return EstadoGrafico(r->Estado, signo) ? etiqueta + "|" + valor + "|" + rango
                                            : etiqueta + "|-|" + rango;
  } else {
    std::string s = ref;
    negativo = signo && !s.empty() && s[0] == '-';
    if (negativo) s.erase(0, 1);
    size_t guion = s.find('-');
    if (guion != std::string::npos) {
      bajo = ParseDouble(Trim(s.substr(0, guion)));
      alto = ParseDouble(Trim(s.substr(guion + 1)));
      if (bajo && negativo) *bajo = -*bajo;
    }
  }
  if (bajo && alto) {
    if (!signo) {
      m = (*bajo + *alto) / 2;
    } else {
      // A negative low bound shifts the scale up by the high bound, and far
      // enough that the low bound itself is never below zero.
      if (negativo) desplaza = std::max(*alto, -*bajo);
      m = *bajo == 0 ? *alto : (*bajo + *alto + 2 * desplaza) / 2;
    }
  }
  if (m && *m != 0 && std::isfinite(*m)) {
    rango = Porcentaje(100 * (*bajo + desplaza) / *m) + "-" + Porcentaje(100 * (*alto + desplaza) / *m);
    if (v) valor = Porcentaje(100 * (*v + desplaza) / *m);
  }
  if (!EstadoGrafico(r->Estado, signo)) valor = "-";
  return etiqueta + "|" + valor + "|" + rango;
}

bool TDMImprime::Impl::EstadoGrafico(char estado, bool signo) {
  return EnLetras(estado, signo ? "FGHIViv" : "FGIViv");
}

std::string TDMImprime::Impl::GraficoRangos(const TokenGrafico& g, bool signo) {
  const ListaValores& p = g.parametros;
  TGrafico gr;
  gr.Title = p.Valor("TITULO");
  gr.Xunits = p.Valor("EJEX");
  // EJEY holds the Y units and, after a last comma, the scale in percent.
  std::string ejey = p.Valor("EJEY");
  long long escala = signo ? 200 : 500;
  size_t coma = ejey.rfind(',');
  if (auto n = ParseInt(Trim(coma == std::string::npos ? ejey : ejey.substr(coma + 1)))) {
    escala = *n;
    ejey = coma == std::string::npos ? "%" : ejey.substr(0, coma);
  }
  gr.Yunits = ejey;
  escala = std::clamp<long long>(escala, 100, 10000);
  for (const std::string& l : g.datos) {
    std::string codigo = Trim(Campo(l, 1, ','));
    std::string barra = codigo == "-" ? std::string(" |-|0-0") : BarraPerfil(codigo, Trim(Campo(l, 2, ',')), signo);
    if (signo) barra += "|" + Trim(Campo(l, 3, ',')) + "|" + Trim(Campo(l, 4, ','));
    Escribe("Grafico: " + barra.substr(0, kMaxValorMostrado));
    gr.barras.push_back(barra);
  }
  if (gr.barras.empty()) return std::string();
  gr.tamBarra = ParametroAcotado(p, "TAMBARRA", 4, 0, 200);
  gr.tamBarrita = ParametroAcotado(p, "TAMBARRITA", 2, 0, 200);
  gr.tamTexto = ParametroAcotado(p, "TAMTEXTO", 0, 0, 48);
  gr.colorContorno = ColorWindows(IntDef(Trim(p.Valor("COLOR")), 0));
  gr.colorRango = ColorWindows(IntDef(Trim(p.Valor("BARRA")), 255));
  gr.autoEscala = false;
  gr.HorzLines = true;
  gr.ejeX = {0, static_cast<double>(gr.barras.size() + 1), static_cast<int>(gr.barras.size() + 1), 0};
  gr.ejeY = {0, static_cast<double>(escala), static_cast<int>(std::lround(escala / 100.0)), 0};
  int ancho = ParametroAcotado(p, "ANCHO", 600, 50, 2000), alto = ParametroAcotado(p, "ALTO", 400, 50, 2000);
  RasterCanvas c(ancho, alto);
  gr.DibujaGrafico(c, 0, 0, ancho, alto, 0xFFFFFF);
  std::string img = "<img src=\"" + ImagenGrafico(c.Bmp()) + "\">";
  return signo ? img : "<center>" + img + "</center>";
}

std::string TDMImprime::Impl::GraficoTarta(const TokenGrafico& g) {
  const ListaValores& p = g.parametros;
  // The pie reads TITULO but draws no title: the report text around it names it.
  TTarta tarta;
  tarta.porcentajes = true;
  tarta.radio = ParametroAcotado(p, "RADIO", 0, 0, 2000);
  std::string exp = Trim(p.Valor("EXP"));
  for (const std::string& l : g.datos) {
    std::string codigo = Trim(Campo(l, 1, ','));
    if (codigo == "-") continue;
    const tResultado* r = UltimoResultado(codigo);
    double v = r ? NumeroDef(SinSignos(r->Resultado), 0) : 0;
    if (exp == "S") v = std::exp(v);
    else if (exp == "1") v = std::pow(10.0, v);
    if (!std::isfinite(v)) v = 0;
    if (v > 0) tarta.contadores.push_back({Trim(Campo(l, 2, ',')), Trim(Campo(l, 3, ',')), v});
  }
  if (tarta.contadores.empty()) return std::string();
  // The pie's picture is square, ALTO on each side.
  int alto = ParametroAcotado(p, "ALTO", 400, 50, 2000);
  RasterCanvas c(alto, alto);
  tarta.DibujaTarta(c, 0, 0, alto, alto, 0xFFFFFF);
  return "<img src=\"" + ImagenGrafico(c.Bmp()) + "\">";
}

// The table of a curve result: minutes across, or tests across when there
// are more than eight minutes with values.
void TDMImprime::Impl::TablaCurva(tItemPrueba& it) {
  if (!it.disponible || it.numero < 1 || it.numero > static_cast<int>(k.Resultados.size())) return;
  tCurva curva(DatosCurva(k.Resultados[static_cast<size_t>(it.numero) - 1]));
  auto conValor = [&](const std::string& t, int m) {
    std::string v = Trim(curva.Valor(t, m));
    return !v.empty() && v != "-";
  };
  std::vector<int> minutos;
  for (int m : curva.Minutos())
    if (std::any_of(curva.Pruebas().begin(), curva.Pruebas().end(), [&](const std::string& t) { return conValor(t, m); }))
      minutos.push_back(m);
  if (minutos.empty()) return;
  CierraTabla();
  auto celda = [&](const std::string& t, int m) {
    std::string v = Trim(curva.Valor(t, m));
    return "<TD>" + (v.empty() ? std::string("-") : EscapaHTML(v)) + "</TD>";
  };
  std::vector<tItemPrueba> pruebas;
  for (const std::string& t : curva.Pruebas()) pruebas.push_back(CreaTemporal(t));
  std::string h = "<CENTER><TABLE CELLPADDING=\"5\" CELLSPACING=\"0\">";
  if (minutos.size() > 8) {
    h += "<TR BGCOLOR=\"#DDDDDD\" ALIGN=CENTER><TD>&nbsp;</TD>";
    for (const tItemPrueba& p : pruebas)
      h += "<TD><B>" + p.titulo + "</B>" + (p.unidades.empty() ? "" : "<BR><SMALL>" + EscapaHTML(p.unidades) + "</SMALL>") +
           "</TD>";
    h += "</TR>";
    for (int m : minutos) {
      h += "<TR ALIGN=CENTER><TD ALIGN=LEFT>" + EtiquetaTiempo(m) + "</TD>";
      for (const tItemPrueba& p : pruebas) h += celda(p.prueba, m);
      h += "</TR>";
    }
  } else {
    h += "<TR BGCOLOR=\"#DDDDDD\" ALIGN=CENTER><TH>&nbsp;</TH>";
    for (int m : minutos) h += "<TH>" + EtiquetaTiempo(m) + "</TH>";
    h += "<TH>Unidades</TH></TR>";
    for (const tItemPrueba& p : pruebas) {
      h += "<TR ALIGN=CENTER><TD ALIGN=LEFT>" + p.titulo + "</TD>";
      for (int m : minutos) h += celda(p.prueba, m);
      h += "<TD>" + EscapaHTML(p.unidades) + "</TD></TR>";
    }
  }
  Emite(h + "</TABLE></CENTER><BR>");
}

}  // namespace vv
