#include "report/DMImprime.h"

#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "kernel/Utiles.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "report/MotorInforme.h"

namespace vv {

namespace {

// Bounds that keep a faulty template or settings text from costing more than
// a report may: the size of one piece of template and the resumptions of a
// piece that pauses on "*" tokens.
constexpr size_t kMaxPieza = 4u << 20;
constexpr int kMaxReanudaciones = 100000;

const char* const kNadaQueInformar = "<CENTER><H1><XX>\xA1Nada que informar!</XX></H1></CENTER>";

// The settings texts every report starts with.
const char* const kGlobalesDefecto[][2] = {
    {"TABLE", "<TABLE WIDTH=\"100%\" CELLPADDING=\"3\">"},
    {"HDRTR", "<TR BGCOLOR=\"#DDDDDD\">"},
    {"HDRTD", "<TH%s>&nbsp;%s&nbsp;</TH>"},
    {"PENDIENTE", "Pendiente"},
    {"FECHA", "Fecha"},
    {"PATOLOGICOS", "<B>%s</B>"},
    {"TITATB", "<B>- Antibiograma -</B>"},
    {"GERMEN", "Germen aislado"},
    {"SENSIBLE", "Sensible"},
    {"RESISTENTE", "Resistente"},
    {"INTERMEDIO", "Intermedio"},
    {"MODERADO", "Moderadamente Sensible"},
    {"NEGATIVO", "Negativo"},
    {"POSITIVO", "Positivo"},
    {"LACTAMASA", "\xDF-Lactamasa"},
    {"ELECCION", "Elecci\xF3n"},
    {"ALTERNATIVO", "Alternativo"},
    {"COMPLETO", "COMPLETO"},
    {"DEFINITIVO", "DEFINITIVO"},
    {"PARCIAL", "PARCIAL"},
    {"COPIA", "COPIA"},
    {"TFG", "TFG"},
    {"CMI", "CMI"},
    {"UFC", "ufc/ml"},
    {"FLAGEXTERNO", "%s <sup>(%d)</sup>"},
    {"NOMEXTERNO", ""},
    {"TITULOSENSIBILIDAD", ""},
    {"AUTOCOM", "<BR><BLOCKQUOTE>[COMENTARIO]</BLOCKQUOTE>"},
    {"FMTCOM", "<BLOCKQUOTE>[COMENTARIO]</BLOCKQUOTE>"},
    {"MARCAS", "*"},
    {"PLANTILLA", "-"},
};

const char* const kImpDefecto[] = {
    "D\\P\\Prueba\\-\\0\\I\\0", "R\\P\\Resultado\\-\\0\\D\\0", "U\\P\\Unidades\\-\\0\\I\\0",
    "P\\P\\\\N\\0\\C\\0", "V\\P\\Valores de referencia\\-\\-1\\C\\0"};

// Lines right-trimmed with blank lines dropped at both ends.
std::vector<std::string> LineasRecortadas(std::string_view texto) {
  std::vector<std::string> l = PartirLineas(texto);
  RecortaLineas(l);
  return l;
}

std::string ClaveSeccion(const std::string& s1, const std::string& s2, const std::string& s3) {
  return s1 + '\x01' + s2 + '\x01' + s3;
}

// The header template with the kernel's PDF-signature text in place of its
// marker.
std::string ConFirmaPdf(const std::string& texto, const std::string& firma) {
  return ReemplazaTexto(texto, "<!--FIRMAPDF-->", firma, kReemplazaTodo | kIgnoraMayusculas);
}

}  // namespace

// ---- The public face ----------------------------------------------------

TDMImprime::TDMImprime(Tnucleus& nucleo) : impl_(std::make_unique<Impl>(nucleo)) {
  impl_->dueno = this;
  try {
    impl_->CargaFijos();
  } catch (const std::exception& e) {
    // The portal may build the engine before it knows the database is up;
    // the first report reads them again and then reports the failure.
    Escribe(std::string("Informe: no se leen laboratorios externos ni validadores: ") + e.what());
  }
}

TDMImprime::~TDMImprime() = default;

void TDMImprime::ComponeInforme(bool soloNuevos, bool evolucion, bool marcarPatologicos, bool completo) {
  impl_->cabecera = Cabecera;
  impl_->pie = Pie;
  impl_->parametros = Parametros;
  impl_->noImprimir = NoImprimir;
  impl_->imprimeValidados = ImprimeValidados;
  impl_->ComponeInforme(soloNuevos, evolucion, marcarPatologicos, completo);
}

const std::string& TDMImprime::TextoInforme() const { return impl_->parser.Salida(); }
const std::string& TDMImprime::CodigosImpresos() const { return impl_->codigosImpresos; }
const std::vector<int>& TDMImprime::ResultadosImpresos() const { return impl_->impresos; }
TParser& TDMImprime::Parser() { return impl_->parser; }
const MemoryPictures& TDMImprime::Fotos() const { return impl_->anagramas.Fotos(); }

// ---- Creation -------------------------------------------------------------

TDMImprime::Impl::Impl(Tnucleus& nucleo) : k(nucleo) {
  parser.OnToken = [this](TParser&, std::string& t) { HazToken(t); };
  fla.Tipo = tfNumerica;
  fla.Formato = tfNativo;
  fla.OnVariable = [this](TFormula&, const std::string& n, bool& existe) { return FLAVariable(n, existe); };
  imp.assign(std::begin(kImpDefecto), std::end(kImpDefecto));
  disenoDefecto = imp;
}

// The outside laboratories (by audit identity, or by test when the
// laboratory fixes them per test) and the validators' ranks.
void TDMImprime::Impl::CargaFijos() {
  externos.clear();
  validadores.clear();
  std::string sql = k.ExternoFijo()
                        ? "select codigo,labexterno from pruebas where labexterno>' '  and baja=" + k.T3000()
                        : std::string("SELECT ITEMS,DESCRIPCION FROM CONSTS WHERE BLOQUE='IDUSR'"
                                      "  AND VALORT='EXTERNO'  AND ITEMS>' '  AND DESCRIPCION>' '");
  db::Query q = k.Consulta(sql);
  while (q.Next()) externos.push_back({q.Get(0), q.Get(1), 0});
  db::Query u = k.Consulta("SELECT CODIGO,JERARQUIA FROM USUARIOS WHERE JERARQUIA>0");
  while (u.Next()) validadores.emplace(u.Get(0), static_cast<int>(IntDef(u.Get(1), 0)));
  fijosLeidos = true;
}

// ---- The run --------------------------------------------------------------

// Runs one piece of report through the engine's tokenizer. A piece that
// pauses on a "*" token is resumed until it ends, so that no part of it is
// lost when the next piece replaces the template.
void TDMImprime::Impl::CorreLineas(const std::vector<std::string>& lineas) {
  size_t tam = 0;
  for (const auto& l : lineas) tam += l.size() + 2;
  if (tam == 0) return;
  if (tam > kMaxPieza) {
    Escribe("Informe: plantilla demasiado grande (" + IntToStr(static_cast<long long>(tam)) + " caracteres), omitida");
    return;
  }
  parser.SetPlantilla(lineas);
  parser.Ejecuta();
  for (int i = 0; parser.Pausado() && i < kMaxReanudaciones; ++i) parser.Ejecuta();
  if (parser.Salida().size() > kMaxDocumentoInforme) throw Error("El informe excede el tama\xF1o m\xE1ximo");
}

void TDMImprime::Impl::Corre(const std::string& texto) {
  if (!texto.empty()) CorreLineas(PartirLineas(texto));
}

void TDMImprime::Impl::CargaIdioma() {
  if (k.Idioma == idiomaCargado) return;
  idiomaCargado = k.Idioma;
  textosIdioma = ListaValores();
  if (k.Idioma.empty()) return;
  std::vector<std::string> lineas;
  for (auto& l : PartirLineas(k.ValorConsulta("SELECT TEXTOS FROM IDIOMAS WHERE IDIOMA=?", {k.Idioma}))) {
    size_t igual = l.find('=');
    if (igual != std::string::npos && igual + 1 < l.size()) lineas.push_back(std::move(l));
  }
  textosIdioma = ListaValores(std::move(lineas));
}

void TDMImprime::Impl::ComponeInforme(bool soloNuevos, bool evolucion, bool marcarPatologicos, bool completo) {
  if (!fijosLeidos) CargaFijos();
  Reinicia();
  if (k.Bloqueado) {
    std::string hoja = k.ValorConsulta("select libre from local where bloque='HOJAS' and items='BLOQUEO'");
    if (Trim(hoja).empty()) hoja = "<html><body><h2>An\xE1lisis Bloqueado</h2></body></html>";
    Corre(hoja);
    Escribe(parser.Salida());
    return;
  }
  marcaPatologicos = marcarPatologicos;
  CargaIdioma();

  RecogeItems(soloNuevos, completo);
  Adicionales();
  CuentaComentarios();
  parser.Limpia();
  impresosCuenta = 0;
  estadoPagina = 0;
  actual = 1;

  InicioInforme();
  Recorre();
  actual = 0;
  elegido = nullptr;
  if (evolucion) InformeEvolucion();

  CodigosImpresos();
  FinInforme();
  items.clear();
  elegido = nullptr;
  actual = 0;
  NotasExternas();
}

// Forgets everything of the previous run but what an engine keeps for its
// lifetime (outside laboratories, validators, the language texts): a locked
// analysis must not hand the previous report's printed results on.
void TDMImprime::Impl::Reinicia() {
  parser.Limpia();
  items.clear();
  impresos.clear();
  impresosSet.clear();
  codigosImpresos.clear();
  cachePruebas.clear();
  cacheSecciones.clear();
  cacheValores.clear();
  cacheUsuarios.clear();
  altaMinima.reset();
  recepcion.reset();
  seccion = tItemSector();
  paramsSeccion = ListaValores();
  globales = ListaValores();
  elegido = nullptr;
  actual = 0;
  saltos = 0;
  columnas = 0;
  historialAbierto = false;
}

// The walk over the report's lines in printing order: the sections (and
// samples) that end and start between two lines, then the line itself.
void TDMImprime::Impl::Recorre() {
  int nivelMicro = static_cast<int>(IntDef(TextoParametro("NIVELMICRO"), 1));
  int previo = 0;  // 1-based index of the last line visited
  int inicioSeccion = 1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].estado < 'A' || items[i].estado > 'Z') continue;
    actual = static_cast<int>(i) + 1;
    const tItemPrueba* antes = previo ? &items[static_cast<size_t>(previo) - 1] : nullptr;
    const tItemPrueba& it = items[i];
    Cambio c;
    c.muestra = !antes || antes->muestra != it.muestra;
    // A change at an outer level ends and starts every inner level too.
    c.nivel1 = c.muestra || antes->seccion1 != it.seccion1;
    c.nivel2 = c.nivel1 || antes->seccion2 != it.seccion2;
    c.nivel3 = c.nivel2 || antes->seccion3 != it.seccion3;
    if (c.nivel3) {
      if (antes) CierraSeccion(inicioSeccion, previo, c);
      inicioSeccion = actual;
      AbreSeccion(it, c, nivelMicro);
    }
    ImprimeItem(estadoPagina, ModoTabla()[0]);
    if (estadoPagina == 5) estadoPagina = 4;
    previo = actual;
  }
  if (previo) CierraSeccion(inicioSeccion, previo, Cambio{true, true, true, true});
  if (estadoPagina == 1) Corre("<!--ZEPAL /PARRAFO-->");
}

