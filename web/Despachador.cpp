#include "web/Despachador.h"

#include "kernel/Utiles.h"
#include "platform/Files.h"
#include "web/Log.h"
#include "web/Viduzaduda.h"

namespace vv {

void ProcesaAccion(TVIDUZADUDA& m) {
  Escribe("Procesa Accion: " + m.Accion);
  m.Reinicia();
  m.PurgaFicheros();
  // Until the routed actions exist every request answers the login page.
  if (auto pagina = FindFileNoCase(m.DirPlantillas, "index.htm")) m.HtmlSalida = LeeFichero(*pagina);
}

}  // namespace vv
