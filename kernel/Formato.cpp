#include "kernel/Formato.h"

#include "platform/Cp1252.h"

namespace vv {

std::string Traduce(const ListaValores* idioma, std::string_view texto) {
  std::string nombre = Trim(texto);
  if (!idioma || nombre.empty()) return std::string(texto);
  for (char& c : nombre)
    if (c == '=') c = '_';
  std::string v = Trim(idioma->Valor(nombre));
  return v.empty() ? std::string(texto) : v;
}

}  // namespace vv