// The page policy of the new section, then its headers, outermost first,
// with the sample's header at the depth NIVELMICRO says.
void TDMImprime::Impl::AbreSeccion(const tItemPrueba& it, const Cambio& c, int nivelMicro) {
  SeleccionaSeccion(it.seccion1, it.seccion2, it.seccion3);
  CambioPagina();
  bool muestraNueva = c.muestra && !it.muestra.empty();
  if (nivelMicro == 0 && muestraNueva) CabeceraMuestra(it.muestra);
  if (!it.seccion1.empty() && c.nivel1) CabeceraSeccion(it.seccion1, "", "", false);
  if (nivelMicro == 1 && muestraNueva) CabeceraMuestra(it.muestra);
  if (!it.seccion2.empty() && c.nivel2) CabeceraSeccion(it.seccion1, it.seccion2, "", false);
  if (nivelMicro == 2 && muestraNueva) CabeceraMuestra(it.muestra);
  if (!it.seccion3.empty()) CabeceraSeccion(it.seccion1, it.seccion2, it.seccion3, false);
  if (nivelMicro == 3 && muestraNueva) CabeceraMuestra(it.muestra);
  SeleccionaSeccion(it.seccion1, it.seccion2, it.seccion3);
}

// The codes of the tests the report prints, for the portal's graphs.
void TDMImprime::Impl::CodigosImpresos() {
  codigosImpresos.clear();
  std::set<std::string> vistos;
  for (const auto& it : items) {
    if (it.impreso != "1" || !vistos.insert(it.prueba).second) continue;
    codigosImpresos += (codigosImpresos.empty() ? "" : ",") + ComillasSQL(it.prueba);
  }
}

