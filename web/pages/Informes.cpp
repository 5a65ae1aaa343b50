#include "web/pages/Informes.h"

#include "web/pages/NoDisponible.h"
#include "web/Viduzaduda.h"

namespace vv {

void GeneraInforme(TVIDUZADUDA& m, long long sid, int fecha, const std::string& anteriores, char tipo) {
  (void)m;
  (void)sid;
  (void)fecha;
  (void)anteriores;
  (void)tipo;
  NoDisponible("la entrega de informes");
}

void EntregaDocumento(TVIDUZADUDA& m, long long sid, int fecha, const std::string& prueba) {
  (void)m;
  (void)sid;
  (void)fecha;
  (void)prueba;
  NoDisponible("la entrega de documentos");
}

}  // namespace vv
