#include "web/pages/Informes.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <string_view>

#include "kernel/Cifrado.h"
#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/KestoHTML.h"
#include "kernel/ListaValores.h"
#include "kernel/Nucleus.h"
#include "kernel/Traductor.h"
#include "kernel/Utiles.h"
#include "kernel/VariablesGuion.h"
#include "platform/Cp1252.h"
#include "platform/Digest.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/PdfCanvas.h"
#include "platform/PdfLibreria.h"
#include "platform/Vigilante.h"
#include "report/DMImprime.h"
#include "report/Parser.h"
#include "web/Auditoria.h"
#include "platform/OdbcTransaction.h"
#include "web/FicherosGenerados.h"
#include "web/Perfil.h"
#include "web/Viduzaduda.h"
#include "web/pages/GraficosPruebas.h"

namespace vv {

namespace {

// Bounds on what one request may ask for: further dates of the same analysis
// number and stored documents appended to one report.
constexpr size_t kMaxOtrasFechas = 60;
constexpr size_t kMaxAdjuntos = 200;

const char kNadaQueInformar[] = "\xA1Nada que informar!";

bool EsPendiente(char c) { return std::string_view("DFPRdr").find(c) != std::string_view::npos; }

std::string Hexadecimal(std::string_view texto) {
  static const char kDigitos[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : texto) {
    s += kDigitos[c >> 4];
    s += kDigitos[c & 15];
  }
  return s;
}

// The report file's name: the analysis and the time, as the laboratory has
// always named them, then 128 random bits so that a name cannot be guessed
// and two reports made in the same second never share a file.
std::string NombreInforme(long long sid, int fecha) {
  return Hexadecimal(std::to_string(sid) + "-" + std::to_string(fecha)) +
         FormateaFechaHora("yyyymmddhhnnss", Ahora()) + "-" + Lower(Hexadecimal(RandomBytes(16)));
}

std::string MensajeNoEncontrado(long long sid, int fecha) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "An\xE1lisis <%lld> - <%s> no encontrado", sid, TextoFecha(fecha).c_str());
  return buf;
}

// A patient (a code without a web user row) reaches a report only through
// its own record: a patient's session, the patient's analysis link or the
// number and record of one of its analyses, each checked before.
bool EsPaciente(const TUSRWEB& u) {
  return u.Tipo == TUSRWEB::kNinguno && u.FilaWebusr.has_value() && !*u.FilaWebusr;
}

// The user may see the analysis when a live ADATOS row of this number and
// date satisfies the user's access condition (for a patient, belongs to the
// patient instead: the profile a patient falls back on is the directory
// users' group, whose condition is not about the patient). It runs before
// anything else reads the analysis, so that a refused user learns nothing
// about whether it exists or is complete: missing and forbidden analyses get
// the same answer.
bool PuedeVerAnalisis(TVIDUZADUDA& m, long long sid, int fecha) {
  Tnucleus& k = m.Nucleo();
  const TUSRWEB& u = m.Usuario;
  db::Params p{std::to_string(sid), std::to_string(fecha)};
  std::string sql = "SELECT " + k.SqlTop(1) + " SID FROM ADATOS WHERE SID=? AND FECHA=?";
  if (!m.PidPaciente.empty()) {
    sql += " AND PID=?";
    p.push_back(m.PidPaciente);
  }
  if (!EsPaciente(u) && !Trim(u.Condicion).empty()) sql += " AND (" + u.Condicion + ")";
  if (!u.Valida) sql += " AND " + k.Ajustes().global + "<>'A'";
  sql += " AND BAJA=" + k.T3000();
  Escribe(sql);
  db::Query q(m.Conexion(), sql, p, 1);
  return q.Next();
}

void CompruebaAcceso(TVIDUZADUDA& m, long long sid, int fecha) {
  if (!PuedeVerAnalisis(m, sid, fecha)) throw Error("Acceso denegado al an\xE1lisis");
  Escribe("es ok");
}

void CompruebaVerInformes(TVIDUZADUDA& m) {
  if (m.Usuario.VerInformes) return;
  m.Depuracion = false;
  throw Error("Acceso denegado a los informes");
}

// The other dates of the analysis number: checked integer dates, at most
// kMaxOtrasFechas; a text that is not a date ends the list.
std::vector<int> OtrasFechas(const std::string& otros) {
  std::vector<int> fechas;
  size_t inicio = 0;
  while (inicio < otros.size() && fechas.size() < kMaxOtrasFechas) {
    size_t coma = otros.find(',', inicio);
    std::string parte = Trim(otros.substr(inicio, coma == std::string::npos ? std::string::npos : coma - inicio));
    if (parte.empty()) break;
    auto n = ParseInt(parte);
    if (!n || *n <= 0 || *n > 99991231) break;
    fechas.push_back(static_cast<int>(*n));
    if (coma == std::string::npos) break;
    inicio = coma + 1;
  }
  return fechas;
}

