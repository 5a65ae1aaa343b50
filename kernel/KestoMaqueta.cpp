#include "kernel/KestoMaqueta.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vv::kesto {

namespace {

constexpr int kSinLimite = INT_MAX / 4;
// Room above and below a horizontal rule, as a browser leaves it.
constexpr int kMargenRegla = 12;

bool EsBlanco(char c) { return c == ' '; }

}  // namespace

Maquetador::Maquetador(Canvas& lienzo, const Documento& doc, Medidas medidas)
    : lienzo_(lienzo), doc_(doc), m_(std::move(medidas)), metricas_(doc.estilos.size()) {}

CanvasFont Maquetador::Fuente(int estilo) const {
  const Estilo& s = doc_.estilos[static_cast<size_t>(estilo)];
  CanvasFont f;
  f.nombre = s.cara >= 0 && static_cast<size_t>(s.cara) < doc_.caras.size() ? doc_.caras[s.cara] : "Arial";
  f.puntos = m_.tallas[static_cast<size_t>(std::clamp(s.talla, 0, 7))];
  if (s.vertical != 0) f.puntos = f.puntos * 60 / 100;
  f.negrita = s.negrita;
  f.cursiva = s.cursiva;
  f.subrayado = s.subrayado;
  f.color = s.color;
  return f;
}

void Maquetador::Usa(int estilo) {
  if (estilo == actual_) return;
  lienzo_.SetFont(Fuente(estilo));
  actual_ = estilo;
}

int Maquetador::Ancho(std::string_view texto) { return static_cast<int>(std::lround(lienzo_.TextWidth(texto))); }

int Maquetador::AltoLinea(double altoTexto) const {
  return static_cast<int>(std::lround(altoTexto)) * (100 + m_.margenLineas) / 100;
}

// Height and baseline of a style's line cell. A raised or lowered run keeps
// the baseline of the text around it.
const Maquetador::Metrica& Maquetador::MetricaDe(int estilo) {
  auto& m = metricas_[static_cast<size_t>(estilo)];
  if (m) return *m;
  actual_ = -1;
  const Estilo& s = doc_.estilos[static_cast<size_t>(estilo)];
  CanvasFont f = Fuente(estilo);
  lienzo_.SetFont(f);
  Metrica r;
  r.alto = AltoLinea(lienzo_.TextHeight());
  r.ascenso = static_cast<int>(std::lround(lienzo_.TextAscent()));
  if (s.vertical != 0) {
    f.puntos = m_.tallas[static_cast<size_t>(std::clamp(s.talla, 0, 7))];
    lienzo_.SetFont(f);
    int ascNormal = static_cast<int>(std::lround(lienzo_.TextAscent()));
    int desplazamiento = s.vertical > 0 ? ascNormal * 2 / 5 : -ascNormal / 5;
    r.ascenso += desplazamiento;
    r.alto = std::max(r.alto + desplazamiento, r.ascenso);
  }
  m = r;
  return *m;
}

int Maquetador::Flujo(kesto::Flujo& f, int ancho, bool enCelda) {
  int y = 0;
  for (Bloque& b : f) {
    Maqueta(b, ancho, enCelda);
    b.y = y;
    if (b.posy < 0) y += b.alto;
  }
  return y;
}

void Maquetador::Maqueta(Bloque& b, int ancho, bool enCelda) {
  ancho = std::max(ancho, 1);
  if (b.anchoMaquetado == ancho && !forzar_) return;
  b.anchoMaquetado = ancho;
  b.x = 0;
  switch (b.tipo) {
    case Bloque::Parrafo:
      Parrafo(b, ancho, enCelda, false);
      break;
    case Bloque::TablaB:
      TablaB(b, ancho);
      break;
    case Bloque::Regla: {
      int disp = std::max(1, ancho - b.sangria);
      b.ancho = b.anchoRegla >= 0 ? std::min(b.anchoRegla, disp) : disp * b.anchoReglaPct / 100;
      int libre = disp - b.ancho;
      b.x = b.sangria + (b.alin == Alineacion::Centro ? libre / 2 : b.alin == Alineacion::Derecha ? libre : 0);
      b.alto = b.grosor + 2 * kMargenRegla;
      break;
    }
    default:
      b.alto = 0;
      b.ancho = 0;
  }
  if (b.posx >= 0) b.x = b.posx;
}

