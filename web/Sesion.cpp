#include "web/Sesion.h"

#include <sys/random.h>
#include <sys/time.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>

#include "kernel/Fechas.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "web/Auditoria.h"
#include "web/ListCampos.h"
#include "platform/Log.h"
#include "web/Login.h"
#include "web/Perfil.h"
#include "web/TokenFormulario.h"
#include "web/Viduzaduda.h"

namespace vv {

namespace {

constexpr size_t kMaxFicheroSesion = 64 * 1024;
constexpr size_t kMaxSesionId = 200;
// Longest request mark (ACCIONID, INTRANET) a session keeps: the token is a
// number below 1000 and INTRANET a flag, so anything longer is not theirs.
constexpr size_t kMaxMarcaSesion = 20;
const char* const kAnonimo = "ANONIMO.";
const char* const kXsid = "XSID";
// The mark a session closed with Salir leaves beside where its file was.
const char* const kSalida = ".SALIDA";

// Now to the microsecond, with its integer date and time. The age of a
// session compares this with the whole seconds stored in the file, so two
// requests within the same second still see a positive age.
struct Instante {
  double t = 0;
  int fecha = 0;
  int hora = 0;
};

Instante AhoraPreciso() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::time_t s = tv.tv_sec;
  std::tm tm{};
  localtime_r(&s, &tm);
  Instante i;
  i.fecha = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
  i.hora = tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec;
  i.t = CodificaFechaHora(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec) +
        tv.tv_usec / 86400e6;
  return i;
}


std::string Cortado(const std::string& s) { return s.size() > 40 ? s.substr(0, 40) : s; }

// Date-time of the stored FECHA and HORA; raises on texts that are not a
// valid integer date and time.
double FechaHoraGuardada(const std::string& f, const std::string& h) {
  auto fecha = ParseInt(f);
  auto hora = ParseInt(h);
  if (!fecha || !hora || *fecha < 1 || *fecha > 99991231 || *hora < 0 || *hora > 235959)
    throw Error("fecha u hora");
  if (*hora % 100 > 59 || *hora / 100 % 100 > 59) throw Error("hora");
  double d = EnteroAFecha(static_cast<int>(*fecha));
  if (d == 0) throw Error("fecha");
  return d + EnteroAHora(static_cast<int>(*hora));
}

int TipoGuardado(const TListCampos& d) {
  long long t = IntDef(d.Valor("TUSR"), -1);
  return t >= -1 && t <= 4 ? static_cast<int>(t) : -1;
}

std::string Si(bool b) { return b ? "S" : ""; }

// A request mark as the session keeps it: empty when it is too long to be one.
std::string Marca(const TVIDUZADUDA& m, std::string_view nombre) {
  std::string v = m.ListCampos.Valor(nombre);
  return v.size() <= kMaxMarcaSesion ? v : std::string();
}

// The first keys of every session file: who, from where, when, and the
// request's own marks.
TListCampos InicioSesion(const TVIDUZADUDA& m, const std::string& usr, const std::string& desc, const std::string& ip,
                         const Instante& ahora, int tipo) {
  TListCampos l;
  l.Pon("USR", usr);
  l.Pon("DESCUSR", desc);
  l.Pon("IP", ip);
  l.Pon("FECHA", IntToStr(ahora.fecha));
  l.Pon("HORA", IntToStr(ahora.hora));
  l.Pon("TUSR", IntToStr(tipo));
  l.Pon("ACCIONID", Marca(m, "ACCIONID"));
  l.Pon("INTRANET", Marca(m, "INTRANET"));
  if (m.CitaActual != 0) l.Pon("CITA", IntToStr(m.CitaActual));
  return l;
}

// The profile keys a session keeps: condition, group, list columns, forms.
void PerfilSesion(const TUSRWEB& u, TListCampos& l) {
  l.Pon("CONDICION", u.Condicion);
  l.Pon("COMPLETOS", u.Completos);
  l.Pon("GRUPO", u.Grupo);
  l.Pon("DEMOSL", u.DemosL);
  l.Pon("MODELO1", u.Modelo1);
  l.Pon("MODELO2", u.Modelo2);
  l.Pon("MODELO3", u.Modelo3);
  l.Pon("PROPIAS", Si(u.Propias));
}

// The session file of the current user, keys in their fixed order.
TListCampos LineasSesion(const TVIDUZADUDA& m, const std::string& ip, const Instante& ahora) {
  const TUSRWEB& u = m.Usuario;
  TListCampos l = InicioSesion(m, u.Codigo, u.Descripcion, ip, ahora, u.Tipo);
  l.Pon("IMPRESO", Si(u.Impreso));
  l.Pon("VERINFORMES", u.VerInformes ? "S" : "I");
  PerfilSesion(u, l);
  for (size_t i = 0; i < u.Demo.size(); ++i) l.Pon("DEMO" + std::to_string(i), u.Demo[i]);
  l.Pon("VALIDA", Si(u.Valida));
  l.Pon("CONLOGO", Si(u.ConLogo));
  l.Pon("DIRECTO", u.Directo);
  l.Pon(kCampoToken, m.TokenSesion);
  return l;
}

// Saves the lines as the session file of Usuario.SesionId, unless that is the
// anonymous profile or an identifier that cannot name a file.
void Graba(TVIDUZADUDA& m, const TListCampos& l) {
  const std::string& id = m.Usuario.SesionId;
  if (id == kXsid || !SesionIdValida(id)) return;
  MakeDir(m.DirSesion);
  std::string texto = TextoSesion(l);
  // A file the next request would refuse to read is never written.
  if (texto.size() > kMaxFicheroSesion) throw Error("Sesi\xF3n demasiado grande para " + Recorta(id));
  if (!WriteFileAtomic(m.DirSesion + id + ".AUTH", texto, kModoPrivado))
    throw Error("No se puede grabar la sesi\xF3n " + id);
}

// Fills Usuario from a session file already read (step of the check that
// may raise: every failure there is a date-format refusal).
void CargaDatos(TVIDUZADUDA& m, const TListCampos& d) {
  TUSRWEB& u = m.Usuario;
  u.Codigo = d.Valor("USR");
  m.CitaActual = IntDef(d.Valor("CITA"), 0);
  u.Descripcion = d.Valor("DESCUSR");
  u.Condicion = d.Valor("CONDICION");
  u.Completos = d.Valor("COMPLETOS");
  u.Grupo = d.Valor("GRUPO");
  u.DemosL = d.Valor("DEMOSL");
  u.Modelo1 = d.Valor("MODELO1");
  u.Modelo2 = d.Valor("MODELO2");
  u.Modelo3 = d.Valor("MODELO3");
  for (size_t i = 0; i < u.Demo.size(); ++i) u.Demo[i] = d.Valor("DEMO" + std::to_string(i));
  u.Impreso = d.Valor("IMPRESO").starts_with('S');
  u.Propias = d.Valor("PROPIAS").starts_with('S');
  u.ConLogo = d.Valor("CONLOGO") == "S";
}

// The request token: a negative ACCIONID stands for the stored one; a
// request carrying the stored token repeats the previous one.
void Token(TVIDUZADUDA& m, const TListCampos& d) {
  std::string guardado = d.Valor("ACCIONID");
  if (IntDef(m.ListCampos.Valor("ACCIONID"), 0) < 0) m.ListCampos.Pon("ACCIONID", guardado);
  std::string pedido = m.ListCampos.Valor("ACCIONID");
  m.Usuario.Repetida = !pedido.empty() && pedido == guardado;
  m.Usuario.AccionId = IntToStr(NumeroAleatorio(1000));
}

// Checks the age of a session read from its file and loads it. The anonymous
// profile has no age of its own (its clock is now) and is accepted.
bool CompruebaYCarga(TVIDUZADUDA& m, const TListCampos& d, bool anonimo, const Instante& ahora,
                     std::string& mensaje) {
  std::string f = anonimo ? IntToStr(ahora.fecha) : d.Valor("FECHA");
  std::string h = anonimo ? IntToStr(ahora.hora) : d.Valor("HORA");
  bool aceptada = true;
  try {
    double edad = ahora.t - FechaHoraGuardada(f, h);
    if (!anonimo && (edad <= 0 || edad * 1440.0 >= m.Tiempo)) {
      aceptada = false;
      double min = std::round(edad * 1440.0);
      long long n = min > INT_MAX ? INT_MAX : (min < INT_MIN ? INT_MIN : static_cast<long long>(min));
      char buf[80];
      std::snprintf(buf, sizeof buf, "Tiempo de conexi\xF3n excedido (%lld min)", n);
      mensaje = buf;
    }
    Token(m, d);
    if (!m.ListCampos.Existe("INTRANET")) m.ListCampos.Pon("INTRANET", d.Valor("INTRANET"));
    CargaDatos(m, d);
  } catch (const std::exception&) {
    mensaje = "Formato de fecha u hora incorrecto: " + Cortado(f) + " " + Cortado(h);
    return false;
  }
  return aceptada;
}

// A login: the login chain, the profile, the audit row and a new session.
bool Login(TVIDUZADUDA& m, const std::string& clave, const std::string& ip, std::string& mensaje) {
  SettingsText ajustes = LeeAjustesLogin(m);
  int codigo = LoginCadena(m, clave, ip, ajustes);
  if (codigo == kLoginAceptado) CargaPerfil(m);
  // A wrong key of a known account has its row already, written with its count.
  bool registrado = codigo != kLoginAceptado && m.Usuario.FalloRegistrado
                        ? true
                        : RegistraAcceso(m, ip, codigo == kLoginAceptado ? kAccesoCorrecto : kAccesoFallido);
  m.Usuario.SesionId = NuevoSesionId(m.Usuario.Codigo);
  if (codigo != kLoginAceptado) {
    mensaje = MensajeLogin(codigo);
    return false;
  }
  if (!registrado) {
    mensaje = kAccesoSinRegistro;
    return false;
  }
  return true;
}

}  // namespace