// The files of a report being made: the unsigned draft and the finished
// file waiting for its audit row, neither of which the web server or action
// "ft" serves, and the name the report is delivered under once its row is
// committed. A report that fails at any step, or whose row cannot be
// written, leaves none of them behind.
class FicherosEnCurso {
 public:
  explicit FicherosEnCurso(std::string ruta) : ruta_(std::move(ruta)) {
    for (const std::string& f : {ruta_, Borrador(), Firmado()}) vigilante::BorraAlVencer(f);
  }
  ~FicherosEnCurso() {
    if (!entregado_) std::remove(ruta_.c_str());
    std::remove(Borrador().c_str());
    std::remove(Firmado().c_str());
    for (const std::string& f : {ruta_, Borrador(), Firmado()}) vigilante::NoBorres(f);
  }
  FicherosEnCurso(const FicherosEnCurso&) = delete;
  FicherosEnCurso& operator=(const FicherosEnCurso&) = delete;
  const std::string& Ruta() const { return ruta_; }
  std::string Borrador() const { return ruta_ + ".bak"; }
  std::string Firmado() const { return ruta_ + ".tmp"; }
  void Entregado() { entregado_ = true; }

 private:
  std::string ruta_;
  bool entregado_ = false;
};

// ---- Steps of the report road ----

void GrupoDelCentro(TVIDUZADUDA& m, long long sid) {
  TUSRWEB& u = m.Usuario;
  if (!u.Grupo.empty() && u.Grupo != "LDAP") return;
  try {
    u.Grupo = m.Conexion()
                  .Scalar("SELECT CENTRO FROM CENTROS WHERE DESDE<=? AND HASTA>=?",
                          {std::to_string(sid), std::to_string(sid)})
                  .value_or("");
  } catch (const std::exception&) {
    Escribe("No existe centros!");
    u.ConLogo = true;
  }
}

bool Incompleto(TVIDUZADUDA& m) {
  Tnucleus& k = m.Nucleo();
  bool pendiente = std::any_of(k.Resultados.begin(), k.Resultados.end(),
                               [](const tResultado& r) { return EsPendiente(r.Estado); });
  if (!pendiente) return false;
  return m.Usuario.Completos == "S" || k.PendienteEnLista(k.Ajustes().DOBLE) >= 0;
}

void EjecutaGuionWeb(TVIDUZADUDA& m) {
  Tnucleus& k = m.Nucleo();
  k.FONDO.clear();
  std::string guion;
  try {
    guion = k.ValorConsulta("SELECT PROGRAMA1 FROM XPROCESOS WHERE PROCESO='WEB'");
  } catch (const std::exception&) {
    guion.clear();
  }
  if (guion.empty()) return;
  PreparaVariables(k);
  k.FIRMA = "[$FIRMA]";
  k.Contexto = "W";
  xTraductor t;
  t.DirFicheros = m.DirTmp;
  ConectaGuion(t, k);
  if (!t.Ejecuta(guion)) Escribe("Error " + t.Mensaje);
  k.Idioma = k.Variables[33];
}

// Stored-report shortcut: a KALDREN document stored with the analysis is the
// whole report, written to `ruta`. Only a real PDF counts; anything else
// takes the normal road. `firmado` tells whether it carries a signature of
// its own already.
bool InformeGuardado(TVIDUZADUDA& m, long long sid, int fecha, const std::string& ruta, bool& firmado) {
  try {
    Tnucleus& k = m.Nucleo();
    std::string datos = DecodificaDatos(k.LeeBlob(
        "SELECT DATOS FROM DOCUMENTOS WHERE SID=? AND FECHA=? AND PRUEBA='KALDREN' AND BAJA=" + k.T3000(),
        {std::to_string(sid), std::to_string(fecha)}));
    if (datos.rfind("%PDF-", 0) != 0) {
      if (!datos.empty()) Escribe("El informe guardado no es un PDF: se compone");
      return false;
    }
    GrabaFichero(ruta, datos);
    firmado = datos.find("/ByteRange") != std::string::npos && datos.find("/Sig") != std::string::npos;
    return true;
  } catch (const std::exception& e) {
    Escribe(std::string("Informe guardado: ") + e.what());
    std::remove(ruta.c_str());
    return false;
  }
}

void FirmaDeParametros(const ListaValores& p, pdf::DatosFirma& f) {
  f.pfx = p.Valor("PFX");
  f.clave = p.Valor("PFXPassword");
  f.razon = p.Valor("Razon");
  f.sitio = p.Valor("Sitio");
  f.contacto = p.Valor("Contacto");
}

