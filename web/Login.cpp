#include "web/Login.h"

#include <exception>
#include <vector>

#include "kernel/Fechas.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Ldap.h"
#include "platform/Odbc.h"
#include "platform/OdbcTransaction.h"
#include "kernel/Nucleus.h"
#include "kernel/NucleusIni.h"
#include "web/Auditoria.h"
#include "kernel/Cifrado.h"
#include "web/ClaveUsuario.h"
#include "web/Esperas.h"
#include "platform/Log.h"
#include "web/Sesion.h"
#include "web/Viduzaduda.h"
#include "web/pages/Informes.h"
#include "web/pages/Listas.h"

namespace vv {

namespace {

// Longest user code and password a login looks at; longer ones are refused
// before any database or directory contact (codes are at most 40 characters
// wide in every table that holds them).
constexpr size_t kMaxCodigo = 40;
constexpr size_t kMaxClave = 256;
constexpr long long kDesactivado = 1000;
// Failures stop counting here, so that no number of them turns into the
// administrator's deactivation.
constexpr long long kMaxFallos = kDesactivado - 1;
// Patients on one identity key that the analysis access looks through.
constexpr long kMaxPacientes = 100;

bool CodigoAdmisible(const std::string& codigo) {
  if (codigo.empty() || codigo.size() > kMaxCodigo) return false;
  for (unsigned char c : codigo)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Whether the password matches the stored key of WEBUSR or WEBGRUPOS, in
// the old form or the strong one.
bool Coincide(const TVIDUZADUDA& m, const std::string& codigo, const std::string& clave, const std::string& guardada) {
  return ClaveCoincide(guardada, codigo, Lower(clave), ClavesDeInstalacion(m.DirPrograma).sal);
}

// Whether a login step found its account in a wait (and so checked nothing).
thread_local bool enEspera = false;

// After a successful login with a key of an older form (or older costs), the
// key is written again as the installation stores new ones: only when the
// column is wide enough to hold it whole (a narrower column of an older
// schema keeps the old key) and only if nobody changed it meanwhile.
void Refuerza(TVIDUZADUDA& m, const char* tabla, const std::string& codigo, const std::string& clave,
              const std::string& guardada) {
  if (ClaveAlDia(m.DirPrograma, guardada)) return;
  try {
    db::Connection& cn = m.Conexion();
    size_t ancho = AnchoClave(cn, tabla);
    std::string nueva = ClaveArgon2(m.DirPrograma, codigo, Lower(clave));
    if (ancho < nueva.size()) {
      EscribeFmt("La columna CLAVE de %s (%zu) no cabe una clave fuerte (%zu): se mantiene la antigua", tabla, ancho,
                 nueva.size());
      return;
    }
    cn.Execute(std::string("UPDATE ") + tabla + " SET CLAVE=? WHERE CODIGO=? AND CLAVE=?", {nueva, codigo, guardada});
  } catch (const std::exception& e) {
    Escribe(std::string("Error reforzando la clave: ") + e.what());
  }
}

// The counter plus one, up to kMaxFallos; a counter already there or above
// (a deactivated account) stays as it is. The same text on every database.
std::string UnoMas() {
  std::string tope = IntToStr(kMaxFallos);
  return "CASE WHEN COALESCE(INTENTOS,0)<" + tope + " THEN COALESCE(INTENTOS,0)+1 ELSE INTENTOS END";
}

// A checked key of a web user or group was wrong: one more failure on its
// counter, and the wait it may begin starts now. The count commits together
// with the attempt's audit row, so that a known code's wrong key costs one
// database commit, as an unknown code's does (its audit row alone): the
// answer's time does not tell which codes exist. When that cannot be done
// the count is written alone and the row is left to the end of the login.
void CuentaFallo(TVIDUZADUDA& m, const char* tabla, Cuenta tipo, const std::string& codigo, const std::string& ip) {
  db::Connection& cn = m.Conexion();
  std::string sql = std::string("UPDATE ") + tabla + " SET INTENTOS=" + UnoMas() + " WHERE CODIGO=?";
  bool contado = false;
  if (!m.Usuario.FalloRegistrado) {
    try {
      db::Transaction t(cn);
      cn.Execute(sql, {codigo});
      if (RegistraAcceso(m, ip, kAccesoFallido)) {
        t.Commit();
        contado = m.Usuario.FalloRegistrado = true;
      }
    } catch (const std::exception& e) {
      Escribe(std::string("Error contando el intento con su registro: ") + e.what());
    }
  }
  if (!contado) cn.Execute(sql, {codigo});
  AnotaFalloCuenta(m, tipo, codigo);
}

// Installations for tests switch the web users' password check off with
// "PASSWORD=NO" in sws.ini; the file must exist.
bool SinClave(const TVIDUZADUDA& m) {
  return m.TextoSws().find("PASSWORD=NO") != std::string::npos;
}

// A counter that cannot be read counts as a deactivated account.
long long Intentos(const std::string& s) {
  std::string t = Trim(s);
  if (t.empty()) return 0;
  auto n = ParseInt(t);
  return n ? *n : kDesactivado;
}

std::string Corta(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// The directory server's address from ldap-srv.
std::string UriDirectorio(const std::string& srv, ldap::Tls tls) {
  std::string s = Trim(srv);
  if (s.find("://") != std::string::npos) return s;
  bool tienePuerto = s.find(':') != std::string::npos && s.front() != '[';
  std::string esquema = tls == ldap::Tls::Ldaps ? "ldaps://" : "ldap://";
  return esquema + s + (tienePuerto ? "" : (tls == ldap::Tls::Ldaps ? ":636" : ":389"));
}

// Settings that name columns enter SQL text: a plain column name only
// (letters, digits, "_", starting with a letter, at most 30 characters).
bool EsNombreColumna(const std::string& s) {
  if (s.empty() || s.size() > 30) return false;
  auto letra = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letra(s[0])) return false;
  for (char c : s)
    if (!letra(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

// " AND (" + the kernel's extra condition + ")", or "".
std::string CondicionExtra(const AjustesNucleo& k) {
  std::string c = Trim(k.condicion);
  if (StartsWithNoCase(c, "AND ")) c = Trim(c.substr(4));
  return c.empty() ? std::string() : " AND (" + c + ")";
}

std::string ColumnaDeAjuste(const std::string& valor, const char* defecto) {
  std::string c = Trim(valor);
  if (c.empty()) return defecto;
  if (!EsNombreColumna(c)) throw Error("Columna no v\xE1lida en nucleus.ini: " + Corta(c, 40));
  return c;
}

// Earlier dates of the analysis number among the given patients, newest
// first, each followed by ",".
std::string FechasAnteriores(db::Connection& cn, const std::string& sqlBase, const db::Params& params,
                             int fecha) {
  db::Query q(cn, sqlBase + " AND FECHA<" + IntToStr(fecha) + " ORDER BY FECHA DESC", params, 1000);
  std::string r;
  while (q.Next()) r += Trim(q.Get(0)) + ",";
  if (!r.empty()) Escribe("Existen otros " + r);
  return r;
}

// The analysis number enters as a checked integer: SID is a number column.
std::string ConSid(long long sid, const std::string& filtro) { return "SID=" + IntToStr(sid) + " AND " + filtro; }

// Newest date of the analysis number among the given patients; 0 when none.
// The analysis number is that patient's key: the log shows the query without it.
int FechaMasReciente(db::Connection& cn, long long sid, const std::string& filtro, const db::Params& params) {
  Escribe("SELECT MAX(FECHA) FROM ADATOS WHERE SID=? AND " + filtro);
  std::string sql = "SELECT MAX(FECHA) FROM ADATOS WHERE " + ConSid(sid, filtro);
  return static_cast<int>(IntDef(Trim(cn.Scalar(sql, params).value_or("")), 0));
}

}  // namespace

// Failed patient logins are counted per record number in PACINTENTOS, as
// the web users' are in INTENTOS: during a wait (Esperas.h) of that number,
// or of the client's address, every attempt is refused alike, whether its
// key is right or not. A database without the table (an older schema)
// counts nothing and says so in the log.
bool PacienteBloqueado(TVIDUZADUDA& m, const std::string& pid) {
  if (EsperaDireccion(m) > 0) return true;
  try {
    auto n = m.Conexion().Scalar("SELECT INTENTOS FROM PACINTENTOS WHERE PID=?", {pid});
    return n && EsperaCuenta(m, Cuenta::kPaciente, pid, Intentos(*n)) > 0;
  } catch (const std::exception& e) {
    Escribe(std::string("Error leyendo intentos del paciente: ") + e.what());
    return false;
  }
}

// Counts the attempt (a right key clears the count, a wrong one adds one; a
// locked number stays as it is) and writes its audit row with the record
// number as actor.
void AnotaIntentoPaciente(TVIDUZADUDA& m, const std::string& pid, bool correcto, bool bloqueado) {
  if (!correcto && !bloqueado) AnotaFalloDireccion(m);
  if (!correcto && !bloqueado && !pid.empty()) AnotaFalloCuenta(m, Cuenta::kPaciente, pid);
  if (!pid.empty() && !bloqueado) {
    try {
      db::Connection& cn = m.Conexion();
      if (correcto) {
        cn.Execute("UPDATE PACINTENTOS SET INTENTOS=0 WHERE PID=?", {pid});
      } else {
        std::string ahora = m.Nucleo().FechaSQL(Ahora());
        if (cn.Execute("UPDATE PACINTENTOS SET INTENTOS=" + UnoMas() + ", ULTIMO=? WHERE PID=?",
                       {ahora, pid}) <= 0)
          cn.Execute("INSERT INTO PACINTENTOS (PID, INTENTOS, ULTIMO) VALUES (?, 1, ?)", {pid, ahora});
      }
    } catch (const std::exception& e) {
      Escribe(std::string("Error contando intentos del paciente: ") + e.what());
    }
  }
  m.Usuario.CodigoAuditoria = Corta(pid, 25);
  if (!RegistraAcceso(m, m.ListCampos.Valor("IP"), correcto ? kAccesoCorrecto : kAccesoFallido) && correcto)
    throw Error(kAccesoSinRegistro);
}

std::string MensajeLogin(int codigo) {
  switch (codigo) {
    case kLoginAceptado: return std::string();
    case kLoginIntentos: return "N\xFAmero m\xE1ximo de intentos excedido";
    case kLoginDesactivado: return "Usuario desactivado";
    default: return "Usuario y/o contrase\xF1" "a incorrectos";
  }
}

SettingsText LeeAjustesLogin(TVIDUZADUDA& m) {
  auto libre = m.Conexion().Scalar("SELECT LIBRE FROM CONSTS WHERE BLOQUE=? AND ITEMS=?", {"LOGON", "*"});
  return SettingsText(libre.value_or(""));
}

bool NombreLDAP(const std::string& formato, const std::string& codigo, std::string& dn) {
  dn.clear();
  int huecos = 0;
  for (size_t i = 0; i < formato.size(); ++i) {
    if (formato[i] != '%') {
      dn += formato[i];
      continue;
    }
    char sig = i + 1 < formato.size() ? formato[i + 1] : '\0';
    if (sig == '%') dn += '%';
    else if (sig == 's' || sig == 'S') dn += ldap::EscapeDnValue(codigo), ++huecos;
    else return false;
    ++i;
  }
  return huecos == 1;
}

int LoginLDAP(TVIDUZADUDA& m, const std::string& clave, const SettingsText& ajustes) {
  TUSRWEB& u = m.Usuario;
  ldap::BindOptions o;
  if (!NombreLDAP(ajustes.Valor("ldap-dn"), u.Codigo, o.dn)) {
    Escribe("LDAP: ldap-dn debe llevar un %s");
    return -9;
  }
  ldap::Tls tls;
  if (!ldap::ParseTls(ajustes.Valor("ldap-tls"), tls)) {
    Escribe("LDAP: ldap-tls no v\xE1lido");
    return -9;
  }
  if (Trim(ajustes.Valor("ldap-srv")).empty()) {
    Escribe("LDAP: falta ldap-srv");
    return -9;
  }
  o.tls = tls;
  o.uri = UriDirectorio(ajustes.Valor("ldap-srv"), tls);
  o.password = clave;
  o.caFile = Trim(ajustes.Valor("ldap-ca"));
  long long seg = IntDef(ajustes.Valor("ldap-timeout"), 5);
  if (seg < 1 || seg > 60) seg = 5;
  o.networkTimeoutMs = o.operationTimeoutMs = static_cast<int>(seg * 1000);
  ldap::BindResult r = ldap::SimpleBind(o);
  EscribeFmt("LDAP %s: %d %s", o.uri.c_str(), r.code, r.mensaje.c_str());
  if (r.code == 0) u.Tipo = TUSRWEB::kDirectorio;
  return r.code;
}

int LoginUsuario(TVIDUZADUDA& m, const std::string& clave, const std::string& ip) {
  TUSRWEB& u = m.Usuario;
  db::Connection& cn = m.Conexion();
  std::string guardada, intentosTxt;
  {
    db::Query q(cn, "SELECT CLAVE, INTENTOS FROM WEBUSR WHERE CODIGO=?", {u.Codigo});
    if (!q.Next()) return kLoginIncorrecto;
    guardada = Trim(q.Get(0));
    intentosTxt = q.Get(1);
  }
  u.Tipo = u.Codigo == "ADMIN" ? TUSRWEB::kAdministrador : TUSRWEB::kWeb;
  bool sinClave = SinClave(m);
  long long intentos = Intentos(intentosTxt);
  // During a wait the key is not even looked at: no derivation, no count.
  if (!sinClave && intentos < kDesactivado && EsperaCuenta(m, Cuenta::kUsuario, u.Codigo, intentos) > 0) {
    Escribe("Usuario en espera por intentos fallidos");
    enEspera = true;
    return kLoginIntentos;
  }
  if (!sinClave && !Coincide(m, u.Codigo, clave, guardada)) {
    try {
      CuentaFallo(m, "WEBUSR", Cuenta::kUsuario, u.Codigo, ip);
    } catch (const std::exception& e) {
      Escribe(std::string("Error contando intentos: ") + e.what());
    }
    return kLoginIncorrecto;
  }
  if (intentos >= kDesactivado) return kLoginDesactivado;
  if (!sinClave) Refuerza(m, "WEBUSR", u.Codigo, clave, guardada);
  try {
    std::string formato = m.Nucleo().Ajustes().formato;
    if (formato.empty()) formato = "yyyy-mm-dd hh:nn:ss";
    cn.Execute("UPDATE WEBUSR SET INTENTOS=0, TERMINAL=?, LOGIN=? WHERE CODIGO=?",
               {Corta(ip, 60), FormateaFechaHora(formato, Ahora()), u.Codigo});
  } catch (const std::exception& e) {
    Escribe(std::string("Error anotando el acceso: ") + e.what());
  }
  return kLoginAceptado;
}

int LoginGrupo(TVIDUZADUDA& m, const std::string& clave, const std::string& ip) {
  TUSRWEB& u = m.Usuario;
  db::Connection& cn = m.Conexion();
  std::string guardada, intentosTxt;
  {
    db::Query q(cn, "SELECT CLAVE, INTENTOS FROM WEBGRUPOS WHERE CODIGO=?", {u.Codigo});
    if (!q.Next()) return kLoginIncorrecto;
    guardada = Trim(q.Get(0));
    intentosTxt = q.Get(1);
  }
  u.Tipo = TUSRWEB::kGrupo;
  // A locked or deactivated group gives the same answer to every password,
  // so that its lock cannot be used to test guesses.
  long long intentos = Intentos(intentosTxt);
  if (intentos >= kDesactivado) return kLoginDesactivado;
  if (EsperaCuenta(m, Cuenta::kGrupo, u.Codigo, intentos) > 0) {
    Escribe("Grupo en espera por intentos fallidos");
    enEspera = true;
    return kLoginIntentos;
  }
  if (!Coincide(m, u.Codigo, clave, guardada)) {
    CuentaFallo(m, "WEBGRUPOS", Cuenta::kGrupo, u.Codigo, ip);
    return kLoginIncorrecto;
  }
  cn.Execute("UPDATE WEBGRUPOS SET INTENTOS=0 WHERE CODIGO=?", {u.Codigo});
  Refuerza(m, "WEBGRUPOS", u.Codigo, clave, guardada);
  return kLoginAceptado;
}

int LoginCadena(TVIDUZADUDA& m, const std::string& clave, const std::string& ip, const SettingsText& ajustes) {
  const std::string& codigo = m.Usuario.Codigo;
  if (!CodigoAdmisible(codigo) || clave.size() > kMaxClave) {
    Escribe("Acceso rechazado: usuario o clave fuera de medida");
    return kLoginIncorrecto;
  }
  // An address in a wait gets the answer of a wrong key before anything is tried.
  if (EsperaDireccion(m) > 0) {
    Escribe("Direcci\xF3n en espera por intentos fallidos");
    return kLoginIncorrecto;
  }
  enEspera = false;
  long long derivaciones = DerivacionesHechas();
  int r = kLoginIncorrecto;
  if (IntDef(Trim(ajustes.Valor("ldap")), 0) > 0 && codigo != "ADMIN") r = LoginLDAP(m, clave, ajustes);
  if (r != kLoginAceptado) r = LoginUsuario(m, clave, ip);
  if (r != kLoginAceptado) r = LoginGrupo(m, clave, ip);
  if (r != kLoginAceptado && !enEspera) {
    // A code that names no account costs what a known one's wrong key does.
    if (DerivacionesHechas() == derivaciones) DerivacionFicticia(clave);
    AnotaFalloDireccion(m);
  }
  return r;
}

namespace {

// The laboratory system keeps a patient's access key in PACIENTE.PWD as the
// text it prints for the patient, compared without regard to case. An
// installation may store a strong key there instead (made with
// "varuvaro-admin clave PID KEY" on a site with strong keys): it is checked
// as a strong key of the lower-cased key and the record number.
bool ClavePacienteCoincide(const std::string& guardada, const std::string& pid, const std::string& dada) {
  if (EsClaveFuerte(guardada)) return ClaveCoincide(guardada, pid, Lower(dada), "");
  return Upper(dada) == Upper(guardada);
}

}  // namespace

bool CompruebaPaciente(TVIDUZADUDA& m, std::string& pagina) {
  m.PidActual = Trim(m.ListCampos.Valor("PID"));
  if (m.PidActual.empty()) m.PidActual = Trim(m.ListCampos.Valor("USR"));
  m.NombreActual.clear();
  m.SidActual = m.FechaActual = m.FechaHasta = m.FechaDesde = 0;
  const std::string& dada = m.Usuario.ClaveDada;
  std::optional<std::string> guardada;
  bool admisible = CodigoAdmisible(m.PidActual);
  bool bloqueado = admisible && PacienteBloqueado(m, m.PidActual);
  if (admisible && !bloqueado && !dada.empty() && dada.size() <= kMaxClave) {
    std::string sql = "SELECT PWD FROM PACIENTE WHERE PID=? AND BAJA=" + m.Nucleo().Ajustes().T3000;
    Escribe(sql);
    guardada = m.Conexion().Scalar(sql, {m.PidActual});
  }
  // An empty stored password never matches: the given one is never empty here.
  bool correcto = guardada && ClavePacienteCoincide(TrimRight(*guardada), m.PidActual, dada);
  AnotaIntentoPaciente(m, admisible ? m.PidActual : std::string(), correcto, bloqueado);
  if (!correcto) {
    pagina = "errorno.htm";
    Escribe("Procesa Acceso no v\xE1lido");
    return false;
  }
  GrabaSesionPaciente(m);
  return true;
}

void AccesoPaciente(TVIDUZADUDA& m, std::string& pagina) {
  if (CompruebaPaciente(m, pagina)) SeleccionaLista(m, pagina);
}

void AccesoAnalisis(TVIDUZADUDA& m, std::string& pagina, const InformeAnalisis& informe) {
  pagina = "*";
  AjustesNucleo k = m.Nucleo().Ajustes();
  std::string columna = ColumnaDeAjuste(k.USAUNO, "PID");
  std::string usr = m.ListCampos.Valor("USR");
  std::string sid = Trim(m.Usuario.ClaveDada);
  m.CodigoInforme = usr;
  db::Connection& cn = m.Conexion();
  std::string vivas = " AND BAJA=" + k.T3000 + CondicionExtra(k);
  int fecha = 0;
  std::string anteriores;
  auto numero = ParseInt(sid);
  bool admisible = CodigoAdmisible(usr);
  bool bloqueado = admisible && PacienteBloqueado(m, usr);
  if (numero && *numero >= 0 && admisible && !bloqueado) {
    std::string filtro = columna + "=?" + vivas;
    fecha = FechaMasReciente(cn, *numero, filtro, {usr});
    if (columna == "PID" && fecha != 0) {
      anteriores = FechasAnteriores(cn, "SELECT FECHA FROM ADATOS WHERE " + ConSid(*numero, filtro), {usr}, fecha);
    } else if (columna == "PID") {
      std::string alterna = ColumnaDeAjuste(k.USADOS, "EXTRA4");
      db::Params pids;
      {
        db::Query q(cn, "SELECT PID FROM PACIENTE WHERE " + alterna + "=? AND BAJA=" + k.T3000, {usr},
                    kMaxPacientes);
        while (q.Next()) pids.push_back(q.Get(0));
      }
      if (!pids.empty()) {
        std::string lista(pids.size() * 2 - 1, ',');
        for (size_t i = 0; i < pids.size(); ++i) lista[i * 2] = '?';
        std::string filtroAlt = "PID IN (" + lista + ")" + vivas;
        fecha = FechaMasReciente(cn, *numero, filtroAlt, pids);
        if (fecha != 0)
          anteriores =
              FechasAnteriores(cn, "SELECT FECHA FROM ADATOS WHERE " + ConSid(*numero, filtroAlt), pids, fecha);
      }
    }
  }
  AnotaIntentoPaciente(m, admisible ? usr : std::string(), fecha != 0, bloqueado);
  if (fecha == 0) {
    pagina = "error.htm";
    Escribe("Error Procesa Acceso no v\xE1lido");
    return;
  }
  TUSRWEB& u = m.Usuario;
  u.VerInformes = u.Valida = u.ConLogo = u.Impreso = true;
  // The report writes its own audit row, in one commit with its delivery.
  informe(sid, fecha, anteriores);
  if (!m.HtmlGenerado.empty()) pagina = "-";
}

void AccesoAnalisis(TVIDUZADUDA& m, std::string& pagina) {
  AccesoAnalisis(m, pagina, [&m](const std::string& sid, int fecha, const std::string& anteriores) {
    GeneraInforme(m, IntDef(sid, 0), fecha, anteriores, 'x');
  });
}

}  // namespace vv