// Closes the section the walk leaves (items inicio..ultimo, 1-based): pending
// items of table mode 2, the results table, the section's history and
// calendar, and the footers of the levels that end, innermost first.
void TDMImprime::Impl::CierraSeccion(int inicio, int ultimo, const Cambio& c) {
  if (ModoTabla() == "2") ImprimePendientes(inicio, ultimo);
  CierraTabla();
  // A copy: the footers select other sections.
  const tItemPrueba it = items[static_cast<size_t>(ultimo) - 1];
  SeleccionaSeccion(it.seccion1, it.seccion2, it.seccion3);
  if (!TextoParametro("HISTORIAL").empty()) HistorialSeccion();
  if (!TextoParametro("CALENDARIO").empty()) Calendario();
  if (!it.seccion3.empty()) CabeceraSeccion(it.seccion1, it.seccion2, it.seccion3, true);
  if (!it.seccion2.empty() && c.nivel2) CabeceraSeccion(it.seccion1, it.seccion2, "", true);
  if (!it.seccion1.empty() && c.nivel1) CabeceraSeccion(it.seccion1, "", "", true);
}

std::string TDMImprime::Impl::ModoTabla() {
  char c = PrimerCaracter(TextoParametro("MODOTABLA"));
  return std::string(1, c == '1' || c == '2' ? c : '0');
}

