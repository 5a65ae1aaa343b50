// varuvaro-admin guion FILE [--sid SID --fecha FECHA]: runs a text-translation
// script file the way the portal would, against a loaded analysis when given,
// and prints the script's variables, so an installer can try a laboratory's
// script before storing it in the database.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin/Admin.h"
#include "kernel/Nucleus.h"
#include "kernel/Traductor.h"
#include "kernel/VariablesGuion.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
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

// The report variables the script left set, and the results it changed. The
// certificate password is a secret: only whether it is set is shown.
void ImprimeNucleo(const Tnucleus& k) {
  const std::pair<const char*, const std::string*> textos[] = {
      {"FIRMA", &k.FIRMA},           {"FONDO", &k.FONDO},
      {"DESTINO", &k.DESTINO},       {"PFX", &k.PFX},
      {"IDIOMA", &k.Variables[33]},  {"PRUEBAS", &k.Variables[30]},
      {"NOFACT", &k.Variables[31]},  {"SIFACT", &k.Variables[32]},
      {"SUMA", &k.SUMA},             {"MDATOS", &k.MDATOS},
      {"NOMBREFICHERO", &k.NOMBREFICHERO}, {"SUTIPO", &k.SUTIPO},
      {"INCLUYE", &k.INCLUYE},       {"QUITAR", &k.QUITAR}};
  for (const auto& [nombre, valor] : textos)
    if (!valor->empty()) Imprime(std::string(nombre) + "=" + *valor + "\n");
  if (!k.PFXPASSWORD.empty()) Imprime("PFXPASSWORD=(puesta)\n");
  for (const auto& r : k.Resultados) {
    std::string clave = ClaveResultado(r);
    if (r.Resultado != r.Valor) Imprime(clave + ".RESULTADO=" + r.Resultado + "\n");
    if (r.Comentario != r.ComentarioLeido) Imprime(clave + ".COMENTARIO=" + r.Comentario + "\n");
    if (r.Estado != r.EstadoLeido) Imprime(clave + ".ESTADO=" + std::string(1, r.Estado) + "\n");
  }
}

struct Argumentos {
  std::string fichero;
  std::optional<std::string> sid, fecha;
};

std::optional<Argumentos> Lee(const std::vector<std::string>& args) {
  Argumentos a;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--sid" || args[i] == "--fecha") && i + 1 < args.size()) {
      (args[i] == "--sid" ? a.sid : a.fecha) = args[i + 1];
      ++i;
    } else if (a.fichero.empty()) {
      a.fichero = args[i];
    } else {
      return std::nullopt;
    }
  }
  if (a.fichero.empty() || a.sid.has_value() != a.fecha.has_value()) return std::nullopt;
  return a;
}

// Loads the analysis the way the portal does before its WEB script.
std::unique_ptr<Tnucleus> CargaAnalisis(const Context& ctx, const std::string& sid, const std::string& fecha) {
  if (!ParseInt(sid) || !ParseInt(fecha)) throw Error("El an\xE1lisis y su fecha deben ser n\xFAmeros enteros");
  auto k = std::make_unique<Tnucleus>(ctx.site);
  if (!k->Conectado()) throw Error("No hay conexi\xF3n con la base de datos");
  if (!k->LeeAnalisis(Trim(sid), Trim(fecha))) throw Error("No existe el an\xE1lisis " + sid + " de " + fecha);
  PreparaVariables(*k);
  k->Contexto = "W";
  return k;
}

int Guion(Context& ctx, const std::vector<std::string>& args) {
  auto a = Lee(args);
  if (!a) {
    std::fprintf(stderr, "uso: guion FICHERO [--sid SID --fecha FECHA]\n");
    return 1;
  }
  auto texto = ReadWholeFile(a->fichero);
  if (!texto) {
    std::fprintf(stderr, "No podemos leer el fichero %s\n", a->fichero.c_str());
    return 1;
  }
  xTraductor t;
  t.DirFicheros = ctx.site + "tmp/";
  t.AlMensaje = [](const std::string& m) { Imprime("mensaje: " + m + "\n"); };
  std::unique_ptr<Tnucleus> k;
  if (a->sid) {
    k = CargaAnalisis(ctx, *a->sid, *a->fecha);
    ConectaGuion(t, *k);
  }
  if (!t.Ejecuta(*texto)) {
    std::string e = "Error en la posici\xF3n " + IntToStr(t.PosicionError) + ": " + t.Mensaje + "\n";
    std::fwrite(e.data(), 1, e.size(), stderr);
    return 1;
  }
  ImprimeVariables(t);
  if (k) ImprimeNucleo(*k);
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("guion", "FICHERO [--sid SID --fecha FECHA]", Guion);

}  // namespace vv::admin
