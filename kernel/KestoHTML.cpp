#include "kernel/KestoHTML.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <map>

#include "kernel/DibujoBloque.h"
#include "kernel/KestoLector.h"
#include "kernel/KestoMaqueta.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Log.h"

namespace vv {

using kesto::Bloque;
using kesto::Campo;
using kesto::Linea;
using kesto::Pieza;
using kesto::Tabla;
using kesto::Trozo;

namespace {

const char* const kMeses[12] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};

// A number with two decimals and thousands separators, "1,234.50".
std::string ConMiles(double v) {
  if (!std::isfinite(v)) v = 0;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v));
  std::string s(buf);
  size_t punto = s.find('.');
  std::string entera = s.substr(0, punto), out;
  for (size_t i = 0; i < entera.size(); ++i) {
    if (i > 0 && (entera.size() - i) % 3 == 0) out += ',';
    out += entera[i];
  }
  return (v < 0 && std::fabs(v) >= 0.005 ? "-" : "") + out + s.substr(punto);
}

// 10 % of the colour mixed into white.
uint32_t Aclara(uint32_t c) {
  uint32_t r = 0;
  for (int d = 0; d <= 16; d += 8) {
    uint32_t ch = (c >> d) & 0xFF;
    r |= static_cast<uint32_t>(0.9 * 255 + 0.1 * ch) << d;
  }
  return r;
}

}  // namespace

TKestoHTML::TKestoHTML() = default;
TKestoHTML::~TKestoHTML() = default;

int TKestoHTML::Fuente(int indice) const { return indice >= 0 && indice < 8 ? tallas_[indice] : -1; }

void TKestoHTML::SetFuente(int indice, int puntos) {
  if (indice >= 0 && indice < 8) tallas_[indice] = puntos;
}

int TKestoHTML::Escalado(int n) const {
  return static_cast<int>(static_cast<long long>(n) * Escala / (Divisor == 0 ? 1 : Divisor));
}

