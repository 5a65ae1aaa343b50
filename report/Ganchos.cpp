#include "report/Ganchos.h"

#include "platform/Log.h"

namespace vv {

namespace {

std::string NoDisponible(const std::string& que) {
  Escribe("Informe: " + que + " no disponible todav\xED" "a");
  return std::string();
}

}  // namespace

std::string GanchoAntibiograma(const std::string& que) { return NoDisponible(que); }

}  // namespace vv
