// Page templates and their tags: the action-to-page table ACCIONES, the tag
// syntax "<#NAME params>", the tag handler PageProducerHTMLTag with the menu,
// the debug table and every portal tag, and the page production that the
// dispatcher runs after an action's handler. Templates are the installation's
// files in DirPlantillas, found without regard to the case of their names.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vv {

class TVIDUZADUDA;

// One line of ACCIONES.
struct LineaAccion {
  const char* accion;
  const char* pagina;
};
inline constexpr int kNumAcciones = 30;
const LineaAccion (&Acciones())[kNumAcciones];
// Position of an action in ACCIONES (without regard to case), -1 when absent.
int PosicionAccion(std::string_view accion);

// Parameters of a tag as written: a bare value, or "name=value" (quotes removed).
using ParametrosEtiqueta = std::vector<std::string>;
// The value of the parameter `nombre` ("name=value" form), "" when absent.
std::string ValorParametro(const ParametrosEtiqueta& p, std::string_view nombre);

using ManejadorEtiqueta = std::function<std::string(const std::string& nombre, const ParametrosEtiqueta& p)>;
// Replaces every tag of `plantilla` by the handler's text; text outside tags
// and a tag left open at the end of the text are copied unchanged. The
// replacements are not scanned again.
std::string SustituyeEtiquetas(std::string_view plantilla, const ManejadorEtiqueta& manejador);
// The same, appending to `salida`; the writer appends each tag's text.
using EscritorEtiqueta = std::function<void(const std::string& nombre, const ParametrosEtiqueta& p, std::string& salida)>;
void SustituyeEtiquetasEn(std::string_view plantilla, std::string& salida, const EscritorEtiqueta& escritor);

// The tag handler of the page producers; `nombre` in any case.
std::string PageProducerHTMLTag(TVIDUZADUDA& m, const std::string& nombre, const ParametrosEtiqueta& p);

// Reads the template `nombre` of DirPlantillas and fills its tags; raises
// vv::Error naming the file when it does not exist.
std::string ProducePlantilla(TVIDUZADUDA& m, const std::string& nombre);
// Page production for the page name P ("*", "-" or a template) into HtmlSalida.
void ProducePagina(TVIDUZADUDA& m, const std::string& pagina);

// The menu rows that follow the rights of the current user (tag MENU).
std::string MenuUsuario(TVIDUZADUDA& m);
// The debug table (tag DEBUG); empty unless Depuracion is set.
std::string TablaDepuracion(TVIDUZADUDA& m);

// The SQL literal that BAJA of a live row equals (nucleus.ini T3000, as the
// session components read it).
std::string LiteralVivo(TVIDUZADUDA& m);

}  // namespace vv
