#include "web/Peticion.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <set>

#include "kernel/Utiles.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "web/Despachador.h"
#include "web/FicherosGenerados.h"
#include "web/TokenFormulario.h"
#include "platform/Log.h"
#include "platform/Vigilante.h"
#include "web/Viduzaduda.h"

namespace vv {

namespace {

// Copies the request's fields: the query of a GET, the body of a POST, never
// both; then the client's real address as IP. Fields named IP are left out
// as they are copied, so the copy stays linear in the number of fields.
void LlenaCampos(TVIDUZADUDA& m, const cgi::Request& req) {
  m.Metodo = req.method;
  try {
    const cgi::Fields* campos = nullptr;
    if (req.method == "GET") campos = &req.queryFields;
    else if (req.method == "POST") campos = &req.contentFields;
    if (campos)
      for (const auto& [n, v] : *campos)
        if (!EqualsNoCase(n, "IP")) m.ListCampos.Anade(n, v);
    if (!req.remoteAddr.empty()) m.ListCampos.Anade("IP", req.remoteAddr);
  } catch (const std::exception&) {
    m.ListCampos.Limpia();
  }
}

// The FILE of action "ft" when it names a finished generated file of the
// PDF directory itself: action "ft" asks for no session, so only a name
// nobody can guess is served, never an unsigned copy or a file being written.
std::string FicheroPedido(TVIDUZADUDA& m) {
  if (m.Accion != "ft") return std::string();
  std::string f = m.ListCampos.Valor("FILE");
  if (!NombreServible(f) || !IsInsideDir(m.DirPDF, f)) return std::string();
  auto ruta = CanonicalPath(f, m.DirPDF);
  auto dir = CanonicalPath(m.DirPDF);
  if (!ruta || !dir || DirOf(*ruta) != *dir + "/" || !NombreServible(BaseName(*ruta)) || IsDirectory(*ruta))
    return std::string();
  return *ruta;
}

// The content type of a generated file served by name.
std::string TipoFichero(const std::string& ruta) {
  return Lower(ruta.substr(ruta.size() - 4)) == ".csv" ? "text/csv" : "application/pdf";
}

// Builds and writes the answer from what the dispatcher left.
void Responde(TVIDUZADUDA& m, const std::string& fichero, std::FILE* out) {
  if (!m.FicheroPDF.empty()) {
    std::string enlace = EnlacePDF(m.FicheroPDF);
    auto pagina = FindFileNoCase(m.DirPrograma, "leeficheropdf.html");
    auto texto = pagina ? ReadWholeFile(*pagina) : std::nullopt;
    if (texto) {
      std::string html = ReemplazaTexto(*texto, "[FICHERO]", enlace, kReemplazaTodo | kIgnoraMayusculas);
      html = PonTokenEnFormularios(html, m.TokenSesion);
      Escribe("Devuelve HTML de " + enlace);
      cgi::WriteAnswer(out, "text/html", html);
    } else {
      Escribe("Devuelve PDF");
      if (!cgi::WriteFileAnswer(out, "application/pdf", m.FicheroPDF)) cgi::WriteAnswer(out, "", "");
    }
    return;
  }
  if (!fichero.empty()) {
    Escribe(fichero + ":" + Recorta(m.Accion));
    if (cgi::WriteFileAnswer(out, TipoFichero(fichero), fichero)) return;
  }
  if (!m.HtmlSalida.empty()) {
    Escribe("Devuelve HTML ");
    cgi::WriteAnswer(out, "text/html", PonTokenEnFormularios(m.HtmlSalida, m.TokenSesion));
  } else {
    cgi::WriteAnswer(out, "", "");
  }
}

// Arms the request's time limit with the answer the user gets past it.
void ArmaVigilante(int segundos) {
  if (segundos <= 0) {
    vigilante::Desarma();
    return;
  }
  std::string mensaje = "La petici\xF3n ha superado su tiempo l\xEDmite (" + std::to_string(segundos) +
                        " segundos) y se ha interrumpido; int\xE9ntelo de nuevo en unos minutos";
  std::string cuerpo = "<html><body>" + mensaje + "</body></html>";
  auto vence = std::chrono::system_clock::now() + std::chrono::seconds(segundos);
  const TLog& log = DameLog();
  std::string ruta = log.Fichero().empty() ? std::string() : log.NombreDelDia(vence);
  vigilante::Arma(segundos, cgi::AnswerHead("text/html", cuerpo.size()) + cuerpo, ruta,
                  TLog::Linea(vence, "Peticion interrumpida: tiempo limite de " + std::to_string(segundos) +
                                         " s superado"));
}

}  // namespace

std::string MensajeDemasiadosCampos() {
  return "Demasiados campos en la petici\xF3n (m\xE1ximo " + IntToStr(static_cast<long long>(cgi::kMaxFields)) + ")";
}

std::string EnlacePDF(const std::string& ficheroPDF) {
  std::string p = ReemplazaTexto(ficheroPDF, "\\", "/", kReemplazaTodo);
  size_t pos = p.find("/pdf/");
  if (pos != std::string::npos) return p.substr(pos + 1);
  return p;
}

void WebModuleCreate(const std::string& dirPrograma) {
  auto path = FindFileNoCase(dirPrograma, "Env.txt");
  auto text = path ? ReadWholeFile(*path) : std::nullopt;
  if (text) {
    std::set<std::string> vistos;
    for (const std::string& linea : SplitLines(*text)) {
      size_t eq = linea.find('=');
      if (eq == std::string::npos) continue;
      std::string nombre = linea.substr(0, eq);
      std::string valor = linea.substr(eq + 1);
      if (nombre.empty() || valor.empty() || !vistos.insert(Upper(nombre)).second) continue;
      setenv(nombre.c_str(), valor.c_str(), 1);
      Escribe(Recorta(nombre) + "=" + Recorta(valor));
    }
  }
  Escribe("Entramos en DE-ZER env");
}

namespace {

// The answer of a failed request; a failure that is not one of the portal's
// own errors is logged as unforeseen.
bool RespondeFallo(const std::exception* e, std::FILE* out) {
  bool prevista = dynamic_cast<const Error*>(e) != nullptr;
  std::string mensaje = Recorta(e ? e->what() : "Error interno", kMaxMensajeError);
  Escribe(std::string(prevista ? "" : "Fallo imprevisto: ") + "Devuelve error " + mensaje);
  cgi::WriteAnswer(out, "text/html", "<html><body>" + mensaje + "</body></html>");
  return prevista;
}

}  // namespace

bool WebModule1WebActionItem1Action(const std::string& dirPrograma, const cgi::Request& req, std::FILE* out) {
  std::unique_ptr<TVIDUZADUDA> m;
  // Set-up reads the settings and opens the database: it runs under the
  // default limit, then the request under the installation's.
  ArmaVigilante(kTiempoPeticion);
  try {
    m = std::make_unique<TVIDUZADUDA>(dirPrograma);
    m->LeeConfiguracion();
    ArmaVigilante(m->TiempoPeticion);
  } catch (const std::exception& e) {
    Escribe(std::string("Devuelve error ") + e.what());
    cgi::WriteAnswer(out, "", "");
    return dynamic_cast<const Error*>(&e) != nullptr;
  }
  try {
    Escribe("Respuesta ");
    if (req.tooManyFields) throw Error(MensajeDemasiadosCampos());
    LlenaCampos(*m, req);
    Escribe("Antes listcampos");
    m->Accion = m->ListCampos.Valor("ACCION");
    Escribe("Antes Procesar " + Recorta(m->Accion));
    std::string fichero = FicheroPedido(*m);
    ProcesaAccion(*m);
    Escribe("Despues Procesar");
    Responde(*m, fichero, out);
    return true;
  } catch (const std::exception& e) {
    return RespondeFallo(&e, out);
  } catch (...) {
    return RespondeFallo(nullptr, out);
  }
}

}  // namespace vv
