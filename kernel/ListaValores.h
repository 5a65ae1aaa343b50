// A list of NAME=VALUE lines: the settings texts, the report's language list
// and the report engine's options list. Names match without regard to case
// and the first line of a name wins; a missing name reads as empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vv {

class ListaValores {
 public:
  ListaValores() = default;
  // Lines separated by LF or CR LF.
  explicit ListaValores(std::string_view texto);
  explicit ListaValores(std::vector<std::string> lineas) : lineas_(std::move(lineas)) {}

  // The value of the first line named `nombre` (the text after its first "="),
  // or the empty text.
  std::string Valor(std::string_view nombre) const;
  bool Tiene(std::string_view nombre) const;
  // Replaces the value of the first line named `nombre`, or appends a line.
  void PonValor(std::string_view nombre, std::string_view valor);

  const std::vector<std::string>& Lineas() const { return lineas_; }
  std::vector<std::string>& Lineas() { return lineas_; }

 private:
  const std::string* Busca(std::string_view nombre) const;
  std::vector<std::string> lineas_;
};

}  // namespace vv