// The general section's signing settings, which the script's PFX and
// PFXPASSWORD override.
void FirmaDeSeccion(TVIDUZADUDA& m, pdf::DatosFirma& f) {
  Escribe("params seccion");
  Tnucleus& k = m.Nucleo();
  ListaValores p(k.ValorConsulta("SELECT PARAMS FROM SECCION WHERE SECCION1=" + m.VacioSQL +
                                 " AND BAJA=" + k.T3000()));
  FirmaDeParametros(p, f);
  if (MayorQueBlanco(k.PFX)) f.pfx = k.PFX;
  if (MayorQueBlanco(k.PFXPASSWORD)) f.clave = k.PFXPASSWORD;
}

// The report model of the analysis: the destination named by DESTINO, else
// the first whose condition holds.
std::string EligeModelo(TVIDUZADUDA& m) {
  Escribe("destinos");
  Tnucleus& k = m.Nucleo();
  if (!MayorQueBlanco(k.DESTINO)) return ModeloPorCondicion(m);
  db::Query q(m.Conexion(), "SELECT CODIGO, MODELO FROM DESTINOS WHERE MODELO>' ' ORDER BY ORDEN, CODIGO");
  while (q.Next()) {
    if (q.Get(0) != k.DESTINO) continue;
    Escribe(q.Get(1) + ":" + q.Get(1));
    return q.Get(1);
  }
  return std::string();
}

// Header, footer and report parameters of the model, the language and the
// general section, with the signature marker replaced.
ModeloCabeceras PreparaModelo(TVIDUZADUDA& m, const std::string& modelo, pdf::DatosFirma& firma) {
  Tnucleus& k = m.Nucleo();
  TDMImprime& dm = m.Imprime();
  ModeloCabeceras r = LeeCabeceras(m, modelo);
  if (!r.pfx.empty()) FirmaDeParametros(ListaValores(r.parametros), firma);
  if (dm.Cabecera.empty() || k.Idioma == "DISBIOSIS") {
    db::Query q(m.Conexion(),
                "SELECT CABECERA, PIE FROM ISECCION WHERE SECCION1=" + m.VacioSQL + " AND IDIOMA=?", {k.Idioma}, 1);
    if (q.Next()) {
      if (!q.Get(0).empty()) dm.Cabecera = q.Get(0);
      if (!q.Get(1).empty()) dm.Pie = q.Get(1);
    }
  }
  if (dm.Cabecera.empty() || dm.Pie.empty()) {
    db::Query q(m.Conexion(),
                "SELECT CABECERA, PIE FROM SECCION WHERE SECCION1=" + m.VacioSQL + " AND BAJA=" + k.T3000(), {}, 1);
    if (q.Next()) {
      if (dm.Cabecera.empty()) dm.Cabecera = q.Get(0);
      if (dm.Pie.empty()) dm.Pie = q.Get(1);
    }
  }
  const char kMarca[] = "<!--FIRMAPDF-->";
  dm.Cabecera = ReemplazaTexto(dm.Cabecera, kMarca, k.FIRMA, kReemplazaTodo | kIgnoraMayusculas);
  dm.Pie = ReemplazaTexto(dm.Pie, kMarca, k.FIRMA, kReemplazaTodo | kIgnoraMayusculas);
  return r;
}

void Compone(TVIDUZADUDA& m, char tipo) {
  TDMImprime& dm = m.Imprime();
  dm.NoImprimir = NoImprimir(m);
  dm.ComponeInforme(false, tipo == 'E', true, false);
}

// A stored document to append: its test ("TEST@SAMPLE") and date.
struct Adjunto {
  int fecha = 0;
  std::string prueba;
  int posicion = 0;  // of its test among the report's results, 0 when absent
};

std::vector<Adjunto> ListaAdjuntos(TVIDUZADUDA& m, long long sid, int fecha, const std::vector<int>& otras) {
  std::vector<Adjunto> lista;
  try {
    db::Params p{std::to_string(sid)};
    std::string fechas = "?";
    p.push_back(std::to_string(fecha));
    for (int f : otras) {
      fechas += ",?";
      p.push_back(std::to_string(f));
    }
    db::Query q(m.Conexion(),
                "SELECT DISTINCT FECHA, PRUEBA FROM DOCUMENTOS WHERE SID=? AND PRUEBA<>'-' AND PRUEBA<>'KALDREN'"
                " AND FECHA IN (" + fechas + ") AND BAJA=" + m.Nucleo().T3000(),
                p);
    while (q.Next() && lista.size() < kMaxAdjuntos)
      lista.push_back({static_cast<int>(IntDef(q.Get(0), 0)), q.Get(1), 0});
  } catch (const std::exception& e) {
    Escribe(std::string("Documentos: ") + e.what());
    lista.clear();
  }
  return lista;
}

