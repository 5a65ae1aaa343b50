#include "web/pages/Envios.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string_view>
#include <thread>
#include <vector>

#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "kernel/Utiles.h"
#include "platform/Cp1252.h"
#include "platform/Digest.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/Odbc.h"
#include "platform/OdbcTransaction.h"
#include "platform/PdfCanvas.h"
#include "report/DMImprime.h"
#include "web/Auditoria.h"
#include "web/Perfil.h"
#include "web/Plantillas.h"
#include "web/Viduzaduda.h"
#include "web/pages/Informes.h"

namespace vv {

namespace {

// Bounds on what one request does. A batch typesets every analysis and waits
// half a second after each, so a day's work of a busy centre (a few hundred)
// takes minutes; a start of sends inserts one row per analysis of the last
// hundred days.
constexpr size_t kMaxLote = 300;
constexpr size_t kMaxInicio = 5000;
constexpr long kMaxDia = 300;
constexpr int kDiasInicio = 100;
constexpr auto kPausaLote = std::chrono::milliseconds(500);

const char kSinAnalisis[] = "Ning\xFAn an\xE1lisis encontrado";
const char kAccesoDenegado[] = "Acceso denegado";
// The page around the administrator's start of sends and day list: a page of
// the portal, with its language, title, head and a way back to the menu.
const char kCabeceraPagina[] =
    "<!DOCTYPE html>\r\n<html lang=\"es\"><head><meta charset=\"windows-1252\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>Resultados de Laboratorio - Env\xEDos a centros</title>"
    "<link rel=\"stylesheet\" type=\"text/css\" href=\"public/css/estilo.css\">"
    "<script src=\"public/portal.js\"></script></head>\r\n"
    "<body><#CABECERA><main class=\"ancho\"><div class=\"tarjeta\"><h2>Env\xEDos a centros</h2>\r\n";
const char kPiePagina[] =
    "\r\n<form method=\"post\" action=\"varuvaro\"><input type=\"hidden\" name=\"ACCION\" value=\"MENU\">"
    "<input type=\"hidden\" name=\"SESIONID\" value=\"<#SESIONID>\"><button type=\"submit\">Volver al men\xFA</button>"
    "</form></div></main></body></html>";

// Letters that mean a pending result; the printed ones are EsInformado's.
const char kPendientesSQL[] = "('D','F','P','R','d','r')";
const char kImpresosSQL[] = "('H','h','I','Y','i','y')";

// The centre whose sends this session may see or change: its own group, or
// for the administrator the centre it names. Patients, sessions without a
// group and users without the right to download reports have none.
std::string CentroDeEnvios(TVIDUZADUDA& m, const std::string& pedido) {
  const TUSRWEB& u = m.Usuario;
  std::string centro = Upper(Trim(pedido));
  if (u.Tipo == TUSRWEB::kAdministrador) {
    if (centro.empty()) centro = Upper(Trim(u.Grupo));
  } else {
    std::string propio = Upper(Trim(u.Grupo));
    bool ajeno = !centro.empty() && centro != propio;
    if (u.Tipo == TUSRWEB::kNinguno || propio.empty() || ajeno || !u.DerechoEstado) {
      Escribe("Env\xEDos de otro centro: " + Recorta(u.Codigo) + " pide " + Recorta(centro));
      throw Error(kAccesoDenegado);
    }
    centro = propio;
  }
  if (centro.empty() || centro.size() > 10) throw Error(kAccesoDenegado);
  return centro;
}

// A code as part of a file name: letters and digits stay, every other byte
// becomes "_" and its two hexadecimal digits, so that no code can step out
// of the pdf folder and two codes never give the same name.
std::string ParteNombre(std::string_view codigo) {
  static const char kDigitos[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : codigo) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      s += static_cast<char>(c);
    } else {
      s += '_';
      s += kDigitos[c >> 4];
      s += kDigitos[c & 15];
    }
  }
  return s;
}

