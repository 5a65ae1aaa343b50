/*
 * Builds the requests to the reports service and reads its answers by plain text search, without
 * an XML parser. A body from CuerpoListado or CuerpoInforme goes into PeticionHttp; the raw answer
 * goes through LeeRespuestaHttp, and its body on to the fault, listing or report readers. Listings
 * arrive as an escaped document inside a result element, which is cut out, unescaped and then
 * searched tag by tag. Searches run on a copy in one letter case and the offsets are applied to
 * the original text, so both must have the same length. The functions share no state.
 */
#include "web/pages/SoapInformes.h"

#include <algorithm>

#include "kernel/Cifrado.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"

namespace vv {

namespace {

const char* const kNoValida = "Respuesta no v\xE1lida del servicio externo de informes";
const char* const kIncompleta = "Respuesta incompleta del servicio externo de informes";

// Lines of a body: each followed by CR LF, and one more CR LF at the end.
std::string UneLineas(const std::vector<std::string>& lineas) {
  std::string s;
  for (const auto& l : lineas) s += l + "\r\n";
  return s + "\r\n";
}

// Opens the envelope only; each body must close it itself with the same prefix "s".
std::string InicioSobre() {
  return "<s:Envelope xmlns:s=\"" + std::string(kSoapEnvelope) + "\">";
}

// The search resumes after the inserted text, so a replacement is not scanned again. `buscar` must
// not be empty, or the loop would not end.
std::string Reemplaza(std::string s, std::string_view buscar, std::string_view poner) {
  for (size_t p = s.find(buscar); p != std::string::npos; p = s.find(buscar, p + poner.size()))
    s.replace(p, buscar.size(), poner);
  return s;
}

// The result document the service sends escaped inside an element.
std::string Desescapa(std::string s) { return Reemplaza(Reemplaza(std::move(s), "&gt;", ">"), "&lt;", "<"); }

// ValorElemento over a text and its upper-cased copy, so that the blocks of
// a long listing need not be upper-cased again for every element.
std::string Valor(std::string_view texto, std::string_view mayus, std::string_view etiqueta) {
  // `mayus` must be the upper-cased copy of exactly this `texto`, because positions found in one
  // are used in the other.
  std::string tag = Upper(etiqueta);
  size_t p = mayus.find(tag);
  if (p == std::string_view::npos) return "";
  std::string cerrada = tag.substr(0, tag.size() - 1) + "/>";
  size_t q = mayus.find(cerrada);
  // An empty element written in self-closing form counts as the value. Without this test, a block
  // with an empty NIF would return the NIF of a later block.
  if (q != std::string_view::npos && q < p) return "";
  size_t inicio = p + tag.size();
  size_t fin = texto.find('<', inicio);
  return std::string(texto.substr(inicio, fin == std::string_view::npos ? std::string_view::npos : fin - inicio));
}

// The escaped result document of a listing answer, unescaped; "" when the
// answer has no result element.
std::string DocumentoListado(std::string_view cuerpo) {
  // Written in lower case because it is compared with the lower-cased body; both listing readers
  // rely on this one element.
  const std::string_view tag = "<obtenerlistado_particularresult>";
  std::string minus = Lower(cuerpo);
  size_t p = minus.find(tag);
  if (p == std::string::npos) return "";
  size_t inicio = p + tag.size();
  size_t fin = cuerpo.find('<', inicio);
  // The cut must come before the unescaping: while the inner document is escaped, the first raw
  // "<" is the end of the result element.
  return Desescapa(std::string(cuerpo.substr(inicio, fin == std::string_view::npos ? std::string_view::npos : fin - inicio)));
}

// Calls `cada` with every tail of `doc` (and its upper-cased copy) that
// starts at an occurrence of `etiqueta`.
template <typename F>
void PorBloques(const std::string& doc, std::string_view etiqueta, F cada) {
  // `etiqueta` has to be in upper case. Each tail runs to the end of the document, not to the next
  // block, and the views point into local data, so `cada` must not keep them.
  std::string mayus = Upper(doc);
  std::string_view t(doc), u(mayus);
  for (size_t p = u.find(etiqueta); p != std::string_view::npos; p = u.find(etiqueta, p + 1))
    cada(t.substr(p), u.substr(p));
}

std::string Cabecera(std::string_view cabeceras, std::string_view nombre) {
  std::string minus = Lower(cabeceras);
  // The leading line feed ties the name to the start of a line, so it cannot match inside a value
  // or a longer header name.
  std::string buscar = "\n" + Lower(nombre) + ":";
  size_t p = minus.find(buscar);
  if (p == std::string::npos) return "";
  size_t inicio = p + buscar.size();
  size_t fin = cabeceras.find('\n', inicio);
  return Trim(cabeceras.substr(inicio, fin == std::string_view::npos ? std::string_view::npos : fin - inicio));
}

// Joins the chunks of a chunked body; raises when the last chunk is missing.
std::string Dechunk(std::string_view s) {
  std::string out;
  size_t p = 0;
  for (;;) {
    size_t fin = s.find("\r\n", p);
    if (fin == std::string_view::npos) throw Error(kIncompleta);
    std::string_view linea = s.substr(p, fin - p);
    linea = linea.substr(0, linea.find(';'));
    std::string hex = Trim(linea);
    // The digit check also rejects a sign or a "0x" prefix, which stoul would accept, and eight
    // digits at most keep the value within 32 bits.
    if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw Error(kNoValida);
    size_t largo = std::stoul(hex, nullptr, 16);
    p = fin + 2;
    if (largo == 0) return out;
    // The 2 is the CR LF that follows the data. For a chunk of 5 whose data starts at offset 3, at
    // least 7 bytes must remain and the next size line starts at 10.
    if (s.size() - p < largo + 2) throw Error(kIncompleta);
    out.append(s.substr(p, largo));
    p += largo + 2;
  }
}

}  // namespace

// One pass over the input, so the ampersand of an escape just written is not escaped again.
std::string EscapaXml(std::string_view texto) {
  std::string s;
  s.reserve(texto.size());
  for (char c : texto) {
    if (c == '&') s += "&amp;";
    else if (c == '<') s += "&lt;";
    else if (c == '>') s += "&gt;";
    else s += c;
  }
  return s;
}

std::string CuerpoListado(std::string_view ns, std::string_view parametros, std::string_view centro) {
  return UneLineas({"<?xml version=\"1.0\"?>", InicioSobre(),
                    "<s:Body><ObtenerListado_Particular xmlns=\"" + EscapaXml(ns) + "\">",
                    "<Parametros>" + EscapaXml(parametros) + "</Parametros><Centro>" + EscapaXml(centro) +
                        "</Centro></ObtenerListado_Particular>",
                    "</s:Body>", "</s:Envelope>"});
}

// The number and the date travel in one element: sid 123 and date 20240105 give 123|20240105.
std::string CuerpoInforme(std::string_view ns, std::string_view centro, std::string_view sid, std::string_view fecha) {
  return UneLineas({"<?xml version=\"1.0\"?>", InicioSobre(),
                    "<s:Body> <ObtenerInforme_Particular xmlns=\"" + EscapaXml(ns) + "\">",
                    "<Parametros>" + EscapaXml(sid) + "|" + EscapaXml(fecha) + "</Parametros>",
                    "<Centro>" + EscapaXml(centro) + "</Centro>", "<IncluirAdjuntos>true</IncluirAdjuntos>",
                    "<Stream></Stream>", "</ObtenerInforme_Particular>", "</s:Body>", "</s:Envelope>"});
}

std::string PeticionHttp(std::string_view host, std::string_view ns, std::string_view operacion,
                         std::string_view cuerpo1252) {
  // Converted before the headers are written, because Content-Length counts the bytes sent: an
  // \xF1 is one byte in Windows-1252 and two in UTF-8.
  std::string cuerpo = Utf8De1252(cuerpo1252);
  std::string s = "POST " + std::string(kRutaServicio) + " HTTP/1.1\r\n";
  s += "Host: " + std::string(host) + "\r\n";
  s += "Content-Type: text/xml; charset=utf-8\r\n";
  s += "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n";
  s += "Connection: close\r\n";
  // Nothing is put between `ns` and the interface name, so any separator has to be part of `ns`.
  s += "SOAPAction: \"" + std::string(ns) + "IInformeNET/" + std::string(operacion) + "\"\r\n";
  s += "\r\n";
  return s + cuerpo;
}

TRespuestaHttp LeeRespuestaHttp(std::string_view crudo) {
  if (crudo.empty()) throw Error("El servicio externo de informes no ha respondido");
  if (crudo.substr(0, 7) != "HTTP/1.") throw Error(kNoValida);
  size_t fin = crudo.find("\r\n\r\n");
  if (fin == std::string_view::npos) throw Error(kIncompleta);
  // Keeps the CR LF of the last header line but not the blank line; the body starts 4 bytes after
  // `fin`.
  std::string_view cabeceras = crudo.substr(0, fin + 2);
  std::string_view resto = crudo.substr(fin + 4);
  TRespuestaHttp r;
  size_t blanco = cabeceras.find(' ');
  // The three characters after the first space: "HTTP/1.1 200 OK" gives 200. The status is only
  // reported, so an error status does not raise here.
  auto estado = blanco == std::string_view::npos ? std::nullopt : ParseInt(cabeceras.substr(blanco + 1, 3));
  if (!estado) throw Error(kNoValida);
  r.estado = static_cast<int>(*estado);
  // Looked at before Content-Length, since chunked framing takes precedence over a length in HTTP.
  if (Lower(Cabecera(cabeceras, "Transfer-Encoding")).find("chunked") != std::string::npos) {
    r.cuerpo = Dechunk(resto);
    return r;
  }
  std::string largo = Cabecera(cabeceras, "Content-Length");
  // Without a length the body is whatever came before the connection closed, so a cut answer
  // cannot be noticed here.
  if (largo.empty()) {
    r.cuerpo = resto;
    return r;
  }
  auto n = ParseInt(largo);
  // Negative lengths must be rejected before the cast to an unsigned type below. Bytes beyond the
  // announced length are dropped.
  if (!n || *n < 0) throw Error(kNoValida);
  if (resto.size() < static_cast<size_t>(*n)) throw Error(kIncompleta);
  r.cuerpo = resto.substr(0, static_cast<size_t>(*n));
  return r;
}

// A fault without a readable reason gives "?", so that "" keeps meaning that there is no fault.
std::string MotivoFallo(std::string_view cuerpo) {
  std::string minus = Lower(cuerpo);
  if (minus.find(":fault>") == std::string::npos && minus.find("<fault>") == std::string::npos) return "";
  // Searched without its closing bracket so that a tag with attributes is found too; the text
  // starts after the next ">".
  size_t p = minus.find("<faultstring");
  if (p == std::string::npos) return "?";
  size_t inicio = minus.find('>', p);
  if (inicio == std::string::npos) return "?";
  size_t fin = cuerpo.find('<', inicio + 1);
  std::string motivo = Trim(cuerpo.substr(inicio + 1, fin == std::string_view::npos ? std::string_view::npos : fin - inicio - 1));
  return motivo.empty() ? "?" : motivo;
}

std::string ValorElemento(std::string_view texto, std::string_view etiqueta) {
  std::string mayus = Upper(texto);
  return Valor(texto, mayus, etiqueta);
}

TListado LeeListado(std::string_view cuerpo) {
  TListado l;
  std::string doc = DocumentoListado(cuerpo);
  if (doc.empty()) return l;
  std::string mayus = Upper(doc);
  l.Nif = Valor(doc, mayus, "<NIF>");
  l.Nombre = Valor(doc, mayus, "<NOMBRE>");
  l.Apellidos = Valor(doc, mayus, "<APELLIDOS>");
  l.FNacimiento = Valor(doc, mayus, "<FNACIMIENTO>");
  l.Sexo = Valor(doc, mayus, "<SEXO>");
  // The single fields are overwritten by each block, so they end up holding the last one in
  // document order, which need not be the last line of the sorted `Lista`.
  PorBloques(doc, "<REFERENCIA>", [&](std::string_view t, std::string_view u) {
    l.Referencia = Valor(t, u, "<REFERENCIA>");
    l.FIngreso = Valor(t, u, "<FINGRESO>");
    l.FEmision = Valor(t, u, "<FEMISION>");
    l.Estado = Valor(t, u, "<ESTADO>");
    l.CodigoInternet = Valor(t, u, "<CODIGOINTERNET>");
    // FINGRESO leads because the sort below compares whole lines as text; the order is by date
    // where dates are written year first.
    l.Lista.push_back(l.FIngreso + "|" + l.Referencia + "|" + l.FEmision + "|" + l.Estado);
  });
  std::sort(l.Lista.begin(), l.Lista.end());
  return l;
}

std::vector<std::string> LeeListadoCompleto(std::string_view cuerpo) {
  std::vector<std::string> lista;
  std::string doc = DocumentoListado(cuerpo);
  if (doc.empty()) return lista;
  // The order is a contract with the readers of the lines: NombraInforme is given 0 for the number
  // and 1 for the date.
  static const char* const kCampos[] = {"<REFERENCIA>", "<FINGRESO>", "<FEMISION>", "<NIF>",    "<NOMBRE>",
                                        "<APELLIDOS>",  "<SEXO>",     "<FNACIMIENTO>", "<ESTADO>", "<CODIGOINTERNET>"};
  PorBloques(doc, "<PACIENTE>", [&](std::string_view t, std::string_view u) {
    std::string linea;
    // The test on the first field keeps the positions fixed: with an empty REFERENCIA the line is
    // still empty at FINGRESO, yet needs its bar, as in "|20240105".
    for (const char* c : kCampos) linea += (linea.empty() && c == kCampos[0] ? "" : "|") + Valor(t, u, c);
    lista.push_back(std::move(linea));
  });
  return lista;
}

// Empty fields are kept, so "a||b" gives three parts, and an empty line gives one empty part; the
// result has at least one element.
std::vector<std::string> PartesBarra(std::string_view linea) {
  std::vector<std::string> f;
  for (;;) {
    size_t p = linea.find('|');
    f.emplace_back(linea.substr(0, p));
    if (p == std::string_view::npos) return f;
    linea.remove_prefix(p + 1);
  }
}

bool EsErrorAnalisis(std::string_view cuerpo) { return Upper(cuerpo).find("ERRORANALISIS") != std::string::npos; }

std::string LeeInforme(std::string_view cuerpo) {
  std::string minus = Lower(cuerpo);
  // The tag is matched by its beginning, so whatever follows the underscore is accepted.
  // Everything after that tag is unescaped, and STREAM is then found whether it came escaped or
  // not.
  size_t p = minus.find("<obtenerinforme_");
  if (p == std::string::npos) return "";
  size_t q = cuerpo.find('>', p);
  if (q == std::string_view::npos) return "";
  std::string doc = Desescapa(std::string(cuerpo.substr(q + 1)));
  try {
    return DecodificaBase64(ValorElemento(doc, "<STREAM>"));
  } catch (const Error&) {
    throw Error("El informe del servicio externo de informes no es Base64 v\xE1lido");
  }
}

}  // namespace vv