// Documents follow the report in the order of their tests in the report;
// positions compare as numbers.
void OrdenaAdjuntos(TVIDUZADUDA& m, std::vector<Adjunto>& lista) {
  Tnucleus& k = m.Nucleo();
  for (Adjunto& a : lista) {
    std::string codigo = a.prueba.find('@') == std::string::npos ? a.prueba + "@" : a.prueba;
    a.posicion = std::max(0, k.BuscaResultado(codigo));
  }
  std::stable_sort(lista.begin(), lista.end(), [](const Adjunto& x, const Adjunto& y) {
    if (x.posicion != y.posicion) return x.posicion < y.posicion;
    return x.prueba < y.prueba;
  });
}

void AnadeAdjuntos(TVIDUZADUDA& m, long long sid, const std::vector<Adjunto>& lista, const std::string& ruta) {
  for (const Adjunto& a : lista) {
    std::vector<std::string> documentos;
    try {
      db::Query q(m.Conexion(),
                  "SELECT DATOS FROM DOCUMENTOS WHERE SID=? AND FECHA=? AND PRUEBA=? AND PRUEBA<>'-' AND BAJA=" +
                      m.Nucleo().T3000(),
                  {std::to_string(sid), std::to_string(a.fecha), a.prueba});
      while (q.Next() && documentos.size() < kMaxAdjuntos) documentos.push_back(q.Get(0));
    } catch (const std::exception& e) {
      Escribe(std::string("Documentos: ") + e.what());
    }
    for (const std::string& datos : documentos) {
      try {
        pdf::AnadeDocumento(ruta, DecodificaDatos(datos));
      } catch (const std::exception& e) {
        Escribe("Documento " + a.prueba + " del " + std::to_string(a.fecha) + " no adjuntado: " + e.what());
      }
    }
  }
}

// The background sheet of a report: the model's or the script's sheet, else
// the centre's, else the laboratory's general one; none when the model says
// FONDOPDF=NO.
void PreparaFondo(TVIDUZADUDA& m, const ModeloCabeceras& modelo, HojaFondo& hoja) {
  Tnucleus& k = m.Nucleo();
  Escribe("Fondo: " + modelo.fondoPdf + " - " + k.FONDO);
  if (modelo.fondoPdf == "NO") return;
  std::string texto;
  try {
    if (MayorQueBlanco(k.FONDO)) {
      texto = TextoHoja(m, k.FONDO);
    } else {
      texto = TextoHoja(m, m.Usuario.Grupo);
      if (texto.empty()) texto = TextoHoja(m, "FONDOWEB");
    }
  } catch (const std::exception& e) {
    Escribe(std::string("Error en la hoja de fondo: ") + e.what());
    return;
  }
  PonHojaFondo(m, texto, hoja);
}

// The certificate file: a relative path is the program directory's and must
// not leave it.
std::string RutaCertificado(TVIDUZADUDA& m, const std::string& pfx) {
  if (!pfx.empty() && pfx[0] == '/') return pfx;
  if (!IsInsideDir(m.DirPrograma, pfx)) return std::string();
  return *CanonicalPath(pfx, m.DirPrograma);
}

// The signature's form, from the program's settings ([FIRMA] FORMATO): a
// PAdES baseline signature unless an installation whose readers expect the
// older form asks for PKCS7.
bool FirmaPades(TVIDUZADUDA& m) {
  IniFile ini;
  if (auto path = FindFileNoCase(m.DirPrograma, FicheroAjustes())) ini = IniFile::Load(*path);
  return Upper(Trim(ini.Lee("FIRMA", "FORMATO", "PADES"))) != "PKCS7";
}

// Signs the finished report `entrada` into `salida`. A failure leaves
// neither signed file nor report and raises the user's message.
void FirmaInforme(TVIDUZADUDA& m, const std::string& entrada, const std::string& salida, pdf::DatosFirma firma) {
  firma.pades = FirmaPades(m);
  std::remove(salida.c_str());
  int r = 0;
  std::string mensaje;
  std::string pfx = RutaCertificado(m, firma.pfx);
  if (pfx.empty()) {
    mensaje = "certificado fuera de la instalaci\xF3n o inexistente: " + firma.pfx;
  } else {
    firma.pfx = pfx;
    r = pdf::FirmaFichero(entrada, salida, firma, &mensaje);
  }
  std::remove(entrada.c_str());
  if (r == 1) return;
  Escribe("Error " + std::to_string(r) + " en fichero " + salida + "! " + mensaje);
  std::remove(salida.c_str());
  throw Error("No se ha podido firmar el informe");
}

