#include "report/Graficos.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "platform/Cp1252.h"

namespace vv {

namespace {

constexpr uint32_t kNegro = 0x000000, kBlanco = 0xFFFFFF, kPlata = 0xC0C0C0, kRojo = 0xFF0000,
                   kVerde = 0x008000, kAzul = 0x0000FF;
// More divisions than this would only paint the axis solid.
constexpr int kMaxDivisiones = 100;

bool Finito(double v) { return std::isfinite(v) && std::fabs(v) < 1e15; }

std::string Texto(const char* formato, double a, int decimales = 0) {
  char b[64];
  std::snprintf(b, sizeof b, formato, decimales, a);
  return b;
}

// A text cut with an ellipsis to fit `ancho` pixels.
std::string Ajusta(RasterCanvas& c, const std::string& t, double ancho) {
  if (c.TextWidth(t) <= ancho) return t;
  std::string s = t;
  while (!s.empty() && c.TextWidth(s + "...") > ancho) s.pop_back();
  return s + "...";
}

}  // namespace

uint32_t ColorWindows(long long bgr) {
  uint32_t v = static_cast<uint32_t>(bgr) & 0xFFFFFF;
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

TokenGrafico LeeTokenGrafico(const std::string& texto) {
  TokenGrafico t;
  bool puntos = false;
  for (const std::string& bruta : PartirLineas(texto)) {
    std::string l = Trim(bruta);
    if (l.empty()) continue;
    if (!puntos) {
      if (l == "PUNTOS:") puntos = true;
      else if (l.find('=') != std::string::npos) t.parametros.Lineas().push_back(l);
      continue;
    }
    if (l == "FIN:") break;
    if (t.datos.size() >= kMaxLineasGrafico) break;
    t.datos.push_back(l);
  }
  return t;
}

int ParametroAcotado(const ListaValores& p, const char* nombre, int defecto, int minimo, int maximo) {
  auto v = ParseInt(Trim(p.Valor(nombre)));
  long long n = v ? *v : defecto;
  return static_cast<int>(std::clamp<long long>(n, minimo, maximo));
}

std::vector<std::string> CodigosGrafico(const std::string& lista) {
  std::vector<std::string> r;
  for (int i = 1; i <= CuentaPartes(lista, ','); ++i) {
    std::string c = Trim(Campo(lista, i, ','));
    if (!c.empty()) r.push_back(c);
  }
  return r;
}

// ---- Axes -------------------------------------------------------------------

EjeGrafico EscalaAutomatica(double min, double max) {
  EjeGrafico e;
  e.min = min;
  e.max = max;
  if (!(min <= max) || !Finito(min) || !Finito(max)) return e;
  double paso0 = (max - min) / 10;
  if (paso0 < 0.0001) {
    min *= 0.8;
    max *= 1.2;
    if (min > max) std::swap(min, max);  // negative values widen the other way
    paso0 = (max - min) / 10;
  }
  static const double kFactores[] = {1, 2, 5};
  double paso = 100000;
  bool hallado = false;
  for (int p = -4; p <= 5 && !hallado; ++p)
    for (double f : kFactores) {
      double v = f * std::pow(10.0, p);
      if (v > 100000) break;
      if (v >= paso0 * (1 - 1e-12)) {
        paso = v;
        hallado = true;
        break;
      }
    }
  e.decimales = paso < 0.00099 ? 4 : paso < 0.0099 ? 3 : paso < 0.099 ? 2 : paso < 0.99 ? 1 : 0;
  double a = std::trunc(min / paso - 0.05);
  if (min / paso - 0.05 < 0) a -= 1;
  double b = std::trunc(max / paso + 0.05);
  if (max / paso + 0.05 > 0) b += 1;
  e.min = paso * a;
  e.max = paso * b;
  // Rounded, not cut: 11.999999 divisions are 12.
  e.divisiones = static_cast<int>(std::clamp(std::round((e.max - e.min) / paso), 1.0, double(kMaxDivisiones)));
  return e;
}

// ---- Line and profile charts ---------------------------------------------------

void TGrafico::AnadePunto(double x, double y, uint32_t color, const std::string& etiqueta) {
  if (!Finito(x) || !Finito(y)) return;
  puntos.push_back({x, y, etiqueta, color});
}

void TGrafico::DibujaGrafico(RasterCanvas& c, int izq, int arr, int der, int aba, uint32_t fondo) {
  c.SetColor(fondo);
  c.FillRect(izq, arr, der, aba);
  int u = std::min(der - izq, aba - arr) / 1000 + 1;
  std::vector<tPunto> pts = puntos;
  EjeGrafico ex = ejeX, ey = ejeY;
  if (logaritmico) {
    std::vector<tPunto> positivos;
    for (tPunto p : pts)
      if (p.y > 0) {
        p.y = std::log10(p.y);
        positivos.push_back(p);
      }
    pts = positivos;
    ey.min = ey.min > 0 ? std::log10(ey.min) : 0;
    ey.max = ey.max > 0 ? std::log10(ey.max) : 0;
  }
  if (autoEscala) {
    double x0 = 1, x1 = 0, y0 = 1, y1 = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      if (i == 0) {
        x0 = x1 = pts[i].x;
        y0 = y1 = pts[i].y;
      }
      x0 = std::min(x0, pts[i].x), x1 = std::max(x1, pts[i].x);
      y0 = std::min(y0, pts[i].y), y1 = std::max(y1, pts[i].y);
    }
    ex = EscalaAutomatica(x0, x1);
    ey = EscalaAutomatica(y0, y1);
  }
  ex.divisiones = std::clamp(ex.divisiones, 0, kMaxDivisiones);
  ey.divisiones = std::clamp(ey.divisiones, 0, kMaxDivisiones);
  bool perfil = !barras.empty();
  double puntosLetra = tamTexto > 0 ? tamTexto : 7;

  c.SetFont("Arial", 9, true);
  int alto = static_cast<int>(c.TextHeight());
  int top = arr + alto + 6 * u;
  c.SetFont("Arial", puntosLetra, false);
  int altoLetra = static_cast<int>(c.TextHeight());
  int right = der - 6 * u;
  int bottom = aba - 6 * u - (Xnums ? altoLetra * (perfil ? 2 : 1) : 0);
  auto etiquetaY = [&](int d) {
    double v = ey.min + (ey.max - ey.min) * d / std::max(ey.divisiones, 1);
    if (d == ey.divisiones) return Yunits;
    if (logaritmico) {
      std::string t = Texto("%.*f", std::pow(10.0, v), 0);
      return t.back() == '0' ? t : std::string();
    }
    return Texto("%.*f", v, ey.decimales);
  };
  // Every label counts: on a logarithmic axis the first and last may be blank.
  double anchoY = 0;
  if (Ynums)
    for (int d = 1; d <= ey.divisiones; ++d) anchoY = std::max(anchoY, c.TextWidth(etiquetaY(d)));
  int left = izq + 6 * u + static_cast<int>(anchoY);
  if (right - left < 10) left = right - 10;
  if (bottom - top < 10) bottom = top + 10;
  c.SetColor(kBlanco);
  c.FillRect(left, top, right, bottom);

  double rx = ex.max - ex.min, ry = ey.max - ey.min;
  auto px = [&](double x) { return rx > 0 ? left + (x - ex.min) * (right - left) / rx : (left + right) / 2.0; };
  auto py = [&](double y) {
    return std::clamp(ry > 0 ? bottom - (y - ey.min) * (bottom - top) / ry : (top + bottom) / 2.0, double(top),
                      double(bottom));
  };

  for (const tZona& z : zonas) {
    double alta = std::min(z.alto, ey.max), baja = std::max(z.bajo, ey.min);
    if (alta <= baja) continue;
    c.SetColor(z.color);
    c.FillRect(left, py(alta), right, py(baja));
  }
  c.SetColor(kPlata);
  c.SetLineWidth(u);
  c.SetDotted(false);
  if (HorzLines)
    for (int d = 1; d < ey.divisiones; ++d) {
      int y = bottom - (bottom - top) * d / ey.divisiones;
      c.Line(left, y, right - 1, y);
    }
  if (VertLines)
    for (int d = 1; d < ex.divisiones; ++d) {
      int x = left + (right - left) * d / ex.divisiones;
      c.Line(x, top, x, bottom - 1);
    }

  static const uint32_t kSeries[] = {kAzul, kVerde, kRojo, kNegro};
  auto colorSerie = [&](int s) { return s == 0 ? LineColor : kSeries[std::min(s, 3)]; };
  std::vector<int> serie(pts.size(), 0);
  for (size_t i = 1; i < pts.size(); ++i)
    serie[i] = serie[i - 1] + (series && pts[i].x < pts[i - 1].x ? 1 : 0);
  if (Lines && !perfil)
    for (size_t i = 1; i < pts.size(); ++i) {
      if (serie[i] != serie[i - 1]) continue;
      c.SetColor(colorSerie(serie[i]));
      c.Line(px(pts[i - 1].x), py(pts[i - 1].y), px(pts[i].x), py(pts[i].y));
    }
  c.SetColor(kNegro);
  c.SetLineWidth(1);
  c.FrameRect(left - 1, top - 1, right + 1, bottom + 1);
  if (Marks && !perfil)
    for (size_t i = 0; i < pts.size(); ++i) {
      c.SetColor(series ? kSeries[std::min(serie[i], 3)] : pts[i].color);
      double x = px(pts[i].x), y = py(pts[i].y);
      c.FillRect(x - 3 * u, y - 3 * u, x + 3 * u + 1, y + 3 * u + 1);
    }

  c.SetColor(kNegro);
  c.SetFont("Arial", 9, true);
  std::string titulo = Ajusta(c, Title, der - izq);
  c.Text(izq + (der - izq - c.TextWidth(titulo)) / 2, arr + 3 * u, titulo);
  c.SetFont("Arial", puntosLetra, false);

  double inicioTira = -1;
  for (int d = 1; d <= ex.divisiones; ++d) {
    double x = left + static_cast<double>(right - left) * d / ex.divisiones;
    if (perfil) {
      if (static_cast<size_t>(d) <= barras.size()) DibujaBarra(c, barras[d - 1], x, top, bottom, inicioTira);
      continue;
    }
    if (!Xnums) continue;
    std::string t = d == ex.divisiones ? Xunits : Texto("%.*f", ex.min + rx * d / ex.divisiones, ex.decimales);
    c.SetColor(kNegro);
    c.Text(static_cast<int>(x - c.TextWidth(t) / 2), bottom + 4, t);
  }
  if (Ynums)
    for (int d = 1; d <= ey.divisiones; ++d) {
      int y = bottom - (bottom - top) * d / ey.divisiones;
      std::string t = etiquetaY(d);
      c.SetColor(kNegro);
      c.Text(static_cast<int>(left - 3 * u - c.TextWidth(t)), y - altoLetra / 2, t);
    }
}

// One profile bar: the value under it, the range bar, the value bar, the
// strip of a group that ends here and the label.
void TGrafico::DibujaBarra(RasterCanvas& c, const std::string& linea, double x, int arr, int aba,
                           double& inicioTira) {
  std::string etiqueta = Campo(linea, 1, '|'), valor = Campo(linea, 2, '|'), rango = Campo(linea, 3, '|');
  std::string color = Trim(Campo(linea, 4, '|')), texto = Campo(linea, 5, '|');
  double bajo = NumeroDef(Campo(rango, 1, '-'), 0), alto = NumeroDef(Campo(rango, 2, '-'), 0);
  auto v = ParseDouble(Trim(valor));
  uint32_t colorBarra = colorRango;
  if (!color.empty()) {
    std::string hex = color[0] == '$' ? color.substr(1) : color;
    auto n = hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos
                 ? std::nullopt
                 : std::optional<long long>(std::stoll(hex, nullptr, 16));
    if (n) colorBarra = ColorWindows(*n);
  }
  double escala = ejeY.max - ejeY.min;
  auto py = [&](double p) {
    return std::clamp(escala > 0 ? aba - (p - ejeY.min) * (aba - arr) / escala : double(aba), double(arr), double(aba));
  };
  c.SetFont("Arial", tamTexto > 0 ? tamTexto : 7, false);
  int altoLetra = static_cast<int>(c.TextHeight());
  if (inicioTira < 0) inicioTira = x - tamBarra;
  if (v) {
    bool fuera = *v < bajo || (*v > alto && alto != 200);
    c.SetFont("Arial", std::max((tamTexto > 0 ? tamTexto : 7) - 2, 4), fuera);
    c.SetColor(fuera ? kRojo : kNegro);
    c.Text(static_cast<int>(x - c.TextWidth(valor) / 2), aba + 4, valor);
    c.SetColor(colorBarra);
    c.FillRect(x - tamBarra, py(alto), x + tamBarra + 1, py(bajo));
    c.SetColor(colorContorno);
    c.SetLineWidth(1);
    c.FrameRect(x - tamBarra, py(alto), x + tamBarra + 1, py(bajo) + 1);
    c.FillRect(x - tamBarrita, py(*v), x + tamBarrita + 1, aba);
    if (color.empty() && py(*v) - altoLetra > arr) {
      c.SetColor(kNegro);
      c.Text(static_cast<int>(x - c.TextWidth(valor) / 2), py(*v) - altoLetra, valor);
    }
  }
  if (!Trim(texto).empty()) {
    c.SetColor(colorBarra);
    c.FillRect(inicioTira, aba - 6, x + tamBarra + 1, aba);
    c.SetColor(colorContorno);
    c.FrameRect(inicioTira, aba - 6, x + tamBarra + 1, aba);
    inicioTira = -1;
  }
  c.SetFont("Arial", tamTexto > 0 ? tamTexto : 7, false);
  c.SetColor(kNegro);
  c.Text(static_cast<int>(x - c.TextWidth(etiqueta) / 2), aba + 4 + altoLetra, etiqueta);
}

// ---- Pie -----------------------------------------------------------------------

std::string FormatoTarta(double v, const std::string& formato) {
  std::string t = FormateaFijo(v, formato == "####.0" ? 1 : 2);
  if (formato == "####.0" && t.compare(0, 2, "0.") == 0) t.erase(0, 1);
  if (formato == "####.0" && t.compare(0, 3, "-0.") == 0) t.erase(1, 1);
  return t;
}

void TTarta::DibujaTarta(RasterCanvas& c, int izq, int arr, int der, int aba, uint32_t fondo) {
  c.SetColor(fondo);
  c.FillRect(izq, arr, der, aba);
  int u = std::min(der - izq, aba - arr) / 1000 + 1;
  c.SetColor(kNegro);
  c.SetFont("Arial", 9, true);
  std::string titulo = Ajusta(c, Title, der - izq);
  c.Text(izq + (der - izq - c.TextWidth(titulo)) / 2, arr + 2 * u, titulo);
  int top = arr + static_cast<int>(c.TextHeight()) + 4 * u;

  std::vector<tContador> trozos;
  double total = 0;
  for (const tContador& t : contadores)
    if (t.valor > 0 && std::isfinite(t.valor)) {
      trozos.push_back(t);
      total += t.valor;
    }
  std::stable_sort(trozos.begin(), trozos.end(), [](const tContador& a, const tContador& b) { return a.valor > b.valor; });
  static const long long kColores[] = {255, 65280, 16711680, 8388608, 65535, 8421376, 16776960, 16711935, 8388736, 32768};
  std::vector<uint32_t> colores;
  for (size_t i = 0; i < trozos.size() && i < 10; ++i) {
    std::string hex = Trim(trozos[i].color);
    if (!hex.empty() && hex[0] == '$') hex.erase(0, 1);
    bool leible = !hex.empty() && hex.size() <= 8 && hex.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
    colores.push_back(ColorWindows(leible ? std::stoll(hex, nullptr, 16) : kColores[i]));
  }
  if (trozos.size() > 10) {
    tContador resto{"Resto", "", 0};
    for (size_t i = 10; i < trozos.size(); ++i) resto.valor += trozos[i].valor;
    resto.valor = std::min(resto.valor, std::numeric_limits<double>::max());
    trozos.resize(10);
    trozos.push_back(resto);
    colores.push_back(ColorWindows(32896));
  }
  if (trozos.empty() || !(total > 0)) return;
  // Shares come from the values relative to the largest one, so that a sum
  // beyond the range of doubles still shares the turn out.
  double mayor = 0, relativo = 0;
  for (const tContador& t : trozos) mayor = std::max(mayor, t.valor);
  for (const tContador& t : trozos) relativo += t.valor / mayor;

  std::vector<std::string> lineas;
  for (const tContador& t : trozos) {
    double pc = 100 * (t.valor / mayor) / relativo;
    lineas.push_back(porcentajes ? " " + FormateaFijo(pc, 1) + "% " + t.etiqueta
                                 : FormatoTarta(t.valor, Formato) + " (" + FormateaFijo(pc, 1) + "%) " + t.etiqueta);
  }
  int filas = static_cast<int>(lineas.size()) + (Totalizar ? 1 : 0);
  double espacio = std::min(porcentajes ? 30.0 : 16.0, double(aba - top) / (filas + 1));
  double puntos = std::min(8.0, espacio * 72 / 96 * 0.8);
  c.SetFont("Courier", puntos, false);
  double anchoLeyenda = 0;
  for (const std::string& l : lineas) anchoLeyenda = std::max(anchoLeyenda, c.TextWidth(l));
  double cuadro = c.TextHeight();
  anchoLeyenda = std::min(anchoLeyenda + cuadro + 8 * u, (der - izq) / 2.0);
  double lx = der - anchoLeyenda - 2 * u, ly = top;
  if (!porcentajes) {
    c.SetColor(0xFFFFCC);
    c.FillRect(lx - 2 * u, ly - 2 * u, der - u, ly + espacio * filas + 2 * u);
  }
  for (size_t i = 0; i < lineas.size(); ++i) {
    double y = ly + espacio * static_cast<double>(i);
    c.SetColor(colores[i]);
    c.FillRect(lx, y, lx + cuadro, y + cuadro);
    c.SetColor(kNegro);
    c.Text(lx + cuadro + 2 * u, y, Ajusta(c, lineas[i], anchoLeyenda - cuadro - 4 * u));
  }
  if (Totalizar) {
    c.SetFont("Courier", puntos, true);
    c.SetColor(kNegro);
    c.Text(lx, ly + espacio * static_cast<double>(lineas.size()), "Total: " + FormatoTarta(total, Formato));
  }

  double ancho = lx - 4 * u - izq;
  double r = std::max(1.0, std::min(ancho / 2, (aba - top) / 2.0) - 2 * u);
  double cx = izq + ancho / 2, cy = top + (aba - top) / 2.0;
  c.SetColor(kNegro);
  c.FillPie(cx, cy, r + u, 0, 2 * M_PI);
  double a = 0;
  for (size_t i = 0; i < trozos.size(); ++i) {
    double paso = 2 * M_PI * (trozos[i].valor / mayor) / relativo;
    c.SetColor(colores[i]);
    c.FillPie(cx, cy, r, trozos.size() == 1 ? 0 : a, trozos.size() == 1 ? 2 * M_PI : a + paso);
    a += paso;
  }
  if (radio > 0) {
    c.SetColor(kBlanco);
    c.FillPie(cx, cy, std::min<double>(radio, r), 0, 2 * M_PI);
  }
}

// ---- Curves ----------------------------------------------------------------------

tCurva::tCurva(const std::string& texto) : valores_(texto) {
  std::string arroba = valores_.Valor("@");
  for (int i = 1; i <= CuentaPartes(arroba, ','); ++i) {
    std::string e = Trim(Campo(arroba, i, ','));
    if (e.empty() || e == "*") continue;
    if (auto m = ParseInt(e)) {
      if (*m >= -100000079 && *m <= 100000079) minutos_.push_back(static_cast<int>(*m));
    } else if (NombreValido(e)) {
      if (std::find(pruebas_.begin(), pruebas_.end(), e) == pruebas_.end()) pruebas_.push_back(e);
    }
  }
  std::sort(minutos_.begin(), minutos_.end());
  minutos_.erase(std::unique(minutos_.begin(), minutos_.end()), minutos_.end());
}

std::string tCurva::Valor(const std::string& prueba, int m) const {
  if (m == 0) return valores_.Valor(prueba);
  return valores_.Valor(prueba + (m > 0 ? "+" : "-") + std::to_string(std::abs(static_cast<long long>(m))));
}

std::string EtiquetaTiempo(int minutos) {
  long long m = minutos, a = std::llabs(m);
  char b[64];
  if (m == 0) return "Basal";
  if (a <= 360) return std::to_string(m) + "m";
  const char* signo = m < 0 ? "-" : "";
  if (a >= 2880)
    std::snprintf(b, sizeof b, "%s%lldd %.2lldh", signo, a / 1440, (a % 1440) / 60);
  else
    std::snprintf(b, sizeof b, "%s%lldh %.2lldm", signo, a / 60, a % 60);
  return b;
}

// ---- The evolution chart of one test ------------------------------------------------

namespace {

// A limit of the reference text; an unreadable one counts as 0.
double NumeroRef(const std::string& t) { return NumeroDef(Trim(t), 0); }

}  // namespace

EscalaEvolucion EscalaPrueba(const std::string& referencia, const std::vector<double>& valores) {
  EscalaEvolucion e;
  // The limits end at the closing parenthesis: what follows it (the sex of
  // a line that names it) is not part of the upper number.
  std::string ref = referencia.substr(0, referencia.find(')'));
  if (ref.size() == referencia.size() && !ref.empty()) ref.pop_back();
  std::string mayus = Upper(ref);
  std::optional<double> inicio;
  size_t p;
  if ((p = mayus.find("(INF.")) != std::string::npos) {
    e.superior = NumeroRef(ref.substr(p + 5));
    inicio = 0;
  } else if ((p = mayus.find("(SUP.")) != std::string::npos) {
    e.superior = NumeroRef(ref.substr(p + 5));
    inicio = e.superior;
  } else if ((p = ref.find('-', ref.find('(') == std::string::npos ? 0 : ref.find('(') + 2)) != std::string::npos) {
    size_t abre = ref.find('(');
    std::string antes = ref.substr(abre == std::string::npos ? 0 : abre + 1, p - (abre == std::string::npos ? 0 : abre + 1));
    e.inferior = NumeroRef(antes);
    e.superior = NumeroRef(ref.substr(p + 1));
    inicio = e.inferior;
  }
  double min = inicio ? *inicio : 0, max = inicio ? *inicio : 0;
  bool primero = !inicio;
  for (double v : valores) {
    if (!Finito(v)) continue;
    if (primero) min = max = v, primero = false;
    min = std::min(min, v);
    max = std::max(max, v);
  }
  // A flat chart (all values equal, no range to widen it) still gets an
  // axis one unit high, so that the scale below has a step to work with.
  if (max - min < 1e-9 * std::max(1.0, std::fabs(max))) max = min + std::max(1.0, std::fabs(min) * 0.1);
  double paso = (max - min) / 9;
  int pot = 0;
  while (paso >= 10) paso /= 10, ++pot;
  while (paso < 1) paso *= 10, --pot;
  paso = paso < 1.05 ? 1 : paso < 2.05 ? 2 : paso < 5.1 ? 5 : 10;
  paso *= std::pow(10.0, pot);
  e.decimales = pot < 0 ? -pot : 0;
  // Only a positive minimum drops to 0: negative values must stay on the chart.
  if (paso > min && min >= 0) min = 0;
  int n = 2;
  while (n < 1000 && n * paso + min <= max) ++n;
  e.min = min;
  e.max = n * paso + min;
  e.paso = paso;
  e.divisiones = n;
  return e;
}

// The date of each point under the time axis, centred on its point; a date
// that would run into the one before it is left out, so close points keep
// their dates legible.
static void EtiquetasFechas(RasterCanvas& c, const std::vector<PuntoEvolucion>& puntos,
                            const std::vector<std::pair<int, int>>& xy) {
  c.SetColor(kNegro);
  c.SetFont("Arial", 8, false);
  double libre = 0;
  for (size_t i = 0; i < puntos.size(); ++i) {
    std::string t = TextoFechaNumerica(puntos[i].fecha);
    double ancho = c.TextWidth(t);
    double x = std::clamp(xy[i].first - ancho / 2, 0.0, 640 - ancho);
    if (x < libre) continue;
    c.Line(xy[i].first, 441, xy[i].first, 445);
    c.Text(x, 448, t);
    libre = x + ancho + 6;
  }
}

std::string GraficoEvolucion(const std::string& titulo, const std::string& unidades, const std::string& referencia,
                             std::vector<PuntoEvolucion> puntos, FormatoGrafico formato) {
  std::erase_if(puntos, [](const PuntoEvolucion& p) { return !Finito(p.valor) || p.fecha <= 0; });
  std::stable_sort(puntos.begin(), puntos.end(), [](const PuntoEvolucion& a, const PuntoEvolucion& b) {
    return std::to_string(a.fecha) + "." + a.sid < std::to_string(b.fecha) + "." + b.sid;
  });
  std::vector<double> valores;
  for (const PuntoEvolucion& p : puntos) valores.push_back(p.valor);
  EscalaEvolucion e = EscalaPrueba(referencia, valores);
  double rango = e.max - e.min;
  auto alto = [&](double v) { return static_cast<int>(std::clamp((v - e.min) * 400 / rango, -1e6, 1e6)); };

  RasterCanvas c(640, 480);
  c.SetColor(kNegro);
  c.SetFont("Arial", 10, true);
  c.Text(static_cast<int>(640 - c.TextWidth(titulo)) / 2, 20, titulo);
  c.SetFont("Arial", 8, false);
  double au = c.TextWidth(unidades);
  c.Text(au > 97 ? 0 : 97 - au, 40, unidades);

  c.SetColor(0xD7D7D7);
  if (e.inferior && e.min < *e.inferior) c.FillRect(101, 440 - alto(*e.inferior), 600, 440);
  bool bandaAlta = e.superior && *e.superior > e.min && *e.superior < e.max;
  if (bandaAlta) c.FillRect(101, 41, 600, 440 - alto(*e.superior));
  c.SetColor(kNegro);
  c.SetLineWidth(1);
  c.FrameRect(100, 40, 601, 441);

  c.SetFont("Arial", 8, false);
  double altoLetra = c.TextHeight();
  for (int i = 1; i < e.divisiones; ++i) {
    int y = 440 - i * 400 / e.divisiones;
    c.SetColor(kPlata);
    c.Line(101, y, 599, y);
    double v = i * e.paso + e.min;
    std::string t = e.decimales > 0 ? FormateaFijo(v, e.decimales) : Texto("%.*g", v, 10);
    c.SetColor(kNegro);
    c.Text(98 - c.TextWidth(t), y - altoLetra / 2, t);
  }
  c.SetColor(kPlata);
  for (int i = 1; i <= 9; ++i) c.Line(100 + 50 * i, 41, 100 + 50 * i, 439);

  c.SetColor(kRojo);
  c.SetDotted(true);
  if (e.inferior && *e.inferior > e.min && *e.inferior < e.max)
    c.Line(101, 440 - alto(*e.inferior), 599, 440 - alto(*e.inferior));
  if (bandaAlta) c.Line(101, 440 - alto(*e.superior) - 1, 599, 440 - alto(*e.superior) - 1);
  c.SetDotted(false);

  if (!puntos.empty()) {
    double inicio = EnteroAFecha(puntos.front().fecha) - 1, fin = EnteroAFecha(puntos.back().fecha) + 1;
    fin += std::trunc((fin - inicio) / 30);
    std::vector<std::pair<int, int>> xy;
    for (const PuntoEvolucion& p : puntos) {
      int x = static_cast<int>((EnteroAFecha(p.fecha) - inicio) * 496 / (fin - inicio) + 104);
      if (!xy.empty() && x <= xy.back().first) x = xy.back().first + 2;
      xy.push_back({x, 40 + static_cast<int>(std::trunc(400 - (p.valor - e.min) * 400 / rango))});
    }
    // The dates first: a point at the axis' foot stays whole over its tick.
    EtiquetasFechas(c, puntos, xy);
    c.SetColor(kAzul);
    for (size_t i = 1; i < xy.size(); ++i) c.Line(xy[i - 1].first, xy[i - 1].second, xy[i].first, xy[i].second);
    for (auto [x, y] : xy) c.FillRect(x - 4, y - 3, x + 4, y + 3);
  }
  return formato == FormatoGrafico::Png ? c.Png() : c.Bmp();
}

}  // namespace vv
