// The analysis condition language of report destinations and batch sends:
// "DEMO2=\"CENTRO A\" & SID>1000", "(DEMO1=A) | (DEMO1=B)". Read left to
// right without precedence; "&" stops at the first false part and "|" at the
// first true one.
#pragma once

#include <string_view>

#include "kernel/Registros.h"

namespace vv {

// Evaluates the condition against the analysis; an empty condition, or one
// whose first part is not understood, is false.
bool CondicionAnalisis(std::string_view condicion, const Tadatos& analisis);

}  // namespace vv
