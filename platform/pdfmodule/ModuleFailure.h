// The one failure type inside the PDF module: a result code for the program
// and a detail for its log. It never leaves the module: the entry table
// turns it into the code and the detail text.
#pragma once

#include <stdexcept>
#include <string>

namespace vv::pdfmodule {

class ModuleFailure : public std::runtime_error {
 public:
  ModuleFailure(int code, const std::string& detail) : std::runtime_error(detail), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace vv::pdfmodule
