#include "web/pages/Listas.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "kernel/Cifrado.h"
#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/ListaValores.h"
#include "kernel/Utiles.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Digest.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Odbc.h"
#include "platform/OdbcTransaction.h"
#include "web/Auditoria.h"
#include "web/Derechos.h"
#include "platform/Log.h"
#include "web/Viduzaduda.h"
#include "web/pages/Estado.h"
#include "web/pages/Peticiones.h"
#include "web/pages/Eventos.h"
#include "web/pages/ServicioInformes.h"
#include "web/pages/SoapInformes.h"

namespace vv {

namespace {

// Broad selections and the per-patient query are capped; the selections the
// Part calls unbounded still stop at a number no list page can show.
constexpr int kMaxAmplio = 300;
constexpr int kMaxSinLimite = 10000;
constexpr int kMaxAnalisisDefecto = 45;
constexpr int kMaxAnalisisTope = 1000;
constexpr int kTamPaginaDemos = 20;
constexpr int kDiasDemos = 180;
constexpr int kMaxFormatosPid = 20;

const char* const kNada = "<img src=\"public/images/nada.gif\"  hint=\"\" alt=\"\">";

// Renders a number with a configured number format of one integer
// conversion ("%.10d", "P%06d"); nothing when the format is not one.
std::optional<std::string> FormatoEntero(std::string_view fmt, long long n) {
  std::string r;
  bool usado = false;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      r += fmt[i];
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      r += '%';
      ++i;
      continue;
    }
    if (usado) return std::nullopt;
    size_t j = i + 1;
    bool cero = false;
    if (j < fmt.size() && fmt[j] == '0') cero = true, ++j;
    int ancho = 0, prec = -1;
    while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && ancho < 100) ancho = ancho * 10 + (fmt[j++] - '0');
    if (j < fmt.size() && fmt[j] == '.') {
      prec = 0;
      ++j;
      while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && prec < 100) prec = prec * 10 + (fmt[j++] - '0');
    }
    if (j >= fmt.size() || (fmt[j] != 'd' && fmt[j] != 'u') || ancho > 40 || prec > 40) return std::nullopt;
    std::string d = IntToStr(n);
    if (prec > 0 && static_cast<int>(d.size()) < prec) d.insert(0, static_cast<size_t>(prec) - d.size(), '0');
    if (static_cast<int>(d.size()) < ancho) d.insert(0, static_cast<size_t>(ancho) - d.size(), cero && prec < 0 ? '0' : ' ');
    r += d;
    usado = true;
    i = j;
  }
  if (!usado) return std::nullopt;
  return r;
}

// The columns of the analysis part of a list row, with the status counts
// and the incidence comment at the end. The counts and the comment cost
// correlated subqueries over the results, so a query whose rows are not all
// shown leaves them out (`completa` false): the rows shown count their
// results when they are drawn.
std::string ColumnasAnalisis(const TAjustesLista& a, const std::vector<std::string>& demos,
                             db::Params& params, bool completa) {
  std::string s = ", B.SID, B.FECHA, B.PRUEBAS";
  if (!a.Bloqueo.empty()) s += ", B." + a.Bloqueo;
  s += ", B.DEMOS";
  for (const auto& e : demos) s += (e[0] == 'D' ? ", B." : ", A.") + e;
  if (!completa) return s;
  s += SqlCuentasEstado(a, "B");
  if (!a.Inci.empty()) {
    s += ", (SELECT MAX(COALESCE(V.COMENTARIO,'')) FROM AVALOR V WHERE V.SID=B.SID AND V.FECHA=B.FECHA"
         " AND V.BAJA=" + a.T3000 + " AND V.PRUEBA=?)";
    params.push_back(a.Inci);
  }
  return s;
}

// Appends the analysis fields of the current row of a query that selected
// ColumnasAnalisis, from column `c` on; the counts and the comment left out
// of the query stay empty ("\x01": no comment).
void LeeCamposAnalisis(const db::Query& q, int c, const TAjustesLista& a,
                       const std::vector<std::string>& demos, std::vector<std::string>& fila, bool completa) {
  fila.push_back(q.Get(c++));  // SID
  fila.push_back(q.Get(c++));  // FECHA
  fila.push_back(q.Get(c++));  // PRUEBAS
  if (!a.Bloqueo.empty()) fila.push_back(q.Get(c++));
  ListaValores lineas(q.Get(c++));
  for (const auto& e : demos) {
    std::string titulo = e[0] == 'D' ? lineas.Valor(e.substr(4)) : std::string();
    fila.push_back(q.Get(c++) + "^" + titulo);
  }
  for (int k = 0; k < 3; ++k) fila.push_back(completa ? q.Get(c++) : std::string());
  if (!a.Inci.empty()) fila.push_back(!completa || q.IsNull(c) ? std::string("\x01") : q.Get(c));
}

std::string Nombre(const db::Query& q) {
  return q.Get("APE1") + " " + q.Get("APE2") + "," + q.Get("NOMBRE");
}

std::string ColumnasWeb(const TAjustesLista& a) {
  std::string s;
  if (!a.Web.empty()) s += ", " + a.Web;
  if (!a.Web1.empty()) s += ", " + a.Web1;
  return s;
}

void LeeCamposWeb(const db::Query& q, const TAjustesLista& a, std::vector<std::string>& fila) {
  int c = 4;
  if (!a.Web.empty()) fila.push_back(q.Get(c++));
  if (!a.Web1.empty()) fila.push_back(q.Get(c++));
}

// The value and title of a list column field ("value^title").
void PartesDemo(const std::string& campo, std::string& valor, std::string& titulo) {
  size_t p = campo.find('^');
  valor = campo.substr(0, p);
  titulo = p == std::string::npos ? std::string() : campo.substr(p + 1);
}

}  // namespace

std::string UrlCodifica(std::string_view v) {
  std::string r;
  for (char c : v) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '-' ||
        u == '_' || u == '.') {
      r += c;
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "%%%02X", u);
      r += b;
    }
  }
  return r;
}

std::string LineaTotal(TVIDUZADUDA& m, const char* clase, size_t nDemos, long long n) {
  return Rellena(m.AplicaSustituciones("<TR class=\"%s\" align=\"right\"><TD COLSPAN=\"%d\">Total An\xE1lisis: %d</TD></TR>\r\n"),
                 {clase, IntToStr(static_cast<long long>(nDemos) + 9), IntToStr(n)});
}

std::string ClaseFila(size_t n) { return n % 2 == 0 ? "impar" : "par"; }

long long NumeroCampo(const TVIDUZADUDA& m, const char* campo, bool fecha) {
  std::string v = Trim(m.ListCampos.Valor(campo));
  if (v.empty()) return 0;
  if (auto n = ParseInt(v)) return *n < 0 ? 0 : *n;
  if (fecha) {
    if (v.size() == 10 && v[4] == '-' && v[7] == '-') {
      std::string digitos = v.substr(0, 4) + v.substr(5, 2) + v.substr(8, 2);
      if (auto n = ParseInt(digitos); n && *n > 0) return *n;
    }
    if (int f = LeeFecha(v); f > 0) return f;
  }
  throw Error(std::string("Valor no v\xE1lido en ") + campo + ": " + EscapaTexto(Recorta(v)));
}

std::string FechaTexto(long long f) {
  if (f <= 0 || f > 99991231) return "";
  return TextoFecha(static_cast<int>(f));
}

