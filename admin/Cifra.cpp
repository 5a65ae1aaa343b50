// varuvaro-admin cifra FICHERO [CLAVE] / descifra FICHERO [CLAVE]: write a
// cipher file from the plain text on standard input, and show the plain text
// of one. The file key defaults to the key of the credentials file (FICHERO
// of [CLAVES]); the master key is always the installation's.
#include <cstdio>
#include <iostream>
#include <iterator>

#include "admin/Admin.h"
#include "kernel/Cifrado.h"

namespace {

// Plain texts of parameter files are small; a larger input is a mistake.
constexpr size_t kMaxTexto = 1 << 20;

int Cifra(vv::admin::Context& ctx, const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "uso: cifra FICHERO [CLAVE] < texto\n");
    return 1;
  }
  std::string texto;
  char buf[4096];
  while (std::cin.read(buf, sizeof buf) || std::cin.gcount() > 0) {
    texto.append(buf, static_cast<size_t>(std::cin.gcount()));
    if (texto.size() > kMaxTexto) {
      std::fprintf(stderr, "Texto demasiado largo\n");
      return 1;
    }
  }
  vv::ClavesCifrado claves = vv::ClavesDeInstalacion(ctx.site);
  vv::GrabaFicheroCifra(args[0], texto, args.size() > 1 ? args[1] : claves.fichero, claves.maestra);
  std::printf("%s\n", args[0].c_str());
  return 0;
}

int Descifra(vv::admin::Context& ctx, const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "uso: descifra FICHERO [CLAVE]\n");
    return 1;
  }
  vv::ClavesCifrado claves = vv::ClavesDeInstalacion(ctx.site);
  std::string texto = vv::LeeFicheroCifra(args[0], args.size() > 1 ? args[1] : claves.fichero, claves.maestra);
  std::fwrite(texto.data(), 1, texto.size(), stdout);
  if (texto.empty() || texto.back() != '\n') std::fputc('\n', stdout);
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("cifra", "FICHERO [CLAVE] < texto", Cifra);
VV_ADMIN_COMMAND("descifra", "FICHERO [CLAVE]", Descifra);