void TDMImprime::Impl::InicioInforme() {
  saltos = 0;
  columnas = 0;
  elegido = nullptr;
  seccion = tItemSector();
  SeleccionaSeccion("", "", "");
  ConstruyeGlobales();
  disenoDefecto = imp;
  if (!Trim(seccion.impresion).empty()) disenoDefecto = LineasRecortadas(seccion.impresion);
  std::string cab = Trim(cabecera).empty() ? seccion.cabecera : cabecera;
  std::vector<std::string> l = {"<HTML>", "<HEAD>", "<TITLE>Informe " + k.Analisis.Sid + "</TITLE>", "</HEAD>",
                                "<BODY>"};
  for (auto& linea : PartirLineas(ConFirmaPdf(cab, k.Ajustes().FIRMAPDF))) l.push_back(std::move(linea));
  CorreLineas(l);
}

void TDMImprime::Impl::FinInforme() {
  std::string modelos = ModelosDocumento();
  if (impresosCuenta == 0) Corre(kNadaQueInformar);
  SeleccionaSeccion("", "", "");
  std::string p = Trim(pie).empty() ? seccion.pie : pie;
  std::vector<std::string> l = PartirLineas(ConFirmaPdf(p, k.Ajustes().FIRMAPDF));
  CorreLineas(l);
  // The blocks are data: their brackets are no tokens.
  Emite(modelos);
  CorreLineas({"</BODY>", "</HTML>"});
}

// Defaults, then the report parameters (or the root section's parameters
// when the caller gave none).
void TDMImprime::Impl::ConstruyeGlobales() {
  globales = ListaValores();
  for (const auto& d : kGlobalesDefecto) globales.PonValor(d[0], d[1]);
  std::string fuente = Trim(parametros).empty() ? LeeSeccion("", "", "").params : parametros;
  for (const auto& l : PartirLineas(fuente)) {
    size_t igual = l.find('=');
    if (igual == std::string::npos || igual + 1 >= l.size()) continue;
    globales.PonValor(l.substr(0, igual), l.substr(igual + 1));
  }
}

std::string TDMImprime::Impl::TextoParametro(const std::string& nombre) const {
  auto valido = [](std::string v) {
    v = Trim(v);
    return v == "-" ? std::string() : v;
  };
  std::string v;
  if (!k.Idioma.empty()) {
    std::string conIdioma = nombre + "." + k.Idioma;
    if (!(v = valido(paramsSeccion.Valor(conIdioma))).empty()) return v;
    if (!(v = valido(globales.Valor(conIdioma))).empty()) return v;
  }
  if (!(v = valido(paramsSeccion.Valor(nombre))).empty()) return v;
  return valido(globales.Valor(nombre));
}