// The cell of a report's button reached by its link code: a form posted to a
// new window, so the session and the report's code travel in the request's
// body and stay out of the address, the history and the server's logs.
std::string BotonInformeEnlace(const char* accion, const std::string& kode, const std::string& centro,
                               const std::string& sesion, const std::string& sid) {
  auto oculto = [](const char* nombre, const std::string& valor) {
    return std::string("<input type=\"hidden\" name=\"") + nombre + "\" value=\"" + EscapaTexto(valor) + "\">";
  };
  return "<td><form class=\"en-linea\" method=\"post\" action=\"varuvaro\" target=\"_blank\">" +
         oculto("ACCION", accion) + oculto("KODE", kode) + (centro.empty() ? "" : oculto("CENTRO", centro)) +
         oculto("SESSION", sesion) + "<button type=\"submit\" class=\"icono\"><img src=\"public/images/pdf.png\" alt=\"Informe " +
         EscapaTexto(sid) + " en PDF\"></button></form></td>";
}

// Everything but letters, digits and a few harmless signs becomes a \xNN
// escape, so neither the attribute nor the string can be left.
std::string TextoJs(std::string_view v) {
  std::string r;
  for (char c : v) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == ' ' ||
        u == '.' || u == '_' || u == '-' || u == '/' || u >= 0x80) {
      r += c;
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", u);
      r += b;
    }
  }
  return EscapaTexto(r);
}

std::string CondicionUsuario(const TVIDUZADUDA& m, const TAjustesLista& a, bool conValida, db::Params& params) {
  std::string c;
  if (!m.Usuario.Condicion.empty()) c += " AND (" + m.Usuario.Condicion + ")";
  if (conValida && !m.Usuario.Valida) c += " AND B." + a.Global + "<>'A'";
  if (!m.PidPaciente.empty()) {
    c += " AND B.PID=?";
    params.push_back(m.PidPaciente);
  }
  return c;
}

std::string AnadeFragmento(std::string_view fragmento) {
  std::string f = Trim(fragmento);
  if (f.empty()) return "";
  if (StartsWithNoCase(f, "AND ")) return " " + f;
  return " AND (" + f + ")";
}

// ---- Settings and small helpers ------------------------------------------

// The kernel's settings that shape the list queries, taken from the kernel
// the session module created (nucleus.ini is read once per request).
TAjustesLista LeeAjustesLista(const TVIDUZADUDA& m) {
  const AjustesNucleo& k = m.Nucleo().Ajustes();
  TAjustesLista a;
  a.T3000 = k.T3000;
  a.SqlTop = k.SQLTOP;
  a.Web = k.WEB;
  a.Web1 = k.WEB1;
  a.Bloqueo = Trim(k.BLOQUEO);
  a.Inci = k.INCI;
  a.Global = k.global;
  a.Condicion = k.condicion;
  a.Formato = k.formato;
  a.TipoWeb = k.TipoWeb;
  a.Tipo = k.Tipo;
  a.Extra = k.EXTRA;
  return a;
}

std::string Rellena(std::string_view formato, std::initializer_list<std::string_view> valores) {
  std::string r;
  r.reserve(formato.size() + 64);
  auto it = valores.begin();
  size_t i = 0;
  while (i < formato.size()) {
    // The text up to the next mark goes in whole.
    size_t p = formato.find('%', i);
    if (p == std::string_view::npos || p + 1 == formato.size()) {
      r.append(formato.substr(i));
      break;
    }
    r.append(formato.substr(i, p - i));
    char k = formato[p + 1];
    if (k == '%') {
      r += '%';
      i = p + 2;
    } else if (k == 's' || k == 'd') {
      if (it != valores.end()) r += *it++;
      i = p + 2;
    } else {
      r += '%';
      i = p + 1;
    }
  }
  return r;
}

std::string ClausulaTop(const TAjustesLista& a, int n) {
  if (a.SqlTop.empty()) return "";
  size_t p = a.SqlTop.find("%d");
  if (p == std::string::npos || a.SqlTop.find('%', p + 2) != std::string::npos ||
      a.SqlTop.find('%') != p)
    return "";
  return Rellena(a.SqlTop, {IntToStr(n)});
}

std::string ClausulaLimite(const TAjustesLista& a, int n) {
  if (!ClausulaTop(a, n).empty()) return "";
  if (a.Tipo == "SQLITE" || a.Tipo == "POSTGRESQL") return " LIMIT " + IntToStr(n);
  return "";
}

std::string PatronComienzo(std::string_view prefijo) {
  std::string r;
  for (char c : prefijo) {
    if (c == '%' || c == '_' || c == '\\') r += '\\';
    r += c;
  }
  return r + "%";
}

std::vector<std::string> EntradasDemos(const std::string& demosL) {
  std::vector<std::string> r;
  size_t i = 0;
  while (i <= demosL.size() && r.size() < 15) {
    size_t f = demosL.find(',', i);
    if (f == std::string::npos) f = demosL.size();
    std::string e = Upper(Trim(demosL.substr(i, f - i)));
    bool demo = e.size() == 5 && e.compare(0, 4, "DEMO") == 0 && e[4] >= '0' && e[4] <= '9';
    bool extra = e.size() == 6 && e.compare(0, 5, "EXTRA") == 0 && e[5] >= '0' && e[5] <= '4';
    if (demo || extra) r.push_back(e);
    i = f + 1;
  }
  return r;
}

std::string TituloColumna(const TVIDUZADUDA& m, const TAjustesLista& a, const std::string& e) {
  if (e[0] == 'D') return EscapaTexto(m.NombresDemo[static_cast<size_t>(e[4] - '0')]);
  return EscapaTexto(a.Extra[static_cast<size_t>(e[5] - '0')]);
}

void LeeDemosL(TVIDUZADUDA& m) {
  auto path = FindFileNoCase(m.DirPrograma, "DEMOSL.txt");
  if (!path) return;
  auto texto = ReadWholeFile(*path);
  if (!texto) return;
  std::string primera = texto->substr(0, texto->find_first_of("\r\n"));
  m.Usuario.DemosL = Trim(primera);
  Escribe("DEMOSL: " + m.Usuario.DemosL);
}

TPosicionesFila PosicionesFila(const TAjustesLista& a, size_t nDemos) {
  TPosicionesFila p;
  size_t i = 2;
  if (!a.Web.empty()) p.web = i++;
  if (!a.Web1.empty()) p.web1 = i++;
  p.sid = i++;
  p.fecha = i++;
  p.pruebas = i++;
  if (!a.Bloqueo.empty()) p.bloqueo = i++;
  p.demos = i;
  i += nDemos;
  p.total = i++;
  p.pendientes = i++;
  p.informados = i++;
  if (!a.Inci.empty()) p.inci = i++;
  return p;
}

// ---- Test lists ------------------------------------------------------------

std::string TDescripciones::Descripcion(const std::string& codigo, bool& hallada) {
  auto it = cache_.find(codigo);
  if (it == cache_.end()) {
    auto d = m_.Conexion().Scalar("SELECT DESCRIPCION FROM PRUEBAS WHERE CODIGO=? AND BAJA=" + a_.T3000, {codigo});
    it = cache_.emplace(codigo, std::make_pair(d.has_value(), d.value_or(""))).first;
  }
  hallada = it->second.first;
  return it->second.second;
}

namespace {

// Calls `f` with each test ("+" item, without its "+") of a test list text,
// up to its first empty item.
template <class F>
void RecorrePruebas(std::string_view pruebas, F f) {
  size_t i = 0;
  for (int n = 0; i <= pruebas.size() && n < 1000; ++n) {
    size_t fin = pruebas.find('\\', i);
    if (fin == std::string_view::npos) fin = pruebas.size();
    std::string_view item = pruebas.substr(i, fin - i);
    if (item.empty()) break;
    if (item[0] == '+') f(item.substr(1));
    i = fin + 1;
  }
}

// Calls `f` with the codes named by a test list text: each test's code and,
// after its "@", its container's.
template <class F>
void CodigosPruebas(std::string_view pruebas, F f) {
  RecorrePruebas(pruebas, [&](std::string_view prueba) {
    size_t arroba = prueba.find('@');
    f(prueba.substr(0, arroba));
    if (arroba != std::string_view::npos) f(prueba.substr(arroba + 1));
  });
}

constexpr size_t kCodigosPorConsulta = 100;

}  // namespace

