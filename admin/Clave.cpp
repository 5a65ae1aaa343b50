// varuvaro-admin clave CODIGO PASSWORD [--rondas N]: the stored key (column
// CLAVE) of a password, as the portal stores it: the password in lower case;
// Argon2id with the installation's costs, or the old form when its [CLAVES]
// say FUERTES=N. With --rondas, the PBKDF2 form of earlier releases with N
// rounds (still accepted by the logins, and rewritten at the next good one).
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
  const std::string& codigo = args[0];
  std::string clave;
  if (args.size() == 2) clave = vv::ClaveGuardada(ctx.site, codigo, args[1]);
  else if (vv::ClavesAntiguas(ctx.site)) clave = vv::ClaveUsuario(codigo, vv::Lower(args[1]), vv::ClavesDeInstalacion(ctx.site).sal);
  else clave = vv::ClaveFuerte(codigo, vv::Lower(args[1]), static_cast<int>(*rondas));
  std::printf("%s\n", clave.c_str());
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("clave", "CODIGO CONTRASE\xD1" "A [--rondas N]", Clave);
