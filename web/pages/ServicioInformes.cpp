/*
 * Decides whether the session's user may open one external report and, if so, fetches it.
 * ObtenInforme takes the centre from the session, asks the service for a listing through DelCentro
 * or DelPaciente, and goes on to the report once NombraInforme has found the requested number and
 * date in a listing line. Refusals and failures come back as an empty string with an HTML page in
 * `mensaje`.
 */
#include "web/pages/ServicioInformes.h"

#include <algorithm>
#include <vector>

#include "kernel/Formato.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "web/Viduzaduda.h"
#include "web/pages/Eventos.h"
#include "web/pages/SoapInformes.h"

namespace vv {

namespace {

const char* const kDenegado = "<html><body><br><h2>Acceso denegado al an\xE1lisis</h2></body></html>";

// Whether a listing line (fields joined by "|") names the report: its
// number at `posSid` and its admission date, whose first 8 characters are
// the date, at `posFecha`.
bool NombraInforme(const std::string& linea, size_t posSid, size_t posFecha, const std::string& sid,
                   const std::string& fecha) {
  // The size test must stay first, since the indexing after it relies on it. The two defaults
  // differ on purpose: if both sides are unreadable, -1 meets -2 and the line does not match.
  std::vector<std::string> f = PartesBarra(linea);
  // Numbers compare as numbers: the link code carries no leading zeros.
  return f.size() > std::max(posSid, posFecha) && IntDef(f[posSid], -1) == IntDef(sid, -2) &&
         IntDef(f[posFecha].substr(0, 8), -1) == IntDef(fecha, -2);
}

// A centre's report: the service lists it for that centre's profile.
bool DelCentro(TEventos& e, const std::string& perfil, const std::string& centro, const std::string& sid,
               const std::string& fecha) {
  std::string parametros =
      "Perfil=" + perfil + "|FechaInicio=" + fecha + "|FechaFin=" + fecha + "|Laboratorio=" + sid;
  // Positions 0 and 1 are REFERENCIA and FINGRESO, the order in which LeeListadoCompleto builds
  // its lines.
  for (const auto& l : e.ObtenListadoCompleto(parametros, centro))
    if (NombraInforme(l, 0, 1, sid, fecha)) return true;
  return false;
}

// A patient's report: the service lists it under the patient's DNI.
bool DelPaciente(TEventos& e, const std::string& dni, const std::string& centro, const std::string& sid,
                 const std::string& fecha) {
  e.ObtenListado(dni, centro);
  // Checked before the list is read, so that a failed call shows its own message and not a
  // refusal.
  if (!e.Fallo.empty()) throw Error(e.Fallo);
  // The short listing puts the date first and the number second, the reverse of the long one.
  for (const auto& l : e.Lista)
    if (NombraInforme(l, 1, 0, sid, fecha)) return true;
  return false;
}

}  // namespace

bool PerfilExterno(const std::string& condicion, std::string& perfil, std::string& centro) {
  perfil.clear();
  centro.clear();
  if (condicion.find("='#") == std::string::npos) return false;
  std::string resto = condicion.substr(condicion.find('=') + 1);
  size_t a = resto.find('#');
  size_t b = a == std::string::npos ? std::string::npos : resto.find('#', a + 1);
  std::string texto = a == std::string::npos ? "" : resto.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
  // Matters when there is no second "#": COD='#12/MAD' leaves 12/MAD' here, and the cut gives
  // profile 12 and centre MAD. Without a "/" the whole text is the profile and the centre stays
  // empty.
  texto = texto.substr(0, texto.find('\''));
  size_t barra = texto.find('/');
  perfil = texto.substr(0, barra);
  if (barra != std::string::npos) centro = texto.substr(barra + 1);
  return true;
}

std::string ObtenInforme(TVIDUZADUDA& m, const std::string& centroPedido, const std::string& sid,
                         const std::string& fecha, std::string& mensaje) {
  TEventos e(m);
  if (!e.Configurado()) {
    mensaje = "<html><body><br><h2>El servicio externo de informes no est\xE1 configurado</h2></body></html>";
    return "";
  }
  std::string perfil, centro;
  bool deCentro = PerfilExterno(m.Usuario.Condicion, perfil, centro);
  if (!deCentro) centro = e.Centro.empty() ? "VORTANELA" : e.Centro;
  Escribe("Centro pedido: " + Recorta(centroPedido) + " - centro de la sesi\xF3n: " + Recorta(centro));
  try {
    // An empty number, or a patient session without a PID, is refused before the service is asked.
    bool suyo = !sid.empty() && (deCentro ? DelCentro(e, perfil, centro, sid, fecha)
                                          : !m.PidPaciente.empty() && DelPaciente(e, m.PidPaciente, centro, sid, fecha));
    if (!suyo) {
      Escribe("Informe externo denegado: " + Recorta(m.Usuario.Codigo) + " " + sid + "/" + fecha);
      mensaje = kDenegado;
      return "";
    }
  } catch (const Error& ex) {
    mensaje = "<html><body><br><h2>" + EscapaTexto(ex.what()) + "</h2></body></html>";
    return "";
  }
  if (!e.ObtenInforme(centro, sid, fecha)) {
    mensaje = e.Respuesta;
    return "";
  }
  return e.Informe;
}

}  // namespace vv
