// varuvaro-admin clave CODIGO PASSWORD: the stored key (column CLAVE) of a
// password, as the login computes it: the password in lower case, the salt of
// the installation; in the strong form when its [CLAVES] say FUERTES=S.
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
  vv::ClavesCifrado claves = vv::ClavesDeInstalacion(ctx.site);
  const std::string& codigo = args[0];
  std::string clave = claves.fuertes ? vv::ClaveFuerte(codigo, vv::Lower(args[1]))
                                     : vv::ClaveUsuario(codigo, vv::Lower(args[1]), claves.sal);
  std::printf("%s\n", clave.c_str());
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("clave", "CODIGO CONTRASE\xD1" "A", Clave);