void TDescripciones::Precarga(const std::vector<std::string_view>& listas) {
  // A page names the same few tests thousands of times: each code is kept
  // once, as it is first met, and only the few distinct ones are sorted.
  std::unordered_set<std::string_view> vistos;
  std::vector<std::string> codigos;
  for (std::string_view l : listas)
    CodigosPruebas(l, [&](std::string_view c) {
      if (vistos.insert(c).second && cache_.count(std::string(c)) == 0) codigos.emplace_back(c);
    });
  std::sort(codigos.begin(), codigos.end());
  for (size_t i = 0; i < codigos.size(); i += kCodigosPorConsulta) {
    size_t fin = std::min(codigos.size(), i + kCodigosPorConsulta);
    db::Params params(codigos.begin() + static_cast<long>(i), codigos.begin() + static_cast<long>(fin));
    std::string sql = "SELECT CODIGO, DESCRIPCION FROM PRUEBAS WHERE BAJA=" + a_.T3000 + " AND CODIGO IN (?";
    for (size_t k = i + 1; k < fin; ++k) sql += ",?";
    db::Query q(m_.Conexion(), sql + ")", params);
    while (q.Next()) cache_.emplace(q.Get(0), std::make_pair(true, q.Get(1)));
    // The codes the catalogue does not know are remembered as unknown.
    for (size_t k = i; k < fin; ++k) cache_.emplace(codigos[k], std::make_pair(false, std::string()));
  }
}

std::string TDescripciones::DescribePrueba(std::string_view item) {
  std::string_view sin = item;
  if (!sin.empty() && sin[0] == '+') sin.remove_prefix(1);
  size_t arroba = sin.find('@');
  std::string codigo(sin.substr(0, arroba));
  bool hallada = false;
  std::string d = Descripcion(codigo, hallada);
  if (!hallada) return std::string(item) + " no encontrado";
  if (arroba != std::string_view::npos) {
    bool h2 = false;
    std::string cont = Descripcion(std::string(sin.substr(arroba + 1)), h2);
    if (!h2) return std::string(item) + " no encontrado";
    d += " en " + cont;
  }
  return d;
}

void PruebasHtmlEn(const TAjustesLista& a, TDescripciones& d, std::string_view pruebas, std::string& html) {
  html += a.SinPruebas() ? std::string_view("&nbsp;") : std::string_view(d.EnlacesPruebas(pruebas));
}

std::string PruebasHtml(TVIDUZADUDA& /*m*/, const TAjustesLista& a, TDescripciones& d,
                        std::string_view pruebas) {
  std::string r;
  PruebasHtmlEn(a, d, pruebas, r);
  return r;
}

const std::string& TDescripciones::EnlacePrueba(std::string_view prueba) {
  auto it = enlaces_.find(prueba);
  if (it != enlaces_.end()) return it->second;
  std::string codigo(prueba.substr(0, prueba.find('@')));
  std::string enlace = Rellena("<span class=\"pruebas\" onmouseout=\"unresalta()\" onmouseover=\"resalta()\" "
                               "onclick=\"VisualizaPrueba('%s','%s')\" title=\"%s\">%s</span>",
                               {TextoJs(codigo), TextoJs(m_.Usuario.SesionId),
                                EscapaTexto(DescribePrueba("+" + std::string(prueba))), EscapaTexto(prueba)});
  return enlaces_.emplace(std::string(prueba), std::move(enlace)).first->second;
}

const std::string& TDescripciones::EnlacesPruebas(std::string_view pruebas) {
  auto it = listas_.find(pruebas);
  if (it != listas_.end()) return it->second;
  std::string html;
  RecorrePruebas(pruebas, [&](std::string_view prueba) {
    if (!html.empty()) html += " , ";
    html += EnlacePrueba(prueba);
  });
  // A list of rows that hardly repeat their tests keeps no more than a few
  // hundred of them.
  if (listas_.size() >= kListasGuardadas) {
    suelta_ = std::move(html);
    return suelta_;
  }
  return listas_.emplace(std::string(pruebas), std::move(html)).first->second;
}

const std::string& TDescripciones::Sustituido(const char* fragmento) {
  auto it = sustituidos_.find(fragmento);
  if (it == sustituidos_.end()) it = sustituidos_.emplace(fragmento, m_.AplicaSustituciones(fragmento)).first;
  return it->second;
}

// "\+" between tests becomes ",", and the other "\" and "+" go.
std::string PruebasTexto(std::string_view pruebas) {
  std::string r;
  r.reserve(pruebas.size());
  for (size_t i = 0; i < pruebas.size(); ++i) {
    char c = pruebas[i];
    if (c == '\\' && i + 1 < pruebas.size() && pruebas[i + 1] == '+') {
      r += ',';
      ++i;
    } else if (c != '\\' && c != '+') {
      r += c;
    }
  }
  return r;
}

std::string IconoWeb(const TAjustesLista& a, std::string_view valorWeb) {
  if (a.Web.empty() && a.Web1.empty()) return "";
  return valorWeb.empty() ? kNada : "<img src=\"public/images/web.gif\"  hint=\"\" alt=\"Web\">";
}

std::string IconoBloqueo(const TAjustesLista& a, std::string_view valor) {
  if (a.Bloqueo.empty()) return "";
  return valor == "1" ? "<img src=\"public/images/Candado.png\"  hint=\"\" alt=\"Bloqueado\">" : kNada;
}

namespace {

// The values of the buttons of one analysis row.
struct TDatosBoton {
  TDatosBoton(long long sid, long long fecha, const std::string& nombre)
      : sid(IntToStr(sid)), fecha(FechaTexto(fecha)), nombre(EscapaTexto(nombre)), numero(IntToStr(fecha)) {}
  std::string sid, fecha, nombre, numero;
};

// One button of an analysis row: the report (tipo "") or its evolution ("E").
std::string BotonAnalisis(TDescripciones& d, const char* formato, const TDatosBoton& b, const char* tipo) {
  return Rellena(d.Sustituido(formato), {b.sid, b.fecha, b.nombre, b.sid, b.numero, tipo});
}

const char* const kBotonInforme =
    "<TD align=\"center\"><input type=\"image\" src=\"public/images/pdf.gif\" alt=\"Informe %d %s %s\" "
    "border=\"0\" onclick=\"return HazParametros(%d,%d,'%s')\"></TD>";
const char* const kBotonEvolucion =
    "<TD align=\"center\"><input type=\"image\" src=\"public/images/pdf2.gif\" alt=\"Informe de "
    "evoluci\xF3n %d %s %s\" border=\"0\" onclick=\"return HazParametros(%d,%d,'%s')\"></TD>";

}  // namespace

std::string BotonInforme(TDescripciones& d, long long sid, long long fecha, const std::string& nombre) {
  return BotonAnalisis(d, kBotonInforme, TDatosBoton(sid, fecha, nombre), "");
}

std::string BotonesInforme(TDescripciones& d, long long sid, long long fecha, const std::string& nombre) {
  TDatosBoton b(sid, fecha, nombre);
  return BotonAnalisis(d, kBotonInforme, b, "") + BotonAnalisis(d, kBotonEvolucion, b, "E");
}

// ---- CSV -------------------------------------------------------------------

