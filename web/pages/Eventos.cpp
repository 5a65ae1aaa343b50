#include "web/pages/Eventos.h"

#include "kernel/Formato.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Log.h"
#include "platform/Tcp.h"
#include "web/Viduzaduda.h"
#include "web/pages/SoapInformes.h"

namespace vv {

namespace {

const char* const kNoEncontrado = "<html><body><br><h2>\xA1" "An\xE1lisis no encontrado!</h2></body></html>";
const char* const kDefectoNs = "http://tempuri.org/";

std::string PaginaFallo(const std::string& motivo) {
  return "<html><body><br><h2>" + EscapaTexto(motivo) + "</h2></body></html>";
}

int Milisegundos(const IniFile& ini, const char* clave, long long def) {
  long long v = ini.LeeEntero("SGLAC", clave, def);
  return v < 1 || v > 600000 ? static_cast<int>(def) : static_cast<int>(v);
}

}  // namespace

TEventos::TEventos(TVIDUZADUDA& m) : m_(m) { CargaAjustes(); }

void TEventos::CargaAjustes() {
  if (auto ruta = FindFileNoCase(m_.DirPrograma, "sglac.txt")) {
    SettingsText t(ReadWholeFile(*ruta).value_or(""));
    Ip = Trim(t.Valor("IP"));
    Puerto = static_cast<int>(IntDef(t.Valor("PORT"), 0));
    Centro = Trim(t.Valor("CENTRO"));
  }
  IniFile ini;
  if (auto ruta = FindFileNoCase(m_.DirPrograma, FicheroAjustes())) ini = IniFile::Load(*ruta);
  EspacioNombres = Trim(ini.Lee("SGLAC", "ESPACIONOMBRES", kDefectoNs));
  EsperaConexionMs = Milisegundos(ini, "CONEXION", 5000);
  EsperaRespuestaMs = Milisegundos(ini, "ESPERA", 30000);
}

void TEventos::LimpiaDatos() {
  Nif.clear(), Nombre.clear(), Apellidos.clear(), FNacimiento.clear(), Sexo.clear();
  Referencia.clear(), FIngreso.clear(), FEmision.clear(), Estado.clear(), CodigoInternet.clear();
  Lista.clear();
}

std::string TEventos::Intercambia(const std::string& operacion, const std::string& cuerpo) {
  Respuesta.clear();
  Fallo.clear();
  try {
    if (!Configurado()) throw Error("El servicio externo de informes no est\xE1 configurado");
    std::string peticion = PeticionHttp(Ip, EspacioNombres, operacion, cuerpo);
    Escribe("conectando " + Ip + ":" + IntToStr(Puerto));
    Escribe(peticion);
    tcp::Limits limites{EsperaConexionMs, EsperaRespuestaMs, kMaxRespuesta};
    Respuesta = tcp::Exchange(Ip, Puerto, peticion, limites);
    Escribe("desconectados");
    Escribe(Recorta(Respuesta, 2048));
    TRespuestaHttp r = LeeRespuestaHttp(Respuesta);
    std::string texto = Texto1252DeUtf8(r.cuerpo);
    std::string motivo = MotivoFallo(texto);
    if (!motivo.empty()) throw Error("El servicio externo de informes ha devuelto un error: " + Recorta(motivo));
    if (r.estado != 200)
      throw Error("El servicio externo de informes ha respondido con el estado HTTP " + IntToStr(r.estado));
    return texto;
  } catch (const Error& e) {
    Fallo = e.what();
    Escribe("Error servicio externo de informes (" + operacion + "): " + Fallo);
    throw Error(Fallo);
  }
}

void TEventos::ObtenListado(const std::string& parametros, const std::string& centro) {
  LimpiaDatos();
  if (!Configurado()) return;
  std::string texto;
  try {
    texto = Intercambia("ObtenerListado_Particular", CuerpoListado(EspacioNombres, parametros, centro));
  } catch (const Error&) {
    // The patient's own analyses are still shown; the failure is in Fallo
    // and in the log.
    return;
  }
  TListado l = LeeListado(texto);
  Nif = l.Nif, Nombre = l.Nombre, Apellidos = l.Apellidos, FNacimiento = l.FNacimiento, Sexo = l.Sexo;
  Referencia = l.Referencia, FIngreso = l.FIngreso, FEmision = l.FEmision, Estado = l.Estado;
  CodigoInternet = l.CodigoInternet;
  Lista = std::move(l.Lista);
}

std::vector<std::string> TEventos::ObtenListadoCompleto(const std::string& parametros, const std::string& centro) {
  std::string texto = Intercambia("ObtenerListado_Particular", CuerpoListado(EspacioNombres, parametros, centro));
  return LeeListadoCompleto(texto);
}

bool TEventos::ObtenInforme(const std::string& centro, const std::string& sid, const std::string& fecha) {
  Informe.clear();
  std::string texto;
  try {
    texto = Intercambia("ObtenerInforme_Particular", CuerpoInforme(EspacioNombres, centro, sid, fecha));
    if (EsErrorAnalisis(texto)) {
      Respuesta = kNoEncontrado;
      return false;
    }
    Informe = LeeInforme(texto);
  } catch (const Error& e) {
    // The service also names an unknown analysis inside a SOAP fault or an
    // HTTP error: that is still "not found", not a failure of the service.
    bool desconocido = EsErrorAnalisis(Respuesta);
    Fallo = e.what();
    Respuesta = desconocido ? kNoEncontrado : PaginaFallo(Fallo);
    return false;
  }
  if (Informe.empty()) {
    Respuesta = kNoEncontrado;
    return false;
  }
  return true;
}

}  // namespace vv
