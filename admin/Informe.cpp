// varuvaro-admin informe SID FECHA [--html OUT.html] [--pdf OUT.pdf]: composes
// the report of one analysis of the site's database with the report engine,
// as report delivery does, and writes the document and/or typesets it on A4,
// so that an installer can check report templates and sections.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "admin/Admin.h"
#include "kernel/Fechas.h"
#include "kernel/Formato.h"
#include "kernel/KestoHTML.h"
#include "kernel/Nucleus.h"
#include "kernel/Utiles.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/PdfCanvas.h"
#include "report/DMImprime.h"

namespace vv::admin {

namespace {

const char* const kUso = "uso: informe SID FECHA [--html SALIDA.html] [--pdf SALIDA.pdf]";

struct Argumentos {
  std::string sid, fecha, html, pdf;
};

Argumentos LeeArgumentos(const std::vector<std::string>& args) {
  Argumentos a;
  std::vector<std::string> libres;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--html" || args[i] == "--pdf") && i + 1 < args.size()) {
      std::string& destino = args[i] == "--html" ? a.html : a.pdf;
      destino = args[++i];
    } else {
      libres.push_back(args[i]);
    }
  }
  if (libres.size() != 2 || (a.html.empty() && a.pdf.empty())) throw Error(kUso);
  auto sid = ParseInt(libres[0]);
  if (!sid || *sid <= 0) throw Error("El an\xE1lisis debe ser un n\xFAmero entero: " + libres[0]);
  // yyyymmdd, or a date as the staff types it (15/03/2024).
  auto entero = ParseInt(libres[1]);
  int fecha = entero && *entero > 10000000 && *entero < 100000000 ? static_cast<int>(*entero) : LeeFecha(libres[1]);
  if (fecha <= 0 || !EnteroAFecha(fecha)) throw Error("Fecha no v\xE1lida: " + libres[1]);
  a.sid = IntToStr(*sid);
  a.fecha = IntToStr(fecha);
  return a;
}

// The text the typesetter draws: as report delivery does, the first
// "nothing to report" heading is taken out, so that such a report is one
// page with its header and footer.
std::string TextoParaPdf(std::string html) {
  const std::string nada = "\xA1Nada que informar!";
  size_t p = html.find(nada);
  if (p != std::string::npos) html.erase(p, nada.size());
  return html;
}

int Informe(Context& ctx, const std::vector<std::string>& args) {
  Argumentos a = LeeArgumentos(args);
  Tnucleus k(ctx.site);
  if (!k.Conectado()) throw Error("No hay conexi\xF3n con la base de datos");
  if (!k.LeeAnalisis(a.sid, a.fecha)) throw Error("No existe el an\xE1lisis " + a.sid + " de " + a.fecha);

  TDMImprime motor(k);
  for (auto& l : PartirLineas(k.ValorConsulta("SELECT LIBRE FROM LOCAL WHERE BLOQUE='SISTEMA' AND ITEMS='NOIMPRIMIR'")))
    if (!Trim(l).empty()) motor.NoImprimir.push_back(Trim(l));
  motor.ComponeInforme(false, false, true, false);
  const std::string& html = motor.TextoInforme();
  std::string linea;
  if (!a.html.empty()) {
    GrabaFichero(a.html, html);
    linea = a.html + ": " + IntToStr(static_cast<long long>(html.size())) + " caracteres";
  }
  if (!a.pdf.empty()) {
    PdfCanvas pdf;
    TKestoHTML informe;
    PreparaInforme(informe, pdf);
    informe.DirectoriosImagenes = {ctx.site};
    // Laboratory pictures and signatures are in the engine's memory.
    informe.Fotos = &motor.Fotos();
    informe.Texto = TextoParaPdf(html);
    informe.Compone();
    for (int i = 1; i <= informe.Paginas(); ++i) {
      informe.DibujaPagina(i, 0);
      if (i < informe.Paginas()) pdf.NewPage();
    }
    pdf.SaveToFile(a.pdf);
    linea = a.pdf + ": " + IntToStr(informe.Paginas()) + " p\xE1ginas";
  }
  std::printf("%s\n", linea.c_str());
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("informe", "SID FECHA [--html SALIDA.html] [--pdf SALIDA.pdf]", Informe);

}  // namespace vv::admin