// Words fill a line while they fit; a word wider than a whole line is cut
// between letters so that nothing runs off the page.
void Maquetador::Parrafo(Bloque& b, int ancho, bool enCelda, bool sinCorte) {
  b.lineas.clear();
  int disp = std::max(1, (b.anchoPropio > 0 ? std::min(b.anchoPropio, ancho) : ancho) - b.sangria);
  int limite = sinCorte ? kSinLimite : disp;
  std::vector<bool> duras;
  Linea linea;
  int x = 0;
  int estiloVacio = 0;
  bool envuelto = false;
  bool tras_salto = true;  // the line started at the paragraph or at a forced break
  std::vector<Pieza> blancos, palabra;
  int anchoBlancos = 0, anchoPalabra = 0;

  auto cierra = [&](bool dura) {
    int asc = 0, desc = 0;
    for (const Pieza& p : linea.piezas) {
      asc = std::max(asc, p.ascenso);
      desc = std::max(desc, p.alto - p.ascenso);
    }
    if (linea.piezas.empty()) {
      const Metrica& m = MetricaDe(estiloVacio);
      asc = m.ascenso;
      desc = m.alto - m.ascenso;
    }
    linea.ascenso = asc;
    linea.alto = asc + desc;
    linea.ancho = x;
    b.lineas.push_back(std::move(linea));
    duras.push_back(dura);
    linea = Linea{};
    x = 0;
    tras_salto = dura;
  };
  auto pon = [&](Pieza p) {
    p.x = x;
    x += p.ancho;
    linea.piezas.push_back(std::move(p));
  };
  // Cuts a text piece that does not fit on an empty line.
  auto corta = [&](Pieza p) {
    Usa(p.trozo->estilo);
    size_t ini = 0;
    int w = 0;
    const std::string todo = std::move(p.texto);
    p.texto.clear();
    auto parte = [&](size_t fin) {
      Pieza q = p;
      q.texto = todo.substr(ini, fin - ini);
      q.ancho = w;
      pon(std::move(q));
    };
    for (size_t n = 0; n < todo.size(); ++n) {
      int wc = Ancho(std::string_view(&todo[n], 1));
      if (x + w + wc > limite && (n > ini || x > 0)) {
        if (n > ini) parte(n);
        cierra(false);
        envuelto = true;
        ini = n;
        w = 0;
      }
      w += wc;
    }
    if (ini < todo.size()) parte(todo.size());
  };
  auto colocaPalabra = [&] {
    if (palabra.empty()) return;
    if (!linea.piezas.empty() && x + anchoBlancos + anchoPalabra > limite) {
      cierra(false);
      envuelto = true;
    }
    if (!linea.piezas.empty() || (b.pre && tras_salto))
      for (Pieza& p : blancos) pon(std::move(p));
    blancos.clear();
    anchoBlancos = 0;
    for (Pieza& p : palabra) {
      if (x + p.ancho > limite && p.trozo->tipo == Trozo::Texto && !sinCorte) {
        if (x > 0 && !linea.piezas.empty() && anchoPalabra <= limite) {
          cierra(false);
          envuelto = true;
        }
        corta(std::move(p));
      } else {
        pon(std::move(p));
      }
    }
    palabra.clear();
    anchoPalabra = 0;
  };
  auto texto = [&](const Trozo& t, std::string s, bool blanco) {
    Usa(t.estilo);
    const Metrica& m = MetricaDe(t.estilo);
    Usa(t.estilo);
    Pieza p;
    p.trozo = &t;
    p.ancho = Ancho(s);
    p.texto = std::move(s);
    p.alto = m.alto;
    p.ascenso = m.ascenso;
    p.blanco = blanco;
    if (blanco) {
      anchoBlancos += p.ancho;
      blancos.push_back(std::move(p));
    } else {
      anchoPalabra += p.ancho;
      palabra.push_back(std::move(p));
    }
  };

  for (const Trozo& t : b.trozos) {
    estiloVacio = t.estilo;
    switch (t.tipo) {
      case Trozo::Texto: {
        const std::string& s = t.texto;
        size_t i = 0;
        while (i < s.size()) {
          bool blanco = EsBlanco(s[i]);
          size_t j = i;
          while (j < s.size() && EsBlanco(s[j]) == blanco) ++j;
          if (blanco) {
            colocaPalabra();
            texto(t, s.substr(i, j - i), true);
          } else {
            texto(t, s.substr(i, j - i), false);
          }
          i = j;
        }
        break;
      }
      case Trozo::Salto:
        colocaPalabra();
        blancos.clear();
        anchoBlancos = 0;
        cierra(true);
        break;
      case Trozo::Imagen: {
        colocaPalabra();
        Pieza p;
        p.trozo = &t;
        int w = t.anchoPct > 0 ? disp * t.anchoPct / 100 : t.ancho;
        int h = t.alto;
        if (h < 0) {
          const ImagenDoc& img = doc_.imagenes[static_cast<size_t>(t.imagen)];
          h = static_cast<int>(static_cast<long long>(w) * img.alto / std::max(1, img.ancho));
        }
        // A picture never gets wider than its line or taller than a page.
        if (w > disp) {
          h = static_cast<int>(static_cast<long long>(h) * disp / std::max(1, w));
          w = disp;
        }
        if (h > m_.altoMaximo) {
          w = static_cast<int>(static_cast<long long>(w) * m_.altoMaximo / std::max(1, h));
          h = m_.altoMaximo;
        }
        p.ancho = std::max(0, w);
        p.alto = std::max(0, h);
        p.ascenso = p.alto;
        anchoPalabra += p.ancho;
        palabra.push_back(std::move(p));
        colocaPalabra();
        break;
      }
      case Trozo::CampoPagina: {
        Usa(t.estilo);
        std::string muestra;
        switch (t.campo) {
          case Campo::NumPagina:
          case Campo::TotalPaginas:
            muestra = campo_ ? campo_(t) : "11";
            break;
          case Campo::Hora:
            muestra = m_.hora;
            break;
          case Campo::Fecha:
            muestra = m_.fecha;
            break;
          case Campo::Variable:
            muestra.assign(static_cast<size_t>(t.reserva), 'S');
            break;
          case Campo::Suma:
            muestra = "{SUMA}";
            break;
          case Campo::Asigna:
            break;
        }
        const Metrica& m = MetricaDe(t.estilo);
        Usa(t.estilo);
        Pieza p;
        p.trozo = &t;
        p.ancho = Ancho(muestra);
        p.alto = m.alto;
        p.ascenso = m.ascenso;
        anchoPalabra += p.ancho;
        palabra.push_back(std::move(p));
        break;
      }
      case Trozo::Ancla: {
        Pieza p;
        p.trozo = &t;
        palabra.push_back(std::move(p));
        break;
      }
    }
  }
  colocaPalabra();
  if (!linea.piezas.empty() || b.lineas.empty()) cierra(true);
  else duras.back() = true;

  // Alignment, and justification for a paragraph with a width of its own or
  // a wrapped table cell: the spare width is shared among the blanks of every
  // line but the last and those ended by a forced break.
  bool justifica = b.alin == Alineacion::Justificada && (b.anchoPropio > 0 || (enCelda && envuelto));
  int y = 0;
  b.ancho = 0;
  for (size_t i = 0; i < b.lineas.size(); ++i) {
    Linea& l = b.lineas[i];
    l.y = y;
    y += l.alto;
    int libre = disp - l.ancho;
    if (justifica && !duras[i] && libre > 0) {
      int k = static_cast<int>(std::count_if(l.piezas.begin(), l.piezas.end(), [](const Pieza& p) { return p.blanco; }));
      if (k > 0) {
        int extra = 0, n = 0;
        for (Pieza& p : l.piezas) {
          p.x += extra;
          if (p.blanco) {
            int add = libre / k + (n < libre % k ? 1 : 0);
            p.ancho += add;
            extra += add;
            ++n;
          }
        }
        l.ancho = disp;
        libre = 0;
      }
    }
    l.x = b.sangria + (b.alin == Alineacion::Centro ? libre / 2 : b.alin == Alineacion::Derecha ? std::max(0, libre - 1) : 0);
    if (libre == 0 && justifica) {
      b.ancho = std::max(b.ancho, l.x + l.ancho);
      continue;
    }
    // Runs of one style are drawn as one text.
    std::vector<Pieza> unidas;
    for (Pieza& p : l.piezas) {
      if (!unidas.empty() && p.trozo->tipo == Trozo::Texto && unidas.back().trozo->tipo == Trozo::Texto &&
          unidas.back().trozo->estilo == p.trozo->estilo) {
        unidas.back().texto += p.texto;
        unidas.back().ancho += p.ancho;
        unidas.back().blanco = false;
      } else {
        unidas.push_back(std::move(p));
      }
    }
    l.piezas = std::move(unidas);
    b.ancho = std::max(b.ancho, l.x + l.ancho);
  }
  b.alto = y;
}

