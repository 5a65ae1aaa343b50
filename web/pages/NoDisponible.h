// The answer of a portal operation whose page is not built yet: a vv::Error
// with its own code, which the dispatcher shows on "zepal.htm" (the page of
// operations the portal does not offer) instead of the error page.
#pragma once

#include <string>

namespace vv {

// Code carried by the vv::Error of an operation not yet available.
inline constexpr int kNoDisponible = 501;

// Raises the "not available" error naming the operation (a Spanish phrase,
// "la consulta de resultados").
[[noreturn]] void NoDisponible(const std::string& operacion);

}  // namespace vv
