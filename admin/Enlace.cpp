// varuvaro-admin enlace SID FECHA / leeenlace CODIGO: make and read the link
// code (KODE) of a report, with the link key of the installation.
#include <cstdio>

#include "admin/Admin.h"
#include "kernel/Fechas.h"
#include "platform/Cp1252.h"
#include "kernel/Cifrado.h"

namespace {

int Enlace(vv::admin::Context& ctx, const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "uso: enlace SID FECHA\n");
    return 1;
  }
  auto sid = vv::ParseInt(args[0]);
  if (!sid || *sid < 0) {
    std::fprintf(stderr, "N\xFAmero de an\xE1lisis incorrecto: %s\n", args[0].c_str());
    return 1;
  }
  // The date as an integer date, or as a typed date.
  auto n = vv::ParseInt(args[1]);
  int fecha = n && *n > 0 && *n <= 99991231 && args[1].size() == 8 ? static_cast<int>(*n) : vv::LeeFecha(args[1]);
  if (fecha <= 0 || vv::EnteroAFecha(fecha) == 0) {
    std::fprintf(stderr, "Fecha incorrecta: %s\n", args[1].c_str());
    return 1;
  }
  std::printf("%s\n", vv::CodigoEnlace(*sid, fecha, vv::ClavesDeInstalacion(ctx.site).enlace).c_str());
  return 0;
}

int LeeEnlace(vv::admin::Context& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "uso: leeenlace CODIGO\n");
    return 1;
  }
  std::string digitos = vv::LeeCodigoEnlace(args[0], vv::ClavesDeInstalacion(ctx.site).enlace);
  std::string sid, fecha;
  if (!vv::DescomponeEnlace(digitos, sid, fecha)) {
    std::fprintf(stderr, "C\xF3" "digo de enlace incorrecto: %s\n", args[0].c_str());
    return 1;
  }
  size_t p = sid.find_first_not_of('0');
  sid = p == std::string::npos ? "0" : sid.substr(p);
  std::printf("%s %s\n", sid.c_str(), fecha.c_str());
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("enlace", "SID FECHA", Enlace);
VV_ADMIN_COMMAND("leeenlace", "CODIGO", LeeEnlace);
