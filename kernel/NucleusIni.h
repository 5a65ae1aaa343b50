// The kernel's settings file nucleus.ini: a plain list of NAME=VALUE lines
// beside the program that says how this laboratory's database is reached and
// spoken to (connection, SQL dialect, column names, display names). Also the
// two secrets of the database credentials, which are settings here rather
// than values built into the program (the key of the credentials file is a
// setting of the cipher, in the program's settings file).
#pragma once

#include <array>
#include <string>

namespace vv {

struct AjustesNucleo {
  bool leido = false;  // false when nucleus.ini could not be read at all

  std::string FIRMAPDF, PUERTO, USADOS, USAUNO;
  std::string QUITARPREFIJOS;  // trimmed
  std::string WEB, WEB1, BLOQUEO;
  std::string INCI, DOBLE;  // trimmed
  bool USADECIMAL = false;
  std::string T3000;   // SQL literal of a live row's BAJA
  std::string SQLTOP;  // row-limit clause with one integer placeholder, right after SELECT
  std::string SQLNULO;
  std::string formato;  // date-time pattern of SQL date literals
  std::string C_cliente = "0";
  int C_clienteN = 0;
  std::string Tipo;       // upper-cased database type
  std::string condicion;  // trimmed
  std::string global = "GLOBAL";
  std::string inicial;
  std::array<std::string, 10> SEXO;
  std::string base;  // connection string
  // Time limits of the connection in seconds (TiempoConexion, TiempoConsulta,
  // TiempoBloqueo): reaching the server, one statement, a lock held by
  // another process. Out-of-range or missing values take the defaults.
  int TiempoConexion = 10;
  int TiempoConsulta = 60;
  int TiempoBloqueo = 10;
  // TiempoBloqueoPeticion: the seconds all the statements of one request
  // may take together before a lock stops being waited for (a database held
  // locked then answers the request once, not once per statement).
  int TiempoBloqueoPeticion = 10;

  std::array<std::string, 10> DEMO;
  std::array<std::string, 5> EXTRA;
  int C_urgente = -1, C_firmante = -1;
  std::string Labo_Nombre, version, TipoWeb;

  // Database password used when Tarvo.cft gives none (PWDDEFECTO); the
  // built-in one when the key is missing.
  std::string PWDDEFECTO;
};

// Values that replace the settings file when it cannot be read: the ODBC
// data source "Tarvo", BAJA of live rows as 01/01/3000 and month-first SQL
// dates, as every installation without a nucleus.ini has always had.
inline constexpr const char* kBaseDefecto =
    "Provider=MSDASQL.1;Persist Security Info=False;User ID=AUTO;Data Source=Tarvo";
inline constexpr const char* kT3000Defecto = "'01/01/3000 00:00:00'";
inline constexpr const char* kFormatoDefecto = "mm/dd/yyyy hh:nn:ss";
// The database password of installations whose credentials file is missing.
inline constexpr const char* kPwdDefecto = "labweb";

// Reads nucleus.ini (found without regard to case) from the program's
// directory. Never raises: an unreadable file gives the built-in values of
// base, T3000 and formato and leaves every other key missing.
AjustesNucleo LeeAjustesNucleo(const std::string& dirPrograma);

}  // namespace vv
