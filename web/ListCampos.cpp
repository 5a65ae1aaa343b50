#include "web/ListCampos.h"

#include <algorithm>

#include "platform/Cp1252.h"

namespace vv {

std::string TListCampos::Valor(std::string_view nombre) const {
  for (const auto& [n, v] : lineas_)
    if (EqualsNoCase(n, nombre)) return v;
  return std::string();
}

bool TListCampos::Existe(std::string_view nombre) const {
  return std::any_of(lineas_.begin(), lineas_.end(), [&](const auto& l) { return EqualsNoCase(l.first, nombre); });
}

void TListCampos::Pon(std::string_view nombre, std::string_view valor) {
  if (valor.empty()) {
    Borra(nombre);
    return;
  }
  for (auto& l : lineas_) {
    if (EqualsNoCase(l.first, nombre)) {
      l.first = nombre;
      l.second = valor;
      return;
    }
  }
  lineas_.emplace_back(std::string(nombre), std::string(valor));
}

void TListCampos::Anade(std::string_view nombre, std::string_view valor) {
  lineas_.emplace_back(std::string(nombre), std::string(valor));
}

void TListCampos::Borra(std::string_view nombre) {
  auto it = std::find_if(lineas_.begin(), lineas_.end(), [&](const auto& l) { return EqualsNoCase(l.first, nombre); });
  if (it != lineas_.end()) lineas_.erase(it);
}

}  // namespace vv
