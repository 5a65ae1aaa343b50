// The one exception type of the system. It carries the Spanish message that
// the error page or the one-line error answer shows to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace vv {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& mensaje) : std::runtime_error(mensaje) {}
  // An optional numeric code (formula errors, SQL states) for callers that branch on it.
  Error(const std::string& mensaje, int codigo) : std::runtime_error(mensaje), codigo_(codigo) {}
  int codigo() const { return codigo_; }

 private:
  int codigo_ = 0;
};

}  // namespace vv
