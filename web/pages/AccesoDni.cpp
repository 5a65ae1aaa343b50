#include "web/pages/AccesoDni.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "kernel/Cifrado.h"
#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/Nucleus.h"
#include "kernel/Utiles.h"
#include "platform/Correo.h"
#include "platform/Cp1252.h"
#include "platform/Digest.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "web/ClaveUsuario.h"
#include "web/Esperas.h"
#include "web/Login.h"
#include "web/Plantillas.h"
#include "web/Sesion.h"
#include "web/Viduzaduda.h"
#include "web/pages/Correo.h"
#include "web/pages/Eventos.h"
#include "web/pages/Listas.h"

namespace vv {

namespace {

const char* const kTablaA = "WEBDniAcceso";
const char* const kTablaB = "WEBDniAccesoB";
constexpr size_t kMaxDni = 20;
constexpr size_t kMaxEmail = 80;
constexpr size_t kMaxClave = 64;
// Random bytes of a confirmation code: the code alone opens the account.
constexpr size_t kAzarConfirmacion = 16;
// A confirmation code is good for six hours.
constexpr long long kValidezConfirmacion = 6 * 3600;
constexpr long kMaxFilasLista = 1000;

using Reemplazos = std::vector<std::pair<std::string, std::string>>;

// The items of a list separated by `sep` (CAMPOS, a listed report's fields).
std::vector<std::string> Split(const std::string& texto, char sep) {
  std::vector<std::string> r(1);
  for (char c : texto) {
    if (c == sep) r.emplace_back();
    else r.back().push_back(c);
  }
  return r;
}

// A page file of the program's directory with its placeholders replaced by
// the escaped values; the page is the whole answer.
std::string Pagina(TVIDUZADUDA& m, const std::string& nombre, const Reemplazos& r) {
  auto ruta = FindFileNoCase(m.DirPrograma, nombre);
  if (!ruta) throw Error("Falta la p\xE1gina " + nombre);
  std::string texto = LeeFichero(*ruta);
  for (const auto& [marca, valor] : r) texto = ReemplazaTexto(texto, marca, valor, kReemplazaTodo);
  return texto;
}

std::string PaginaDni(TVIDUZADUDA& m, const std::string& nombre, const std::string& dni) {
  return Pagina(m, nombre, {{"[DNI]", EscapaTexto(dni)}});
}

// An account confirmed and with no confirmation pending: the link came back
// after it was used (a second click, the mail opened again). Sites laid out
// before that page existed keep answering with the mismatch page.
std::string PaginaEnlaceUsado(TVIDUZADUDA& m) {
  return FindFileNoCase(m.DirPrograma, "UsadoDNI.htm") ? "UsadoDNI.htm" : "NoCoincideDNI.htm";
}

// An identity number as the tables keep it: letters and digits only, so it
// can also name the patient's session file.
bool DniBienFormado(const std::string& dni) {
  if (dni.size() < 2 || dni.size() > kMaxDni) return false;
  for (char c : dni)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The registration row of a patient: this laboratory's table first, then the
// outside centres' (B mode).
struct Registro {
  bool existe = false;
  bool modoB = false;
  std::string pwd, email, confirmante, host;
  bool confirmado = false;  // intentos not null
  long long intentos = 0;
  const char* Tabla() const { return modoB ? kTablaB : kTablaA; }
};

Registro LeeRegistro(TVIDUZADUDA& m, const std::string& dni) {
  Registro r;
  for (const char* tabla : {kTablaA, kTablaB}) {
    bool b = tabla == kTablaB;
    db::Query q(m.Conexion(),
                std::string("select pwd,email,intentos,confirmante") + (b ? ",HOST" : "") + " from " + tabla +
                    " where dni=?",
                {dni}, 1);
    if (!q.Next()) continue;
    r.existe = true;
    r.modoB = b;
    r.pwd = Trim(q.Get(0));
    r.email = Trim(q.Get(1));
    r.confirmado = !q.IsNull(2) && !Trim(q.Get(2)).empty();
    r.intentos = IntDef(Trim(q.Get(2)), 0);
    r.confirmante = Trim(q.Get(3));
    if (b) r.host = Trim(q.Get(4));
    return r;
  }
  return r;
}

// Updates and inserts of the registration tables never stop the page: a
// failure is logged and the page shown all the same.
void EjecutaSinError(TVIDUZADUDA& m, const std::string& sql, const db::Params& p) {
  try {
    m.Conexion().Execute(sql, p);
  } catch (const std::exception& e) {
    Escribe(std::string("Error en ") + sql + ": " + e.what());
  }
}

std::string AhoraTexto(const char* patron) { return FormateaFechaHora(patron, Ahora()); }

// A confirmation code: the time it was made, ":", and 128 random bits. The
// time lets the confirmation tell its age; the random part is what only the
// mail's reader knows.
std::string NuevaConfirmacion() {
  unsigned char azar[kAzarConfirmacion];
  Aleatorio(azar, sizeof azar);
  static const char* d = "0123456789ABCDEF";
  std::string s = AhoraTexto("yyyymmddhhnnss") + ":";
  for (unsigned char c : azar) s += d[c >> 4], s += d[c & 15];
  return s;
}

// Seconds since a code was made; -1 when its time is not one.
long long EdadConfirmacion(const std::string& codigo) {
  if (codigo.size() < 15 || codigo[14] != ':') return -1;
  for (size_t i = 0; i < 14; ++i)
    if (codigo[i] < '0' || codigo[i] > '9') return -1;
  auto num = [&](size_t a, size_t n) { return static_cast<int>(IntDef(codigo.substr(a, n), 0)); };
  int anio = num(0, 4), mes = num(4, 2), dia = num(6, 2), h = num(8, 2), mi = num(10, 2), se = num(12, 2);
  if (mes < 1 || mes > 12 || dia < 1 || dia > 31 || h > 23 || mi > 59 || se > 59) return -1;
  double dias = Ahora() - CodificaFechaHora(anio, mes, dia, h, mi, se);
  return static_cast<long long>(dias * 86400.0 + 0.5);
}

// The width of the password column: an older schema's narrow column keeps
// the short key form, never a cut one.
size_t AnchoPwd(TVIDUZADUDA& m, const char* tabla) {
  try {
    return db::Query(m.Conexion(), std::string("select pwd from ") + tabla + " where 1=0").ColumnSize(0);
  } catch (const std::exception&) {
    return 40;
  }
}

std::string GuardaClave(TVIDUZADUDA& m, const char* tabla, const std::string& dni, const std::string& clave) {
  size_t ancho = AnchoPwd(m, tabla);
  return ClaveGuardada(m.DirPrograma, dni, Upper(clave), ancho == 0 ? SIZE_MAX : ancho);
}

bool PareceClave(const std::string& guardada) {
  if (EsClaveFuerte(guardada)) return true;
  if (guardada.size() != 8) return false;
  for (char c : guardada)
    if (!((c >= '2' && c <= '9') || (c >= 'A' && c <= 'H'))) return false;
  return true;
}

// The typed password against the stored key (a strong key of the password
// lower-cased; an old one of either case, as keys were made with it
// upper-cased before) or, for rows older than keys, a password kept as it was
// typed, letter case ignored. Whatever the row holds, even nothing, the check
// costs one derivation, so that its time tells nothing about the row.
bool ClaveCorrecta(TVIDUZADUDA& m, const Registro& r, const std::string& dni, const std::string& clave,
                   bool& enClaro) {
  enClaro = false;
  if (!clave.empty() && EsClaveFuerte(r.pwd)) return ClaveCoincide(r.pwd, dni, Lower(clave), "");
  std::string sal = ClavesDeInstalacion(m.DirPrograma).sal;
  bool correcta = !clave.empty() && !r.pwd.empty() &&
                  (ClaveUsuario(dni, Lower(clave), sal) == r.pwd || ClaveUsuario(dni, Upper(clave), sal) == r.pwd);
  enClaro = !correcta && !clave.empty() && !PareceClave(r.pwd) && EqualsNoCase(r.pwd, clave);
  DerivacionFicticia(clave);
  return correcta || enClaro;
}

// A new password waits in the session folder, beside the lock-out files,
// until the mail that asked for it is confirmed: the registration row keeps
// the key that works until then, and the tables keep their columns.
std::string RutaClavePendiente(TVIDUZADUDA& m, const std::string& dni) {
  static const char* d = "0123456789abcdef";
  std::string h = HmacSha256("clave pendiente", dni), r = m.DirSesion + "accesos/N_";
  for (size_t i = 0; i < 16; ++i) r += d[static_cast<unsigned char>(h[i]) >> 4], r += d[h[i] & 15];
  return r;
}

// The pending key of the confirmation code, if that code is the one it waits for.
std::optional<std::string> ClavePendiente(TVIDUZADUDA& m, const std::string& dni, const std::string& conf) {
  auto t = ReadWholeFile(RutaClavePendiente(m, dni));
  if (!t) return std::nullopt;
  size_t nl = t->find('\n');
  if (nl == std::string::npos || t->substr(0, nl) != conf) return std::nullopt;
  return Trim(t->substr(nl + 1));
}

// The e-mail address of a request: one plain mailbox, nothing that could add
// a line to the mail job.
bool EmailValido(const std::string& email) {
  return email.size() <= kMaxEmail && email.find('@') != std::string::npos && email.find('@') > 0 &&
         mail::ValidAddress(email);
}

// Builds the confirmation mail from WEBMAIL.txt and sends it; raises when it
// could not be sent, before anything is saved.
// A new password's mail has its own text where the installation has one
// (WEBMAILCLAVE.txt: the old password keeps working until it is confirmed).
void EnviaConfirmacion(TVIDUZADUDA& m, const std::string& dni, const std::string& email, const std::string& conf,
                       bool nuevaClave = false) {
  if (!CorreoPermitido(m, dni, email))
    throw Error("No se ha enviado el correo de confirmaci\xF3n: ya se enviaron en la \xFAltima hora los permitidos "
                "para este DNI o esta direcci\xF3n. Int\xE9ntelo de nuevo m\xE1s tarde.");
  auto ruta = nuevaClave ? FindFileNoCase(m.DirPrograma, "WEBMAILCLAVE.txt") : std::nullopt;
  if (!ruta) ruta = FindFileNoCase(m.DirPrograma, "WEBMAIL.txt");
  if (!ruta) throw Error("Falta el fichero WEBMAIL.txt");
  std::string trabajo = LeeFichero(*ruta);
  for (const auto& [marca, valor] : Reemplazos{{"[DNI]", dni}, {"[EMAIL]", email}, {"[CONF]", conf}})
    trabajo = ReemplazaTexto(trabajo, marca, valor, kReemplazaTodo);
  if (!EnviaCorreo(m, trabajo))
    throw Error("No se ha podido enviar el correo de confirmaci\xF3n. Int\xE9ntelo de nuevo m\xE1s tarde.");
}

std::string PaginaEnvio(TVIDUZADUDA& m, const std::string& dni, const std::string& email) {
  // The code travels only by mail: whoever asked may not be the mailbox's owner.
  return Pagina(m, "EnvioDNI.htm", {{"[DNI]", EscapaTexto(dni)}, {"[EMAIL]", EscapaTexto(email)}, {"[CONFIRMA]", ""}});
}

std::string NombrePaciente(TVIDUZADUDA& m, const std::string& dni) {
  db::Query q(m.Conexion(), "select APE1,APE2,NOMBRE from paciente where pid=? and baja=" + LiteralVivo(m), {dni}, 1);
  if (!q.Next()) return "";
  return Trim(q.Get(0)) + " " + Trim(q.Get(1)) + ", " + Trim(q.Get(2));
}

std::string Estado(TVIDUZADUDA& m, const std::string& sid, const std::string& fecha) {
  db::Query q(m.Conexion(), "select STATUS from AVALOR where SID=? and FECHA=? and BAJA=" + LiteralVivo(m),
              {sid, fecha}, 5000);
  int total = 0, pendientes = 0, impresos = 0;
  while (q.Next()) {
    std::string s = Trim(q.Get(0));
    char c = s.empty() ? ' ' : s[0];
    ++total;
    if (std::string("DFPRdr").find(c) != std::string::npos) ++pendientes;
    if (std::string("HIYiy").find(c) != std::string::npos) ++impresos;
  }
  if (pendientes == total) return "N";
  if (impresos == total) return "I";
  if (pendientes > 0) return "P";
  return "C";
}

std::string Imagen(char estado) {
  switch (estado) {
    case 'B': return "<img src=\"public/images/Candado.png\" alt=\"Bloqueado\">";
    case 'C': return "<img src=\"public/images/ok.png\" alt=\"Completo\">";
    case 'I': return "<img src=\"public/images/printer.png\" alt=\"Impreso\">";
    case 'P': return "<img src=\"public/images/kok.png\" alt=\"En curso\">";
    default: return "<img src=\"public/images/ko.png\" alt=\"Pendiente\">";
  }
}

std::string Fila(const std::string& clase, const std::string& imagen, const std::string& sid, int fecha,
                 const std::string& celdas) {
  return "<tr class=\"" + clase + "\" valign=\"top\"><td align=\"center\">" + imagen + "</td><td align=\"right\">" +
         EscapaTexto(sid) + "</td><td align=\"right\">" + EscapaTexto(TextoFecha(fecha)) + "</td><td>&nbsp;</td>" +
         celdas + "</tr>\r\n";
}

std::string ListaPropia(TVIDUZADUDA& m, const std::string& dni, const std::string& sesion) {
  SettingsText ajustes;
  try {
    ajustes = SettingsText(
        m.Conexion().Scalar("SELECT LIBRE FROM LOCAL WHERE BLOQUE=? AND ITEMS=?", {"SISTEMA", "WEBDNI"}).value_or(""));
  } catch (const std::exception& e) {
    Escribe(std::string("WEBDNI: ") + e.what());
  }
  std::vector<int> campos;
  for (const std::string& c : Split(ajustes.Valor("CAMPOS"), ',')) {
    long long n = IntDef(Trim(c), -1);
    if (n >= 0 && n < 100) campos.push_back(static_cast<int>(n));
  }
  // FILTRO is the installation's own SQL; the identity number is a parameter.
  std::string sql = "select sid,fecha,pruebas,bloqueado,demos from adatos where pid=? " + ajustes.Valor("FILTRO") +
                    " and baja=" + LiteralVivo(m) + " order by fecha desc";
  Escribe(sql);
  std::string clave = ClavesDeInstalacion(m.DirPrograma).enlace;
  db::Query q(m.Conexion(), sql, {dni}, kMaxFilasLista);
  std::string lista;
  int i = 0;
  for (; q.Next(); ++i) {
    std::string sid = Trim(q.Get(0)), fecha = Trim(q.Get(1));
    std::string estado = Trim(q.Get(3)) == "1" ? "B" : Estado(m, sid, fecha);
    SettingsText demos(q.Get(4));
    std::string celdas;
    for (int c : campos) celdas += "<td>" + EscapaTexto(demos.Valor(std::to_string(c))) + "</td>";
    if (estado == "C" || estado == "I")
      celdas += BotonInformeEnlace("INFORMEWEB", CodigoEnlace(IntDef(sid, -1), static_cast<int>(IntDef(fecha, -1)), clave),
                             "", sesion, sid);
    else
      celdas += estado == "B" ? "<td>&nbsp;</td>" : "<td>-</td>";
    lista += Fila(i % 2 == 0 ? "par" : "impar", Imagen(estado[0]), sid, static_cast<int>(IntDef(fecha, 0)), celdas);
  }
  Escribe("Filas: " + std::to_string(i));
  return lista;
}

// The reports of an outside centre, through the external reports service.
std::string ListaServicio(TVIDUZADUDA& m, const std::string& dni, const std::string& centro,
                          const std::string& sesion, std::string& nombre) {
  TEventos ev(m);
  if (!ev.Configurado()) return "";
  ev.ObtenListado(dni, centro);
  if (nombre.size() < 5) nombre = ev.Apellidos + ", " + ev.Nombre;
  std::string clave = ClavesDeInstalacion(m.DirPrograma).enlace, lista;
  for (auto it = ev.Lista.rbegin(); it != ev.Lista.rend(); ++it) {
    std::vector<std::string> p = Split(*it, '|');
    if (p.size() < 4) continue;
    std::string fecha = p[0].substr(0, 8), sid = Trim(p[1]);
    static const char* const estados = "?NPCI";
    long long e = IntDef(Trim(p[3]), 0);
    std::string enlace = BotonInformeEnlace(
        "INFORMESGLAC", CodigoEnlace(IntDef(sid, -1), static_cast<int>(IntDef(fecha, -1)), clave), centro, sesion, sid);
    lista += Fila("", Imagen(e >= 1 && e <= 4 ? estados[e] : 'N'), sid, static_cast<int>(IntDef(fecha, 0)), enlace);
  }
  return lista;
}

// Records an event of the identity-number access and counts password failures.
void RegistraDNILog(TVIDUZADUDA& m, const std::string& dni, const std::string& tipo) {
  const std::string sql = "insert into WEBDNILOG (dni,alta,tipo) values (?,?,?)";
  Escribe(sql + " [" + Recorta(dni) + ", " + tipo + "]");
  EjecutaSinError(m, sql, {dni, m.Nucleo().FechaSQL(Ahora()), tipo});
  Registro r = LeeRegistro(m, dni);
  long long n;
  if (tipo == "Entrada") n = 0;
  else if (!r.confirmado) return;
  else n = r.intentos + 1;
  // The count enters as a checked integer: a number column on every database.
  for (const char* tabla : {kTablaA, kTablaB})
    EjecutaSinError(m, std::string("update ") + tabla + " set intentos=" + std::to_string(n) + " where dni=?", {dni});
}

}  // namespace

std::string RegistraDNI(TVIDUZADUDA& m, const std::string& dniDado, const std::string& clave, const std::string& email,
                        const std::string& codigo, const std::string& publi) {
  std::string dni = Upper(Trim(dniDado));
  if (!EmailValido(email))
    return Pagina(m, "NoERROR.htm", {{"[ERROR]", EscapaTexto("Email \"" + email + "\" err\xF3neo")}});
  // An unknown number gets the answer of a wrong code, and counts alike.
  bool formado = DniBienFormado(dni);
  bool bloqueado = PacienteBloqueado(m, formado ? dni : std::string());
  auto rechazo = [&] {
    AnotaIntentoPaciente(m, formado ? dni : std::string(), false, bloqueado);
    return PaginaDni(m, "NoCodigoAcceso.htm", dni);
  };
  if (!formado || bloqueado) return rechazo();
  std::vector<std::string> codigos;
  bool modoB = false;
  {
    db::Query q(m.Conexion(), "select pwd from paciente where pid=? and baja=" + LiteralVivo(m), {dni}, 100);
    while (q.Next()) codigos.push_back(q.Get(0));
  }
  if (codigos.empty()) {
    db::Query q(m.Conexion(), "select numero from WEBDniAccesoB where dni=?", {dni}, 100);
    while (q.Next()) codigos.push_back(q.Get(0));
    modoB = !codigos.empty();
  }
  // This laboratory's identity numbers carry their check letter.
  // Access codes are short: wrong ones count against the number like wrong
  // passwords, and a number in a wait takes no more guesses.
  if (codigos.empty() || (!modoB && !DNIValido(dni)) || codigos[0].empty() || codigos[0] != codigo) return rechazo();
  if (clave.empty() || clave.size() > kMaxClave) return PaginaDni(m, "NoDNIClave.htm", dni);
  // A confirmed account changes its address or password only with its password:
  // the access code is printed on paper and not secret enough.
  Registro r = LeeRegistro(m, dni);
  bool enClaro = false;
  if (r.existe && r.confirmado && !ClaveCorrecta(m, r, dni, clave, enClaro)) {
    RegistraDNILog(m, dni, "Clave Incorrecta");
    return PaginaDni(m, "NoDNIClave.htm", dni);
  }
  std::string conf = NuevaConfirmacion();
  EnviaConfirmacion(m, dni, email, conf);
  const char* tabla = modoB ? kTablaB : kTablaA;
  std::string ahora = m.Nucleo().FechaSQL(Ahora());
  if (!modoB && !r.existe) EjecutaSinError(m, "insert into WEBDniAcceso (dni,alta) values (?,?)", {dni, ahora});
  std::string sql = std::string("update ") + tabla + " set pwd=?, email=?, intentos=null, confirmante=?";
  db::Params p{GuardaClave(m, tabla, dni, clave), email, conf};
  if (publi == "X") sql += ", publicidad='X'";
  if (modoB) sql += ", alta=?", p.push_back(ahora);
  p.push_back(dni);
  EjecutaSinError(m, sql + " where dni=?", p);
  return PaginaEnvio(m, dni, email);
}

std::string ConfirmaDNI(TVIDUZADUDA& m, const std::string& dniDado, const std::string& confirma) {
  std::string dni = Upper(Trim(dniDado));
  if (!DniBienFormado(dni)) return PaginaDni(m, "NoCoincideDNI.htm", dni);
  Registro r = LeeRegistro(m, dni);
  if (r.existe && r.confirmado && r.confirmante.empty()) return PaginaDni(m, PaginaEnlaceUsado(m), dni);
  if (!r.existe || r.confirmante.empty() || r.confirmante != confirma) return PaginaDni(m, "NoCoincideDNI.htm", dni);
  long long edad = EdadConfirmacion(r.confirmante);
  if (edad >= 0 && edad < 86400) {
    char t[16];
    std::snprintf(t, sizeof t, "%02lld%02lld%02lld", edad / 3600, edad / 60 % 60, edad % 60);
    Escribe(std::string("tiempo ") + t);
  }
  if (edad < 0 || edad > kValidezConfirmacion) return PaginaDni(m, "Mas30DNI.htm", dni);
  // A code confirms once: its reuse would clear the failure count again. The
  // code of a new password brings its key into the row.
  if (auto nueva = ClavePendiente(m, dni, confirma)) {
    EjecutaSinError(m, std::string("update ") + r.Tabla() + " set pwd=?, intentos=0, confirmante=null where dni=?",
                    {*nueva, dni});
    std::remove(RutaClavePendiente(m, dni).c_str());
  } else {
    EjecutaSinError(m, std::string("update ") + r.Tabla() + " set intentos=0, confirmante=null where dni=?", {dni});
  }
  return PaginaDni(m, "ActivadoDNI.htm", dni);
}

std::string AccesoDNI(TVIDUZADUDA& m, const std::string& dniDado, const std::string& clave) {
  std::string dni = Upper(Trim(dniDado));
  // Unknown number, wrong password and a locked number look alike from outside.
  if (!DniBienFormado(dni)) return PaginaDni(m, "NoDNIClave.htm", dni);
  bool bloqueado = PacienteBloqueado(m, dni);
  Registro r = LeeRegistro(m, dni);
  bool enClaro = false;
  // An unknown number pays the derivation of a known one; one in a wait pays none.
  bool correcta = !bloqueado && ClaveCorrecta(m, r, dni, clave, enClaro) && r.existe;
  AnotaIntentoPaciente(m, dni, correcta, bloqueado);
  if (!r.existe) {
    Escribe("DNI no registrado: " + dni);
    return PaginaDni(m, "NoDNIClave.htm", dni);
  }
  if (!correcta) {
    if (bloqueado) Escribe("DNI bloqueado por intentos: " + dni);
    RegistraDNILog(m, dni, "Clave Incorrecta");
    return PaginaDni(m, "NoDNIClave.htm", dni);
  }
  if (enClaro || !ClaveAlDia(m.DirPrograma, r.pwd))
    EjecutaSinError(m, std::string("update ") + r.Tabla() + " set pwd=? where dni=?",
                    {GuardaClave(m, r.Tabla(), dni, clave), dni});
  if (!r.confirmado) {
    RegistraDNILog(m, dni, "No Activado");
    return PaginaDni(m, "NoDNIActivado.htm", dni);
  }
  RegistraDNILog(m, dni, "Entrada");
  std::string nombre = NombrePaciente(m, dni);
  m.PidActual = dni;
  m.Usuario.VerInformes = true;
  GrabaSesionPaciente(m);
  const std::string& sesion = m.Usuario.SesionId;
  std::string lista;
  if (!r.modoB) {
    lista = ListaPropia(m, dni, sesion);
  } else {
    try {
      lista = ListaServicio(m, dni, r.host.empty() ? "VORTANELA" : r.host, sesion, nombre);
    } catch (const std::exception& e) {
      Escribe(std::string("Servicio de informes: ") + e.what());
    }
  }
  return Pagina(m, "DNILista.htm", {{"[NOMBRE]", EscapaTexto(nombre)},
                                    {"[STAMP]", AhoraTexto("dd/mm/yyyy hh:nn")},
                                    {"[LISTA]", lista}});
}

std::string NuevaClaveDNI(TVIDUZADUDA& m, const std::string& dniDado, const std::string& clave,
                          const std::string& email) {
  std::string dni = Upper(Trim(dniDado));
  // An unknown number, an address other than the registered one and a
  // number in a wait get one answer, which repeats the address typed, never
  // the one on record; each counts as a failed attempt on the number.
  bool formado = DniBienFormado(dni);
  bool bloqueado = PacienteBloqueado(m, formado ? dni : std::string());
  Registro r = formado && !bloqueado ? LeeRegistro(m, dni) : Registro{};
  if (!r.existe || r.email.empty() || r.email != email || !EmailValido(email)) {
    AnotaIntentoPaciente(m, formado ? dni : std::string(), false, bloqueado);
    return Pagina(m, "NuevaClaveNoEmail.htm", {{"[DNI]", EscapaTexto(dni)}, {"[EMAIL]", EscapaTexto(email)}});
  }
  if (clave.empty() || clave.size() > kMaxClave) return PaginaDni(m, "NoDNIClave.htm", dni);
  // The row keeps its key and its confirmation until the mail is answered:
  // whoever knows the number and the address cannot lock its owner out.
  std::string conf = NuevaConfirmacion();
  std::string nueva = GuardaClave(m, r.Tabla(), dni, clave);
  EnviaConfirmacion(m, dni, email, conf, true);
  mkdir(m.DirSesion.c_str(), 0700);
  mkdir((m.DirSesion + "accesos").c_str(), 0700);
  if (!WriteFileAtomic(RutaClavePendiente(m, dni), conf + "\n" + nueva + "\n", 0600))
    throw Error("No se ha podido guardar la nueva clave. Int\xE9ntelo de nuevo m\xE1s tarde.");
  EjecutaSinError(m, std::string("update ") + r.Tabla() + " set confirmante=? where dni=?", {conf, dni});
  return PaginaEnvio(m, dni, email);
}

void RegistraVistaInforme(TVIDUZADUDA& m, const std::string& dni, const std::string& tipo, const std::string& sid,
                          const std::string& fecha) {
  // Number columns take checked integers, or null when the link carried none.
  auto entero = [](const std::string& s) {
    long long n = IntDef(Trim(s), -1);
    return n >= 0 ? std::to_string(n) : std::string("null");
  };
  const std::string sql =
      "insert into WEBDNILOG (dni,alta,tipo,sid,fecha) values (?,?,?," + entero(sid) + "," + entero(fecha) + ")";
  Escribe(sql + " [" + Recorta(dni) + ", " + tipo + "]");
  EjecutaSinError(m, sql, {dni, m.Nucleo().FechaSQL(Ahora()), tipo});
}

}  // namespace vv
