// varuvaro-admin clave CODIGO PASSWORD [--rondas N]: the stored key (column
// CLAVE) of a password, as the login computes it: the password in lower case,
// the salt of the installation; in the strong form when its [CLAVES] say
// FUERTES=S, with N rounds when given (a strong key records its own rounds).
#include <cstdio>
#include <optional>

#include "admin/Admin.h"
#include "platform/Cp1252.h"
#include "kernel/Cifrado.h"
#include "web/ClaveUsuario.h"

namespace {

int Clave(vv::admin::Context& ctx, const std::vector<std::string>& args) {
  std::optional<long long> rondas = vv::kIteracionesClave;
  if (args.size() == 4 && args[2] == "--rondas") rondas = vv::ParseInt(args[3]);
  if ((args.size() != 2 && args.size() != 4) || !rondas || *rondas < 1000 || *rondas > vv::kIteracionesClave) {
    std::fprintf(stderr, "uso: clave CODIGO CONTRASE\xD1" "A [--rondas 1000-%d]\n", vv::kIteracionesClave);
    return 1;
  }
  vv::ClavesCifrado claves = vv::ClavesDeInstalacion(ctx.site);
  const std::string& codigo = args[0];
  std::string clave = claves.fuertes ? vv::ClaveFuerte(codigo, vv::Lower(args[1]), static_cast<int>(*rondas))
                                     : vv::ClaveUsuario(codigo, vv::Lower(args[1]), claves.sal);
  std::printf("%s\n", clave.c_str());
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("clave", "CODIGO CONTRASE\xD1" "A", Clave);