// An analysis drawn in the report, to be audited and marked printed once the
// file is complete.
struct Dibujado {
  long long sid = 0;
  int fecha = 0;
  std::vector<MarcaImpreso> marcas;
  const char* modulo = kModuloInforme;
};

// Lays the document out and draws its pages after what the writer holds.
// A nothing-to-report analysis gives exactly one page.
void DibujaInforme(TVIDUZADUDA& m, const std::string& texto, bool nada) {
  TKestoHTML& kh = m.Kesto();
  kh.Texto = texto;
  kh.AltoPagina = static_cast<int>(PdfCanvas::kAltoPagina);
  kh.Compone();
  for (int i = 1; i <= kh.Paginas(); ++i) {
    if (i == 1 || !nada) kh.DibujaPagina(i, 0);
    if (i < kh.Paginas() && !nada) m.PDF().NewPage();
  }
}

}  // namespace

std::string DecodificaDatos(const std::string& texto) {
  if (texto.size() <= 3 || texto.compare(0, 3, "B64") != 0) return texto;
  Escribe("es base64");
  return DecodificaBase64(std::string_view(texto).substr(3));
}

HojaFondo::HojaFondo(TKestoHTML& p) : principal(p) {}

HojaFondo::~HojaFondo() {
  if (principal.Fondo == kesto.get()) principal.Fondo = nullptr;
}

std::string TextoHoja(TVIDUZADUDA& m, const std::string& item) {
  return m.Nucleo().ValorConsulta("SELECT LIBRE FROM LOCAL WHERE BLOQUE='HOJAS' AND ITEMS=?", {item});
}

void PonHojaFondo(TVIDUZADUDA& m, const std::string& texto, HojaFondo& hoja) {
  if (texto.empty()) return;
  try {
    hoja.motor = std::make_unique<TDMImprime>(m.Nucleo());
    TParser& p = hoja.motor->Parser();
    p.Limpia();
    p.SetPlantillaTexto(texto);
    p.Ejecuta();
    hoja.kesto = std::make_unique<TKestoHTML>();
    TKestoHTML& h = *hoja.kesto;
    PreparaInforme(h, m.PDF());
    h.Area = {0, 0, static_cast<int>(PdfCanvas::kAnchoPagina), static_cast<int>(PdfCanvas::kAltoPagina)};
    h.DirectoriosImagenes = {m.DirPrograma};
    // The sheet names the pictures its own engine read (logo, signatures).
    h.Fotos = &hoja.motor->Fotos();
    h.Texto = p.Salida();
    h.Compone();
    h.PiesEnPrimeraPagina();
    m.Kesto().Fondo = &h;
  } catch (const std::exception& e) {
    Escribe(std::string("Error en la hoja de fondo: ") + e.what());
    m.Kesto().Fondo = nullptr;
    hoja.kesto.reset();
    hoja.motor.reset();
  }
}

std::string ModeloPorCondicion(TVIDUZADUDA& m) {
  Tnucleus& k = m.Nucleo();
  db::Query q(m.Conexion(), "SELECT CODIGO, MODELO, PARAMETROS FROM DESTINOS WHERE MODELO>' ' ORDER BY ORDEN, CODIGO");
  while (q.Next()) {
    if (!k.CondicionAnalisis(ListaValores(q.Get(2)).Valor("CONDICION"))) continue;
    Escribe(q.Get(1) + ":" + q.Get(1));
    return q.Get(1);
  }
  return std::string();
}

ModeloCabeceras LeeCabeceras(TVIDUZADUDA& m, const std::string& modelo) {
  TDMImprime& dm = m.Imprime();
  ModeloCabeceras r;
  dm.Cabecera.clear();
  dm.Pie.clear();
  if (modelo.empty()) return r;
  db::Query q(m.Conexion(), "SELECT CABECERA, PIE, PARAMETROS FROM CABECERAS WHERE CODIGO=?", {modelo}, 1);
  if (!q.Next()) return r;
  dm.Cabecera = q.Get(0);
  dm.Pie = q.Get(1);
  r.parametros = q.Get(2);
  ListaValores p(r.parametros);
  r.fondoPdf = Upper(Trim(p.Valor("FONDOPDF")));
  r.pfx = p.Valor("PFX");
  dm.Parametros = r.parametros.find('=') == std::string::npos ? std::string() : r.parametros;
  return r;
}

