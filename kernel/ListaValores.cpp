#include "kernel/ListaValores.h"

#include "platform/Cp1252.h"

namespace vv {

ListaValores::ListaValores(std::string_view texto) {
  size_t i = 0;
  while (i < texto.size()) {
    size_t f = texto.find('\n', i);
    if (f == std::string_view::npos) f = texto.size();
    std::string_view l = texto.substr(i, f - i);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lineas_.emplace_back(l);
    i = f + 1;
  }
}

const std::string* ListaValores::Busca(std::string_view nombre) const {
  for (const auto& l : lineas_) {
    size_t p = l.find('=');
    std::string_view n = p == std::string::npos ? std::string_view(l) : std::string_view(l).substr(0, p);
    if (p != std::string::npos && EqualsNoCase(n, nombre)) return &l;
  }
  return nullptr;
}

std::string ListaValores::Valor(std::string_view nombre) const {
  const std::string* l = Busca(nombre);
  return l ? l->substr(l->find('=') + 1) : std::string();
}

bool ListaValores::Tiene(std::string_view nombre) const { return Busca(nombre) != nullptr; }

void ListaValores::PonValor(std::string_view nombre, std::string_view valor) {
  std::string linea = std::string(nombre) + "=" + std::string(valor);
  for (auto& l : lineas_) {
    size_t p = l.find('=');
    if (p != std::string::npos && EqualsNoCase(std::string_view(l).substr(0, p), nombre)) {
      l = linea;
      return;
    }
  }
  lineas_.push_back(linea);
}

}  // namespace vv
