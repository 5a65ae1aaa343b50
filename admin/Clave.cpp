// varuvaro-admin clave CODIGO PASSWORD: the stored key (column CLAVE) of a
// password, as the login computes it: the password in lower case, the salt of
// the installation.
#include <cstdio>

#include "admin/Admin.h"
#include "platform/Cp1252.h"
#include "kernel/Cifrado.h"
#include "web/ClaveUsuario.h"

namespace {

int Clave(vv::admin::Context& ctx, const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "uso: clave CODIGO CONTRASE\xD1" "A\n");
    return 1;
  }
  std::string sal = vv::ClavesDeInstalacion(ctx.site).sal;
  std::printf("%s\n", vv::ClaveUsuario(args[0], vv::Lower(args[1]), sal).c_str());
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("clave", "CODIGO CONTRASE\xD1" "A", Clave);
