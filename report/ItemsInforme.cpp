// The report's lines: their collection from the kernel's results with the
// catalogue data they print with, the additional tests that sections pull in
// (ADICIONALES), and the count of templates that print each comment.
#include <algorithm>
#include <map>
#include <set>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Log.h"
#include "report/MotorInforme.h"

namespace vv {

namespace {

// A value outside -1000 to 1000 is replaced by `def`, not clamped: "1500" with a default of 2
// gives 2.
int Entero(const std::string& t, int def) {
  long long v = IntDef(Trim(t), def);
  return v < -1000 || v > 1000 ? def : static_cast<int>(v);
}

// An entry of ADICIONALES: sign, code and target.
struct Entrada {
  // '+', '-' or 0 when the entry has no sign.
  char signo = 0;
  std::string codigo, destino;
  // Tells "GLU:" (a target, though empty) from plain "GLU"; Adicionales places the two
  // differently.
  bool conDestino = false;
};

// Splits on commas and reads each entry as sign, code, then target after the first colon:
// "+GLU:URE" gives '+', "GLU" and "URE". Order is kept, because entries that land on the same spot
// are inserted in list order.
std::vector<Entrada> LeeAdicionales(const std::string& lista) {
  std::vector<Entrada> r;
  size_t i = 0;
  while (i <= lista.size()) {
    size_t f = lista.find(',', i);
    std::string e = Trim(std::string_view(lista).substr(i, f == std::string::npos ? std::string::npos : f - i));
    // An empty entry ends the list, so "A,,B" yields only A. This is also how a trailing comma
    // finishes the loop, with i equal to the length.
    if (e.empty()) break;
    Entrada en;
    if (e[0] == '+' || e[0] == '-') {
      en.signo = e[0];
      e.erase(0, 1);
    }
    size_t dos = e.find(':');
    en.codigo = Trim(e.substr(0, dos));
    if (dos != std::string::npos) {
      en.conDestino = true;
      en.destino = Trim(e.substr(dos + 1));
    }
    r.push_back(std::move(en));
    if (f == std::string::npos) break;
    i = f + 1;
  }
  return r;
}

}  // namespace

// With imprimeValidados set, a result shows its value once fully validated; otherwise only if its
// state says it was already printed. ResultadosAnteriores applies the same test to earlier values.
bool TDMImprime::Impl::Disponible(char status) const {
  return imprimeValidados ? EstadoValidadoTodo(status) : EstadoYaImpreso(status);
}

namespace {

constexpr size_t kCodigosPorConsulta = 100;

// LeeFilaPrueba reads these columns by position, so adding or moving one means renumbering its Get
// calls. The same holds for kColumnasIdioma and LeeFilaIdioma.
const char* const kColumnasPrueba =
    " CODIGO,BAJA,SECCION1,SECCION2,SECCION3,DESCRIPCION,TITULO,\r\n"
    "    UNIDADES,UI,FACTORUI,DECIMALESUI,ITEMS,ASOCIADA,IMPRESION,IMPRESO,GRUPO,ORDEN FROM PRUEBAS";
const char* const kColumnasIdioma = " CODIGO,BAJA,TITULO,UNIDADES,FACTOR,DECIMALES,TEXTO,IMPRESO FROM IPRUEBAS";

void LeeFilaPrueba(const db::Query& q, FilaPrueba& f) {
  f.hallada = true;
  f.seccion1 = Trim(q.Get(2));
  f.seccion2 = Trim(q.Get(3));
  f.seccion3 = Trim(q.Get(4));
  f.descripcion = Trim(q.Get(5));
  f.titulo = Trim(q.Get(6));
  f.unidades = Trim(q.Get(7));
  f.ui = Trim(q.Get(8));
  f.factorUI = NumeroDef(Trim(q.Get(9)), 1);
  f.decimalesUI = Entero(q.Get(10), 2);
  f.items = q.Get(11);
  f.asociada = Trim(q.Get(12));
  f.impresion = q.Get(13);
  f.impreso = Trim(q.Get(14));
  // Group and order fold into one sortable number: group 3, order 15 gives 600015. The group
  // dominates as long as ORDEN stays below 200000.
  f.orden = NumeroDef(Trim(q.Get(15)), 0) * 200000 + NumeroDef(Trim(q.Get(16)), 0);
}

void LeeFilaIdioma(const db::Query& q, FilaPrueba& f) {
  f.idioma = true;
  f.iTitulo = Trim(q.Get(2));
  f.iUnidades = Trim(q.Get(3));
  f.factor = NumeroDef(Trim(q.Get(4)), 1);
  f.decimales = Entero(q.Get(5), 2);
  f.iTexto = q.Get(6);
  f.iImpreso = Trim(q.Get(7));
}

}  // namespace

// Reads the catalogue rows valid on the analysis date (and their language
// rows) of many tests at once: one query per hundred codes instead of one
// per result. The first row of each code in BAJA order is the valid one.
void TDMImprime::Impl::LeePruebas(const std::vector<std::string>& codigos) {
  // Only codes not yet cached are asked for, each once, so repeated calls cost no query for known
  // tests.
  std::vector<std::string> faltan;
  for (const auto& c : codigos)
    if (!cachePruebas.count(c) && std::find(faltan.begin(), faltan.end(), c) == faltan.end()) faltan.push_back(c);
  int fecha = static_cast<int>(IntDef(k.Analisis.Fecha, 0));
  // The date goes into the SQL text itself, while codes and language travel as parameters. BAJA
  // must be later than the analysis date, so rows already retired by then are left out.
  std::string desde = "'" + k.FechaSQL(EnteroAFecha(fecha)) + "'";
  for (size_t i = 0; i < faltan.size(); i += kCodigosPorConsulta) {
    size_t n = std::min(kCodigosPorConsulta, faltan.size() - i);
    db::Params claves(faltan.begin() + static_cast<long>(i), faltan.begin() + static_cast<long>(i + n));
    std::string marcas;
    for (size_t j = 0; j < n; ++j) marcas += j ? ",?" : "?";
    std::map<std::string, FilaPrueba> leidas;
    // Every requested code gets an entry before the query runs. A code with no catalogue row is
    // thus cached too, with `hallada` false: it is not queried again, and LeePrueba can count on
    // finding it.
    for (size_t j = 0; j < n; ++j) leidas[faltan[i + j]];
    std::string donde = "\r\nWHERE CODIGO IN (" + marcas + ") AND BAJA>" + desde;
    db::Query q = k.Consulta(std::string("SELECT") + kColumnasPrueba + donde + "\r\nORDER BY CODIGO,BAJA", claves);
    while (q.Next()) {
      auto it = leidas.find(q.Get(0));
      // Rows come by ascending BAJA, so once a code is filled its later rows are ignored.
      if (it != leidas.end() && !it->second.hallada) LeeFilaPrueba(q, it->second);
    }
    if (!k.Idioma.empty()) {
      // The language must be the last parameter, since its placeholder follows the code list and
      // the date condition.
      claves.push_back(k.Idioma);
      db::Query iq = k.Consulta(std::string("SELECT") + kColumnasIdioma + donde +
                                    " AND IDIOMA=?\r\nORDER BY CODIGO,BAJA",
                                claves);
      while (iq.Next()) {
        auto it = leidas.find(iq.Get(0));
        if (it != leidas.end() && !it->second.idioma) LeeFilaIdioma(iq, it->second);
      }
    }
    for (auto& [codigo, fila] : leidas) cachePruebas.emplace(codigo, std::move(fila));
  }
}

const FilaPrueba& TDMImprime::Impl::LeePrueba(const std::string& codigo) {
  auto it = cachePruebas.find(codigo);
  if (it == cachePruebas.end()) {
    // LeePruebas leaves an entry even for an unknown code, so the second find cannot miss. A
    // single lookup costs its own query, which is why RecogeItems loads its codes in bulk first.
    LeePruebas({codigo});
    it = cachePruebas.find(codigo);
  }
  return it->second;
}

namespace {

// Fills the catalogue fields of a line from the test's rows.
void DatosCatalogo(tItemPrueba& it, const FilaPrueba& f) {
  it.seccion1 = f.seccion1;
  it.seccion2 = f.seccion2;
  it.seccion3 = f.seccion3;
  // The title holds up to three parts, "title|subtitle|third"; the third is joined to the subtitle
  // after a line break. A language row with an empty title falls back to the catalogue's.
  std::string tit = f.idioma && !f.iTitulo.empty() ? f.iTitulo : f.titulo;
  it.titulo = MarcaTitulo(Campo(tit, 1, '|'));
  // Without a title the description stands in, and without that the test code. Both are escaped as
  // plain text instead of going through the title markup.
  if (it.titulo.empty()) it.titulo = EscapaHTML(f.descripcion.empty() ? it.prueba : f.descripcion);
  it.subtitulo = MarcaTitulo(Campo(tit, 2, '|'));
  std::string tercera = MarcaTitulo(Campo(tit, 3, '|'));
  if (!tercera.empty()) it.subtitulo += "<br>" + tercera;
  it.unidades = f.idioma && !f.iUnidades.empty() ? f.iUnidades : f.unidades;
  it.ui = f.ui;
  it.factorUI = f.factorUI;
  it.decimalesUI = f.decimalesUI;
  // Conversion factor and decimals come from the language row only; without one the value keeps
  // factor 1 and two decimals.
  it.factor = f.idioma ? f.factor : 1;
  it.decimales = f.idioma ? f.decimales : 2;
  it.items = f.items;
  it.asociada = f.asociada;
  it.impresion = f.idioma && !Trim(f.iTexto).empty() ? f.iTexto : f.impresion;
  it.orden = f.orden;
  // A line with a non-blank template counts as "1" whatever its IMPRESO says. InformeEvolucion
  // takes only lines marked "1".
  it.impreso = !Trim(it.impresion).empty() || f.impreso == "1" ? "1" : "2";
}

// The line's letter: T (printed through a template), C (an answer without
// value), N; refined to c, t, x for lines that print nothing.
char LetraEstado(const tItemPrueba& it, const FilaPrueba& f) {
  auto letra = [&](const std::string& impreso) {
    char c = PrimerCaracter(impreso);
    if (c == '0' || c == '2') return 'T';
    return it.disponible && it.valor == "-" ? 'C' : 'N';
  };
  char e = letra(f.impreso);
  // When a language row exists its IMPRESO decides alone, even if the catalogue's says otherwise.
  if (f.idioma) e = letra(f.iImpreso);
  bool sinComentario = it.comentario.empty();
  if (e == 'C' && it.tipo == 'X' && sinComentario) return 'c';
  // Tested before 'x', so a templated line with a blank template gets 't' even when it has no
  // value or comment either.
  if (e == 'T' && Trim(it.impresion).empty()) return 't';
  if (e == 'T' && it.tipo == 'X' && sinComentario && it.valor == "-") return 'x';
  return e;
}

}  // namespace

// Besides building the line this updates report state: it may add the result number to `impresos`
// and switch `modo` to 'P'. RecogeItems therefore resets both before its loop and skips excluded
// results before calling here.
tItemPrueba TDMImprime::Impl::CreaItem(const tResultado& r) {
  tItemPrueba it;
  it.codigo = ClaveResultado(r);
  it.prueba = r.Prueba;
  it.muestra = r.Muestra;
  it.status = r.Estado;
  it.disponible = Disponible(r.Estado);
  it.yaImpreso = EstadoYaImpreso(r.Estado);
  it.valor = Trim(r.Resultado);
  // From here on "-" means an available answer without value, and an empty value means a result
  // still pending. ValorHistorial and LetraEstado rely on the difference.
  if (it.disponible && it.valor.empty()) it.valor = "-";
  if (!it.disponible) it.valor.clear();
  it.comentario = LineasComentario(r.Comentario, false);
  it.signo = r.SignoQVal;
  it.tipo = ToUpper1252(r.TipoBin == 0 ? 'X' : r.TipoBin);
  if (it.tipo == ' ') it.tipo = 'X';
  it.numero = r.Numero;
  it.fhVal = r.FhVal;
  it.fhInf = r.FhInf;
  it.validador = Trim(r.QVal);
  it.modificador = Trim(r.QMod);
  const FilaPrueba& f = LeePrueba(r.Prueba);
  DatosCatalogo(it, f);
  it.estado = LetraEstado(it, f);
  // The set keeps a number from being listed twice, while the vector keeps the order;
  // CuentaImpreso shares both.
  if (it.disponible && !it.yaImpreso && impresosSet.insert(it.numero).second) impresos.push_back(it.numero);
  // One result not fully validated makes the whole report 'P', and RecogeItems then leaves that
  // mode alone.
  if (!EstadoValidadoTodo(r.Estado)) modo = 'P';
  return it;
}

// A line for a test the analysis does not hold, so that templates can print
// its catalogue data (titles, units, reference values).
tItemPrueba TDMImprime::Impl::CreaTemporal(const std::string& codigo) {
  tItemPrueba it;
  it.codigo = codigo;
  // "GLU@ORI" splits into test GLU and sample ORI; without "@" the sample is left unset.
  it.prueba = codigo.substr(0, codigo.find('@'));
  if (codigo.find('@') != std::string::npos) it.muestra = codigo.substr(codigo.find('@') + 1);
  it.disponible = true;
  it.status = 'V';
  it.tipo = 'X';
  const FilaPrueba& f = LeePrueba(it.prueba);
  DatosCatalogo(it, f);
  // Overrides the factor and decimals DatosCatalogo may have copied from a language row.
  it.factor = 1;
  it.decimales = 2;
  return it;
}

void TDMImprime::Impl::RecogeItems(bool soloNuevos, bool completo) {
  impresos.clear();
  impresosSet.clear();
  items.clear();
  modo = 'R';
  provisional = false;
  int cuenta = 0, yaImpresos = 0;
  std::vector<std::string> codigos;
  for (const auto& r : k.Resultados) {
    codigos.push_back(r.Prueba);
    // Samples have catalogue rows of their own, from which InformeEvolucion takes its table
    // titles, so they are loaded in the same batch.
    if (!r.Muestra.empty()) codigos.push_back(MuestraBase(r.Muestra));
  }
  LeePruebas(codigos);
  // Result positions are 1-based, and SeleccionaResultado must succeed before ResultadoActual is
  // read.
  for (int i = 1; i <= static_cast<int>(k.Resultados.size()); ++i) {
    if (!k.SeleccionaResultado(i)) continue;
    const tResultado& r = *k.ResultadoActual();
    if (soloNuevos && !EstadoNuevo(r.Estado)) continue;
    if (r.SignoQVal == -1) continue;
    bool excluida = false;
    for (const auto& c : noImprimir) excluida = excluida || EqualsNoCase(Trim(c), r.Prueba);
    if (excluida) continue;
    if (EstadoProvisional(r.Estado)) provisional = true;
    items.push_back(CreaItem(r));
    ++cuenta;
    if (items.back().yaImpreso) ++yaImpresos;
  }
  // Still 'R' means every line is fully validated. With 5 lines, none already printed gives 'C', 2
  // printed gives 'D' and all 5 leaves 'R'; `completo` forces 'C'.
  if (modo == 'R') {
    if (completo || yaImpresos == 0) modo = 'C';
    else if (yaImpresos < cuenta) modo = 'D';
  }
}

// Ignores case and returns the first match. The pointer leads into `items`, so it must not be kept
// across RecogeItems or Adicionales, which rebuild the list.
tItemPrueba* TDMImprime::Impl::BuscaItem(const std::string& codigo) {
  for (auto& it : items)
    if (EqualsNoCase(it.codigo, codigo)) return &it;
  return nullptr;
}

// Unlike BuscaItem this compares case exactly. Positions start at 1, leaving 0 for "not found" and
// letting Adicionales use the sign as before/after.
int TDMImprime::Impl::BuscaPosicion(const std::string& codigo) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].codigo == codigo) return static_cast<int>(i) + 1;
  return 0;
}

