// varuvaro-admin fecha TEXT: the integer date (yyyymmdd) of a typed date.
#include <cstdio>

#include "admin/Admin.h"
#include "kernel/Fechas.h"

namespace {

int Fecha(vv::admin::Context&, const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "uso: fecha TEXTO\n");
    return 1;
  }
  int n = vv::LeeFecha(args[0]);
  if (n == 0) {
    std::fprintf(stderr, "No es una fecha: %s\n", args[0].c_str());
    return 1;
  }
  std::printf("%d\n", n);
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("fecha", "TEXTO", Fecha);
