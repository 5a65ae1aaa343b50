// varuvaro-admin guion FILE: runs a text-translation script file the way the
// portal would and prints the script's variables, so an installer can try a
// laboratory's script before storing it in the database.
#include <cstdio>
#include <string>
#include <vector>

#include "admin/Admin.h"
#include "kernel/Traductor.h"
#include "platform/Cp1252.h"
#include "platform/Files.h"

namespace vv::admin {

namespace {

void Imprime(const std::string& linea) { std::fwrite(linea.data(), 1, linea.size(), stdout); }

// One line per local variable (name=value) and per line of a list
// (name[n]=line), then the lines of the built-in list html.
void ImprimeVariables(const xTraductor& t) {
  for (const auto& v : t.Variables()) {
    if (!v.esLista) {
      Imprime(v.nombre + "=" + v.valor + "\n");
      continue;
    }
    for (size_t i = 0; i < v.lineas.size(); ++i) Imprime(v.nombre + "[" + IntToStr(i + 1) + "]=" + v.lineas[i] + "\n");
  }
  for (size_t i = 0; i < t.ListaHtml.size(); ++i) Imprime("html[" + IntToStr(i + 1) + "]=" + t.ListaHtml[i] + "\n");
}

int Guion(Context& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "uso: guion FICHERO\n");
    return 1;
  }
  auto texto = ReadWholeFile(args[0]);
  if (!texto) {
    std::fprintf(stderr, "No podemos leer el fichero %s\n", args[0].c_str());
    return 1;
  }
  xTraductor t;
  t.DirFicheros = ctx.site + "tmp/";
  t.AlMensaje = [](const std::string& m) { Imprime("mensaje: " + m + "\n"); };
  if (!t.Ejecuta(*texto)) {
    std::string e = "Error en la posici\xF3n " + IntToStr(t.PosicionError) + ": " + t.Mensaje + "\n";
    std::fwrite(e.data(), 1, e.size(), stderr);
    return 1;
  }
  ImprimeVariables(t);
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("guion", "FICHERO", Guion);

}  // namespace vv::admin
