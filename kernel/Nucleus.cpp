#include "kernel/Nucleus.h"

#include <algorithm>
#include <cctype>

#include "kernel/CondicionAnalisis.h"
#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/ListaValores.h"
#include "platform/ConnectionPool.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "kernel/Cifrado.h"
#include "platform/Log.h"

namespace vv {

namespace {

Tnucleus* instancia = nullptr;

// An analysis with more results than this is not an analysis but a fault in
// the data; loading it would exhaust the request.
constexpr size_t kMaxResultados = 10000;

char PrimeraLetra(const std::string& s, char defecto) { return s.empty() ? defecto : s[0]; }

std::string ConBarra(std::string d) {
  if (!d.empty() && d.back() != '/') d += '/';
  return d;
}

}  // namespace

bool MayorQueBlanco(std::string_view texto) {
  std::string_view blanco(" ");
  return std::lexicographical_compare(
      blanco.begin(), blanco.end(), texto.begin(), texto.end(),
      [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
}

Tnucleus& DameNucleo() {
  if (!instancia) throw Error("El n\xFA" "cleo de datos no est\xE1 creado");
  return *instancia;
}

// ---------------------------------------------------------------- start-up

Tnucleus::Tnucleus(const std::string& dirPrograma, Apertura apertura) : dirPrograma_(ConBarra(dirPrograma)) {
  anterior_ = instancia;
  instancia = this;
  try {
    Arranca(apertura);
  } catch (...) {
    instancia = anterior_;  // out of memory: the earlier kernel stays current
    throw;
  }
}

// Start-up never fails: what cannot be done is logged, and Conectado()
// says whether the database is there.
void Tnucleus::Arranca(Apertura apertura) {
  Escribe("Nucleo: directorio " + dirPrograma_);
  LeeAjustes();
  LeeCredenciales();
  if (apertura == Apertura::AlUsarla) {
    pendiente_ = true;
    return;
  }
  try {
    Abre();
    conectado_ = true;
  } catch (const std::exception& e) {
    Escribe(std::string("error conexi\xF3n: ") + e.what());
  }
}

// A connection that served the whole request goes back to the process's
// pool (kept only by a resident process); one that failed was dropped.
Tnucleus::~Tnucleus() {
  db::Pool().Give(std::move(conexion_));
  if (instancia == this) instancia = anterior_;
}

void Tnucleus::LeeAjustes() {
  ajustes_ = LeeAjustesNucleo(dirPrograma_);
  if (!ajustes_.leido)
    Escribe("Nucleo: no se puede leer " + dirPrograma_ + "nucleus.ini; base, T3000 y formato por defecto");
  Escribe("Nucleo: base " + db::MaskPassword(ajustes_.base));
  marcaModificacion_ = ajustes_.version == "2" ? ",MOD='1'" : "";
  Escribe("MarcaModificacion: " + marcaModificacion_);
  LABORATORIO = ajustes_.Labo_Nombre;
}

// The database user and password come from the enciphered Tarvo.cft. A
// value it does not give is the one the connection string carries, and
// failing that user AUTO and the configured default password; the log says
// which and why, never the password.
void Tnucleus::LeeCredenciales() {
  std::string usr, pwd;
  if (auto ruta = FindFileNoCase(dirPrograma_, "Tarvo.cft")) {
    try {
      ClavesCifrado claves = ClavesDeInstalacion(dirPrograma_);
      ListaValores valores(LeeFicheroCifra(*ruta, claves.fichero, claves.maestra));
      usr = Trim(valores.Valor("USR"));
      pwd = valores.Valor("PWD");
      if (usr.empty() || pwd.empty()) Escribe("Credenciales: " + *ruta + " no da USR o PWD");
    } catch (const std::exception& e) {
      Escribe(std::string("Credenciales: ") + e.what());
    }
  } else {
    Escribe("Credenciales: no existe " + dirPrograma_ + "Tarvo.cft");
  }
  auto enBase = [&](const char* clave) { return db::CredentialOf(ajustes_.base, clave).value_or(""); };
  if (usr.empty()) usr = enBase("UID");
  if (pwd.empty()) pwd = enBase("PWD");
  usuario_ = usr.empty() ? "AUTO" : usr;
  clave_ = pwd.empty() ? ajustes_.PWDDEFECTO : pwd;
  if (usr.empty() || pwd.empty())
    Escribe(std::string("Credenciales: ") + (usr.empty() ? "usuario AUTO" : "usuario " + usr) +
            (pwd.empty() ? ", clave por defecto" : ""));
}

void Tnucleus::Abre() {
  std::string cadena = db::WithCredentials(ajustes_.base, usuario_, clave_);
  Escribe("Conexion: " + db::MaskPassword(cadena));
  conexion_.reset();
  db::Limits limites;
  limites.connectS = ajustes_.TiempoConexion;
  limites.statementS = ajustes_.TiempoConsulta;
  limites.lockS = ajustes_.TiempoBloqueo;
  conexion_ = db::Pool().Take(cadena, limites);
  conexion_->SetRequestBudget(ajustes_.TiempoBloqueoPeticion);
  if (!ajustes_.inicial.empty()) {
    Escribe("Inicial: " + ajustes_.inicial);
    conexion_->Execute(ajustes_.inicial);
  }
}

// Three process-wide switches of the report engine live in the libre text of
// LOCAL SISTEMA/GENERAL. Only reports use them: the row is read when first
// asked for, once per process. A row that cannot be read is logged and
// leaves the switches off.
const Tnucleus::General& Tnucleus::FilaGeneral() {
  if (general_.leida) return general_;
  general_.leida = true;
  try {
    db::Query q(Conexion(), "select * from Local where bloque='SISTEMA' and ITEMS='GENERAL'", {}, 1);
    ListaValores general(q.Next() ? q.Get("libre") : std::string());
    general_.dobleVal = Trim(general.Valor("DobleVal"));
    general_.fechaVal = static_cast<long>(IntDef(Trim(general.Valor("FechaVal")), 0));
    general_.externoFijo = PrimeraLetra(general.Valor("ExternoFijo"), ' ') == 'S';
  } catch (const std::exception& e) {
    Escribe(std::string("Nucleo: ") + e.what());
  }
  return general_;
}

db::Connection& Tnucleus::Conexion() {
  if (!conexion_ && pendiente_) Reconecta();
  if (!conexion_) throw Error("No hay conexi\xF3n con la base de datos");
  return *conexion_;
}

void Tnucleus::CierraConexion() {
  conexion_.reset();
  conectado_ = false;
}

void Tnucleus::Reconecta() {
  CierraConexion();
  if (!pendiente_) LeeCredenciales();
  pendiente_ = false;
  Abre();
  conectado_ = true;
}

// ---------------------------------------------------------------- dialect

std::string Tnucleus::SqlTop(long n) const {
  const std::string& f = ajustes_.SQLTOP;
  std::string out;
  bool puesto = false;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%' || i + 1 >= f.size()) {
      out += f[i];
      continue;
    }
    if (f[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // "%d", "%5d", "%u", "%i": the one integer placeholder. The configured
    // text is never handed to printf.
    size_t j = i + 1;
    while (j < f.size() && (std::isdigit(static_cast<unsigned char>(f[j])) || f[j] == '.' || f[j] == '-')) ++j;
    if (!puesto && j < f.size() && (f[j] == 'd' || f[j] == 'i' || f[j] == 'u')) {
      out += IntToStr(n);
      puesto = true;
      i = j;
    } else {
      out += f[i];
    }
  }
  return out;
}

std::string Tnucleus::FechaSQL(double t) const { return FormateaFechaHora(ajustes_.formato, t); }

// ---------------------------------------------------------------- loading

void Tnucleus::Vacia() {
  Paciente = TPaciente();
  Analisis = Tadatos();
  Resultados.clear();
  actual_ = nullptr;
  IndiceActual = 0;
  Bloqueado = false;
  Idioma.clear();
}

bool Tnucleus::LeeAnalisis(const std::string& sid, const std::string& fecha) {
  Vacia();
  Analisis.Sid = sid;
  Analisis.Fecha = fecha;
  auto s = ParseInt(sid);
  auto f = ParseInt(fecha);
  if (!s || !f) {
    Escribe("LeeAnalisis: n\xFAmero o fecha no v\xE1lidos (" + sid.substr(0, 40) + " - " + fecha.substr(0, 40) + ")");
    return false;
  }
  try {
    if (!LeeAdatos(*s, *f)) return false;
    bool conPaciente = LeePaciente(Analisis.Pid);
    if (conPaciente) Paciente.Edad = EdadEnAnalisis(Paciente.Fnac, Analisis.Fecha, &Paciente.EdadReal);
    LeeResultados(*s, *f);
    return conPaciente;
  } catch (...) {
    // Half an analysis must never reach a report.
    Vacia();
    Analisis.Sid = sid;
    Analisis.Fecha = fecha;
    throw;
  }
}

bool Tnucleus::LeeAdatos(long long sid, long long fecha) {
  const std::string base = "select * from adatos where sid=" + IntToStr(sid) + "\nand fecha=" + IntToStr(fecha);
  {
    db::Query q(Conexion(), base + " and baja=" + T3000());
    if (!q.Next()) return false;
    Tadatos& a = Analisis;
    a.Pid = q.Get("pid");
    a.Comana = q.Get("comana");
    a.Pruebas = q.Get("pruebas");
    a.Global = q.Get(ajustes_.global);
    a.Nfac = q.Get("nfac");
    a.Ffactura = q.Get("ffactura");
    a.Items = q.Get("items");
    a.Quien = q.Get("quien");
    a.Alta = LeeFechaHoraSQL(q.Get("alta"), ajustes_.formato);
    ListaValores demos(q.Get("demos"));
    a.AuxFecha = demos.Valor("AUXFECHA");
    a.NF = demos.Valor("NF");
    a.SF = demos.Valor("SF");
    Idioma = demos.Valor("IDIOMA");
    for (int n = 0; n < 10; ++n) {
      a.Datos[n] = q.Get("demo" + std::to_string(n));
      a.Datos[10 + n] = demos.Valor(std::to_string(n));
      a.Datos[20 + n] = demos.Valor("F" + std::to_string(n));
    }
    Bloqueado = q.Has("BLOQUEADO") && q.Get("BLOQUEADO") == "1";
  }
  {
    db::Query todas(Conexion(), base + " order by baja", {}, 1);
    if (todas.Next()) Analisis.FechaCreacion = LeeFechaHoraSQL(todas.Get("alta"), ajustes_.formato);
  }
  if (fecha >= FechaVal() && MayorQueBlanco(DobleVal())) {
    db::Query v(Conexion(), "select * from adatosval where sid=" + IntToStr(sid) + " and fecha=" +
                                IntToStr(fecha) + " and baja=" + T3000(), {}, 1);
    if (v.Next()) {
      Analisis.Datos[30] = Analisis.Datos[31] = v.Get("quien");
      Analisis.FechaValidacion = LeeFechaHoraSQL(v.Get("alta"), ajustes_.formato);
      Analisis.Datos[32] = v.Get("comentario");
    }
  }
  return true;
}

bool Tnucleus::LeePaciente(const std::string& pid) {
  Paciente.Pid = pid;
  db::Query q(Conexion(), "select * from paciente where pid=?\nand baja=" + T3000(), {pid}, 1);
  if (!q.Next()) return false;
  TPaciente& p = Paciente;
  p.Compac = q.Get("compac");
  p.Xpid = q.Get("xpid");
  p.Fnac = q.Get("fnac");
  p.Sexo = q.Get("sexo");
  if (p.Sexo.empty()) p.Sexo = "X";
  p.Quien = q.Get("quien");
  p.Ape1 = q.Get("ape1");
  p.Ape2 = q.Get("ape2");
  p.Nombre = q.Get("nombre");
  ListaValores extras(q.Get("extras"));
  for (int n = 0; n < 5; ++n) {
    p.ExtraCod[n] = q.Get("extra" + std::to_string(n));
    p.Extra[n] = extras.Valor(std::to_string(n));
  }
  p.Alta = LeeFechaHoraSQL(q.Get("alta"), ajustes_.formato);
  return true;
}

std::string EdadEnAnalisis(const std::string& fnac, const std::string& fecha, double* real) {
  long long b = IntDef(Trim(fnac), 0);
  long long f = IntDef(Trim(fecha), 0);
  if (b <= 0) return {};
  long long d = f - b;
  if (real) *real = static_cast<double>(d) / 10000.0;
  // A birth after the analysis is a fault in the data, not an age.
  if (d < 0) return {};
  if (d / 10000 >= 1) return IntToStr(d / 10000) + "a";
  long long a = f % 10000, c = b % 10000;
  if (a < c) a += 1200;
  long long m = (a - c) / 100;
  if (m >= 1) return IntToStr(m) + "m";
  return IntToStr(DiasEntre(static_cast<int>(b), static_cast<int>(f))) + "d";
}

void Tnucleus::LeeResultados(long long sid, long long fecha) {
  std::string sql =
      "SELECT MUESTRA,PRUEBA,ALTA,ORDEN,STATUS,VALOR,COMENTARIO,BINARIO,TIPOBIN,QVAL FROM AVALOR\n"
      "WHERE FECHA=" + IntToStr(fecha) + " AND SID=" + IntToStr(sid) + " AND BAJA=" + T3000();
  if (!EsInformix()) sql += "\norder by orden";
  std::vector<tResultado> leidos;
  try {
    db::Query q(Conexion(), sql);
    while (q.Next()) {
      if (leidos.size() >= kMaxResultados) throw Error("demasiados resultados");
      tResultado r;
      r.Prueba = q.Get("PRUEBA");
      r.Muestra = q.Get("MUESTRA");
      r.EstadoLeido = r.Estado = PrimeraLetra(q.Get("STATUS"), 'P');
      r.TipoBin = PrimeraLetra(q.Get("TIPOBIN"), 'X');
      r.Alta = LeeFechaHoraSQL(q.Get("ALTA"), ajustes_.formato);
      r.Numero = static_cast<int>(leidos.size()) + 1;
      r.Resultado = r.Valor = q.Get("VALOR");
      r.Binario = q.Get("BINARIO");
      r.Comentario = r.ComentarioLeido = q.Get("COMENTARIO");
      r.SignoQVal = Trim(q.Get("QVAL")) == "-1" ? -1 : 1;
      r.Orden = static_cast<int>(IntDef(Trim(q.Get("ORDEN")), 0));
      leidos.push_back(std::move(r));
    }
  } catch (const std::exception& e) {
    Escribe(std::string("Error 1:") + e.what());
    throw Error(std::string("No se pueden leer los resultados del an\xE1lisis: ") + e.what());
  }
  OrdenaResultados(leidos);
  Resultados = std::move(leidos);
  if (!Resultados.empty()) LeeAuditoria(sid, fecha);
}

// Who modified, validated and reported each result, and when. One query for
// the whole analysis; the first row of each test and sample counts.
void Tnucleus::LeeAuditoria(long long sid, long long fecha) {
  db::Query q(Conexion(), "SELECT * FROM BVALOR\nWHERE FECHA=" + IntToStr(fecha) + " AND SID=" +
                              IntToStr(sid) + " AND BAJA=" + T3000());
  for (const char* c : {"PRUEBA", "MUESTRA", "FHMOD", "FHVAL", "FHINF", "QMOD", "QVAL", "QINF"})
    if (!q.Has(c)) throw Error(std::string("La columna ") + c + " no existe en BVALOR");
  for (auto& r : Resultados) {
    r.FhMod = r.FhVal = r.FhInf = 0;
    r.QMod.clear();
    r.QVal.clear();
    r.QInf.clear();
  }
  std::vector<bool> hecho(Resultados.size(), false);
  size_t filas = 0;
  while (q.Next()) {
    if (++filas > 4 * kMaxResultados) throw Error("demasiadas filas de auditor\xED" "a");
    const std::string& prueba = q.Get("PRUEBA");
    const std::string& muestra = q.Get("MUESTRA");
    for (size_t i = 0; i < Resultados.size(); ++i) {
      tResultado& r = Resultados[i];
      if (hecho[i] || r.Prueba != prueba || r.Muestra != muestra) continue;
      hecho[i] = true;
      r.FhMod = LeeFechaHoraSQL(q.Get("FHMOD"), ajustes_.formato);
      r.FhVal = LeeFechaHoraSQL(q.Get("FHVAL"), ajustes_.formato);
      r.FhInf = LeeFechaHoraSQL(q.Get("FHINF"), ajustes_.formato);
      r.QMod = q.Get("QMOD");
      r.QVal = q.Get("QVAL");
      r.QInf = q.Get("QINF");
    }
  }
}

// ---------------------------------------------------------------- results

bool Tnucleus::SeleccionaResultado(int indice) {
  IndiceActual = indice;
  if (indice < 1 || static_cast<size_t>(indice) > Resultados.size()) {
    actual_ = nullptr;
    return false;
  }
  actual_ = &Resultados[static_cast<size_t>(indice) - 1];
  return true;
}

int Tnucleus::BuscaResultado(const std::string& codigo) {
  std::string prueba = Campo(codigo, 1, '@'), muestra = Campo(codigo, 2, '@');
  int encontrado = -1;
  for (int i = 1; SeleccionaResultado(i); ++i)
    if (actual_->Prueba == prueba && actual_->Muestra == muestra) encontrado = i;
  SeleccionaResultado(static_cast<int>(Resultados.size()));
  return encontrado;
}

int Tnucleus::BuscaPrueba(const std::string& codigo) {
  std::string prueba = Campo(codigo, 1, '@');
  int encontrado = -1;
  for (int i = 1; SeleccionaResultado(i); ++i)
    if (actual_->Prueba == prueba) encontrado = i;
  SeleccionaResultado(static_cast<int>(Resultados.size()));
  return encontrado;
}

int Tnucleus::PendienteEnLista(const std::string& lista) {
  int encontrado = -1;
  for (int i = 1; SeleccionaResultado(i); ++i)
    if (EstadoPendienteEnLista(actual_->Estado) &&
        lista.find("," + actual_->Prueba + "@") != std::string::npos)
      encontrado = i;
  SeleccionaResultado(static_cast<int>(Resultados.size()));
  return encontrado;
}

double Tnucleus::FechaInforme() const {
  double ultima = 0;
  for (const auto& r : Resultados) {
    if (EstadoPendiente(r.Estado)) return 0;
    if (r.FhVal < FechaInfinita && r.FhVal > ultima) ultima = r.FhVal;
  }
  return ultima > 0 ? ultima : Ahora();
}

bool Tnucleus::CondicionAnalisis(const std::string& condicion) const {
  return vv::CondicionAnalisis(condicion, Analisis);
}

}  // namespace vv