tItemPrueba* TDMImprime::Impl::Actual() {
  return actual >= 1 && actual <= static_cast<int>(items.size()) ? &items[static_cast<size_t>(actual) - 1] : nullptr;
}

void TDMImprime::Impl::CuentaImpreso(tItemPrueba& item) {
  ++item.salidas;
  if (item.disponible && !item.yaImpreso && item.numero > 0 && impresosSet.insert(item.numero).second)
    impresos.push_back(item.numero);
}

// Sections that list other tests in ADICIONALES show them too (+CODE), take
// them over (CODE) or hide them (-CODE); a target after ":" says where in
// the section they go.
void TDMImprime::Impl::Adicionales() {
  struct Grupo {
    int primero, ultimo;  // 1-based, inclusive
    std::vector<Entrada> lista;
  };
  // A group is a run of consecutive lines sharing all three section codes, so the lines of a
  // section must already stand together. Only runs whose section has a non-empty list are kept.
  std::vector<Grupo> grupos;
  for (size_t i = 0; i < items.size();) {
    size_t j = i;
    while (j + 1 < items.size() && items[j + 1].seccion1 == items[i].seccion1 &&
           items[j + 1].seccion2 == items[i].seccion2 && items[j + 1].seccion3 == items[i].seccion3)
      ++j;
    std::string lista = Trim(ListaValores(LeeSeccion(items[i].seccion1, items[i].seccion2, items[i].seccion3).params)
                                 .Valor("ADICIONALES"));
    if (!lista.empty())
      grupos.push_back({static_cast<int>(i) + 1, static_cast<int>(j) + 1, LeeAdicionales(lista)});
    i = j + 1;
  }
  if (grupos.empty()) return;

  // Codes that leave their original place: taken over or hidden ones. A '+' entry is not among
  // them, because its original stays and only a copy is added.
  std::set<std::string> movidos;
  auto calculaMovidos = [&] {
    movidos.clear();
    for (const auto& g : grupos)
      for (const auto& e : g.lista) {
        if (e.signo == '+') continue;
        int p = BuscaPosicion(e.codigo);
        if (!p) continue;
        movidos.insert(e.codigo);
        // A hidden line is not dropped: it moves to the listing section with state 'X', so
        // BuscaItem still finds it for templates.
        if (e.signo == '-') items[static_cast<size_t>(p) - 1].estado = 'X';
      }
  };
  calculaMovidos();
  // A section whose own lines have all been moved loses its list. The moves are then worked out
  // again, since codes that only such a section listed must stay where they were.
  std::erase_if(grupos, [&](const Grupo& g) {
    for (int i = g.primero; i <= g.ultimo; ++i)
      if (!movidos.count(items[static_cast<size_t>(i) - 1].codigo)) return false;
    return true;
  });
  calculaMovidos();

  // Placements: positive keys insert after item p, negative ones before item -p.
  std::map<int, std::vector<int>> colocaciones;
  for (const auto& g : grupos)
    for (const auto& e : g.lista) {
      int kpos = BuscaPosicion(e.codigo);
      if (!kpos) continue;
      // Without a target the line goes before the section's first line.
      int clave = -g.primero;
      if (e.conDestino && e.destino == "*") {
        clave = g.ultimo;
      } else if (e.conDestino) {
        if (int t = BuscaPosicion(e.destino)) {
          clave = t < g.primero ? -g.primero : t > g.ultimo ? g.ultimo : t;
        } else {
          double orden = LeePrueba(e.destino.substr(0, e.destino.find('@'))).orden;
          clave = g.ultimo;
          for (int i = g.primero; i <= g.ultimo; ++i)
            if (items[static_cast<size_t>(i) - 1].orden > orden) {
              clave = -i;
              break;
            }
        }
      }
      colocaciones[clave].push_back(kpos);
    }

  std::vector<tItemPrueba> nuevos;
  auto copias = [&](int clave, const tItemPrueba& donde) {
    auto it = colocaciones.find(clave);
    if (it == colocaciones.end()) return;
    for (int p : it->second) {
      // Copied rather than moved, because several sections may place the same line and a '+'
      // original is still needed. The copy takes the section of the line it lands beside, so it
      // prints there.
      tItemPrueba c = items[static_cast<size_t>(p) - 1];
      c.seccion1 = donde.seccion1;
      c.seccion2 = donde.seccion2;
      c.seccion3 = donde.seccion3;
      nuevos.push_back(std::move(c));
    }
  };
  // Positions in `colocaciones` refer to the old list, so `items` stays untouched until the new
  // one is complete. Placements are made even around a line that is itself moved away, since its
  // position still anchors them.
  for (size_t i = 0; i < items.size(); ++i) {
    int n = static_cast<int>(i) + 1;
    copias(-n, items[i]);
    if (!movidos.count(items[i].codigo)) nuevos.push_back(items[i]);
    copias(n, items[i]);
  }
  items = std::move(nuevos);
}

