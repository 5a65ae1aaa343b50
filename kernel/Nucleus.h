// Tnucleus, the laboratory data kernel: the one road to the laboratory
// database. It owns the connection and its credentials, the settings of
// nucleus.ini with the SQL dialect every page uses (live-row BAJA literal,
// row-limit clause, SQL date format, database type), and the analysis being
// shown or printed: patient, analysis and results.
//
// Exactly one kernel exists per request; the session module creates it at
// the request's start and every component reaches it through DameNucleo().
// Its connection comes from the process's pool (db::Pool) and goes back to
// it when the kernel ends, so a resident process keeps it for the next
// request; nothing else of the kernel outlives its request.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/NucleusIni.h"
#include "kernel/Registros.h"
#include "platform/Odbc.h"

namespace vv {

class Tnucleus {
 public:
  // When the connection opens: at start-up, or on its first use (a portal
  // request that needs no database, such as the login page, opens none).
  enum class Apertura { AlArrancar, AlUsarla };
  // Runs the start-up against the installation in `dirPrograma`: settings,
  // credentials and, unless left for its first use, the connection with the
  // `inicial` command. Start-up failures are logged and leave Conectado()
  // false. A program has one kernel; a tool or test that makes another while
  // one lives gets the newest as DameNucleo() until it is destroyed.
  explicit Tnucleus(const std::string& dirPrograma, Apertura apertura = Apertura::AlArrancar);
  ~Tnucleus();
  Tnucleus(const Tnucleus&) = delete;
  Tnucleus& operator=(const Tnucleus&) = delete;

  // ---- Settings and SQL dialect ----
  const AjustesNucleo& Ajustes() const { return ajustes_; }
  const std::string& DirPrograma() const { return dirPrograma_; }
  // Literal that BAJA of a live row equals, as configured (T3000).
  const std::string& T3000() const { return ajustes_.T3000; }
  // The row-limit clause for n rows (SQLTOP with its integer placeholder
  // filled), to put right after SELECT; empty when the dialect has none, and
  // then the caller limits the rows by other means (Query's maxRows).
  std::string SqlTop(long n) const;
  bool EsInformix() const { return ajustes_.Tipo == "INFORMIX"; }
  bool EsOracle() const { return ajustes_.Tipo == "ORACLE"; }
  // A date-time written with the configured SQL date pattern (formato).
  std::string FechaSQL(double t) const;
  // ",MOD='1'" when the database records modified results (version 2).
  const std::string& MarcaModificacion() const { return marcaModificacion_; }

  // ---- Connection ----
  // True while the connection is open; false before the first use of one
  // left for it, and after a failure.
  bool Conectado() const { return conectado_; }
  // The open connection, opened here on the first use of one left for it;
  // raises "No hay conexión con la base de datos" when start-up could not
  // open it or it was closed, and the driver's reason when it cannot open.
  db::Connection& Conexion();
  void CierraConexion();
  // Opens the connection: the first opening of one left for its first use
  // takes the credentials read at start-up; any later one (recovering a
  // dropped connection) reads Tarvo.cft again (user AUTO and the configured
  // default password when it gives none). Raises when the database cannot
  // be reached.
  void Reconecta();

  // ---- General row (LOCAL SISTEMA/GENERAL), read once, when first asked ----
  const std::string& DobleVal() { return FilaGeneral().dobleVal; }
  long FechaVal() { return FilaGeneral().fechaVal; }
  bool ExternoFijo() { return FilaGeneral().externoFijo; }

  // ---- The loaded analysis ----
  TPaciente Paciente;
  Tadatos Analisis;
  std::vector<tResultado> Resultados;
  int IndiceActual = 0;
  bool Bloqueado = false;
  std::string Idioma;
  // Laboratory identity read by the report engine; only the name is known.
  std::string LABORATORIO, CIF, DIRECCION, TELEFONOS, FAX, MAIL;

  // Report variables that the translation script and the report delivery
  // share through the kernel.
  std::string FIRMA, FONDO, PFX, PFXPASSWORD, DESTINO;
  std::string Contexto;  // calling context of the script, "W" for the portal
  std::string MDATOS, NOMBREFICHERO, SUMA, SUTIPO, INCLUYE, QUITAR;
  std::array<std::string, 34> Variables;
  std::string Borrador;  // scratch text for computed script answers

  // Loads analysis (Sid, Fecha), its patient, the age and the results with
  // their audit dates. True when the analysis and its patient rows exist; the
  // results are loaded whenever the analysis exists. A database error raises
  // and leaves no analysis loaded.
  bool LeeAnalisis(const std::string& sid, const std::string& fecha);
  // Makes the index-th result (1-based) current; false and no current result
  // when out of range.
  bool SeleccionaResultado(int indice);
  tResultado* ResultadoActual() { return actual_; }
  // Index of the last result with test and sample of "TEST@SAMPLE"; -1 if none.
  int BuscaResultado(const std::string& codigo);
  // Index of the last result of the test before "@"; -1 if none.
  int BuscaPrueba(const std::string& codigo);
  // Index of the last pending result (D F P R d f r) whose "," + test + "@"
  // occurs in the list; -1 if none.
  int PendienteEnLista(const std::string& lista);
  // 0 while any result is pending, else the latest validation time, or now
  // when no result carries one.
  double FechaInforme() const;
  // Answers the condition language of report destinations and batch sends
  // against the loaded analysis.
  bool CondicionAnalisis(const std::string& condicion) const;
  // A named patient or analysis datum ("ape1", "demo3", "edad" ...); the text
  // made of the single character 0 when the name is unknown.
  std::string DatoAnalisis(const std::string& nombre) const;