void Maquetador::Rehace(Bloque& b, int ancho, std::function<std::string(const Trozo&)> campo) {
  campo_ = std::move(campo);
  forzar_ = true;
  Maqueta(b, ancho);
  forzar_ = false;
  campo_ = nullptr;
}

int Maquetador::AnchoNatural(const kesto::Flujo& f) const {
  int w = 0;
  for (const Bloque& b : f) {
    if (b.tipo == Bloque::Parrafo)
      for (const Linea& l : b.lineas) w = std::max(w, l.ancho + b.sangria);
    else if (b.tipo == Bloque::TablaB)
      w = std::max(w, b.tabla->anchoTotal + b.sangria);
    else if (b.tipo == Bloque::Regla && b.anchoRegla >= 0)
      w = std::max(w, b.anchoRegla + b.sangria);
  }
  return w;
}

// The widest word of the paragraphs of a cell: the narrowest the cell may
// get before a word has to be cut between letters. A word may change style
// in the middle, so it runs on across the text pieces until a blank.
int Maquetador::PalabraMayor(const kesto::Flujo& f) {
  int mayor = 0;
  for (const Bloque& b : f) {
    if (b.tipo != Bloque::Parrafo) continue;
    int palabra = 0;
    auto cierra = [&] {
      mayor = std::max(mayor, palabra + b.sangria);
      palabra = 0;
    };
    for (const Trozo& t : b.trozos) {
      if (t.tipo == Trozo::Salto) {
        cierra();
      } else if (t.tipo == Trozo::Imagen) {
        cierra();
        if (t.anchoPct == 0 && t.ancho > 0) mayor = std::max(mayor, t.ancho + b.sangria);
      } else if (t.tipo == Trozo::Texto) {
        Usa(t.estilo);
        const std::string& s = t.texto;
        for (size_t i = 0; i < s.size();) {
          bool blanco = EsBlanco(s[i]);
          size_t j = i;
          while (j < s.size() && EsBlanco(s[j]) == blanco) ++j;
          if (blanco) cierra();
          else palabra += Ancho(std::string_view(s).substr(i, j - i));
          i = j;
        }
      }
    }
    cierra();
  }
  return mayor;
}

