// varuvaro-admin desbloquea CODIGO: puts the failed-login counter of the web
// user and of the group of that code, and of the patient whose record number
// or identity number it is, back to 0, from the server's shell, which ends
// any wait the counter imposed (web/Esperas.h). It is the way out when the
// administrator itself is made to wait (six wrong passwords, and only an
// administrator unlocks users in the portal); a deactivated account
// (counter 1000 or more) is activated too.
#include <cstdio>
#include <string>
#include <vector>

#include "admin/Admin.h"
#include "kernel/Nucleus.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/Odbc.h"

namespace {

// Puts the counter of `codigo` in `tabla` to 0; prints and returns whether a row was there.
bool Desbloquea(vv::db::Connection& cn, const char* tabla, const char* columna, const std::string& codigo) {
  std::string donde = std::string(" WHERE ") + columna + "=?";
  auto antes = cn.Scalar(std::string("SELECT INTENTOS FROM ") + tabla + donde, {codigo});
  if (!antes) return false;
  cn.Execute(std::string("UPDATE ") + tabla + " SET INTENTOS=0" + donde, {codigo});
  std::printf("%s %s: intentos %s -> 0\n", tabla, codigo.c_str(), vv::Trim(*antes).empty() ? "0" : vv::Trim(*antes).c_str());
  vv::Escribe(std::string("Desbloqueado desde la consola ") + tabla + " " + codigo);
  return true;
}

int Orden(vv::admin::Context& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1 || vv::Trim(args[0]).empty()) {
    std::fprintf(stderr, "uso: desbloquea CODIGO\n");
    return 1;
  }
  std::string codigo = vv::Upper(vv::Trim(args[0]));
  vv::Tnucleus k(ctx.site);
  if (!k.Conectado()) throw vv::Error("No hay conexi\xF3n con la base de datos");
  bool usuario = Desbloquea(k.Conexion(), "WEBUSR", "CODIGO", codigo);
  bool grupo = Desbloquea(k.Conexion(), "WEBGRUPOS", "CODIGO", codigo);
  bool paciente = false;
  try {
    // Record numbers are kept as given, not upper-cased.
    paciente = Desbloquea(k.Conexion(), "PACINTENTOS", "PID", vv::Trim(args[0]));
  } catch (const std::exception& e) {
    vv::Escribe(std::string("Sin contador de pacientes: ") + e.what());
  }
  if (!usuario && !grupo && !paciente) {
    std::fprintf(stderr, "No existe el usuario, el grupo ni el paciente %s\n", codigo.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("desbloquea", "CODIGO", Orden);