void Aleatorio(void* buf, size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ssize_t r = getrandom(p, n, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw Error("No hay fuente de n\xFAmeros aleatorios");
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
}

bool SesionIdValida(std::string_view id) {
  if (id.empty() || id.size() > kMaxSesionId || id.find("..") != std::string_view::npos) return false;
  for (unsigned char c : id)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

int NumeroAleatorio(int n) {
  if (n <= 1) return 0;
  // Rejection keeps every value equally likely.
  const uint32_t limite = UINT32_MAX - UINT32_MAX % static_cast<uint32_t>(n);
  uint32_t r = 0;
  do Aleatorio(&r, sizeof r);
  while (r >= limite);
  return static_cast<int>(r % static_cast<uint32_t>(n));
}

std::string NuevoSesionId(const std::string& codigo) {
  Instante ahora = AhoraPreciso();
  unsigned char azar[16];
  Aleatorio(azar, sizeof azar);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08d%06d_", ahora.fecha, ahora.hora);
  std::string id = buf + codigo + "_";
  for (unsigned char b : azar) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    id += buf;
  }
  return id;
}

bool LeeFicheroSesion(const std::string& ruta, TListCampos& datos) {
  datos.Limpia();
  if (!FileExists(ruta) || IsDirectory(ruta)) return false;
  auto texto = ReadWholeFile(ruta);
  if (!texto || texto->size() > kMaxFicheroSesion) return false;
  std::vector<std::string> lineas = SplitLines(*texto);
  for (auto& l : lineas) l = TrimRight(l);
  size_t ini = 0, fin = lineas.size();
  while (ini < fin && lineas[ini].empty()) ++ini;
  while (fin > ini && lineas[fin - 1].empty()) --fin;
  for (size_t i = ini; i < fin; ++i) {
    size_t eq = lineas[i].find('=');
    if (eq == std::string::npos) datos.Anade(lineas[i], "");
    else datos.Anade(lineas[i].substr(0, eq), lineas[i].substr(eq + 1));
  }
  return true;
}

std::string TextoSesion(const TListCampos& lineas) {
  std::string t;
  for (const auto& [nombre, valor] : lineas.Lineas()) {
    if (valor.empty()) continue;
    std::string v = valor;
    for (char& c : v)
      if (c == '\r' || c == '\n') c = ' ';
    t += nombre + "=" + v + "\r\n";
  }
  return t;
}

bool ValidaSesion(TVIDUZADUDA& m, const std::string& clave, const std::string& ip, std::string& mensaje) {
  TUSRWEB& u = m.Usuario;
  u.Tipo = TUSRWEB::kNinguno;
  mensaje.clear();
  if (m.Accion == "ACCESO" || u.SesionId.empty()) {
    if (!Login(m, clave, ip, mensaje)) return false;
    m.TokenSesion = NuevoTokenFormulario();
    Graba(m, LineasSesion(m, ip, AhoraPreciso()));
    return true;
  }

  TListCampos datos;
  bool anonimo = false;
  if (SesionIdValida(u.SesionId) && LeeFicheroSesion(m.DirSesion + u.SesionId + ".AUTH", datos)) {
    u.Tipo = TipoGuardado(datos);
    Escribe("leido " + IntToStr(u.Tipo));
    u.VerInformes = datos.Valor("VERINFORMES") != "I";
    u.Valida = datos.Valor("VALIDA") == "S";
    u.ConLogo = datos.Valor("CONLOGO") == "S";
    u.Directo = datos.Valor("DIRECTO");
    // A session written before forms carried a code gets one now.
    m.TokenSesion = datos.Valor(kCampoToken);
    if (m.TokenSesion.empty()) m.TokenSesion = NuevoTokenFormulario();
  } else if (LeeFicheroSesion(m.DirSesion + kAnonimo, datos)) {
    anonimo = true;
    u.Tipo = TipoGuardado(datos);
    u.SesionId = kXsid;
  } else if (m.CatalogoLibre && StartsWithNoCase(m.Accion, "CATALOGO")) {
    u.Tipo = TUSRWEB::kAutomatico;
    u.Codigo = "AUTO";
    u.Condicion = "PID<>\"\"";
    u.Completos.clear();
    return true;
  } else {
    mensaje = "Sesi\xF3n no registrada";
    return false;
  }

  Instante ahora = AhoraPreciso();
  if (!CompruebaYCarga(m, datos, anonimo, ahora, mensaje)) return false;
  Graba(m, LineasSesion(m, ip, ahora));
  return true;
}

void CierraSesion(TVIDUZADUDA& m) {
  const std::string& id = m.Usuario.SesionId;
  if (id == kXsid || !SesionIdValida(id)) return;
  if (std::remove((m.DirSesion + id + ".AUTH").c_str()) != 0) return;
  Escribe("Sesion cerrada " + Cortado(id));
  WriteWholeFile(m.DirSesion + id + kSalida, "");
}

void GuardaCitaSesion(TVIDUZADUDA& m) {
  const std::string& id = m.Usuario.SesionId;
  if (id == kXsid || !SesionIdValida(id)) return;
  TListCampos datos;
  if (!LeeFicheroSesion(m.DirSesion + id + ".AUTH", datos)) return;
  datos.Pon("CITA", IntToStr(m.CitaActual));
  Graba(m, datos);
}

bool SesionSalida(const TVIDUZADUDA& m) {
  const std::string& id = m.Usuario.SesionId;
  return id != kXsid && SesionIdValida(id) && FileExists(m.DirSesion + id + kSalida);
}

void GrabaSesionPaciente(TVIDUZADUDA& m) {
  TUSRWEB& u = m.Usuario;
  Instante ahora = AhoraPreciso();
  u.SesionId = NuevoSesionId(m.PidActual);
  TListCampos l = InicioSesion(m, m.PidActual, m.PidActual, m.IPCliente, ahora, TUSRWEB::kNinguno);
  l.Pon("IMPRESO", "S");
  l.Pon("VERINFORMES", u.VerInformes ? "S" : "I");
  if (m.ListCampos.Valor("INTRANET") == "1") PerfilSesion(u, l);
  l.Pon("VALIDA", "S");
  l.Pon("CONLOGO", "S");
  l.Pon("DIRECTO", u.Directo);
  m.TokenSesion = NuevoTokenFormulario();
  l.Pon(kCampoToken, m.TokenSesion);
  Graba(m, l);
}

}  // namespace vv
