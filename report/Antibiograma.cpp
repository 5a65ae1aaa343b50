// Antibiograms and worksheets: reading the attachments (tAntibiograma,
// tPlanilla) and printing them after a microbiology result line in the
// layout the laboratory chose with ANTIBIOGRAMA. Germ, antibiotic and
// statement names come from the analysis, so they are escaped and written
// into the document as text, never handed to the template tokenizer.
#include "report/Antibiograma.h"

#include <algorithm>

#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "report/MotorInforme.h"

namespace vv {

namespace {

bool EsMayuscula(char c) { return c >= 'A' && c <= 'Z'; }

// The number of entries a line declares in its first field, bounded by the
// pairs it really carries after it.
int Declarados(const std::string& linea, int maximo) {
  long long n = IntDef(Trim(Campo(linea, 1, '\\')), 0);
  long long pares = (CuentaPartes(linea, '\\') - 1) / 2;
  return static_cast<int>(std::clamp(std::min(n, pares), 0LL, static_cast<long long>(maximo)));
}

}  // namespace

// ---- tAntibiograma --------------------------------------------------------------

void tAntibiograma::CargaAntibiograma(std::string_view texto) {
  germenes_.clear();
  antibioticos_.clear();
  letras_.clear();
  concentraciones_.clear();
  std::vector<std::string> l = PartirLineas(texto);
  auto linea = [&](size_t i) { return i < l.size() ? l[i] : std::string(); };
  std::string g = linea(0);
  int n = Declarados(g, kMaxGermenes);
  for (int k = 1; k <= n; ++k) {
    Germen x;
    x.codigo = Campo(g, 2 * k, '\\');
    x.nombre = Campo(g, 2 * k + 1, '\\');
    x.cuenta = Campo(g, 2 * n + 1 + k, '\\');
    x.extra1 = Campo(g, 3 * n + 2 * k, '\\');
    x.extra2 = Campo(g, 3 * n + 2 * k + 1, '\\');
    germenes_.push_back(std::move(x));
  }
  std::string a = linea(1);
  int m = Declarados(a, kMaxAntibioticos);
  for (int j = 1; j <= m; ++j) {
    Antibiotico x{Campo(a, 2 * j, '\\'), Campo(a, 2 * j + 1, '\\')};
    letras_.emplace(x.codigo, linea(static_cast<size_t>(j) + 1));
    std::vector<std::string> cmi;
    std::string c = linea(static_cast<size_t>(m + j) + 1);
    for (int k = 1; k <= n; ++k) cmi.push_back(Campo(c, k, '\\'));
    concentraciones_.emplace(x.codigo, std::move(cmi));
    antibioticos_.push_back(std::move(x));
  }
}

std::string tAntibiograma::CodigoGermen(int k) const {
  return k >= 1 && k <= Germenes() ? germenes_[static_cast<size_t>(k) - 1].codigo : std::string();
}
std::string tAntibiograma::NombreGermen(int k) const {
  return k >= 1 && k <= Germenes() ? germenes_[static_cast<size_t>(k) - 1].nombre : std::string();
}
std::string tAntibiograma::CuentaGermen(int k) const {
  return k >= 1 && k <= Germenes() ? germenes_[static_cast<size_t>(k) - 1].cuenta : std::string();
}
std::string tAntibiograma::CodigoAntibiotico(int j) const {
  return j >= 1 && j <= Antibioticos() ? antibioticos_[static_cast<size_t>(j) - 1].codigo : std::string();
}
std::string tAntibiograma::NombreAntibiotico(int j) const {
  return j >= 1 && j <= Antibioticos() ? antibioticos_[static_cast<size_t>(j) - 1].nombre : std::string();
}

std::string tAntibiograma::Sensibilidad(int k, int j) const {
  if (k < 1 || k > Germenes() || j < 1 || j > Antibioticos()) return std::string();
  auto it = letras_.find(CodigoAntibiotico(j));
  if (it == letras_.end() || it->second.empty()) return "-";
  if (static_cast<size_t>(k) > it->second.size()) return "x";
  return std::string(1, it->second[static_cast<size_t>(k) - 1]);
}

std::string tAntibiograma::Concentracion(int k, int j) const {
  if (k < 1 || k > Germenes() || j < 1 || j > Antibioticos()) return std::string();
  auto it = concentraciones_.find(CodigoAntibiotico(j));
  if (it == concentraciones_.end() || static_cast<size_t>(k) > it->second.size()) return std::string();
  return it->second[static_cast<size_t>(k) - 1];
}

bool tAntibiograma::GermenInformado(int k) const {
  for (int j = 1; j <= Antibioticos(); ++j)
    if (EsMayuscula(PrimerCaracter(Sensibilidad(k, j)))) return true;
  return false;
}

bool tAntibiograma::AntibioticoInformado(int j) const { return GermenesInformados(j) > 0; }

int tAntibiograma::GermenesInformados(int j) const {
  int n = 0;
  for (int k = 1; k <= Germenes(); ++k)
    if (EsMayuscula(PrimerCaracter(Sensibilidad(k, j)))) ++n;
  return n;
}

// ---- tPlanilla ----------------------------------------------------------------

void tPlanilla::CargaPlanilla(std::string_view texto) {
  afirmaciones_.clear();
  for (const auto& l : PartirLineas(texto)) {
    size_t igual = l.find('=');
    if (igual == std::string::npos) continue;
    std::string afirmacion = l.substr(0, igual);
    bool repetida = std::any_of(afirmaciones_.begin(), afirmaciones_.end(),
                                [&](const auto& a) { return a.first == afirmacion; });
    if (repetida) continue;
    if (afirmaciones_.size() >= static_cast<size_t>(kMaxAfirmaciones)) break;
    long long estado = IntDef(Trim(l.substr(igual + 1)), 0);
    afirmaciones_.emplace_back(std::move(afirmacion), static_cast<int>(std::clamp(estado, -1000LL, 1000LL)));
  }
}

// ---- Printing ---------------------------------------------------------------------

// The attachment of the item's result, when the item is available and its
// result is one of the analysis's; stored as X'..' hex by some drivers.
std::string TDMImprime::Impl::AdjuntoResultado(const tItemPrueba& it) {
  if (!it.disponible || it.numero < 1 || it.numero > static_cast<int>(k.Resultados.size())) return std::string();
  std::string datos = k.Resultados[static_cast<size_t>(it.numero) - 1].Binario;
  if (datos.size() > 3 && StartsWithNoCase(datos, "X'") && datos.back() == '\'') {
    try {
      datos = DesdeHex(datos);
    } catch (const Error&) {
      datos.clear();
    }
  }
  return datos;
}

// FAMILIA and DESCRIPCION of a germ in the catalogue; empty when absent.
std::pair<std::string, std::string> TDMImprime::Impl::FilaGermen(const std::string& codigo) {
  auto c = familiasGermen.find(codigo);
  if (c != familiasGermen.end()) return c->second;
  std::pair<std::string, std::string> r;
  db::Query q = k.Consulta("SELECT FAMILIA,DESCRIPCION FROM BACTERIA\r\nWHERE CLASE='G' AND BAJA=" + k.T3000() +
                               "\r\nAND CODIGO=?",
                           {codigo}, 1);
  if (q.Next()) r = {Trim(q.Get(0)), q.Get(1)};
  familiasGermen.emplace(codigo, r);
  return r;
}

std::string TDMImprime::Impl::TituloGermen(int germen) {
  std::string familia = FilaGermen(antibiograma.CodigoGermen(germen)).first;
  std::string t = familia.empty() ? std::string() : TextoParametro("GERMEN-" + familia);
  return t.empty() ? TextoParametro("GERMEN") : t;
}

std::string TDMImprime::Impl::ComentarioGermen(int germen) {
  std::string descripcion = FilaGermen(antibiograma.CodigoGermen(germen)).second;
  try {
    db::Query q = k.Consulta("select comenta from xbacteria where descriptor=?", {descripcion}, 1);
    if (q.Next()) return q.Get(0);
  } catch (const Error& e) {
    Escribe(std::string("Informe: comentario del germen: ") + e.what());
  }
  return std::string();
}

// The caption of a table over these germs: the family's TITATB- text when
// all of them share it, else TITATB.
std::string TDMImprime::Impl::TituloAntibiograma(const std::vector<int>& germenes) {
  std::string comun;
  for (size_t i = 0; i < germenes.size(); ++i) {
    std::string familia = FilaGermen(antibiograma.CodigoGermen(germenes[i])).first;
    std::string t = familia.empty() ? std::string() : TextoParametro("TITATB-" + familia);
    if (t.empty()) t = TextoParametro("TITATB");
    if (i > 0 && t != comun) return TextoParametro("TITATB");
    comun = t;
  }
  return germenes.empty() ? TextoParametro("TITATB") : comun;
}

// The escaped count, with the colony units when it is a number.
std::string TDMImprime::Impl::TextoCuenta(int germen) {
  std::string cuenta = antibiograma.CuentaGermen(germen);
  if (cuenta.empty()) return cuenta;
  return EscapaHTML(cuenta) + (TerminaEnCifra(cuenta) ? " " + TextoParametro("UFC") : std::string());
}

std::string TDMImprime::Impl::TextoGermen(int germen) {
  std::string t = EscapaHTML(antibiograma.NombreGermen(germen));
  std::string cuenta = TextoCuenta(germen);
  return cuenta.empty() ? t : t + " - " + cuenta;
}

std::string TDMImprime::Impl::TextoSensibilidad(int germen, int antibiotico) {
  static const struct {
    char letra;
    const char* texto;
  } kTextos[] = {{'S', "SENSIBLE"}, {'R', "RESISTENTE"}, {'I', "INTERMEDIO"}, {'M', "MODERADO"},
                 {'N', "NEGATIVO"}, {'P', "POSITIVO"},   {'B', "LACTAMASA"},  {'E', "ELECCION"},
                 {'A', "ALTERNATIVO"}, {'T', "TFG"}};
  char letra = PrimerCaracter(antibiograma.Sensibilidad(germen, antibiotico));
  for (const auto& t : kTextos)
    if (t.letra == letra) return TextoParametro(t.texto);
  return std::string();
}

std::string TDMImprime::Impl::AperturaTablaGermen() {
  return "<TABLE CELLPADDING=\"3\" BORDER=\"" + IntToStr(IntDef(TextoParametro("ANTIBIOGRAMA.BORDE"), 0)) +
         "\" CELLSPACING=\"" + IntToStr(IntDef(TextoParametro("ANTIBIOGRAMA.CELDA"), 2)) + "\">";
}

// One line per germ with its title, marked so that the typesetter knows
// which germ each printed name is, and the catalogue comment under it.
void TDMImprime::Impl::ImprimeGermenes(const tItemPrueba& it) {
  CierraTabla();
  int n = antibiograma.Germenes();
  for (int g = 1; g <= n; ++g) {
    std::string marcas = "<XG " + EscapaHTML(it.codigo) + ":" + IntToStr(g) + "=" +
                         EscapaHTML(antibiograma.CodigoGermen(g)) + ">" +
                         EscapaHTML(antibiograma.NombreGermen(g)) + "</XG>";
    std::string cuenta = TextoCuenta(g);
    if (!cuenta.empty()) marcas += " - <XH " + EscapaHTML(it.codigo) + ":" + IntToStr(g) + ">" + cuenta + "</XH>";
    std::string titulo = TituloGermen(g);
    if (n > 1) titulo += " " + IntToStr(g);
    Emite("<BLOCKQUOTE><xx>" + titulo + ":</xx> <b>" + marcas + "</b></BLOCKQUOTE><BR>\r\n");
    std::string comentario = ComentarioGermen(g);
    if (MayorQueBlanco(comentario))
      Emite("<BLOCKQUOTE><BLOCKQUOTE><BLOCKQUOTE>- " + comentario +
            "</BLOCKQUOTE></BLOCKQUOTE></BLOCKQUOTE><BR>\r\n");
    else
      Emite("<br>\r\n");
  }
}

// One table with a column per reported germ (and its concentrations) and a
// row per reported antibiotic.
void TDMImprime::Impl::TablaAntibiograma(const tItemPrueba& it, bool cmi) {
  std::vector<int> germenes, antibioticos;
  for (int g = 1; g <= antibiograma.Germenes(); ++g)
    if (antibiograma.GermenInformado(g)) germenes.push_back(g);
  for (int j = 1; j <= antibiograma.Antibioticos(); ++j)
    if (antibiograma.AntibioticoInformado(j)) antibioticos.push_back(j);
  if (germenes.empty() || antibioticos.empty()) return;
  CierraTabla();
  bool uno = germenes.size() == 1;
  std::string t;
  if (uno) t += "<!--ZEPAL TABLA CABECERA=\"0\"-->\r\n";
  t += "<CENTER>" + AperturaTablaGermen() + "\r\n";
  t += "<CAPTION><xx>" + TituloAntibiograma(germenes) + "</xx></CAPTION>\r\n";
  auto cabecera = [](const std::string& texto) { return "<TD ALIGN=\"CENTER\"><xx><B>" + texto + "</B></xx></TD>"; };
  if (!uno || cmi) {
    t += "<TR BGCOLOR=\"#DDDDDD\"><TD>&nbsp;</TD>";
    for (int g : germenes) {
      std::string nombre = EscapaHTML(antibiograma.NombreGermen(g));
      if (uno) {
        std::string titulo = TextoParametro("TITULOSENSIBILIDAD");
        if (!titulo.empty()) nombre = titulo;
      }
      t += cabecera(nombre);
      if (cmi) t += cabecera(TextoParametro("CMI"));
    }
    t += "</TR>\r\n";
  }
  std::string codigo = EscapaHTML(it.codigo);
  for (int j : antibioticos) {
    t += "<TR><TD BGCOLOR=\"#DDDDDD\"><XI " + codigo + ":" + IntToStr(j) + "=" +
         EscapaHTML(antibiograma.CodigoAntibiotico(j)) + ">" + EscapaHTML(antibiograma.NombreAntibiotico(j)) +
         "</XI></TD>";
    for (int g : germenes) {
      std::string s = TextoSensibilidad(g, j);
      if (s.empty()) t += "<TD ALIGN=\"CENTER\">&nbsp;</TD>";
      else t += "<TD ALIGN=\"CENTER\"><XJ " + codigo + ":" + IntToStr(g) + ":" + IntToStr(j) + ">" + s + "</XJ></TD>";
      if (cmi)
        t += "<TD ALIGN=\"CENTER\"><XK " + codigo + ":" + IntToStr(g) + ":" + IntToStr(j) + ">" +
             EscapaHTML(antibiograma.Concentracion(g, j)) + "</XK></TD>";
    }
    t += "</TR>\r\n";
  }
  t += "</TABLE></CENTER><BR>\r\n";
  if (uno) t += "<!--ZEPAL TABLA CABECERA=\"1\"-->\r\n";
  Emite(t);
}

// A table per reported germ, one under the other or two to a row.
void TDMImprime::Impl::TablasGermen(bool ladoALado) {
  CierraTabla();
  int n = antibiograma.Germenes();
  std::vector<int> informados;
  std::string t;
  for (int g = 1; g <= n; ++g) {
    if (n == 1) t += "<BLOCKQUOTE>" + TituloGermen(g) + ": <b>" + TextoGermen(g) + "</b></BLOCKQUOTE><BR>\r\n";
    else t += "<BLOCKQUOTE>" + TituloGermen(g) + " " + IntToStr(g) + ": <b>" + TextoGermen(g) + "</b></BLOCKQUOTE><BR>\r\n";
    if (antibiograma.GermenInformado(g)) informados.push_back(g);
  }
  bool juntas = ladoALado && informados.size() >= 2;
  t += "<!--ZEPAL TABLA CABECERA=\"0\"-->\r\n";
  if (!informados.empty()) t += "<CENTER>\r\n";
  if (juntas) t += "<TABLE CELLPADDING=\"10\">\r\n";
  for (size_t i = 0; i < informados.size(); ++i) {
    int g = informados[i];
    if (!juntas) t += "<!--ZEPAL PARRAFO-->\r\n";
    else t += std::string(i % 2 == 0 ? "<TR>" : "") + "<TD>\r\n";
    t += AperturaTablaGermen() + "\r\n";
    if (n == 1) t += "<CAPTION>" + TituloAntibiograma({g}) + "</CAPTION>\r\n";
    else t += "<CAPTION><B>" + EscapaHTML(antibiograma.NombreGermen(g)) + "</B></CAPTION>\r\n";
    for (int j = 1; j <= antibiograma.Antibioticos(); ++j) {
      std::string s = TextoSensibilidad(g, j);
      if (s.empty()) continue;
      t += "<TR><TD BGCOLOR=\"#DDDDDD\">" + EscapaHTML(antibiograma.NombreAntibiotico(j)) +
           "</TD><TD ALIGN=\"CENTER\">" + s + "</TD></TR>\r\n";
    }
    t += "</TABLE>\r\n";
    if (!juntas) t += std::string(i + 1 < informados.size() ? "<BR>\r\n" : "") + "<!--ZEPAL /PARRAFO-->\r\n";
    else t += std::string("</TD>") + (i % 2 == 1 ? "</TR>" : "") + "\r\n";
  }
  if (juntas) t += std::string(informados.size() % 2 == 1 ? "<TD></TD></TR>\r\n" : "") + "</TABLE>\r\n";
  if (!informados.empty()) t += "</CENTER>\r\n";
  t += "<!--ZEPAL TABLA CABECERA=\"1\"-->\r\n";
  Emite(t);
}

void TDMImprime::Impl::ImprimeAntibiograma(tItemPrueba& it) {
  antibiograma.CargaAntibiograma(AdjuntoResultado(it));
  if (antibiograma.Germenes() == 0) return;
  long long modo = IntDef(TextoParametro("ANTIBIOGRAMA"), 0);
  bool compartido = false;
  for (int j = 1; j <= antibiograma.Antibioticos(); ++j)
    if (antibiograma.GermenesInformados(j) > 1) compartido = true;
  switch (modo) {
    case 1: TablasGermen(false); break;
    case 2: TablasGermen(true); break;
    case 3: TablaAntibiograma(it, false); break;
    case 4:
      if (!compartido) {
        TablasGermen(true);
        break;
      }
      ImprimeGermenes(it);
      TablaAntibiograma(it, false);
      break;
    case 5:
      ImprimeGermenes(it);
      TablaAntibiograma(it, true);
      break;
    default:
      ImprimeGermenes(it);
      TablaAntibiograma(it, false);
      break;
  }
}

std::string TDMImprime::Impl::ListaGermenes(tItemPrueba& it) {
  antibiograma.CargaAntibiograma(AdjuntoResultado(it));
  std::string r;
  for (int g = 1; g <= antibiograma.Germenes(); ++g) {
    if (g > 1) r += "&nbsp;";
    r += "<i>" + TextoGermen(g) + "</i><BR>";
  }
  return r;
}

// The statements marked true (with the CIERTO picture, in bold) or false
// (with FALSO); those left at 0 are not printed.
void TDMImprime::Impl::ImprimePlanilla(tItemPrueba& it) {
  planilla.CargaPlanilla(AdjuntoResultado(it));
  const auto& a = planilla.Afirmaciones();
  if (std::none_of(a.begin(), a.end(), [](const auto& x) { return x.second > 0; })) return;
  CierraTabla();
  std::string t = "<BLOCKQUOTE><BLOCKQUOTE>\r\n";
  for (const auto& [afirmacion, estado] : a) {
    if (estado == 0) continue;
    if (estado == 1) t += Anagrama("CIERTO", 0) + " <B>" + EscapaHTML(afirmacion) + "</B>";
    else if (estado == 2) t += Anagrama("FALSO", 0) + " " + EscapaHTML(afirmacion);
    else t += EscapaHTML(afirmacion);
    t += "<BR>\r\n";
  }
  Emite(t + "</BLOCKQUOTE></BLOCKQUOTE><BR>\r\n");
}

}  // namespace vv
