// The messages of the external reports service, as text: the SOAP envelopes
// and HTTP requests the portal sends, and the reading of the service's HTTP
// answers (chunked or not), listings and reports. No socket here, so that
// every byte can be checked on its own; TEventos carries them over the wire.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vv {

// The SOAP 1.1 envelope namespace.
inline constexpr std::string_view kSoapEnvelope = "http://schemas.xmlsoap.org/soap/envelope/";
// The service's address on its host.
inline constexpr std::string_view kRutaServicio = "/WS_Informes/InformeNET.svc";

// The ampersand and the angle brackets as XML character escapes; everything
// else unchanged.
std::string EscapaXml(std::string_view texto);

// Bodies (Windows-1252) of the two operations; `ns` is the contract namespace.
std::string CuerpoListado(std::string_view ns, std::string_view parametros, std::string_view centro);
std::string CuerpoInforme(std::string_view ns, std::string_view centro, std::string_view sid, std::string_view fecha);
// The whole HTTP request of `operacion` with the body sent in UTF-8.
std::string PeticionHttp(std::string_view host, std::string_view ns, std::string_view operacion,
                         std::string_view cuerpo1252);

// An HTTP answer split into status and body; chunked bodies come joined.
struct TRespuestaHttp {
  int estado = 0;
  std::string cuerpo;
};
// Raises vv::Error (Spanish) on an answer that is not HTTP or that ended
// before the length it announced.
TRespuestaHttp LeeRespuestaHttp(std::string_view crudo);
// The faultstring of a SOAP fault, or "" when the body is not one.
std::string MotivoFallo(std::string_view cuerpo);

// The value of an element such as "<NIF>" in the text: empty when the tag is
// absent or its self-closing form comes first; otherwise the text after the
// tag up to the next "<".
std::string ValorElemento(std::string_view texto, std::string_view etiqueta);

// A listing answer (body already in Windows-1252).
struct TListado {
  std::string Nif, Nombre, Apellidos, FNacimiento, Sexo;
  std::string Referencia, FIngreso, FEmision, Estado, CodigoInternet;
  std::vector<std::string> Lista;  // FINGRESO|REFERENCIA|FEMISION|ESTADO, sorted
};
TListado LeeListado(std::string_view cuerpo);
// Long form: one line per <PACIENTE> block, REFERENCIA, FINGRESO, FEMISION,
// NIF, NOMBRE, APELLIDOS, SEXO, FNACIMIENTO, ESTADO, CODIGOINTERNET; unsorted.
std::vector<std::string> LeeListadoCompleto(std::string_view cuerpo);

// The fields of a listing line, split at "|".
std::vector<std::string> PartesBarra(std::string_view linea);

// A report answer: whether the service said it has no such analysis, and the
// decoded STREAM bytes. Raises vv::Error on a STREAM that is not Base64.
bool EsErrorAnalisis(std::string_view cuerpo);
std::string LeeInforme(std::string_view cuerpo);

}  // namespace vv