namespace {

// The installation's key of the CSV names: 32 random bytes kept beside the
// session files, made by the first request that needs it.
std::string ClaveCsv(const TVIDUZADUDA& m) {
  std::string dir = m.DirSesion.empty() ? m.DirTmp : m.DirSesion;
  MakeDir(dir);
  std::string ruta = dir + "csv.clave";
  for (int intento = 0; intento < 3; ++intento) {
    if (auto t = ReadWholeFile(ruta); t && t->size() == 32) return *t;
    std::string nueva = RandomBytes(32);
    std::string tmp = ruta + "." + IntToStr(getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) break;
    bool ok = ::write(fd, nueva.data(), nueva.size()) == static_cast<ssize_t>(nueva.size());
    ::close(fd);
    // link() fails when another process made the key first; its key is then read.
    if (ok && ::link(tmp.c_str(), ruta.c_str()) == 0) {
      ::unlink(tmp.c_str());
      return nueva;
    }
    ::unlink(tmp.c_str());
  }
  throw Error("No se puede preparar la clave de los ficheros CSV");
}

}  // namespace

std::string NombreCsv(const TVIDUZADUDA& m) {
  std::string mac = HmacSha256(ClaveCsv(m), m.Usuario.SesionId);
  std::string r;
  char b[4];
  for (size_t i = 0; i < 16 && i < mac.size(); ++i) {
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(mac[i]));
    r += b;
  }
  return r;
}

std::string BotonCsv(const TVIDUZADUDA& m) {
  return " <a href=\"./pdf/" + NombreCsv(m) + ".csv\" border=0><img src=\"public/images/csv.gif\" alt=\"CSV\"></a>";
}