int Maquetador::AltoFilas(const Tabla& t, size_t desde, size_t hasta) {
  int h = 0;
  for (size_t r = desde; r < hasta && r < t.filas.size(); ++r) h += t.filas[r].h + t.espacio;
  return h;
}

// Column widths: each cell takes the next free columns, fixed widths and
// content widths widen the columns they cover, then the table is stretched
// to its WIDTH or shrunk to the available width by halving its widest
// columns.
void Maquetador::Columnas(Tabla& t, int disponible, bool conAncho, int objetivo) {
  std::vector<int> restante(kMaxColumnas, 0);
  int ncols = 0;
  for (Fila& f : t.filas) {
    std::vector<bool> cubierta(kMaxColumnas, false);
    for (int c = 0; c < kMaxColumnas; ++c)
      if (restante[c] > 0) {
        cubierta[c] = true;
        --restante[c];
      }
    int col = 0;
    for (Celda& c : f.celdas) {
      while (col < kMaxColumnas && cubierta[col]) ++col;
      if (col >= kMaxColumnas) {
        c.col = -1;  // beyond the last column: dropped
        continue;
      }
      c.col = col;
      c.span = std::min(c.colspan, kMaxColumnas - col);
      for (int k = col; k < col + c.span; ++k) {
        cubierta[k] = true;
        if (c.rowspan > 1) restante[k] = std::max(restante[k], c.rowspan - 1);
      }
      col += c.span;
      ncols = std::max(ncols, col);
    }
  }
  t.cols.assign(static_cast<size_t>(ncols), 0);
  std::vector<bool> fija(static_cast<size_t>(ncols), false);
  // As in a browser, a column is never narrower than the widest word of its
  // single-column cells, whatever WIDTH says, unless the page has no room.
  std::vector<int> minimo(static_cast<size_t>(ncols), 1);
  int interior = std::max(1, disponible - 2 * t.relleno - 2 * t.espacio - 2 * t.borde);
  for (Fila& f : t.filas) {
    for (Celda& c : f.celdas) {
      if (c.col < 0) continue;
      bool esFija = c.ancho >= 0 || c.anchoPct > 0;
      int w;
      if (esFija) {
        w = c.ancho >= 0 ? c.ancho : interior * c.anchoPct / 100;
      } else {
        for (Bloque& b : c.contenido)
          if (b.tipo == Bloque::Parrafo) {
            b.anchoMaquetado = -1;
            Parrafo(b, interior, true, c.nowrap);
          } else {
            Maqueta(b, interior, true);
          }
        w = AnchoNatural(c.contenido);
      }
      if (c.span == 1 && !c.nowrap) {
        int palabra = PalabraMayor(c.contenido);
        minimo[c.col] = std::max(minimo[c.col], palabra);
        w = std::max(w, palabra);
      }
      if (c.span == ncols && ncols > 1) continue;
      long long cubre = 0;
      for (int k = c.col; k < c.col + c.span; ++k) cubre += t.cols[k];
      if (cubre >= w) continue;
      int parte = w / c.span + 1;
      for (int k = c.col; k < c.col + c.span; ++k) {
        if (esFija) {
          if (t.cols[k] < parte || !fija[k]) {
            t.cols[k] = parte;
            fija[k] = true;
          }
        } else if (t.cols[k] < parte && !fija[k]) {
          t.cols[k] = parte;
        }
      }
    }
  }
  auto natural = [&] {
    long long s = 0;
    for (int w : t.cols) s += w;
    return s + static_cast<long long>(ncols) * 2 * t.relleno + static_cast<long long>(ncols + 1) * t.espacio +
           2LL * t.borde;
  };
  bool todasFijas = std::all_of(fija.begin(), fija.end(), [](bool b) { return b; });
  int libres = static_cast<int>(std::count(fija.begin(), fija.end(), false));
  long long nat = natural();
  // Stretch to the table's WIDTH, in proportion to the columns' widths.
  if (conAncho && objetivo - nat > libres && ncols > 0) {
    long long sobra = objetivo - nat, suma = 0;
    for (int k = 0; k < ncols; ++k)
      if (todasFijas || !fija[k]) suma += t.cols[k];
    int n = todasFijas ? ncols : libres;
    long long dado = 0;
    int ultimo = -1;
    for (int k = 0; k < ncols; ++k) {
      if (!todasFijas && fija[k]) continue;
      long long d = suma > 0 ? sobra * t.cols[k] / suma : sobra / n;
      t.cols[k] += static_cast<int>(d);
      dado += d;
      ultimo = k;
    }
    if (ultimo >= 0) t.cols[ultimo] += static_cast<int>(sobra - dado);
    nat = natural();
  }
  if (!conAncho || nat > objetivo) {
    long long fijas = 0;
    for (int k = 0; k < ncols; ++k)
      if (fija[k]) fijas += t.cols[k];
    long long meta = conAncho && fijas <= objetivo ? objetivo : disponible;
    // First down to the columns' widest words; only then words get cut.
    for (int pasada = 0; pasada < 2 && nat > meta; ++pasada) {
      if (pasada == 1) minimo.assign(static_cast<size_t>(ncols), 1);
      for (int vuelta = 0; nat > meta && vuelta < 100000; ++vuelta) {
        auto puede = [&](int k) { return t.cols[k] > minimo[k]; };
        int mayor = -1;
        for (int k = 0; k < ncols; ++k)
          if ((todasFijas || !fija[k]) && puede(k) && (mayor < 0 || t.cols[k] > t.cols[mayor])) mayor = k;
        if (mayor < 0)
          for (int k = 0; k < ncols; ++k)
            if (puede(k) && (mayor < 0 || t.cols[k] > t.cols[mayor])) mayor = k;
        if (mayor < 0) break;
        int cede = static_cast<int>(std::min<long long>(
            {static_cast<long long>(std::max(1, t.cols[mayor] / 2)), nat - meta,
             static_cast<long long>(t.cols[mayor] - minimo[mayor])}));
        if (cede <= 0) break;
        t.cols[mayor] -= cede;
        nat -= cede;
      }
    }
  }
  t.colX.assign(static_cast<size_t>(ncols), 0);
  int x = t.borde + t.espacio;
  for (int k = 0; k < ncols; ++k) {
    t.colX[k] = x;
    x += t.cols[k] + 2 * t.relleno + t.espacio;
  }
  t.anchoTotal = x + t.borde;
}