std::string Hexadecimal(std::string_view bytes) {
  static const char kDigitos[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += kDigitos[c >> 4];
    s += kDigitos[c & 15];
  }
  return s;
}

// The batch file's name starts with the user, the centre, the date and the
// state, as the laboratory names batches, and ends with 128 random bits so
// that nobody can guess another user's batch.
std::string PrefijoLote(const TUSRWEB& u, const std::string& centro, int fecha, char estado) {
  return ParteNombre(u.Codigo) + "-" + ParteNombre(centro) + "-" + std::to_string(fecha) + estado + "-";
}

bool EsHexadecimal(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The batch of this prefix made minutes ago, still in the pdf folder (the
// dispatcher purges it three minutes after it was made); empty when none.
std::string LoteExistente(TVIDUZADUDA& m, const std::string& prefijo) {
  for (const std::string& ruta : MatchMask(m.DirPDF, prefijo + "*.pdf")) {
    std::string nombre = BaseName(ruta);
    if (nombre.size() != prefijo.size() + 32 + 4 || nombre.compare(0, prefijo.size(), prefijo) != 0) continue;
    if (!EsHexadecimal(std::string_view(nombre).substr(prefijo.size(), 32))) continue;
    return m.DirPDF + nombre;
  }
  return std::string();
}

struct FilaLote {
  long long sid = 0;
  int fecha = 0;
};

// The analyses of state "A": those of the date the user may see (with
// printed-only users, those already passed by the laboratory), each either
// marked H as a whole or without a pending result.
std::vector<FilaLote> FilasDelDia(TVIDUZADUDA& m, int fecha) {
  Tnucleus& k = m.Nucleo();
  const TUSRWEB& u = m.Usuario;
  const std::string& global = k.Ajustes().global;
  std::string sql = "SELECT A.SID, A.FECHA FROM ADATOS A WHERE A.FECHA=? AND A.BAJA=" + k.T3000();
  if (!Trim(u.Condicion).empty()) sql += " AND (" + u.Condicion + ")";
  if (!u.Valida) sql += " AND A." + global + "<>'A'";
  sql += " AND (A." + global + "='H' OR NOT EXISTS (SELECT 1 FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA"
         " AND V.BAJA=" + k.T3000() + " AND V.STATUS IN " + kPendientesSQL + ")) ORDER BY A.FECHA, A.SID";
  std::vector<FilaLote> filas;
  db::Query q(m.Conexion(), sql, {std::to_string(fecha)}, static_cast<long>(kMaxLote) + 1);
  while (q.Next()) filas.push_back({IntDef(q.Get(0), 0), static_cast<int>(IntDef(q.Get(1), 0))});
  return filas;
}

// The centre's rows of a state: "C" complete and not yet sent, "R" sent,
// any other letter all; a date restricts them to that day.
std::vector<FilaLote> FilasDelCentro(TVIDUZADUDA& m, const std::string& centro, int fecha, char estado) {
  std::string sql = "SELECT SID, FECHA FROM ENVIOSWEB WHERE CENTRO=?";
  db::Params p{centro};
  if (estado == 'C') sql += " AND COMPLETO=1 AND ENVIADO<>1";
  if (estado == 'R') sql += " AND ENVIADO=1";
  if (fecha > 0) {
    sql += " AND FECHA=?";
    p.push_back(std::to_string(fecha));
  }
  sql += " ORDER BY FECHA, SID";
  std::vector<FilaLote> filas;
  db::Query q(m.Conexion(), sql, p, static_cast<long>(kMaxLote) + 1);
  while (q.Next()) filas.push_back({IntDef(q.Get(0), 0), static_cast<int>(IntDef(q.Get(1), 0))});
  return filas;
}

// A batch holds every analysis it names, up to kMaxLote. Beyond that the
// complete ones not yet sent go in turns: the rest stay unsent and make the
// next batch once the status page has confirmed this one. Any other batch
// would always repeat the same first analyses, so it is refused with the way
// out.
void LimitaLote(std::vector<FilaLote>& filas, char estado) {
  if (filas.size() <= kMaxLote) return;
  if (estado == 'C') {
    Escribe("Env\xEDo limitado a " + std::to_string(kMaxLote) + " an\xE1lisis");
    filas.resize(kMaxLote);
    return;
  }
  throw Error("El env\xEDo re\xFA" "ne m\xE1s de " + std::to_string(kMaxLote) +
              " an\xE1lisis: pida los informes de un solo d\xED" "a");
}

// The centre's rows reach only analyses the user may see: a row of an
// analysis outside the user's access condition prints nothing.
bool PuedeVer(TVIDUZADUDA& m, const FilaLote& f) {
  Tnucleus& k = m.Nucleo();
  const TUSRWEB& u = m.Usuario;
  std::string sql = "SELECT " + k.SqlTop(1) + " SID FROM ADATOS WHERE SID=? AND FECHA=? AND BAJA=" + k.T3000();
  if (!Trim(u.Condicion).empty()) sql += " AND (" + u.Condicion + ")";
  if (!u.Valida) sql += " AND " + k.Ajustes().global + "<>'A'";
  db::Query q(m.Conexion(), sql, {std::to_string(f.sid), std::to_string(f.fecha)}, 1);
  return q.Next();
}

// An analysis drawn in the batch, to be audited and marked once the file is
// complete.
struct Dibujado {
  FilaLote fila;
  std::vector<MarcaImpreso> marcas;
};

// Typesets one loaded analysis after what the batch holds: the model of the
// first destination whose condition holds, the laboratory's general sheet as
// background for users with letterhead.
void DibujaAnalisis(TVIDUZADUDA& m, bool primero) {
  TDMImprime& dm = m.Imprime();
  dm.ImprimeValidados = m.Usuario.Valida;
  ModeloCabeceras modelo = LeeCabeceras(m, ModeloPorCondicion(m));
  dm.NoImprimir = NoImprimir(m);
  dm.ComponeInforme(false, false, true, false);
  HojaFondo hoja(m.Kesto());
  if (m.Usuario.ConLogo && modelo.fondoPdf != "NO") PonHojaFondo(m, TextoHoja(m, "FONDOWEB"), hoja);
  if (!primero) m.PDF().NewPage();
  DibujaDocumento(m, dm.TextoInforme());
}

// Draws every row that loads and that the user may see; rows that do not
// load are skipped without a page and not counted.
std::vector<Dibujado> DibujaLote(TVIDUZADUDA& m, const std::vector<FilaLote>& filas) {
  Tnucleus& k = m.Nucleo();
  std::vector<Dibujado> dibujados;
  for (size_t i = 0; i < filas.size(); ++i) {
    const FilaLote& f = filas[i];
    if (!PuedeVer(m, f) || !k.LeeAnalisis(std::to_string(f.sid), std::to_string(f.fecha))) {
      Escribe("An\xE1lisis " + std::to_string(f.sid) + " - " + std::to_string(f.fecha) + " no cargado");
      continue;
    }
    // The rest between analyses is for the database after a report's work;
    // a row that does not load gave it none.
    if (!dibujados.empty()) std::this_thread::sleep_for(kPausaLote);
    Escribe("Analisis " + std::to_string(f.sid) + " - " + std::to_string(f.fecha));
    DibujaAnalisis(m, dibujados.empty());
    dibujados.push_back({f, ResultadosImpresos(m)});
  }
  return dibujados;
}

// The batch marks of a "C" batch, the printed marks, the audit rows and the
// file's final name, all or nothing: a mark or an audit row never stands for
// a file that was not delivered, nor a file for marks or rows that were not
// written.
void EntregaLote(TVIDUZADUDA& m, const std::string& centro, char estado, const std::vector<Dibujado>& dibujados,
                 const std::string& temporal, const std::string& ruta) {
  Tnucleus& k = m.Nucleo();
  db::Transaction t(m.Conexion());
  std::string ahora = k.FechaSQL(Ahora());
  // A group that logs in with its own key has no audit code of a person:
  // the batch is then its own, as in the login audit.
  const TUSRWEB& u = m.Usuario;
  std::string quien = u.CodigoAuditoria.empty() ? u.Codigo : u.CodigoAuditoria;
  for (const Dibujado& d : dibujados) {
    if (estado == 'C')
      k.EjecutaSQL("UPDATE ENVIOSWEB SET ENVIADO=-1, QUIEN=?, CUANDO=? WHERE CENTRO=? AND SID=? AND FECHA=?",
                   {quien, ahora, centro, std::to_string(d.fila.sid), std::to_string(d.fila.fecha)});
    ActualizaImpreso(m, d.fila.sid, d.fila.fecha, d.marcas);
    AnotaConsulta(m, d.fila.sid, d.fila.fecha);
  }
  if (std::rename(temporal.c_str(), ruta.c_str()) != 0) throw Error("No se ha podido guardar el env\xEDo de informes");
  try {
    t.Commit();
  } catch (...) {
    std::remove(ruta.c_str());
    throw;
  }
}

// Removes the batch being written unless it was delivered.
class TemporalLote {
 public:
  explicit TemporalLote(std::string ruta) : ruta_(std::move(ruta)) {}
  ~TemporalLote() { std::remove(ruta_.c_str()); }
  TemporalLote(const TemporalLote&) = delete;
  TemporalLote& operator=(const TemporalLote&) = delete;
  const std::string& Ruta() const { return ruta_; }

 private:
  std::string ruta_;
};

void AvisoSinAnalisis(TVIDUZADUDA& m) {
  m.Aviso = kSinAnalisis;
  m.HtmlSalida = ProducePlantilla(m, "aviso.htm");
}

bool EsLetra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool FechaValida(int fecha) { return fecha > 0 && fecha <= 99991231 && EnteroAFecha(fecha) != 0; }

}  // namespace

void InformeLote(TVIDUZADUDA& m, int fecha, char estado) {
  if (!EsLetra(estado)) throw Error("Estado de env\xEDo no v\xE1lido");
  if (fecha != 0 && !FechaValida(fecha)) throw Error("Fecha de env\xEDo no v\xE1lida");
  CargaPerfil(m);
  std::string centro = CentroDeEnvios(m, m.ListCampos.Valor("CODIGO"));
  if (!m.Usuario.VerInformes) throw Error("Acceso denegado a los informes");

  std::string prefijo = PrefijoLote(m.Usuario, centro, fecha, estado);
  std::string hecho = LoteExistente(m, prefijo);
  if (!hecho.empty()) {
    Escribe("Env\xEDo ya hecho: " + hecho);
    m.FicheroPDF = hecho;
    return;
  }
  std::vector<FilaLote> filas = estado == 'A' ? FilasDelDia(m, fecha) : FilasDelCentro(m, centro, fecha, estado);
  LimitaLote(filas, estado);
  if (filas.empty()) return AvisoSinAnalisis(m);

  std::string nombre = prefijo + Hexadecimal(RandomBytes(16)) + ".pdf";
  TemporalLote temporal(m.DirPDF + "~" + nombre);
  PreparaPDF(m, temporal.Ruta());
  std::vector<Dibujado> dibujados = DibujaLote(m, filas);
  if (dibujados.empty()) return AvisoSinAnalisis(m);
  m.PDF().SaveToFile(temporal.Ruta());
  Escribe("Env\xEDo escrito: " + std::to_string(dibujados.size()) + " an\xE1lisis, " +
          std::to_string(m.PDF().PageCount()) + " p\xE1ginas");
  EntregaLote(m, centro, estado, dibujados, temporal.Ruta(), m.DirPDF + nombre);
  m.FicheroPDF = m.DirPDF + nombre;
  ++m.InformesEntregados;
}

namespace {

// The WEBGRUPOS access condition of a centre; a centre without a group row
// is not one.
std::string CondicionCentro(TVIDUZADUDA& m, const std::string& centro) {
  auto parametros = m.Conexion().Scalar("SELECT PARAMETROS FROM WEBGRUPOS WHERE CODIGO=?", {centro});
  if (!parametros) throw Error("Centro desconocido: " + Recorta(centro));
  return Trim(SettingsText(*parametros).Valor("SQLWHERE"));
}

std::string Donde(const std::string& condicion) { return condicion.empty() ? "" : " AND (" + condicion + ")"; }

// Puts the centre's analyses of the last hundred days in its table of sends:
// complete when no result is pending, already sent when every result is
// printed. The old rows go and the new come in one transaction, so a
// failure leaves the centre's sends as they were.
std::string IniciaCentro(TVIDUZADUDA& m, const std::string& centro, const std::string& condicion) {
  Tnucleus& k = m.Nucleo();
  db::Connection& cn = m.Conexion();
  const std::string& global = k.Ajustes().global;
  std::string desde = std::to_string(FechaAEntero(Ahora() - kDiasInicio));
  std::string vivos = "A." + global + "='A' AND A.FECHA>? AND A.BAJA=" + k.T3000() + Donde(condicion);
  std::string html;
  std::vector<int> fechas;
  {
    db::Query q(cn, "SELECT DISTINCT A.FECHA FROM ADATOS A WHERE " + vivos + " ORDER BY A.FECHA DESC", {desde},
                kDiasInicio + 1);
    while (q.Next()) fechas.push_back(static_cast<int>(IntDef(q.Get(0), 0)));
  }
  for (int f : fechas) html += TextoFecha(f) + "<br>";

  struct Fila {
    long long sid;
    int fecha, completo, enviado;
  };
  std::vector<Fila> filas;
  bool limitado = false;
  {
    std::string cuenta =
        "(SELECT COUNT(*) FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA AND V.BAJA=" + k.T3000();
    db::Query q(cn,
                "SELECT A.SID, A.FECHA, " + cuenta + " AND V.STATUS IN " + kPendientesSQL + "), " + cuenta +
                    " AND (V.STATUS IS NULL OR V.STATUS NOT IN " + kImpresosSQL + ")) FROM ADATOS A WHERE " + vivos +
                    " ORDER BY A.FECHA DESC, A.SID",
                {desde}, static_cast<long>(kMaxInicio) + 1);
    while (q.Next()) {
      if (filas.size() == kMaxInicio) {
        limitado = true;
        break;
      }
      int completo = IntDef(q.Get(2), 1) == 0 ? 1 : 0;
      int enviado = completo == 1 && IntDef(q.Get(3), 1) == 0 ? 1 : 0;
      filas.push_back({IntDef(q.Get(0), 0), static_cast<int>(IntDef(q.Get(1), 0)), completo, enviado});
    }
  }
  db::Transaction t(cn);
  cn.Execute("DELETE FROM ENVIOSWEB WHERE CENTRO=?", {centro});
  for (const Fila& f : filas) {
    char linea[96];
    std::snprintf(linea, sizeof linea, "%lld - %s<br>", f.sid, TextoFecha(f.fecha).c_str());
    html += linea;
    cn.Execute("INSERT INTO ENVIOSWEB (CENTRO, FECHA, SID, COMPLETO, ENVIADO, QUIEN, CUANDO) VALUES (?, ?, ?, ?, ?, '', " +
                   k.T3000() + ")",
               {centro, std::to_string(f.fecha), std::to_string(f.sid), std::to_string(f.completo),
                std::to_string(f.enviado)});
  }
  if (limitado)
    html += "<p>S\xF3lo se han iniciado los " + std::to_string(kMaxInicio) + " an\xE1lisis m\xE1s recientes</p>";
  t.Commit();
  return html;
}

// The centre's analyses of one day, as a list.
std::string AnalisisDelDia(TVIDUZADUDA& m, const std::string& condicion, int fecha) {
  Tnucleus& k = m.Nucleo();
  std::string html = "<table class=\"listado\" cellspacing=\"0\" cellpadding=\"4\">";
  html += "<tr class=\"cablistado\"><td>An\xE1lisis</td><td>Fecha</td>";
  std::string columnas;
  for (int i = 0; i < 10; ++i) {
    html += "<td>DEMO" + std::to_string(i) + "</td>";
    columnas += ", DEMO" + std::to_string(i);
  }
  html += "</tr>";
  db::Query q(m.Conexion(),
              "SELECT " + k.SqlTop(kMaxDia) + " SID, FECHA" + columnas + " FROM ADATOS WHERE BAJA=" + k.T3000() +
                  " AND FECHA=?" + Donde(condicion) + " ORDER BY FECHA DESC, SID",
              {std::to_string(fecha)}, kMaxDia);
  size_t n = 0;
  while (q.Next()) {
    html += std::string("<tr class=\"") + (n++ % 2 == 0 ? "impar" : "par") + "\">";
    html += "<td align=\"right\">" + std::to_string(IntDef(q.Get(0), 0)) + "</td>";
    html += "<td align=\"right\">" + TextoFecha(static_cast<int>(IntDef(q.Get(1), 0))) + "</td>";
    for (int i = 0; i < 10; ++i) html += "<td>" + EscapaHTML(q.Get(2 + i)) + "</td>";
    html += "</tr>";
  }
  // Closed here, so what the page puts after the list stays after it.
  return html + "</table>";
}

}  // namespace

void IniciaEnvios(TVIDUZADUDA& m) {
  std::string tipo = Upper(Trim(m.ListCampos.Valor("TIPO")));
  if (tipo != "BTNINI" && tipo != "BTNACC") throw Error("Operaci\xF3n de env\xEDos no v\xE1lida");
  std::string centro = CentroDeEnvios(m, m.ListCampos.Valor("CODIGO"));
  std::string condicion = CondicionCentro(m, centro);
  std::string cuerpo;
  if (tipo == "BTNINI") {
    Escribe("Inicia env\xEDos de " + centro);
    cuerpo = IniciaCentro(m, centro, condicion);
  } else {
    std::string texto = m.ListCampos.Valor("FECHA");
    int fecha = LeeFecha(texto);
    if (!FechaValida(fecha)) throw Error("Fecha no v\xE1lida: " + Recorta(texto));
    cuerpo = AnalisisDelDia(m, condicion, fecha);
  }
  // Only the page's own frame holds tags; the rows are data and stay as they are.
  auto etiquetas = [&](const std::string& nombre, const ParametrosEtiqueta& p) {
    return PageProducerHTMLTag(m, nombre, p);
  };
  m.HtmlSalida = SustituyeEtiquetas(kCabeceraPagina, etiquetas) + cuerpo + SustituyeEtiquetas(kPiePagina, etiquetas);
}

void ConfirmaInicioEnvios(TVIDUZADUDA& m) {
  std::string centro = Upper(Trim(m.ListCampos.Valor("CODIGO")));
  m.HtmlSalida = kCabeceraPagina + std::string("<p class=\"mensaje\" role=\"alert\">") + EscapaTexto(m.MensajeError) +
                 "</p><form method=\"post\" action=\"varuvaro\">"
                 "<input type=\"hidden\" name=\"ACCION\" value=\"GRUPOINI\">"
                 "<input type=\"hidden\" name=\"TIPO\" value=\"BTNINI\">"
                 "<input type=\"hidden\" name=\"CODIGO\" value=\"" + EscapaTexto(centro) + "\">"
                 "<input type=\"hidden\" name=\"SESIONID\" value=\"" + EscapaTexto(m.Usuario.SesionId) + "\">"
                 "<button type=\"submit\">Iniciar los env\xEDos del centro " + EscapaTexto(centro) +
                 "</button></form>" + kPiePagina;
}

}  // namespace vv