std::string ValorCsv(std::string_view v) {
  std::string r = "\"";
  if (!v.empty() && (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@' || v[0] == '\t' || v[0] == '\r'))
    r += '\'';
  for (char c : v) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

// ---- Selection -------------------------------------------------------------

void SeleccionaLista(TVIDUZADUDA& m, std::string& pagina) {
  std::string pid = Trim(m.ListCampos.Valor("PID"));
  if (Upper(m.Usuario.Codigo) == "SAP" && !pid.empty() && pid.size() < 10) {
    pid.insert(0, 10 - pid.size(), '0');
    m.ListCampos.Pon("PID", pid);
  }
  m.PidActual = pid;
  m.NombreActual = Trim(m.ListCampos.Valor("NOMBRE"));
  m.SidActual = NumeroCampo(m, "SID", false);
  m.FechaActual = NumeroCampo(m, "FECHA", true);
  m.FechaHasta = NumeroCampo(m, "HASTA", true);
  m.FechaDesde = NumeroCampo(m, "DESDE", false);
  if (m.SidActual == 0 && !m.NombreActual.empty()) pagina = "LISTA2.HTM";
  m.Demos = m.ListCampos.Valor("DEMOS");
  m.CondicionDemos = m.Demos.empty() ? std::string() : "DEMO2=" + ComillasSQL(m.Demos);
  if (m.Usuario.Condicion.find("='#") != std::string::npos) {
    m.ListaExterna = true;
    if (m.FechaDesde == 0) m.FechaDesde = m.FechaActual;
    if (m.FechaHasta == 0) m.FechaHasta = m.FechaActual;
    PreparaListaExterna(m);
    pagina = "LISTA.HTM";
    return;
  }
  PreparaLista(m);
}

namespace {

// A value typed by the user inside the service's NAME=VALUE|... filter text:
// without "|" and "=", so that it can never add a filter of its own (another
// profile's, for one).
std::string ValorParametro(const std::string& valor) {
  std::string s;
  for (char c : valor)
    if (c != '|' && c != '=') s += c;
  return s;
}

}  // namespace

void PreparaListaExterna(TVIDUZADUDA& m) {
  std::string perfil;
  PerfilExterno(m.Usuario.Condicion, perfil, m.CentroExterno);
  std::string parametros = "Perfil=" + perfil;
  if (m.FechaDesde > 0) parametros += "|FechaInicio=" + IntToStr(m.FechaDesde);
  if (m.FechaHasta > 0) parametros += "|FechaFin=" + IntToStr(m.FechaHasta);
  if (!m.PidActual.empty()) parametros += "|DNI=" + ValorParametro(m.PidActual);
  if (m.SidActual > 0) parametros += "|Laboratorio=" + IntToStr(m.SidActual);
  if (!m.NombreActual.empty()) parametros += "|Apellidos=" + ValorParametro(Upper(m.NombreActual));
  Escribe("Lista externa: " + Recorta(parametros) + " centro " + Recorta(m.CentroExterno));
  TEventos eventos(m);
  if (!eventos.Configurado())
    throw Error("El servicio externo de informes no est\xE1 configurado en esta instalaci\xF3n");
  m.ListaResultados.clear();
  for (const std::string& linea : eventos.ObtenListadoCompleto(parametros, m.CentroExterno)) {
    std::vector<std::string> f = PartesBarra(linea);
    f.resize(10);
    // REFERENCIA FINGRESO FEMISION NIF NOMBRE APELLIDOS SEXO FNACIMIENTO ESTADO
    m.ListaResultados.push_back({f[3], f[5] + ", " + f[4], "", f[0], f[1].substr(0, 8), "", "", "", f[6], f[7], f[8]});
  }
}

namespace {

bool PaginaEnBase(const TAjustesLista& a) {
  return ClausulaTop(a, 1).empty() && (a.Tipo == "SQLITE" || a.Tipo == "POSTGRESQL");
}

// Reads the rows of a list query (up to `max`), leaving out the rows of the
// placeholder patient "-".
void LeeFilas(TVIDUZADUDA& m, const TAjustesLista& a, const std::vector<std::string>& demos, const std::string& sql,
              const db::Params& params, int max, bool analisis, bool completa) {
  db::Query q(m.Conexion(), sql, params, max);
  while (q.Next() && m.ListaResultados.size() < static_cast<size_t>(max)) {
    if (q.Get(0) == "-") continue;
    std::vector<std::string> fila{q.Get(0), Nombre(q)};
    LeeCamposWeb(q, a, fila);
    if (analisis) {
      LeeCamposAnalisis(q, 4 + (a.Web.empty() ? 0 : 1) + (a.Web1.empty() ? 0 : 1), a, demos, fila, completa);
    } else {
      fila.push_back(q.Get("SEXO"));
      fila.push_back(q.Get("FNAC"));
    }
    m.ListaResultados.push_back(std::move(fila));
  }
}

// One page of a paged list (and the first row of the next, which tells
// whether there is one). The whole list stops at kMaxSinLimite rows, and a
// page asked past its end is the first page.
// `orden` is kept apart: counting the whole list needs no order, and an
// ordered count would sort every row of it.
void LeePagina(TVIDUZADUDA& m, const TAjustesLista& a, const std::vector<std::string>& demos,
               const std::string& sql, const std::string& orden, const db::Params& params) {
  long long desde = m.FechaDesde > 0 && m.FechaDesde < kMaxSinLimite ? m.FechaDesde : 0;
  for (;;) {
    long long n = std::min<long long>(m.TamPagina + 1, kMaxSinLimite - desde);
    std::string pagina = sql + orden + " LIMIT " + IntToStr(n) + " OFFSET " + IntToStr(desde);
    Escribe(pagina);
    LeeFilas(m, a, demos, pagina, params, static_cast<int>(n), true, false);
    if (!m.ListaResultados.empty() || desde == 0) break;
    desde = 0;
  }
  m.ListaPaginada = true;
  m.PrimeraFila = desde;
  m.ConsultaPaginada = sql;
  m.ParametrosPaginada = params;
}

}  // namespace

void PreparaLista(TVIDUZADUDA& m, bool todasVisibles) {
  TAjustesLista a = LeeAjustesLista(m);
  db::Params pCond;
  std::string cond = CondicionUsuario(m, a, true, pCond);
  std::string filtro = m.ListCampos.Valor("FILTRO");
  if (!filtro.empty() && filtro != "*") {
    if (!FiltroPermitido(m.Usuario, filtro)) {
      Escribe("Filtro rechazado: " + filtro);
      throw Error("El filtro pedido no es uno de los filtros del usuario");
    }
    cond += " AND (" + filtro + ")";
  }
  Escribe("cond: " + cond);

  char modo = !m.PidActual.empty() ? 'P'
              : !m.NombreActual.empty() ? 'A'
              : m.SidActual >= 1 ? 'N'
              : m.FechaActual >= 1 ? 'F'
              : !m.CondicionDemos.empty() ? 'D'
              : 'M';
  m.ModoLista = modo;
  Escribe("Fecha : " + IntToStr(m.FechaActual) + " : " + std::string(1, modo));
  m.TamPagina = modo == 'D' ? kTamPaginaDemos : 0;
  m.ListaResultados.clear();

  const std::string& T = a.T3000;
  std::vector<std::string> demos = EntradasDemos(m.Usuario.DemosL);
  db::Params params;
  std::string sql;
  bool completa = true;
  bool paginada = false;
  int max = kMaxSinLimite;

  if (modo == 'P' || modo == 'A') {
    std::string sel;
    if (modo == 'A') {
      max = kMaxAmplio;
      // A name made only of signs has no search key: it finds no one rather
      // than every patient.
      std::string selector = SelectorNombre(m.NombreActual);
      if (selector.empty()) {
        sel = "1=0";
      } else {
        sel = "A.SELECTOR LIKE ? ESCAPE '\\'";
        params.push_back(PatronComienzo(selector));
      }
    } else {
      std::vector<std::string> pids{m.PidActual};
      auto n = ParseInt(m.PidActual);
      if (n && *n > 0) {
        auto fmts = m.Conexion().Scalar("SELECT LIBRE FROM CONSTS WHERE BLOQUE='SISTEMA' AND ITEMS='PIDFMT'");
        if (fmts) {
          for (const std::string& l : SplitLines(*fmts)) {
            if (pids.size() > kMaxFormatosPid) break;
            if (auto p = FormatoEntero(Trim(l), *n); p && std::find(pids.begin(), pids.end(), *p) == pids.end())
              pids.push_back(*p);
          }
        }
      }
      sel = "A.PID IN (?";
      for (size_t i = 1; i < pids.size(); ++i) sel += ",?";
      sel += ")";
      for (auto& p : pids) params.push_back(p);
    }
    sql = "SELECT " + ClausulaTop(a, max) + " A.PID, A.APE1, A.APE2, A.NOMBRE" + ColumnasWeb(a) +
          ", A.SEXO, A.FNAC FROM PACIENTE A WHERE A.BAJA=" + T + " AND " + sel +
          " AND EXISTS (SELECT B.SID FROM ADATOS B WHERE B.PID=A.PID AND B.BAJA=" + T + cond +
          AnadeFragmento(m.Filtro) + ")" +
          (modo == 'A' ? " ORDER BY A.APE1, A.APE2, A.NOMBRE" : " ORDER BY A.PID") + ClausulaLimite(a, max);
    params.insert(params.end(), pCond.begin(), pCond.end());
  } else {
    // Modes N and F show every row as an analysis; mode D shows one page, and
    // mode M draws each patient's analyses from the per-patient query.
    completa = todasVisibles || modo == 'N' || modo == 'F';
    std::string cols = ColumnasAnalisis(a, demos, params, completa);
    std::string sel;
    if (modo == 'N' || modo == 'F') {
      if (modo == 'N') sel = " AND B.SID=" + IntToStr(m.SidActual);
      else max = kMaxAmplio;
      if (m.FechaActual > 0) {
        if (m.FechaHasta > 0)
          sel += " AND B.FECHA BETWEEN " + IntToStr(m.FechaActual) + " AND " + IntToStr(m.FechaHasta);
        else
          sel += " AND B.FECHA=" + IntToStr(m.FechaActual);
      }
    } else if (modo == 'D') {
      sel = " AND B.DEMO2=? AND B.FECHA>=" + IntToStr(FechaAEntero(Ahora() - kDiasDemos));
      params.push_back(m.Demos);
      // A service has thousands of analyses and the page shows twenty: the
      // database reads only the page where the dialect can page.
      paginada = !todasVisibles && PaginaEnBase(a);
      if (paginada) sel += " AND A.PID<>'-'";
    } else {
      max = kMaxAmplio;
      std::string d = Trim(m.ListCampos.Valor("DIAS"));
      long long dias = 1;
      if (!d.empty()) {
        auto n = ParseInt(d);
        if (!n || *n < 0 || *n > 36500) throw Error("N\xFA" "mero de d\xED" "as no v\xE1lido: " + EscapaTexto(Recorta(d)));
        dias = *n;
      }
      std::string formato = a.Formato.empty() ? "yyyy-mm-dd hh:nn:ss" : a.Formato;
      sel = " AND B.ALTA>" + ComillasSQL(FormateaFechaHora(formato, Ahora() - static_cast<double>(dias)));
      if (m.ListCampos.Valor("ESTADO") != "T") sel += " AND B." + a.Global + "='A'";
    }
    sql = "SELECT " + ClausulaTop(a, max) + " A.PID, A.APE1, A.APE2, A.NOMBRE" + ColumnasWeb(a) + cols +
          " FROM PACIENTE A, ADATOS B WHERE A.PID=B.PID AND A.BAJA=" + T + " AND B.BAJA=" + T + sel + cond +
          AnadeFragmento(m.FiltroB);
    params.insert(params.end(), pCond.begin(), pCond.end());
    const char* orden = " ORDER BY B.FECHA DESC, B.SID";
    if (paginada) {
      LeePagina(m, a, demos, sql, orden, params);
      return;
    }
    sql += orden + ClausulaLimite(a, max);
  }

  Escribe(sql);
  LeeFilas(m, a, demos, sql, params, max, modo != 'P' && modo != 'A', completa);
  Escribe(sql);
}


// ---- Rendering ---------------------------------------------------------------

// Fields of the rows of the external list: NIF, name, "", REFERENCIA, date,
// "", "", "", SEXO, FNACIMIENTO, ESTADO.
constexpr size_t kSidExterno = 3, kFechaExterna = 4, kEstadoExterno = 10;

namespace {

// Cells of the list columns, the tests and the buttons of one analysis row,
// and the matching CSV values, appended to the page and the CSV text.
void CeldasResto(TVIDUZADUDA& m, const TAjustesLista& a, TDescripciones& d, const std::vector<std::string>& fila,
                 const TPosicionesFila& p, size_t nDemos, long long sid, long long fecha, TCeldasAnalisis c) {
  for (size_t k = 0; k < nDemos; ++k) {
    std::string valor, titulo;
    PartesDemo(fila[p.demos + k], valor, titulo);
    std::string texto = valor == "*" ? titulo : valor;
    c.html += "<TD><span title=\"" + EscapaTexto(titulo) + "\">" + EscapaTexto(texto) + "</span></TD>";
    c.csv += "," + ValorCsv(titulo.empty() ? texto : titulo);
  }
  const std::string& pruebas = fila[p.pruebas];
  c.html += a.SinPruebas() ? "<TD>" : "<TD width=\"40%\">";
  PruebasHtmlEn(a, d, pruebas, c.html);
  c.html += "</TD>";
  c.csv += "," + ValorCsv(PruebasTexto(pruebas)) + "\r\n";
  if (m.Usuario.VerInformes) {
    if (m.ListaExterna) {
      c.html += BotonInformeEnlace("INFORMESGLAC",
                                   CodigoEnlace(sid, static_cast<int>(fecha), ClavesDeInstalacion(m.DirPrograma).enlace),
                                   m.CentroExterno, m.Usuario.SesionId, std::to_string(sid));
    } else {
      c.html += BotonesInforme(d, sid, fecha, fila[1]);
    }
    c.html += "</TR>";
  } else {
    c.html += "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD></TR>";
  }
  c.html += "</TR>\r\n";
}

char LetraFila(TDescripciones& d, const std::vector<std::string>& fila, const TPosicionesFila& p) {
  if (fila[p.total].empty()) return d.Estado(IntDef(fila[p.sid], 0), IntDef(fila[p.fecha], 0));
  return LetraEstado(IntDef(fila[p.total], 0), IntDef(fila[p.pendientes], 0), IntDef(fila[p.informados], 0));
}

}  // namespace

void FilaAnalisis(TVIDUZADUDA& m, const TAjustesLista& a, TDescripciones& d, const std::vector<std::string>& fila,
                  const TPosicionesFila& p, size_t nDemos, TCeldasAnalisis c) {
  bool externa = m.ListaExterna;
  char letra = externa ? LetraEstadoExterno(fila[kEstadoExterno]) : LetraFila(d, fila, p);
  long long sid = IntDef(fila[externa ? kSidExterno : p.sid], 0);
  long long fecha = IntDef(fila[externa ? kFechaExterna : p.fecha], 0);
  c.html += "<TD align=center>" + IconoEstado(letra) + "</TD>";
  c.html += "<TD align=\"right\">" + IntToStr(sid) + "</TD><TD align=\"right\">" + FechaTexto(fecha) + "</TD>";
  c.csv += "," + ValorCsv(std::string(1, letra)) + "," + ValorCsv(IntToStr(sid)) + "," + ValorCsv(FechaTexto(fecha));
  if (externa) {
    // The service gives no tests or list columns: their cells stay empty.
    std::vector<std::string> vacia(p.demos + nDemos + 1);
    vacia[1] = fila[1];
    CeldasResto(m, a, d, vacia, p, nDemos, sid, fecha, c);
  } else {
    CeldasResto(m, a, d, fila, p, nDemos, sid, fecha, c);
  }
}

namespace {

std::string AvisoComentario(TVIDUZADUDA& m, const TAjustesLista& a, const std::vector<std::string>& f,
                            const TPosicionesFila& p) {
  if (a.Inci.empty()) return "";
  const std::string& com = f[p.inci];
  if (com == "\x01") return kNada;
  return Rellena(m.AplicaSustituciones("<img src=\"public/images/warning.png\" title=\"%s\" alt=\"Incidencia\">"), {EscapaTexto(com)});
}

// The per-patient query of the rows that name a patient (record-number
// search and latest analyses).
class TConsultaPaciente {
 public:
  TConsultaPaciente(TVIDUZADUDA& m, const TAjustesLista& a, const std::vector<std::string>& demos) : a_(a), demos_(demos) {
    long long max = IntDef(Trim(m.ListCampos.Valor("MAXANALISIS")), kMaxAnalisisDefecto);
    max_ = static_cast<int>(std::clamp<long long>(max, 1, kMaxAnalisisTope));
    cols_ = ColumnasAnalisis(a, demos, params_, true);
    // The patient's own columns come from the list row; the query reads the
    // extra fields through the patient row only when the user shows them.
    sql_ = "SELECT " + ClausulaTop(a, max_) + " A.PID" + cols_ +
           " FROM ADATOS B, PACIENTE A WHERE A.PID=B.PID AND A.BAJA=" + a.T3000 + " AND B.PID=? AND B.BAJA=" + a.T3000;
    // Without a condition of the user's own, the kernel's extra condition
    // (a text that brings its own AND) applies.
    condicion_ = m.Usuario.Condicion.empty() ? " " + a.Condicion : std::string();
    condicion_ += CondicionUsuario(m, a, true, extra_);
    sql_ += condicion_ + " ORDER BY B.FECHA DESC, B.SID" + ClausulaLimite(a, max_);
    Escribe(sql_);
  }

  // Reads the latest analyses of many patients at once, a hundred patients
  // a query, on SQLite and PostgreSQL (other databases keep one query per
  // patient): a list of recent analyses names hundreds of patients, and one
  // query each costs more than the page itself. The rows come patient by patient, latest first, and each
  // patient keeps its first `max_` (numbering the rows in the database
  // instead costs a second sort of them all).
  void Precarga(TVIDUZADUDA& m, std::vector<std::string> pids) {
    if (!PaginaEnBase(a_)) return;
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    for (size_t i = 0; i < pids.size(); i += kCodigosPorConsulta) {
      size_t fin = std::min(pids.size(), i + kCodigosPorConsulta);
      std::string sql = "SELECT A.PID" + cols_ + " FROM ADATOS B, PACIENTE A WHERE A.PID=B.PID AND A.BAJA=" +
                        a_.T3000 + " AND B.PID IN (?";
      for (size_t k = i + 1; k < fin; ++k) sql += ",?";
      sql += ") AND B.BAJA=" + a_.T3000 + condicion_ + " ORDER BY B.PID, B.FECHA DESC, B.SID";
      db::Params p = params_;
      p.insert(p.end(), pids.begin() + static_cast<long>(i), pids.begin() + static_cast<long>(fin));
      p.insert(p.end(), extra_.begin(), extra_.end());
      Escribe(sql);
      db::Query q(m.Conexion(), sql, p);
      for (size_t k = i; k < fin; ++k) precargados_[pids[k]];
      while (q.Next()) {
        auto it = precargados_.find(q.Get(0));
        if (it == precargados_.end() || it->second.size() >= static_cast<size_t>(max_)) continue;
        std::vector<std::string> fila;
        LeeCamposAnalisis(q, 1, a_, demos_, fila, true);
        it->second.push_back(std::move(fila));
      }
    }
  }

  // The test lists of the analyses read ahead, for their names to be looked
  // up together.
  std::vector<std::string_view> ListasPruebas() const {
    std::vector<std::string_view> listas;
    for (const auto& [pid, analisis] : precargados_)
      for (const auto& f : analisis) listas.emplace_back(f[2]);  // after SID and FECHA
    return listas;
  }

  const std::vector<std::vector<std::string>>& Lee(TVIDUZADUDA& m, const std::vector<std::string>& filaPaciente,
                                            size_t camposPaciente) {
    // A patient listed once per recent analysis (mode M) is read once.
    if (auto it = leidos_.find(filaPaciente[0]); it != leidos_.end()) return it->second;
    if (auto it = precargados_.find(filaPaciente[0]); it != precargados_.end()) {
      std::vector<std::vector<std::string>> r;
      for (auto& analisis : it->second) {
        std::vector<std::string> fila(filaPaciente.begin(), filaPaciente.begin() + static_cast<long>(camposPaciente));
        fila.insert(fila.end(), std::make_move_iterator(analisis.begin()), std::make_move_iterator(analisis.end()));
        r.push_back(std::move(fila));
      }
      precargados_.erase(it);
      return leidos_.emplace(filaPaciente[0], std::move(r)).first->second;
    }
    db::Params p = params_;
    p.push_back(filaPaciente[0]);
    p.insert(p.end(), extra_.begin(), extra_.end());
    // One statement, parsed once, serves every patient of the list.
    if (q_) q_->Repite(p);
    else q_.emplace(m.Conexion(), sql_, p, max_);
    db::Query& q = *q_;
    std::vector<std::vector<std::string>> r;
    while (q.Next() && r.size() < static_cast<size_t>(max_)) {
      std::vector<std::string> fila(filaPaciente.begin(), filaPaciente.begin() + static_cast<long>(camposPaciente));
      LeeCamposAnalisis(q, 1, a_, demos_, fila, true);
      r.push_back(std::move(fila));
    }
    return leidos_.emplace(filaPaciente[0], std::move(r)).first->second;
  }

 private:
  const TAjustesLista& a_;
  const std::vector<std::string>& demos_;
  int max_ = kMaxAnalisisDefecto;
  std::string sql_, cols_, condicion_;
  db::Params params_, extra_;
  std::map<std::string, std::vector<std::vector<std::string>>> precargados_;
  std::optional<db::Query> q_;
  std::map<std::string, std::vector<std::vector<std::string>>> leidos_;
};

// Once the first row of a long list is drawn, the page makes room for all
// of them (and the rest of the template) at once: growing a page of
// megabytes step by step copies it again at every step.
void ReservaFilas(std::string& html, size_t inicio, size_t hechas, size_t total) {
  constexpr size_t kRestoPagina = 64 * 1024;
  if (hechas != 1 || total < 8) return;
  size_t fila = html.size() - inicio;
  html.reserve(html.size() + fila * (total - 1) + fila * total / 4 + kRestoPagina);
}

// The link to another page of the list posts the session (the portal's
// shared script makes the form): an address would keep it in histories,
// logs and Referer headers.
std::string EnlacePagina(const TVIDUZADUDA& m, long long desde, bool siguiente) {
  std::string envio = "return enviaConSesion({accion: 'lista', Demos: '" + TextoJs(m.Demos) + "', desde: '" +
                      IntToStr(desde) + "', SESIONID: '" + TextoJs(m.Usuario.SesionId) + "'})";
  return Rellena(siguiente ? "<a href=\"#\" border=0 title=\"Siguientes\" onclick=\"%s\"><img "
                             "src=\"public/images/Siguiente.png\" width=16 alt=\"Siguientes\"></a>"
                           : "<a href=\"#\" border=0 title=\"Anteriores\" onclick=\"%s\"><img "
                             "src=\"public/images/Anterior.png\" width=16 alt=\"Anteriores\"></a>",
                 {EscapaTexto(envio)});
}

}  // namespace

std::string CabeceraLista(TVIDUZADUDA& m, const TAjustesLista& a, const std::vector<std::string>& demos) {
  std::string html = Rellena(m.AplicaSustituciones("<TR class=\"%s\" align=\"center\"><TD>N\xBA Historia</TD><TD>Nombre</TD>"
                                                   "<TD>E</TD><TD>An\xE1lisis</TD><TD>Fecha</TD>"),
                             {"cablistado"});
  for (const auto& e : demos) html += "<TD>" + TituloColumna(m, a, e) + "</TD>";
  html += m.AplicaSustituciones(a.SinPruebas() ? "<TD>&nbsp;</TD><TD></TD><TD></TD><TD></TD></TR>\r\n"
                                               : "<TD>Pruebas</TD><TD></TD><TD></TD><TD></TD></TR>\r\n");
  return html;
}

std::string PintaLista(TVIDUZADUDA& m) {
  std::string html;
  PintaListaEn(m, html);
  return html;
}

void PintaListaEn(TVIDUZADUDA& m, std::string& html) {
  if (m.ModoLista == 'A') html += PintaListaPacientes(m);
  else PintaListaAnalisis(m, html);
}

void PintaListaAnalisis(TVIDUZADUDA& m, std::string& html) {
  LeeDemosL(m);
  TAjustesLista a = LeeAjustesLista(m);
  TDescripciones desc(m, a);
  std::vector<std::string> demos = EntradasDemos(m.Usuario.DemosL);
  size_t nDemos = demos.size();
  TPosicionesFila pos = PosicionesFila(a, nDemos);
  size_t camposPaciente = pos.sid;

  html += CabeceraLista(m, a, demos);
  std::string csv = ValorCsv("N\xBA Historia") + "," + ValorCsv("Nombre") + "," + ValorCsv("E") + "," +
                    ValorCsv("An\xE1lisis") + "," + ValorCsv("Fecha");
  for (const auto& e : demos) {
    csv += "," + ValorCsv(e[0] == 'D' ? m.NombresDemo[static_cast<size_t>(e[4] - '0')] : a.Extra[static_cast<size_t>(e[5] - '0')]);
  }
  csv += "," + ValorCsv("Pruebas") + "\r\n";

  const auto& filas = m.ListaResultados;
  size_t primera = 0, ultima = filas.size();
  if (m.TamPagina > 0) {
    // Every row is reachable: a page may start at any row that exists.
    // `base` is the place of the first row held in the whole list.
    long long base = m.ListaPaginada ? m.PrimeraFila : 0;
    if (!m.ListaPaginada && m.FechaDesde > 0 && m.FechaDesde < static_cast<long long>(filas.size()))
      primera = static_cast<size_t>(m.FechaDesde);
    ultima = std::min(filas.size(), primera + static_cast<size_t>(m.TamPagina));
    long long inicio = base + static_cast<long long>(primera);
    if (inicio > 0) m.TextoAnterior = EnlacePagina(m, std::max<long long>(inicio - m.TamPagina, 0), false);
    if (ultima < filas.size())
      m.TextoSiguiente = EnlacePagina(m, base + static_cast<long long>(ultima), true);
  }

  bool porAnalisis = m.SidActual > 0 || m.FechaActual > 0 || !m.CondicionDemos.empty() || m.ListaExterna;
  if (porAnalisis && !a.SinPruebas()) {
    std::vector<std::string_view> listas;
    for (size_t i = primera; i < ultima; ++i) listas.emplace_back(filas[i][pos.pruebas]);
    desc.Precarga(listas);
  }
  size_t lineas = 0;
  bool porPaciente = false;
  std::unique_ptr<TConsultaPaciente> consulta;
  if (!porAnalisis && ultima > primera) {
    consulta = std::make_unique<TConsultaPaciente>(m, a, demos);
    std::vector<std::string> pids;
    for (size_t i = primera; i < ultima; ++i) pids.push_back(filas[i][0]);
    consulta->Precarga(m, std::move(pids));
    if (!a.SinPruebas()) desc.Precarga(consulta->ListasPruebas());
  }
  size_t antes = html.size();
  for (size_t i = primera; i < ultima; ++i) {
    ReservaFilas(html, antes, i - primera, ultima - primera);
    const auto& fila = filas[i];
    html += "<TR class=" + ClaseFila(lineas++) + " valign=\"top\"><TD>" + EscapaTexto(fila[0]) + "</TD><TD>" +
            EscapaTexto(fila[1]) + "</TD>";
    std::string inicioCsv = ValorCsv(fila[0]) + "," + ValorCsv(fila[1]);
    if (porAnalisis) {
      csv += inicioCsv;
      FilaAnalisis(m, a, desc, fila, pos, nDemos, {html, csv});
      continue;
    }
    porPaciente = true;
    if (!consulta) consulta = std::make_unique<TConsultaPaciente>(m, a, demos);
    const auto& analisis = consulta->Lee(m, fila, camposPaciente);
    for (size_t k = 0; k < analisis.size(); ++k) {
      const auto& f = analisis[k];
      if (k > 0) {
        html += "<TR class=" + ClaseFila(lineas++) + " valign=\"top\"><TD>&nbsp;</TD><TD>&nbsp;</TD>";
        inicioCsv = "\"\",\"\"";
      }
      char letra = LetraFila(desc, f, pos);
      long long sid = IntDef(f[pos.sid], 0), fecha = IntDef(f[pos.fecha], 0);
      html += "<TD align=center>" + IconoEstado(letra) + IconoWeb(a, pos.web ? f[pos.web] : std::string()) +
              IconoBloqueo(a, pos.bloqueo ? f[pos.bloqueo] : std::string()) + AvisoComentario(m, a, f, pos) + "</TD>";
      html += "<TD align=right>" + IntToStr(sid) + "</TD><TD align=right>" + FechaTexto(fecha) + "</TD>";
      csv += inicioCsv + "," + ValorCsv(std::string(1, letra)) + "," + ValorCsv(IntToStr(sid)) + "," +
             ValorCsv(FechaTexto(fecha));
      CeldasResto(m, a, desc, f, pos, nDemos, sid, fecha, {html, csv});
    }
    if (analisis.empty()) html += "</TR>\r\n";
    html += LineaTotal(m, "info", nDemos, static_cast<long long>(analisis.size()));
  }
  if (!porPaciente) html += LineaTotal(m, "info", nDemos, static_cast<long long>(lineas));

  std::string ruta = m.DirPDF + NombreCsv(m) + ".csv";
  Escribe("antes de grabar csv " + ruta);
  MakeDir(m.DirPDF);
  // The export is audited as one consultation; without its row the list is
  // shown but not exported, and an earlier export of the session goes, so
  // that the page's link never hands over a list nobody recorded.
  db::Transaction t(m.Conexion());
  try {
    AnotaConsulta(m, 0, 0, kModuloLista);
  } catch (const std::exception&) {
    std::remove(ruta.c_str());
    Escribe("Lista sin exportar: no se ha podido registrar la consulta");
    return;
  }
  if (!WriteFileAtomic(ruta, csv)) throw Error("No se puede grabar el fichero " + ruta);
  try {
    t.Commit();
  } catch (const std::exception&) {
    std::remove(ruta.c_str());
    Escribe("Lista sin exportar: no se ha podido registrar la consulta");
    return;
  }
  Escribe("despues de grabar csv " + ruta);
}

std::string PintaListaPacientes(TVIDUZADUDA& m) {
  TAjustesLista a = LeeAjustesLista(m);
  std::string html = Rellena(m.AplicaSustituciones("<TR class=\"%s\" align=\"center\"><TD></TD><TD>N\xBA Historia</TD><TD>Nombre</TD>"
                                                   "<TD>Sexo</TD><TD>Fecha Nac.</TD></TR>\r\n"),
                             {"cablistado"});
  std::string formato = m.AplicaSustituciones(
      "<TD><input type=\"image\" src=\"public/images/consulta.gif\" alt=\"An\xE1lisis de %s\" onclick=\"HazParametros('%s')\">" +
      std::string("%s") + "</TD><TD>%s</TD><TD>%s</TD><TD>%s</TD><TD align=\"right\">%s</TD></TR>\r\n");
  size_t web = a.Web.empty() ? 0 : 2;
  size_t n = 0;
  for (const auto& f : m.ListaResultados) {
    if (f.size() < 4) continue;
    const std::string& sexo = f[f.size() - 2];
    std::string nombre = EscapaTexto(f[1]), pid = EscapaTexto(f[0]);
    html += "<TR class=" + ClaseFila(n++) + " valign=\"top\">";
    html += Rellena(formato, {nombre, TextoJs(f[0]), IconoWeb(a, web ? f[web] : std::string()), pid, nombre,
                              EscapaTexto(m.AplicaSustituciones(TextoSexo(sexo.empty() ? 'X' : sexo[0]))),
                              FechaTexto(IntDef(f.back(), 0))});
  }
  return html;
}

namespace {

// A patient's recent reports cover about half a year.
constexpr double kDiasInformes = 182.5;

const char* const kCabeceraInformes =
    "<tr class=\"%s\" align=\"center\"><td>E</td><td>An\xE1lisis</td><td>Fecha</td><td>Pruebas</td><td>&nbsp;</td></tr>";
const char* const kCabeceraInformesSinPruebas =
    "<tr class=\"%s\" align=\"center\"><td>E</td><td>An\xE1lisis</td><td>Fecha</td><td>&nbsp;</td><td>&nbsp;</td></tr>";
const char* const kFilaInforme =
    "<tr class=\"%s\" valign=\"top\"><td align=\"center\">%s</td><td align=\"right\">%d</td><td align=\"right\">%s</td>"
    "<td>%s</td>%s</tr>\r\n";

}  // namespace

std::string ListaInformes(TVIDUZADUDA& m) {
  std::string pid = Trim(m.ListCampos.Valor("PID"));
  if (pid.empty() || pid == "-") return "";
  TAjustesLista a = LeeAjustesLista(m);
  // The user's condition, the validation rule and a patient session's own
  // limit, as in the analysis lists.
  db::Params params{pid};
  std::string desde = " FROM ADATOS B WHERE B.PID=? AND B.BAJA=" + a.T3000 + CondicionUsuario(m, a, true, params);
  if (!m.Conexion().Scalar("SELECT " + ClausulaTop(a, 1) + " B.SID" + desde + ClausulaLimite(a, 1), params)) return "";

  std::string sql = "SELECT " + ClausulaTop(a, kMaxAnalisisTope) + " B.SID, B.FECHA, B.PRUEBAS" + SqlCuentasEstado(a, "B") +
                    desde + " AND B.FECHA>" + IntToStr(FechaAEntero(Ahora() - kDiasInformes)) +
                    " ORDER BY B.FECHA DESC, B.SID" + ClausulaLimite(a, kMaxAnalisisTope);
  Escribe(sql);
  std::string html = Rellena(m.AplicaSustituciones(a.SinPruebas() ? kCabeceraInformesSinPruebas : kCabeceraInformes),
                             {"cablistado"});
  std::string fila = m.AplicaSustituciones(kFilaInforme);
  TDescripciones desc(m, a);
  db::Query q(m.Conexion(), sql, params, kMaxAnalisisTope);
  for (size_t n = 0; q.Next() && n < static_cast<size_t>(kMaxAnalisisTope); ++n) {
    long long sid = IntDef(q.Get(0), 0), fecha = IntDef(q.Get(1), 0);
    char letra = LetraEstado(IntDef(q.Get(3), 0), IntDef(q.Get(4), 0), IntDef(q.Get(5), 0));
    html += Rellena(fila, {ClaseFila(n), IconoEstado(letra), IntToStr(sid), FechaTexto(fecha),
                           PruebasHtml(m, a, desc, q.Get(2)), BotonInforme(desc, sid, fecha, "")});
  }
  return html;
}

std::string EtiquetaLista(TVIDUZADUDA& m, const std::string& etiqueta) {
  if (etiqueta == "LISTA") return PintaLista(m);
  if (etiqueta == "INFORMES") return ListaInformes(m);
  if (etiqueta == "CITAS") return ListaBuzon(m);
  if (etiqueta == "LISTAPET") return ListaPeticiones(m);
  if (etiqueta == "LISTAPETLT") return ListaPeticionesLT(m);
  return "";
}

// Where the reader is in the list, page x of y, from the list's first
// shown row and page size; a list without pages is one page. The whole of a
// list paged by the database is counted here, and only for pages that show
// the indicator.
std::string IndicadorPagina(TVIDUZADUDA& m) {
  const auto& filas = m.ListaResultados;
  if (filas.empty()) return std::string();
  long long total = static_cast<long long>(filas.size()), primera = 0, tam = m.TamPagina;
  if (tam <= 0) return "P\xE1gina 1 de 1";
  if (m.ListaPaginada) {
    primera = m.PrimeraFila;
    auto n = m.Conexion().Scalar("SELECT COUNT(*) FROM (" + m.ConsultaPaginada + ") T", m.ParametrosPaginada);
    total = std::min<long long>(std::max<long long>(IntDef(n.value_or("0"), 0), primera + 1), kMaxSinLimite);
  } else if (m.FechaDesde > 0 && m.FechaDesde < total) {
    primera = m.FechaDesde;
  }
  long long actual = (primera + tam - 1) / tam + 1;
  long long resto = std::max<long long>(total - primera - tam, 0);
  return "P\xE1gina " + IntToStr(actual) + " de " + IntToStr(actual + (resto + tam - 1) / tam);
}

}  // namespace vv
