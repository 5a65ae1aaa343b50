// varuvaro-admin html2pdf IN.html OUT.pdf [--fondo SHEET.html]: typesets a
// report document into a PDF exactly as report delivery does, so that an
// installer can check templates and background sheets without a database.
#include <cstdio>

#include "admin/Admin.h"
#include "kernel/KestoHTML.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/PdfCanvas.h"

namespace vv::admin {

namespace {

std::string Lee(const std::string& ruta) {
  auto t = ReadWholeFile(ruta);
  if (!t) throw Error("No se puede leer " + ruta);
  return *t;
}

int Html2Pdf(Context& ctx, const std::vector<std::string>& args) {
  std::vector<std::string> libres;
  std::string fondo;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--fondo" && i + 1 < args.size()) fondo = args[++i];
    else libres.push_back(args[i]);
  }
  if (libres.size() != 2) throw Error("uso: html2pdf ENTRADA.html SALIDA.pdf [--fondo HOJA.html]");
  PdfCanvas pdf;
  TKestoHTML informe;
  PreparaInforme(informe, pdf);
  informe.DirectoriosImagenes = {ctx.site};
  informe.Texto = Lee(libres[0]);

  // The background sheet covers the whole page and shows its footers on
  // its only page.
  TKestoHTML hoja;
  if (!fondo.empty()) {
    PreparaInforme(hoja, pdf);
    hoja.Area = {0, 0, static_cast<int>(PdfCanvas::kAnchoPagina), static_cast<int>(PdfCanvas::kAltoPagina)};
    hoja.DirectoriosImagenes = {ctx.site};
    hoja.Texto = Lee(fondo);
    hoja.Compone();
    hoja.PiesEnPrimeraPagina();
    informe.Fondo = &hoja;
  }

  informe.Compone();
  for (int i = 1; i <= informe.Paginas(); ++i) {
    informe.DibujaPagina(i, 0);
    if (i < informe.Paginas()) pdf.NewPage();
  }
  pdf.SaveToFile(libres[1]);
  std::printf("%s: %d p\xE1ginas\n", libres[1].c_str(), informe.Paginas());
  return 0;
}

}  // namespace

VV_ADMIN_COMMAND("html2pdf", "ENTRADA.html SALIDA.pdf [--fondo HOJA.html]", Html2Pdf);

}  // namespace vv::admin