std::vector<std::string> NoImprimir(TVIDUZADUDA& m) {
  std::vector<std::string> codigos;
  std::string texto = m.Nucleo().ValorConsulta("SELECT LIBRE FROM LOCAL WHERE BLOQUE='SISTEMA' AND ITEMS='NOIMPRIMIR'");
  for (const std::string& l : PartirLineas(texto))
    if (!Trim(l).empty()) codigos.push_back(Trim(l));
  return codigos;
}

void DibujaDocumento(TVIDUZADUDA& m, const std::string& html) {
  bool nada = html.find(kNadaQueInformar) != std::string::npos;
  DibujaInforme(m, nada ? ReemplazaTexto(html, kNadaQueInformar, "", 0) : html, nada);
}

void PreparaPDF(TVIDUZADUDA& m, const std::string& fichero) {
  Escribe("PDF: " + fichero);
  ListaValores margenes(
      m.Nucleo().ValorConsulta("SELECT LIBRE FROM CONSTS WHERE BLOQUE='SISTEMA' AND ITEMS='MARGENES'"));
  auto margen = [&](const char* nombre) {
    return static_cast<int>(std::clamp<long long>(IntDef(Trim(margenes.Valor(nombre)), 50), 0, 450));
  };
  PdfCanvas& pdf = m.NuevoPDF();
  // An archived report names what it is and who made it.
  pdf.Describe("Informe de laboratorio", m.Nucleo().Ajustes().Labo_Nombre);
  TKestoHTML& kh = m.Kesto();
  PreparaInforme(kh, pdf, margen("IZDO"), margen("DCHO"), margen("SUP"), margen("INF"));
  kh.DirectoriosImagenes = {m.DirPrograma};
  // The report names the pictures the request's engine keeps in memory.
  kh.Fotos = &m.Imprime().Fotos();
  kh.Fondo = nullptr;
}

std::vector<MarcaImpreso> ResultadosImpresos(TVIDUZADUDA& m) {
  static const std::string_view kDe = "GJVWvw", kA = "HhIYiy";
  Tnucleus& k = m.Nucleo();
  std::vector<MarcaImpreso> marcas;
  for (int n : m.Imprime().ResultadosImpresos()) {
    if (n <= 0 || static_cast<size_t>(n) > k.Resultados.size()) continue;
    tResultado& r = k.Resultados[static_cast<size_t>(n) - 1];
    size_t i = kDe.find(r.Estado);
    if (i != std::string_view::npos) r.Estado = kA[i];
    if (r.Estado != r.EstadoLeido) marcas.push_back({r.Prueba, r.Muestra, r.Estado});
  }
  return marcas;
}

// The marks reach the database in a few statements (results grouped by their
// new letter, a bounded number of results each), so that a report of
// thousands of results does not pay one write per result.
void ActualizaImpreso(TVIDUZADUDA& m, long long sid, int fecha, const std::vector<MarcaImpreso>& marcas) {
  Escribe("Actualiza Impreso");
  constexpr size_t kPorSentencia = 100;
  Tnucleus& k = m.Nucleo();
  std::string ahora = k.FechaSQL(Ahora());
  auto donde = [&](db::Params& p, const std::vector<const MarcaImpreso*>& grupo) {
    std::string sql = " WHERE SID=? AND FECHA=? AND BAJA=" + k.T3000() + " AND (";
    p.push_back(std::to_string(sid));
    p.push_back(std::to_string(fecha));
    for (size_t i = 0; i < grupo.size(); ++i) {
      sql += i ? " OR (PRUEBA=? AND MUESTRA=?)" : "(PRUEBA=? AND MUESTRA=?)";
      p.push_back(grupo[i]->prueba);
      p.push_back(grupo[i]->muestra);
    }
    return sql + ")";
  };
  std::map<char, std::vector<const MarcaImpreso*>> porLetra;
  for (const MarcaImpreso& r : marcas) porLetra[r.estado].push_back(&r);
  for (const auto& [letra, todas] : porLetra) {
    for (size_t i = 0; i < todas.size(); i += kPorSentencia) {
      std::vector<const MarcaImpreso*> grupo(todas.begin() + static_cast<long>(i),
                                             todas.begin() + static_cast<long>(std::min(todas.size(), i + kPorSentencia)));
      db::Params p{std::string(1, letra)};
      std::string sql = "UPDATE AVALOR SET STATUS=?" + k.MarcaModificacion() + donde(p, grupo);
      k.EjecutaSQL(sql, p);
      db::Params q{m.Usuario.CodigoAuditoria, ahora};
      sql = "UPDATE BVALOR SET QINF=?, FHINF=?" + donde(q, grupo);
      k.EjecutaSQL(sql, q);
    }
  }
}

