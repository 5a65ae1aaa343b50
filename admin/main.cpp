// varuvaro-admin: the installer's tool. Usage: varuvaro-admin [--site DIR] COMMAND ARGS...
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "admin/Admin.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace vv::admin {

namespace {
std::vector<Command>& Table() {
  static std::vector<Command> t;
  return t;
}
}  // namespace

bool Register(Command c) {
  Table().push_back(std::move(c));
  return true;
}

const std::vector<Command>& Commands() { return Table(); }

}  // namespace vv::admin

static void Usage() {
  std::fprintf(stderr, "uso: varuvaro-admin [--site DIR] [--programa NOMBRE] ORDEN ARGUMENTOS...\n");
  for (const auto& c : vv::admin::Commands()) std::fprintf(stderr, "  %s %s\n", c.name.c_str(), c.usage.c_str());
}

// The folder given with --site may be the program's own (cgi-bin) or the
// site's top, as mksite lays it out: the program's settings file tells which.
static std::string DirDelPrograma(std::string dir) {
  if (dir.back() != '/') dir += '/';
  if (!vv::FindFileNoCase(dir, vv::FicheroAjustes()) && vv::FindFileNoCase(dir + "cgi-bin", vv::FicheroAjustes()))
    return dir + "cgi-bin/";
  return dir;
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  vv::admin::Context ctx;
  ctx.site = vv::DirOf(vv::ProgramPath());
  std::string site;
  if (args.size() >= 2 && args[0] == "--site") {
    site = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  // The portal whose settings the tool reads, when it was renamed or a
  // second portal shares the folder (default varuvaro: varuvaro.ini).
  if (args.size() >= 2 && args[0] == "--programa") {
    vv::FijaNombrePrograma(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (!site.empty()) ctx.site = DirDelPrograma(site);
  // The tool logs in the site it works on, not beside wherever it was run from.
  if (ctx.site != vv::DirOf(vv::ProgramPath())) vv::SituaLog(ctx.site, "varuvaro-admin");
  if (args.empty()) {
    Usage();
    return 1;
  }
  for (const auto& c : vv::admin::Commands()) {
    if (c.name != args[0]) continue;
    try {
      return c.run(ctx, std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "Orden desconocida: %s\n", args[0].c_str());
  Usage();
  return 1;
}
