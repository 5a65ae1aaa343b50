// The per-request session module: holds the request's fields, the current
// user, the answer being built, the installation's directories and settings,
// and owns the kernel and the report components for the life of the request.
// Reached by every component through Viduzaduda().
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Odbc.h"
#include "web/ListCampos.h"
#include "web/Usuario.h"

namespace vv {

// Default time limit of a request in seconds: well above the database's own
// limits, so it only ends requests stuck where those cannot reach.
inline constexpr int kTiempoPeticion = 300;

class Tnucleus;
class TDMImprime;
class TKestoHTML;
class PdfCanvas;

class TVIDUZADUDA {
 public:
  // `dirPrograma` is the program's directory ending in "/" (the real program
  // passes its own location; tests pass a site directory).
  explicit TVIDUZADUDA(std::string dirPrograma);
  ~TVIDUZADUDA();
  TVIDUZADUDA(const TVIDUZADUDA&) = delete;
  TVIDUZADUDA& operator=(const TVIDUZADUDA&) = delete;

  // Start-up: directories, "zod.txt", the settings file, the kernel.
  void LeeConfiguracion();
  // Applies the installation's substitution list to a built-in HTML fragment.
  std::string AplicaSustituciones(const std::string& texto) const;
  // Per-request reset and purge of old generated files (first steps of a dispatch).
  void Reinicia();
  void PurgaFicheros();
  // The laboratory database connection: the kernel's.
  db::Connection& Conexion();
  // The text of the installation's "sws.ini" (password switch and record
  // number formats); raises when the file is missing.
  std::string TextoSws() const;
  // The laboratory data kernel created at start-up.
  Tnucleus& Nucleo() const;
  // Drops the connection (a failed check); the next Conexion() opens it anew.
  void CierraConexion();

  // The report components, made on first use so that requests which never
  // deliver a report do not pay for them: the report engine, the typesetter
  // and the A4 PDF writer. NuevoPDF() replaces the writer by a fresh document.
  TDMImprime& Imprime();
  TKestoHTML& Kesto();
  PdfCanvas& PDF();
  PdfCanvas& NuevoPDF();
  // Reports finished in this request.
  int InformesEntregados = 0;

  TListCampos ListCampos;
  TUSRWEB Usuario;
  std::string Accion;
  std::string HtmlSalida;
  std::string FicheroPDF;
  std::string HtmlGenerado;
  std::string MensajeError;
  // The reasons a request form was refused, by field, shown beside each field.
  std::vector<std::pair<std::string, std::string>> ErroresSolicitud;
  std::string Aviso;
  std::string TextoAnterior;
  std::string TextoSiguiente;

  std::string DirPrograma;
  std::string DirPlantillas;
  std::string DirTmp;
  std::string DirPDF;
  std::string DirSesion;
  std::string UrlPDF = "pdf/";

  int Tiempo = 15;
  // Seconds a request may run before the watchdog ends it ([ACCESO]
  // TIEMPOPETICION; 0 turns the watchdog off).
  int TiempoPeticion = kTiempoPeticion;
  int MaxIntentos = 5;
  // Signed request-PDF links: the installation's secret ([CLAVES] PETICION;
  // when set the check value is an HMAC under it) and the minutes a link's
  // time stamp stays good ([ACCESO] VIGENCIAPETICION).
  std::string SecretoPeticion;
  int VigenciaPeticion = 10;
  std::string PaginaPrincipal = "varuvaro.htm";
  std::string BotonMenu;
  std::string BotonSalir;
  bool CatalogoLibre = true;
  std::array<std::string, 10> NombresDemo;
  std::vector<std::pair<std::string, std::string>> Sustituciones;
  std::string Filtro;
  std::string FiltroB;
  std::string VacioSQL = "''";
  bool Depuracion = false;
  // The installation shows the debug table on its pages (setting DEPURACION);
  // off unless turned on, since the table tells visitors about the server.
  bool DepuracionVisible = false;
  std::string IPCliente;
  // The request's method ("GET", "POST") and the session's form code, which
  // every change of data must bring (web/TokenFormulario.h).
  std::string Metodo;
  std::string TokenSesion;
  std::string PidActual;
  std::string NombreActual;
  long long SidActual = 0;
  long long FechaActual = 0;
  long long FechaDesde = 0;
  long long FechaHasta = 0;
  long long CitaActual = 0;
  std::string CodigoInforme;
  // In a patient's session, the only record number whose analyses the
  // request may list, show or deliver; empty otherwise.
  std::string PidPaciente;

  // The analysis list of the request: rows of text fields (lists, monitor).
  std::vector<std::vector<std::string>> ListaResultados;
  char ModoLista = 0;
  bool ListaExterna = false;
  int TamPagina = 0;
  // A paged list read from the database one page at a time: the position
  // of its first row in the whole list; the rows hold that page and, when
  // there is a next page, its first row.
  bool ListaPaginada = false;
  long long PrimeraFila = 0;
  // The query of that paged list, without its order, kept for the page
  // indicator, which counts the whole list only on the pages that show it.
  std::string ConsultaPaginada;
  db::Params ParametrosPaginada;
  std::string CondicionDemos;
  std::string Demos;
  std::string CentroExterno;

 private:
  void LeeSustituciones();
  void LeeAjustes();
  std::string Carpeta(const std::string& ajuste, const std::string& defecto) const;
  std::unique_ptr<Tnucleus> nucleo_;
  std::unique_ptr<TDMImprime> imprime_;
  std::unique_ptr<PdfCanvas> pdf_;
  std::unique_ptr<TKestoHTML> kesto_;
};

// The session module of the current request; raises vv::Error when none exists.
TVIDUZADUDA& Viduzaduda();
// True while a session module exists.
bool HayViduzaduda();

}  // namespace vv