  // ---- Query helpers ----
  // Callers put values in as bound parameters ("?" in the text); only
  // configured SQL fragments go into the text itself.
  db::Query Consulta(std::string_view sql, const db::Params& params = {}, long maxRows = 0);
  long EjecutaSQL(std::string_view sql, const db::Params& params = {});
  // Rows as lines: live-only adds the BAJA condition and joins each row's
  // columns with "|"; otherwise one NAME=VALUE line per column. Failures are
  // caught (and logged when asked); the lines read so far stay.
  std::vector<std::string> ConsultaLista(const std::string& sql, bool soloVivos, bool anotaErrores,
                                         const db::Params& params = {});
  // One line per row: every column followed by the separator; empty lines skipped.
  std::vector<std::string> FilasConsulta(std::string_view sql, char separador,
                                         const db::Params& params = {});
  // First row's columns joined by "|"; empty when there is no row.
  std::string PrimeraFila(std::string_view sql, const db::Params& params = {});
  // As PrimeraFila, but a later column named ALTA is written with FechaSQL.
  std::string PrimeraFilaFechas(std::string_view sql, const db::Params& params = {});
  // The first row's non-empty columns as NAME=VALUE lines.
  std::vector<std::string> PrimeraFilaCampos(std::string_view sql, const db::Params& params = {});
  // First column of every row, each followed by ",".
  std::string ListaColumna(std::string_view sql, const db::Params& params = {});
  // First column of the first row; a leading "#" of the text is dropped.
  std::string ValorConsulta(std::string_view sql, const db::Params& params = {});
  // First column of the first row as the bytes it holds.
  std::string LeeBlob(std::string_view sql, const db::Params& params = {});
  // One LOPD2 audit row for the loaded analysis; failures are ignored.
  void AnotaConsulta(const std::string& quien, const std::string& modulo);

  // Next numbered temporary file name of the temporary directory, unique
  // among all processes that share the database.
  std::string FicheroTemporal();
  // Expected delivery date text of the loaded analysis; empty when it is not
  // in the future or unknown.
  std::string FechaEntrega();

 private:
  void Arranca(Apertura apertura);
  void LeeAjustes();
  void LeeCredenciales();
  void Abre();
  struct General {
    bool leida = false;
    std::string dobleVal;
    long fechaVal = 0;
    bool externoFijo = false;
  };
  const General& FilaGeneral();
  void Vacia();
  bool LeeAdatos(long long sid, long long fecha);
  bool LeePaciente(const std::string& pid);
  void LeeResultados(long long sid, long long fecha);
  void LeeAuditoria(long long sid, long long fecha);

  std::string dirPrograma_;
  AjustesNucleo ajustes_;
  std::string marcaModificacion_;
  std::string usuario_, clave_;  // database credentials
  std::unique_ptr<db::Connection> conexion_;
  bool conectado_ = false;
  bool pendiente_ = false;  // left for its first use, not yet opened
  General general_;
  tResultado* actual_ = nullptr;
  Tnucleus* anterior_ = nullptr;
};

// The current request's kernel; raises when none has been created.
Tnucleus& DameNucleo();

// Date-time of a value read from a date-time column: "yyyy-mm-dd[ hh:nn:ss]"
// as drivers write timestamps, a day count, or a text in the SQL date
// pattern `formato`; 0 when empty or not a date.
double LeeFechaHoraSQL(std::string_view texto, std::string_view formato);

// Age of a patient born on `fnac` at the analysis date `fecha` (integer date
// texts): whole years + "a", else whole months + "m", else days + "d"; empty
// when the birth date is unknown or after the analysis. `real` receives
// (fecha - fnac) / 10000 when the birth date is known.
std::string EdadEnAnalisis(const std::string& fnac, const std::string& fecha, double* real = nullptr);

// The integer date n working days after (or, for negative n, before) the
// integer date `fecha`: days whose weekday name ("dddd") or day of the year
// ("d/mmm") is a line of `festivos` do not count. 0 when no such day can be
// reached (every day a holiday).
int SumaDiasLaborables(int fecha, long n, const std::string& festivos);

// The bytes of a binary value that the driver gave as hexadecimal digits
// (the SQLite driver writes a blob as the literal X'...', also when it sits
// in a text column). Raises vv::Error when the digits are not hexadecimal.
std::string DesdeHex(std::string_view texto);

// Each byte as two upper-case hexadecimal digits, lines of 80 digits
// separated by CR LF.
std::string TextoHex(std::string_view texto);

// True when the text compares greater than a single blank: the system's
// test for "set" values.
bool MayorQueBlanco(std::string_view texto);

}  // namespace vv
