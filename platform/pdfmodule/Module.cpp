// The entry table of the PDF module: each entry runs one operation and turns
// every failure into a result code and a detail text, so that no exception
// crosses into the program.
#include "platform/PdfModuleApi.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/PdfLibreria.h"
#include "platform/pdfmodule/CertificateCache.h"
#include "platform/pdfmodule/Merge.h"
#include "platform/pdfmodule/ModuleFailure.h"
#include "platform/pdfmodule/PdfSigner.h"
#include "platform/pdfmodule/Pkcs12Signer.h"

namespace {

using vv::pdfmodule::ModuleFailure;

void CopyDetail(const char* detail, char* error, size_t errorSize) {
  if (!error || errorSize == 0) return;
  std::strncpy(error, detail, errorSize - 1);
  error[errorSize - 1] = '\0';
}

// Runs `work`, which hands its PDF to `out`; answers `done` or the failure's code.
template <typename Work>
int Guarded(Work work, int done, int failed, VvPdfOutput out, void* ctx, char* error, size_t errorSize) {
  try {
    std::string pdf = work();
    out(ctx, pdf.data(), pdf.size());
    return done;
  } catch (const ModuleFailure& e) {
    CopyDetail(e.what(), error, errorSize);
    return e.code();
  } catch (const std::bad_alloc&) {
    CopyDetail("memoria insuficiente", error, errorSize);
  } catch (const std::exception& e) {
    CopyDetail(e.what(), error, errorSize);
  } catch (...) {
    CopyDetail("fallo desconocido", error, errorSize);
  }
  return failed;
}

int Merge(const char* report, size_t reportSize, const char* doc, size_t docSize, VvPdfOutput out, void* ctx,
          char* error, size_t errorSize) {
  return Guarded([&] { return vv::pdfmodule::MergePdf({report, reportSize}, {doc, docSize}); }, kVvMergeDone,
                 kVvMergeFailed, out, ctx, error, errorSize);
}

int Sign(const char* pdf, size_t pdfSize, const VvPdfSignature* s, VvPdfOutput out, void* ctx, char* error,
         size_t errorSize) {
  return Guarded(
      [&] {
        auto signer = vv::pdfmodule::Certificates().Signer({s->pfx, s->pfxSize}, s->password);
        return vv::pdfmodule::SignPdf({pdf, pdfSize}, *signer, *s);
      },
      vv::pdf::kFirmaHecha, vv::pdf::kFirmaFallida, out, ctx, error, errorSize);
}

const VvPdfModule kTable = {VV_PDF_MODULE_VERSION, Merge, Sign};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VvPdfModule* VvPdfModuleTable(void) { return &kTable; }