void TKestoHTML::Compone() {
  if (!LienzoPDF) throw Error("HTML: \xA1" "Canvas no asignado!");
  if (!Texto) throw Error("HTML: \xA1" "Documento no asignado!");
  Escribe("Largototal: " + IntToStr(AltoPagina));
  kesto::AjustesLector a;
  a.escala = Escala;
  a.divisor = Divisor == 0 ? 1 : Divisor;
  a.fuenteVariable = FuenteVariable;
  a.fuenteFija = FuenteFija;
  a.dirImagenes = DirImagenes;
  a.dirsPermitidos = DirectoriosImagenes;
  a.fotos = Fotos;
  maq_.reset();
  doc_ = kesto::LeeDocumento(*Texto, a);
  if (doc_.paginaInicial >= 0) PaginaInicial = doc_.paginaInicial;

  std::time_t ahora = std::time(nullptr);
  std::tm tm{};
  localtime_r(&ahora, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  hora_ = buf;
  std::snprintf(buf, sizeof buf, "%d/%s/%04d", tm.tm_mday, kMeses[tm.tm_mon], tm.tm_year + 1900);
  fecha_ = buf;

  kesto::Medidas m;
  std::copy(std::begin(tallas_), std::end(tallas_), m.tallas.begin());
  for (int& t : m.tallas) t = std::clamp(t, 1, 300);
  m.margenLineas = std::clamp(MargenLineas, 0, 1000);
  m.hora = hora_;
  m.fecha = fecha_;
  int alto = AltoPagina > 0 ? AltoPagina - 2 * Area.arriba : Area.abajo - Area.arriba;
  m.altoMaximo = std::max(1, alto * 2 / 3);
  maq_ = std::make_unique<kesto::Maquetador>(*LienzoPDF, doc_, m);
  Pagina();
}

// Assigns the body blocks to pages (and to columns after a two-column
// instruction): headers on top, the tallest footer at the bottom, keep-
// together blocks moved whole, long paragraphs continued between lines and
// tables between rows with their heading rows repeated.
void TKestoHTML::Pagina() {
  colocaciones_.clear();
  primerBloque_.assign(2, SIZE_MAX);
  PaginaReinicio = 0;
  const int ancho = std::max(1, Area.dcha - Area.izq);
  const int altoPagina = std::max(1, AltoPagina > 0 ? AltoPagina - 2 * Area.arriba : Area.abajo - Area.arriba);
  const int anchoCol = std::max(1, (ancho - doc_.hueco) / 2);
  auto& cuerpo = doc_.cuerpo;

  std::map<int, int> alturas;  // by marker
  std::map<int, int> corridas;  // running header height by run
  int maxK = 0;
  for (Bloque& b : cuerpo) {
    bool marco = b.marca != 0;
    maq_->Maqueta(b, b.doble && !marco ? anchoCol : ancho);
    if (!marco || b.posy >= 0) continue;
    if (b.marca == kesto::kCabeceraCorrida) corridas[b.grupo] += b.alto;
    else alturas[b.marca] += b.alto;
    if (b.marca <= kesto::kPiePaginaBase) maxK = std::max(maxK, kesto::kPiePaginaBase - b.marca);
  }
  altoCab_ = alturas[kesto::kCabecera];
  for (auto& [g, h] : corridas) altoCab_ = std::max(altoCab_, h);
  int maxPie = 0;
  for (auto& [marca, h] : alturas)
    if (marca == kesto::kPie || marca == kesto::kPieFinal || marca <= kesto::kPiePaginaBase) maxPie = std::max(maxPie, h);
  // Headers and footers never take the whole page: the body keeps at least
  // a quarter of it, or every line would open a page of its own.
  altoCab_ = std::min(altoCab_, altoPagina / 2);
  maxPie = std::min(maxPie, altoPagina - altoCab_ - altoPagina / 4);
  altoCuerpo_ = std::max(1, altoPagina - maxPie);
  finPagina_ = Area.arriba + altoPagina;
  const int limite = altoCuerpo_ + 4;

  int pag = 1, col = 0;
  bool doble = false;
  int arribaPagina = doc_.cabeceras.cabPrimera ? altoCab_ : 0;
  int colTop = arribaPagina, y = arribaPagina;
  bool vacia = true;
  auto nueva = [&](bool forzada) {
    if (doble && col == 0 && !forzada) {
      col = 1;
      y = colTop;
    } else {
      ++pag;
      primerBloque_.push_back(SIZE_MAX);
      col = 0;
      y = colTop = altoCab_;
    }
    vacia = true;
  };
  auto coloca = [&](size_t i, int yy, size_t desde, size_t hasta, bool cab) {
    int x = cuerpo[i].x + (doble && col == 1 && cuerpo[i].doble ? anchoCol + doc_.hueco : 0);
    colocaciones_.push_back({i, pag, x, yy, desde, hasta, cab});
    primerBloque_[static_cast<size_t>(pag)] = std::min(primerBloque_[static_cast<size_t>(pag)], i);
  };

  int grupo = 0;
  bool grupoEntero = false;
  for (size_t i = 0; i < cuerpo.size(); ++i) {
    Bloque& b = cuerpo[i];
    if (b.marca != 0) continue;
    if (b.tipo == Bloque::Doble) {
      doble = true;
      col = 0;
      colTop = y;
      continue;
    }
    if (b.tipo == Bloque::Salto) {
      if (b.reinicio) PaginaReinicio = vacia ? pag - 1 : pag;
      if (!vacia) nueva(true);
      continue;
    }
    const size_t partes = b.tipo == Bloque::Parrafo ? b.lineas.size() : b.tipo == Bloque::TablaB ? b.tabla->filas.size() : 0;
    if (b.posy >= 0) {
      coloca(i, b.posy, 0, partes, false);
      continue;
    }
    // A form block breaks the page before it only: what the engine writes
    // behind it (a blank) shares its page rather than opening a new one.
    if (b.tipo == Bloque::Xml) {
      if (!vacia) nueva(true);
      coloca(i, y, 0, 0, false);
      vacia = false;
      continue;
    }
    if (b.grupo != grupo) {
      grupo = b.grupo;
      grupoEntero = false;
      if (grupo != 0) {
        int h = 0;
        for (size_t k = i; k < cuerpo.size() && cuerpo[k].grupo == grupo; ++k)
          if (cuerpo[k].marca == 0 && cuerpo[k].posy < 0) h += cuerpo[k].alto;
        if (y + h > limite && !vacia) nueva(false);
        grupoEntero = y + h <= limite;
      }
    }
    if (y + b.alto <= limite || (grupoEntero && b.tipo != Bloque::TablaB)) {
      coloca(i, y, 0, partes, false);
      y += b.alto;
      vacia = false;
      continue;
    }
    if (b.tipo == Bloque::Parrafo) {
      size_t desde = 0;
      int y0 = y;
      for (size_t l = 0; l < b.lineas.size(); ++l) {
        if (y + b.lineas[l].alto > limite && !vacia) {
          if (l > desde) coloca(i, y0, desde, l, false);
          nueva(false);
          desde = l;
          y0 = y;
        }
        y += b.lineas[l].alto;
        vacia = false;
      }
      if (b.lineas.size() > desde) coloca(i, y0, desde, b.lineas.size(), false);
      continue;
    }
    if (b.tipo == Bloque::TablaB) {
      const Tabla& t = *b.tabla;
      bool divisible = t.minimo > 0 || b.alto > altoCuerpo_ - altoCab_;
      if (!divisible || t.filas.empty()) {
        if (!vacia) nueva(false);
        coloca(i, y, 0, t.filas.size(), false);
        y += b.alto;
        vacia = false;
        continue;
      }
      size_t cab = std::min(static_cast<size_t>(std::max(0, t.cabecera)), t.filas.size());
      int altoCabTabla = kesto::Maquetador::AltoFilas(t, 0, cab);
      // Heading rows taller than half a page are not repeated: they would
      // crowd out the rows they head, or fill every page with themselves.
      if (altoCabTabla > altoCuerpo_ / 2) {
        cab = 0;
        altoCabTabla = 0;
      }
      bool arriba = vacia, reintento = false, repite = false;
      size_t desde = 0, r = 0;
      int y0 = y;
      int cur = y + t.borde + t.espacio;
      while (r < t.filas.size()) {
        int h = t.filas[r].h + t.espacio;
        if (cur + h + t.borde > limite && t.filas[r].corte && r > desde) {
          bool algunaFila = desde > 0 || r > cab;
          if (!algunaFila && !arriba && !reintento) {
            // Only the heading rows would stay: the table starts on the next page.
            reintento = true;
            nueva(false);
            y0 = y;
            cur = y + t.borde + t.espacio;
            r = 0;
            continue;
          }
          coloca(i, y0, desde, r, repite);
          nueva(false);
          desde = r;
          repite = cab > 0 && r >= cab;
          y0 = y;
          cur = y + t.borde + t.espacio + (repite ? altoCabTabla : 0);
        }
        cur += h;
        vacia = false;
        ++r;
      }
      coloca(i, y0, desde, t.filas.size(), repite);
      y = cur + t.borde;
      continue;
    }
    if (!vacia) nueva(false);
    coloca(i, y, 0, 0, false);
    y += b.alto;
    vacia = false;
  }
  paginas_ = std::max(pag, maxK);
  while (primerBloque_.size() < static_cast<size_t>(paginas_) + 2) primerBloque_.push_back(SIZE_MAX);
  // The last page without its header uses the header's room.
  if (!doc_.cabeceras.cabUltima && (paginas_ > 1 || doc_.cabeceras.cabPrimera))
    for (Colocacion& c : colocaciones_)
      if (c.pagina == paginas_ && cuerpo[c.bloque].posy < 0) c.y -= altoCab_;
}

std::string TKestoHTML::TextoCampo(const Trozo& t, int n) const {
  switch (t.campo) {
    case Campo::NumPagina:
      return IntToStr(PaginaReinicio > 0 && n > PaginaReinicio ? n - PaginaReinicio + PaginaInicial : n + PaginaInicial);
    case Campo::TotalPaginas:
      return IntToStr(PaginaReinicio > 0 ? (n <= PaginaReinicio ? PaginaReinicio : paginas_ - PaginaReinicio) : paginas_);
    case Campo::Hora:
      return hora_;
    case Campo::Fecha:
      return fecha_;
    case Campo::Variable:
      for (const std::string& v : Variables)
        if (v.size() > t.texto.size() && v.compare(0, t.texto.size(), t.texto) == 0 && v[t.texto.size()] == '=')
          return v.substr(t.texto.size() + 1);
      return "";
    case Campo::Suma:
      return textoSuma_;
    case Campo::Asigna:
      return "";
  }
  return "";
}

void TKestoHTML::DibujaLineas(const Bloque& b, int x, int y, size_t desde, size_t hasta, int n) {
  Canvas& c = *LienzoPDF;
  hasta = std::min(hasta, b.lineas.size());
  if (desde >= hasta) return;
  int base = y - b.lineas[desde].y;
  for (size_t i = desde; i < hasta; ++i) {
    const Linea& l = b.lineas[i];
    int ly = base + l.y;
    if (ly > finPagina_) break;  // below the paper
    for (const Pieza& p : l.piezas) {
      const Trozo& t = *p.trozo;
      int px = x + l.x + p.x;
      int py = ly + l.ascenso - p.ascenso;
      switch (t.tipo) {
        case Trozo::Texto:
          maq_->Usa(t.estilo);
          c.Text(px, py, p.texto);
          break;
        case Trozo::CampoPagina: {
          if (t.campo == Campo::Asigna) {
            std::string par = t.texto + "=";
            auto it = std::find_if(Variables.begin(), Variables.end(),
                                   [&](const std::string& v) { return v.compare(0, par.size(), par) == 0; });
            if (it != Variables.end()) *it = par + t.valor;
            else if (Variables.size() < 1000) Variables.push_back(par + t.valor);
            break;
          }
          std::string s = TextoCampo(t, n);
          if (t.campo == Campo::Suma && !s.empty() && (s[0] == '#' || s[0] == '-')) s = " ";
          maq_->Usa(t.estilo);
          c.Text(px, py, s);
          break;
        }
        case Trozo::Imagen: {
          const kesto::ImagenDoc& img = doc_.imagenes[static_cast<size_t>(t.imagen)];
          bool ok = !img.datos.empty() && c.Image(img.clave, img.datos, px, py, px + p.ancho, py + p.alto);
          // A missing or unreadable picture shows as an empty frame.
          if (!ok && p.ancho >= 3 && p.alto >= 3) c.Rectangle(px, py, px + p.ancho, py + p.alto, false, 0, 2, 0xA0A0A0);
          break;
        }
        case Trozo::Ancla:
          c.Anchor(t.texto, px, ly);
          break;
        case Trozo::Salto:
          break;
      }
      int enlace = doc_.estilos[static_cast<size_t>(t.estilo)].enlace;
      if (enlace >= 0 && p.ancho > 0 && t.tipo != Trozo::Ancla)
        c.Link(px, ly, px + p.ancho, ly + l.alto, "R" + IntToStr(enlace));
    }
  }
}

void TKestoHTML::DibujaTabla(const Bloque& b, int x, int y, size_t desde, size_t hasta, bool cabecera, int n) {
  const Tabla& t = *b.tabla;
  Canvas& c = *LienzoPDF;
  std::vector<size_t> filas;
  if (cabecera)
    for (size_t r = 0; r < std::min(static_cast<size_t>(std::max(0, t.cabecera)), t.filas.size()); ++r) filas.push_back(r);
  for (size_t r = desde; r < std::min(hasta, t.filas.size()); ++r) filas.push_back(r);
  int cy = y + t.borde + t.espacio;
  for (size_t k = 0; k < filas.size() && cy <= finPagina_; ++k) {
    const kesto::Fila& f = t.filas[filas[k]];
    for (const kesto::Celda& cel : f.celdas) {
      if (cel.col < 0) continue;
      int span = std::max(1, std::min(cel.rowspan, static_cast<int>(t.filas.size() - filas[k])));
      int alto = f.h;
      for (int s = 1; s < span && k + static_cast<size_t>(s) < filas.size() &&
                      filas[k + static_cast<size_t>(s)] == filas[k] + static_cast<size_t>(s);
           ++s)
        alto += t.filas[filas[k] + static_cast<size_t>(s)].h + t.espacio;
      int cx = x + t.colX[static_cast<size_t>(cel.col)];
      int ancho = cel.anchoContenido + 2 * t.relleno;
      bool fondo = cel.tieneFondo || f.tieneFondo || t.tieneFondo;
      uint32_t color = cel.tieneFondo ? cel.fondo : f.tieneFondo ? f.fondo : t.fondo;
      int borde = cel.borde >= 0 ? cel.borde : t.borde;
      c.Rectangle(cx, cy, cx + ancho, cy + alto, fondo, color, borde, t.colorBorde);
      int valign = cel.valign >= 0 ? cel.valign : f.valign;
      int libre = std::max(0, alto - cel.altoContenido - 2 * t.relleno);
      int off = valign == 0 ? 0 : valign == 2 ? libre : libre / 2;
      for (const Bloque& cb : cel.contenido)
        DibujaBloque(cb, cx + t.relleno + cb.x, cy + t.relleno + off + cb.y, 0, SIZE_MAX, false, n);
    }
    cy += f.h + t.espacio;
  }
}

void TKestoHTML::DibujaBloque(const Bloque& b, int x, int y, size_t desde, size_t hasta, bool cabecera, int n) {
  switch (b.tipo) {
    case Bloque::Parrafo:
      DibujaLineas(b, x, y, desde, hasta, n);
      break;
    case Bloque::TablaB:
      DibujaTabla(b, x, y, desde, hasta, cabecera, n);
      break;
    case Bloque::Regla:
      LienzoPDF->Rectangle(x, y + (b.alto - b.grosor) / 2, x + b.ancho, y + (b.alto + b.grosor) / 2, true, Aclara(b.color),
                           b.grosor / 5.0 + 1, b.color);
      break;
    case Bloque::Xml:
      if (DibujaXml) DibujaXml(*LienzoPDF, b.xml, n);
      else Escribe("HTML: bloque XML sin dibujar en la p\xE1gina " + IntToStr(n));
      break;
    default:
      break;
  }
}

// Draws the header or footer blocks of one marker (and run) stacked from y.
void TKestoHTML::DibujaGrupo(int marca, int grupo, int y, int n) {
  for (Bloque& b : doc_.cuerpo) {
    if (b.marca != marca || (marca == kesto::kCabeceraCorrida && b.grupo != grupo)) continue;
    if (b.numerada) maq_->Rehace(b, std::max(1, Area.dcha - Area.izq), [&](const Trozo& t) { return TextoCampo(t, n); });
    int by = b.posy >= 0 ? b.posy : y;
    DibujaBloque(b, Area.izq + b.x, Area.arriba + by, 0, SIZE_MAX, false, n);
    if (b.posy < 0) y += b.alto;
  }
}

double TKestoHTML::DibujaPagina(int n, double sumaPrevia) {
  if (!LienzoPDF || !maq_ || n < 1) return 0;
  if (n == 1) Variables.clear();
  const bool ultima = n == paginas_;
  // The background sheet goes under the page's own content.
  if (Fondo && Fondo != this && Fondo->maq_ && Fondo->LienzoPDF) {
    Escribe("cambiamos fuente " + IntToStr(n));
    Fondo->DibujaPagina(1, 0);
  }

  // The running header in force: the last run that starts before the
  // first block of the next page.
  size_t limite = static_cast<size_t>(n) + 1 < primerBloque_.size() ? primerBloque_[static_cast<size_t>(n) + 1] : SIZE_MAX;
  int corrida = 0;
  for (size_t i = 0; i < doc_.cuerpo.size() && i < limite; ++i)
    if (doc_.cuerpo[i].marca == kesto::kCabeceraCorrida) corrida = doc_.cuerpo[i].grupo;
  if (corrida != 0) {
    DibujaGrupo(kesto::kCabeceraCorrida, corrida, 0, n);
  } else if ((n != 1 || doc_.cabeceras.cabPrimera) && (!ultima || doc_.cabeceras.cabUltima)) {
    DibujaGrupo(kesto::kCabecera, 0, 0, n);
  }

  std::string suma;
  for (const Colocacion& c : colocaciones_) {
    if (c.pagina != n) continue;
    const Bloque& b = doc_.cuerpo[c.bloque];
    DibujaBloque(b, Area.izq + c.x, Area.arriba + c.y, c.desde, c.hasta, c.cabecera, n);
    if (!b.suma.empty()) suma = b.suma;
  }

  // The running sum of the page, as the footers show it.
  std::string limpio;
  for (char ch : suma)
    if (ch != ',') limpio += ch;
  double valor = ParseDouble(Trim(limpio)).value_or(0);
  if (n > 1 && sumaPrevia > 0 && suma.size() > 1) suma = ConMiles(valor - sumaPrevia);
  textoSuma_ = suma;

  if (piesEnPrimera_ ? n == 1 : ((n != 1 || doc_.cabeceras.piePrimera) && (!ultima || doc_.cabeceras.pieUltima)))
    DibujaGrupo(kesto::kPie, 0, altoCuerpo_, n);
  if (ultima) DibujaGrupo(kesto::kPieFinal, 0, altoCuerpo_, n);
  DibujaGrupo(kesto::kPiePaginaBase - n, 0, altoCuerpo_, n);

  // Links to names no anchor defined lead to the top of the last page.
  if (ultima)
    for (size_t k = 0; k < doc_.enlaces.size(); ++k)
      if (!doc_.anclaDefinida[k]) LienzoPDF->Anchor("R" + IntToStr(static_cast<long long>(k)), 10, 10);
  return valor;
}

void PreparaInforme(TKestoHTML& k, Canvas& lienzo, int izq, int dcha, int sup, int inf) {
  constexpr int W = 2100, H = 2970;
  k.FuenteVariable = "Arial";
  k.FuenteFija = "Lucida Console";
  const int tallas[8] = {7, 8, 10, 11, 13, 15, 17, 19};
  for (int i = 0; i < 8; ++i) k.SetFuente(i, tallas[i]);
  k.MargenLineas = 10;
  k.Escala = 21;
  k.Divisor = 8;
  TKestoHTML::Rectangulo r{0, 0, W, H};
  int dx = (izq + dcha) * W / 2000, dy = (sup + inf) * H / 2000;
  int sx = W * (izq - dcha) / 2000, sy = H * (sup - inf) / 2000;
  r.izq += dx + sx;
  r.dcha += -dx + sx;
  r.arriba += dy + sy;
  r.abajo += -dy + sy;
  k.Area = r;
  k.AltoPagina = H;
  k.LienzoPDF = &lienzo;
  // Document-model blocks draw their pictures from the typesetter's own
  // sources and from the database, below the page header in force.
  k.DibujaXml = [&k](Canvas& c, const std::string& bloque, int) {
    OrigenImagenes origen;
    origen.directorios = k.DirectoriosImagenes;
    origen.fotos = k.Fotos;
    origen.consulta = [](const std::string& sql) -> std::string {
      try {
        return DameNucleo().LeeBlob(sql);
      } catch (const std::exception& e) {
        Escribe(std::string("XML: imagen de la base de datos no disponible: ") + e.what());
        return {};
      }
    };
    DibujaBloque(c, bloque, k.Area.arriba + k.AltoCabecera(), origen);
  };
}

}  // namespace vv