std::optional<std::string> TDMImprime::Impl::Formatea(const std::string& nombre, const std::string& formato,
                                                      const std::vector<ArgumentoFormato>& valores,
                                                      const std::string& defecto) {
  if (!formato.empty()) {
    if (auto r = FormatoAjuste(formato, valores)) return r;
    Escribe("Informe: formato " + nombre + " no v\xE1lido: " + formato);
  }
  if (defecto.empty()) return std::nullopt;
  return FormatoAjuste(defecto, valores);
}

// ---- Sections ---------------------------------------------------------------

const FilaSeccion& TDMImprime::Impl::LeeSeccion(const std::string& s1, const std::string& s2,
                                                const std::string& s3) {
  std::string clave = ClaveSeccion(s1, s2, s3);
  auto it = cacheSecciones.find(clave);
  if (it != cacheSecciones.end()) return it->second;
  FilaSeccion f;
  const std::string& nulo = k.Ajustes().SQLNULO;
  auto nivel = [&](const std::string& s) { return db::Param(s.empty() ? nulo : s); };
  db::Params claves = {nivel(s1), nivel(s2), nivel(s3)};
  db::Query q = k.Consulta(
      "SELECT DESCRIPCION,CABECERA,PIE,IMPRESION,PARAMS FROM SECCION\r\n"
      "WHERE SECCION1=? AND SECCION2=? AND SECCION3=? AND BAJA=" + k.T3000(), claves, 1);
  if (q.Next()) {
    f.hallada = true;
    f.descripcion = q.Get(0);
    f.cabecera = q.Get(1);
    f.pie = q.Get(2);
    f.impresion = q.Get(3);
    f.params = q.Get(4);
    if (!k.Idioma.empty()) {
      claves.push_back(k.Idioma);
      db::Query iq = k.Consulta(
          "SELECT CABECERA,PIE FROM ISECCION\r\n"
          "WHERE SECCION1=? AND SECCION2=? AND SECCION3=?\r\n    AND IDIOMA=? AND BAJA=" + k.T3000(), claves, 1);
      if (iq.Next()) {
        f.iCabecera = iq.Get(0);
        f.iPie = iq.Get(1);
      }
    }
  }
  return cacheSecciones.emplace(clave, std::move(f)).first->second;
}

void TDMImprime::Impl::SeleccionaSeccion(const std::string& s1, const std::string& s2, const std::string& s3) {
  if (seccion.elegida && seccion.s1 == s1 && seccion.s2 == s2 && seccion.s3 == s3) return;
  const FilaSeccion& f = LeeSeccion(s1, s2, s3);
  seccion = tItemSector();
  seccion.elegida = true;
  seccion.s1 = s1;
  seccion.s2 = s2;
  seccion.s3 = s3;
  seccion.hallada = f.hallada;
  paramsSeccion = ListaValores(f.params);
  if (f.hallada) {
    seccion.cabecera = f.cabecera;
    seccion.pie = f.pie == " " ? std::string() : f.pie;
    seccion.impresion = f.impresion;
    std::string titulo = paramsSeccion.Valor("TITULO");
    seccion.titulo = Trim(titulo.empty() ? f.descripcion : titulo);
    if (!k.Idioma.empty()) {
      if (paramsSeccion.Tiene("TITULO." + k.Idioma)) seccion.titulo = Trim(paramsSeccion.Valor("TITULO." + k.Idioma));
      if (!Trim(f.iCabecera).empty()) seccion.cabecera = f.iCabecera;
      if (!Trim(f.iPie).empty()) seccion.pie = f.iPie;
    }
  }
  // A fixed section (SECFIJA) prints no heading at all and its lines go in
  // one table.
  bool fija = Trim(paramsSeccion.Valor("SECFIJA")) == "1";
  if (fija) {
    seccion.cabecera.clear();
    paramsSeccion.PonValor("MODOTABLA", "0");
  }
  // A section without a header of its own is headed by its title (a
  // section missing from the catalogue has none and gets no heading).
  if (!fija && Trim(seccion.cabecera).empty() && !seccion.titulo.empty()) {
    int n = !s1.empty() + !s2.empty() + !s3.empty();
    std::string titulo = EscapaHTML(seccion.titulo);
    std::string defecto = n > 1 ? "<H%d>%s</H%d><BR>" : "<CENTER><H%d>%s</H%d></CENTER><BR>";
    std::string fmt = TextoParametro("FMTSEC" + IntToStr(n));
    std::optional<std::string> r;
    if (!fmt.empty()) {
      r = FormatoAjuste(fmt, {titulo});
      if (!r) Escribe("Informe: formato FMTSEC" + IntToStr(n) + " no v\xE1lido: " + fmt);
    }
    if (!r) r = FormatoAjuste(defecto, {static_cast<long long>(n + 2), titulo, static_cast<long long>(n + 2)});
    seccion.cabecera = r.value_or("");
  }
}

