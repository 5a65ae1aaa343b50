// The request's field list: ordered name=value entries holding the request
// fields, the client address and values added by handlers. Names match
// without regard to case and the first entry wins; writing an empty value
// deletes the entry. A value may hold line breaks and stays one entry.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vv {

class TListCampos {
 public:
  // Value of the first entry with that name, or "".
  std::string Valor(std::string_view nombre) const;
  bool Existe(std::string_view nombre) const;
  // Replaces the first entry's value (taking the new spelling of the name),
  // appends a new entry, or deletes the entry when the value is empty.
  void Pon(std::string_view nombre, std::string_view valor);
  // Appends without looking for an earlier entry (request decoding keeps
  // duplicates; reads still see the first one).
  void Anade(std::string_view nombre, std::string_view valor);
  void Borra(std::string_view nombre);
  void Limpia() { lineas_.clear(); }

  size_t Cuenta() const { return lineas_.size(); }
  const std::vector<std::pair<std::string, std::string>>& Lineas() const { return lineas_; }

 private:
  std::vector<std::pair<std::string, std::string>> lineas_;
};

}  // namespace vv