void Maquetador::TablaB(Bloque& b, int ancho) {
  Tabla& t = *b.tabla;
  int disp = std::max(1, ancho - b.sangria);
  bool conAncho = t.ancho >= 0 || t.anchoPct > 0;
  int objetivo = conAncho ? std::min(disp, t.ancho >= 0 ? t.ancho : disp * t.anchoPct / 100) : disp;
  Columnas(t, disp, conAncho, objetivo);
  // Cells at their final widths; a cell spanning n rows counts with 1/n of
  // its height in each of them.
  for (Fila& f : t.filas) f.h = 0;
  for (size_t r = 0; r < t.filas.size(); ++r) {
    Fila& f = t.filas[r];
    for (Celda& c : f.celdas) {
      if (c.col < 0) continue;
      int w = 0;
      for (int k = c.col; k < c.col + c.span; ++k) w += t.cols[k];
      w += (c.span - 1) * (2 * t.relleno + t.espacio);
      c.anchoContenido = w;
      for (Bloque& cb : c.contenido) {
        cb.anchoMaquetado = -1;
        if (cb.tipo == Bloque::Parrafo) {
          Parrafo(cb, w, true, c.nowrap);
          cb.anchoMaquetado = w;
        }
      }
      c.altoContenido = Flujo(c.contenido, w, true);
      int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(c.rowspan), t.filas.size() - r));
      int h = (c.altoContenido + 2 * t.relleno) / n;
      for (int k = 0; k < n; ++k) t.filas[r + k].h = std::max(t.filas[r + k].h, h);
    }
  }
  std::vector<int> cubre(kMaxColumnas, 0);
  for (size_t r = 0; r < t.filas.size(); ++r) {
    Fila& f = t.filas[r];
    if (f.alto >= 0) f.h = f.alto;
    f.corte = std::all_of(cubre.begin(), cubre.end(), [](int n) { return n == 0; });
    for (int& n : cubre) n = std::max(0, n - 1);
    for (const Celda& c : f.celdas)
      if (c.col >= 0 && c.rowspan > 1)
        for (int k = c.col; k < c.col + c.span; ++k) cubre[k] = std::max(cubre[k], c.rowspan - 1);
  }
  b.ancho = t.anchoTotal;
  int libre = std::max(0, disp - t.anchoTotal);
  b.x = b.sangria + (t.alin == Alineacion::Centro ? libre / 2 : t.alin == Alineacion::Derecha ? libre : 0);
  b.alto = 2 * t.borde + t.espacio + AltoFilas(t, 0, t.filas.size());
}

}  // namespace vv::kesto