// The built-in page of an analysis not yet complete: a page of the portal
// (language, title, head, a way back to the menu) when the installation
// gives none of its own.
const char* const kPaginaIncompleto =
    "<!DOCTYPE html>\r\n<html lang=\"es\"><head><meta charset=\"windows-1252\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>Resultados de Laboratorio - An\xE1lisis incompleto</title>"
    "<link rel=\"stylesheet\" href=\"public/estilo.css\"><script src=\"public/portal.js\"></script></head>\r\n"
    "<body><#CABECERA><main><div class=\"tarjeta\"><h2>An\xE1lisis <#SID> de <#FECHA> incompleto</h2>"
    "<p>El informe estar\xE1 disponible cuando el laboratorio valide todos sus resultados.</p>"
    "<form method=\"post\" action=\"varuvaro\"><input type=\"hidden\" name=\"ACCION\" value=\"MENU\">"
    "<input type=\"hidden\" name=\"SESIONID\" value=\"<#SESIONID>\"><button type=\"submit\">Volver al men\xFA</button>"
    "</form></div></main></body></html>";

std::string PaginaIncompleto(TVIDUZADUDA& m, const std::string& item) {
  Tnucleus& k = m.Nucleo();
  std::string texto = kPaginaIncompleto;
  std::string hoja = TextoHoja(m, item);
  if (!hoja.empty()) texto = hoja;
  if (!k.Idioma.empty()) {
    std::string propio =
        k.ValorConsulta("SELECT LIBRE FROM LOCAL WHERE BLOQUE=? AND ITEMS=?", {k.Idioma, item});
    if (!propio.empty()) texto = propio;
  }
  return texto;
}

namespace {

// The first steps of a report: the signature start value, the user's profile
// and centre, the access check, the analysis and its completeness. False when
// the incomplete page was left instead of a report.
bool AbreAnalisis(TVIDUZADUDA& m, long long sid, int fecha, char tipo) {
  Tnucleus& k = m.Nucleo();
  TUSRWEB& u = m.Usuario;
  PreparaVariables(k);
  k.FIRMA = "[$FIRMA]";
  if (u.ConLogo) Escribe("conlogo");
  CargaPerfil(m);
  GrupoDelCentro(m, sid);
  k.PFX.clear();
  k.PFXPASSWORD.clear();
  if (tipo == 'x') u.ConLogo = true;
  if (u.ConLogo) Escribe("conlogo");

  CompruebaAcceso(m, sid, fecha);
  if (!k.LeeAnalisis(std::to_string(sid), std::to_string(fecha))) throw Error(MensajeNoEncontrado(sid, fecha));
  if (Incompleto(m)) {
    m.HtmlGenerado = PaginaIncompleto(m, "INCOMPLETO");
    return false;
  }
  return true;
}

// Draws the loaded analysis and then each further date the user may see on
// the PDF writer, with the background sheet, and writes the file; answers
// the analyses drawn with their printed marks.
std::vector<Dibujado> EscribeInforme(TVIDUZADUDA& m, long long sid, int fecha, const std::vector<int>& otras,
                                     char tipo, const ModeloCabeceras& modelo, const std::string& ruta) {
  Tnucleus& k = m.Nucleo();
  TDMImprime& dm = m.Imprime();
  PreparaPDF(m, ruta);
  HojaFondo hoja(m.Kesto());
  if (m.Usuario.ConLogo) PreparaFondo(m, modelo, hoja);
  if (tipo == 'G') {
    // The graphs document stands instead of the report pages: it prints no
    // result, so it marks none printed; every analysis whose values it may
    // draw is audited as consulted.
    std::vector<Dibujado> dibujados{{sid, fecha, {}, kModuloGraficos}};
    GraficosPruebas(m, dm.CodigosImpresos(), [&](long long s, int f) {
      if (!PuedeVerAnalisis(m, s, f)) return false;
      dibujados.push_back({s, f, {}, kModuloGraficos});
      return true;
    });
    m.PDF().SaveToFile(ruta);
    return dibujados;
  }
  DibujaDocumento(m, dm.TextoInforme());

  std::vector<Dibujado> dibujados{{sid, fecha, ResultadosImpresos(m)}};
  for (int otra : otras) {
    // Every further date passes the same access check as the first.
    if (!PuedeVerAnalisis(m, sid, otra)) continue;
    if (!k.LeeAnalisis(std::to_string(sid), std::to_string(otra))) continue;
    m.PDF().NewPage();
    Compone(m, tipo);
    DibujaInforme(m, dm.TextoInforme(), false);
    dibujados.push_back({sid, otra, ResultadosImpresos(m)});
  }
  m.PDF().SaveToFile(ruta);
  Escribe("Informe escrito: " + std::to_string(m.PDF().PageCount()) + " p\xE1ginas");
  return dibujados;
}

// Delivers the finished file `listo` under the name `ruta`: the audit row
// of each analysis drawn and its printed marks are committed together
// first, and only then does the file take the name the user is sent. A row
// that cannot be written (a database held locked) delivers nothing and
// marks nothing; the caller's guard removes the file.
void Entrega(TVIDUZADUDA& m, const std::vector<Dibujado>& dibujados, const std::string& listo,
             const std::string& ruta) {
  {
    db::Transaction t(m.Conexion());
    for (const Dibujado& d : dibujados) {
      AnotaConsulta(m, d.sid, d.fecha, d.modulo);
      if (!d.marcas.empty()) ActualizaImpreso(m, d.sid, d.fecha, d.marcas);
    }
    t.Commit();
  }
  if (std::rename(listo.c_str(), ruta.c_str()) != 0) throw Error("No se ha podido guardar el informe");
  m.FicheroPDF = ruta;
}

}  // namespace