// Counts, for each line, the print templates that print its comment, so
// that the automatic comment row is left out for them.
void TDMImprime::Impl::CuentaComentarios() {
  tItemPrueba* delItem = nullptr;
  // Each template is run through the auxiliary parser just to see its tokens; the handler only
  // counts and leaves the token as it is.
  parserAux.OnToken = [&](TParser&, std::string& token) {
    std::string t = Upper(token);
    std::string codigo, nombre = t;
    size_t dos = t.rfind(':');
    if (dos != std::string::npos) {
      codigo = Trim(t.substr(0, dos));
      nombre = Trim(t.substr(dos + 1));
    }
    if (nombre != "COMENTARIO" && nombre != "COMENTARIO.PRE") return;
    tItemPrueba* objetivo = nullptr;
    // ":COMENTARIO" means the associated test's comment, "URE:COMENTARIO" that of URE, and plain
    // "COMENTARIO" the line's own. The code is in upper case by now, which BuscaItem tolerates.
    if (dos == 0) objetivo = delItem->asociada.empty() ? nullptr : BuscaItem(delItem->asociada);
    else if (codigo.empty()) objetivo = delItem;
    else if (NombreValido(codigo)) objetivo = BuscaItem(codigo);
    if (objetivo) ++objetivo->usosComentario;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    if (Trim(items[i].impresion).empty()) continue;
    delItem = &items[i];
    parserAux.SetPlantillaTexto(items[i].impresion);
    parserAux.Ejecuta();
    // The parser can pause midway, so it is resumed until done; the cap stops a template that
    // would pause forever.
    for (int n = 0; parserAux.Pausado() && n < 100000; ++n) parserAux.Ejecuta();
    parserAux.Limpia();
  }
  // The handler refers to `delItem`, a local of this method, so it must be removed before
  // returning.
  parserAux.OnToken = nullptr;
}

}  // namespace vv
