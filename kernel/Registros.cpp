#include "kernel/Registros.h"

#include <algorithm>
#include <cstring>

namespace vv {

namespace {
bool Es(char c, const char* letras) { return c != '\0' && std::strchr(letras, c) != nullptr; }
}  // namespace

bool EstadoPendiente(char e) { return Es(e, "DFPRdr"); }
bool EstadoPendienteEnLista(char e) { return Es(e, "DFPRdfr"); }
bool EstadoValidado(char e) { return Es(e, "GJVWvw"); }
bool EstadoInformado(char e) { return Es(e, "HIYhiy"); }

void OrdenaResultados(std::vector<tResultado>& resultados) {
  std::stable_sort(resultados.begin(), resultados.end(),
                   [](const tResultado& x, const tResultado& y) { return x.Orden < y.Orden; });
}

std::string ClaveResultado(const tResultado& r) {
  return r.Muestra.empty() ? r.Prueba : r.Prueba + "@" + r.Muestra;
}

}  // namespace vv