void GeneraInforme(TVIDUZADUDA& m, long long sid, int fecha, const std::string& anteriores, char tipo) {
  m.HtmlGenerado = "*";
  CompruebaVerInformes(m);
  std::string nombre = NombreInforme(sid, fecha);
  m.CodigoInforme = nombre;
  if (!AbreAnalisis(m, sid, fecha, tipo)) return;

  EjecutaGuionWeb(m);
  Escribe("Analisis " + std::to_string(sid) + " - " + std::to_string(fecha));
  Escribe(m.Usuario.Valida ? "Impvalidados 1" : "no impvalidados");
  m.Imprime().ImprimeValidados = m.Usuario.Valida;

  FicherosEnCurso enCurso(m.DirPDF + nombre + ".pdf");
  const std::string borrador = enCurso.Borrador();
  // The archived report is signed as a composed one would be, so the model
  // is chosen first: the signing settings are the model's.
  pdf::DatosFirma firma;
  FirmaDeSeccion(m, firma);
  ModeloCabeceras modelo = PreparaModelo(m, EligeModelo(m), firma);
  bool yaFirmado = false;
  std::vector<Dibujado> dibujados;
  if (InformeGuardado(m, sid, fecha, borrador, yaFirmado)) {
    Escribe("Informe guardado");
    // A stored report signed already keeps its own signature untouched.
    if (yaFirmado) firma.pfx.clear();
    dibujados.push_back({sid, fecha, {}});
  } else {
    Escribe("dos: " + std::to_string(sid) + ":" + std::to_string(fecha));
    Compone(m, tipo);
    std::vector<int> otras = OtrasFechas(anteriores);
    std::vector<Adjunto> adjuntos = ListaAdjuntos(m, sid, fecha, otras);
    OrdenaAdjuntos(m, adjuntos);
    if (!anteriores.empty()) Escribe("otros:" + anteriores);
    dibujados = EscribeInforme(m, sid, fecha, otras, tipo, modelo, borrador);
    if (!adjuntos.empty()) {
      AnadeAdjuntos(m, sid, adjuntos, borrador);
      Escribe("Documentos adjuntados");
    }
  }
  std::string listo = borrador;
  if (!firma.pfx.empty()) {
    listo = enCurso.Firmado();
    FirmaInforme(m, borrador, listo, firma);
    Escribe("Informe firmado");
  }
  // Only a complete (and signed) file with its audit rows counts as delivered.
  Entrega(m, dibujados, listo, enCurso.Ruta());
  ++m.InformesEntregados;
  enCurso.Entregado();
}

void EntregaDocumento(TVIDUZADUDA& m, long long sid, int fecha, const std::string& prueba) {
  CompruebaVerInformes(m);
  Tnucleus& k = m.Nucleo();
  FicherosEnCurso enCurso(m.DirPDF + ParteAleatoria() + ".pdf");
  CargaPerfil(m);
  CompruebaAcceso(m, sid, fecha);
  if (!k.LeeAnalisis(std::to_string(sid), std::to_string(fecha))) throw Error(MensajeNoEncontrado(sid, fecha));
  Escribe("Analisis " + std::to_string(sid) + " - " + std::to_string(fecha));
  std::string datos = DecodificaDatos(
      k.LeeBlob("SELECT DATOS FROM DOCUMENTOS WHERE SID=? AND FECHA=? AND PRUEBA=? AND BAJA=" + k.T3000(),
                {std::to_string(sid), std::to_string(fecha), prueba}));
  if (datos.empty()) throw Error("No existe documento");
  GrabaFichero(enCurso.Borrador(), datos);
  Entrega(m, {{sid, fecha, {}, kModuloDocumento}}, enCurso.Borrador(), enCurso.Ruta());
  enCurso.Entregado();
}

}  // namespace vv
