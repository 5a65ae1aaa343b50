// Client of the external reports service: another laboratory's SOAP service
// that lists a patient's reports and hands one report over as a PDF. The
// portal speaks HTTP/1.1 to it over a TCP connection with time and size
// limits; sglac.txt in the program's directory names the host and port, and
// the section [SGLAC] of the program's settings file the contract namespace
// (ESPACIONOMBRES) and the time limits in milliseconds (CONEXION, ESPERA).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vv {

class TVIDUZADUDA;

class TEventos {
 public:
  // Reads the settings (CargaAjustes): sglac.txt and the service's namespace.
  explicit TEventos(TVIDUZADUDA& m);

  // False when sglac.txt names no host: callers then skip the service.
  bool Configurado() const { return !Ip.empty(); }

  // Short listing of a patient's reports (Parametros is the DNI for the
  // patient pages): fills the patient data and the sorted Lista. Never
  // raises: when the service fails the list stays empty, Fallo says why and
  // the log has it, so that the patient's own analyses are still shown.
  void ObtenListado(const std::string& parametros, const std::string& centro);
  // Long listing for the analysis list: one line per report, unsorted.
  // Raises vv::Error with the reason when the service fails, so that a
  // failure is never shown as an empty list.
  std::vector<std::string> ObtenListadoCompleto(const std::string& parametros, const std::string& centro);
  // One report: true with its PDF in Informe; false with Respuesta holding
  // the page to show instead ("not found", or the reason of a failure).
  bool ObtenInforme(const std::string& centro, const std::string& sid, const std::string& fecha);

  // Settings.
  std::string Ip, Centro, EspacioNombres;
  int Puerto = 0;
  // Patient data of the last listing and the last listed report.
  std::string Nif, Nombre, Apellidos, FNacimiento, Sexo;
  std::string Referencia, FIngreso, FEmision, Estado, CodigoInternet;
  // Lines of the last short listing (FINGRESO|REFERENCIA|FEMISION|ESTADO).
  std::vector<std::string> Lista;
  // Raw answer of the last exchange (or the page shown instead) and the
  // decoded report bytes of ObtenInforme.
  std::string Respuesta, Informe;
  // Why the last exchange failed (service down, silent, garbage, a SOAP
  // fault, too long an answer); empty when it succeeded.
  std::string Fallo;
  // Time allowed to connect and for the whole answer, in milliseconds.
  int EsperaConexionMs = 5000, EsperaRespuestaMs = 30000;
  // Longest answer accepted: a report travels in Base64 inside the answer, and
  // no laboratory report comes near this.
  static constexpr size_t kMaxRespuesta = 32 * 1024 * 1024;

 private:
  void CargaAjustes();
  // Sends one operation and returns the answer's body in Windows-1252 (the
  // raw answer stays in Respuesta). Raises vv::Error with the reason, also
  // kept in Fallo, when the exchange fails or the service answers a fault.
  std::string Intercambia(const std::string& operacion, const std::string& cuerpo);
  void LimpiaDatos();

  TVIDUZADUDA& m_;
};

}  // namespace vv
