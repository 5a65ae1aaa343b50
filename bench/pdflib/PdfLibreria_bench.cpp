// One process of report delivery's PDF library work, as a request does it:
//   prepara DIR              makes DIR/informe.pdf (1 page) and DIR/documento.pdf (4 pages)
//   une INFORME DOCUMENTO    appends the document to the report in place
//   firma ENTRADA SALIDA PFX CLAVE
//   nada                     starts and ends (the process cost without PDF work)
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/PdfCanvas.h"
#include "platform/PdfLibreria.h"

namespace {

void Documento(const std::string& ruta, int paginas, int lineas) {
  vv::PdfCanvas pdf;
  for (int p = 0; p < paginas; ++p) {
    if (p) pdf.NewPage();
    for (int l = 0; l < lineas; ++l)
      pdf.Text(150, 150 + 50 * l, "Glucosa en suero  95 mg/dL  (70 - 110)  l\xEDnea " + std::to_string(l));
  }
  pdf.SaveToFile(ruta);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  try {
    if (a.size() == 2 && a[0] == "prepara") {
      Documento(a[1] + "/informe.pdf", 1, 40);
      Documento(a[1] + "/documento.pdf", 4, 50);
    } else if (a.size() == 3 && a[0] == "une") {
      vv::pdf::AnadeDocumento(a[1], vv::ReadWholeFile(a[2]).value_or(""));
    } else if (a.size() == 5 && a[0] == "firma") {
      vv::pdf::DatosFirma f;
      f.pfx = a[3];
      f.clave = a[4];
      f.razon = "Informe validado";
      std::string mensaje;
      if (vv::pdf::FirmaFichero(a[1], a[2], f, &mensaje) != vv::pdf::kFirmaHecha) {
        std::fprintf(stderr, "%s\n", mensaje.c_str());
        return 1;
      }
    } else if (!(a.size() == 1 && a[0] == "nada")) {
      std::fprintf(stderr, "uso: prepara DIR | une INFORME DOCUMENTO | firma ENTRADA SALIDA PFX CLAVE | nada\n");
      return 2;
    }
  } catch (const vv::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