// The header (or footer) of the section at the depth of its codes, enclosed
// in its level element X1..X3 (footers X6..X8).
void TDMImprime::Impl::CabeceraSeccion(const std::string& s1, const std::string& s2, const std::string& s3,
                                       bool esPie) {
  SeleccionaSeccion(s1, s2, s3);
  std::vector<std::string> l = LineasRecortadas(esPie ? seccion.pie : seccion.cabecera);
  if (l.empty()) return;
  int n = !s1.empty() + !s2.empty() + !s3.empty();
  std::string d = IntToStr(esPie ? n + 5 : n);
  l.front() = "<X" + d + ">" + l.front();
  l.back() += "</X" + d + ">";
  CorreLineas(l);
}

void TDMImprime::Impl::CabeceraMuestra(const std::string& codigo) {
  std::string muestra = MuestraBase(codigo);
  const FilaPrueba& f = LeePrueba(muestra);
  std::string impreso = f.idioma && !f.iImpreso.empty() ? f.iImpreso : f.impreso;
  std::vector<std::string> l;
  char c = PrimerCaracter(impreso);
  if (c != '0' && c != '2') {
    std::string tit = f.idioma && !f.iTitulo.empty() ? f.iTitulo : f.titulo;
    std::string titulo = MarcaTitulo(Campo(tit, 1, '|'));
    if (titulo.empty()) titulo = EscapaHTML(f.descripcion.empty() ? muestra : f.descripcion);
    std::string sub = MarcaTitulo(Campo(tit, 2, '|'));
    if (auto r = Formatea("FMT_TM", TextoParametro("FMT_TM"), {titulo}, "<CENTER><H5>%s</H5></CENTER>"))
      l.push_back(*r);
    if (!sub.empty())
      if (auto r = Formatea("FMTSTM", TextoParametro("FMTSTM"), {sub}, "<CENTER><H6>%s</H6></CENTER>"))
        l.push_back(*r);
  }
  std::string texto = f.idioma && !f.iTexto.empty() ? f.iTexto : f.impresion;
  for (auto& linea : LineasRecortadas(texto)) l.push_back(std::move(linea));
  l.insert(l.begin(), "<X0>");
  l.push_back("</X0>");
  CorreLineas(l);
}

// The page policy of the section about to start (PAGINA 0 to 4): keep it
// together with what follows, start it on a new page, or give each item a page.
void TDMImprime::Impl::CambioPagina() {
  char pagina = PrimerCaracter(TextoParametro("PAGINA"));
  if (pagina < '0' || pagina > '4') pagina = '0';
  if (estadoPagina == 1) Corre("<!--ZEPAL /PARRAFO-->");
  else if ((estadoPagina == 2 || estadoPagina == 4) && (pagina == '0' || pagina == '3')) Corre("<!--ZEPAL PAG-->");
  if (estadoPagina != 0) {
    switch (pagina) {
      case '0': Corre("<!--ZEPAL PARRAFO-->"); estadoPagina = 1; break;
      case '1': Corre("<!--ZEPAL PAG-->"); estadoPagina = 6; break;
      case '2': Corre("<!--ZEPAL PAG-->"); estadoPagina = 2; break;
      case '3': estadoPagina = 3; break;
      default: estadoPagina = 4; break;
    }
  } else {
    estadoPagina = pagina == '2' ? 2 : pagina == '3' ? 3 : pagina == '4' ? 5 : 6;
  }
}

}  // namespace vv
