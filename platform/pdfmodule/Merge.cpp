#include "platform/pdfmodule/Merge.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <vector>

#include "platform/PdfModuleApi.h"
#include "platform/pdfmodule/FlateStreams.h"
#include "platform/pdfmodule/ModuleFailure.h"

namespace vv::pdfmodule {

namespace {

// Parses one input; qpdf repairs what it can and keeps its warnings to
// itself (a CGI's stderr is the web server's error log).
void Load(QPDF& pdf, const char* description, std::string_view bytes, int failureCode) {
  try {
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile(description, bytes.data(), bytes.size());
    pdf.getRoot();
    QPDFPageDocumentHelper(pdf).getAllPages();
  } catch (const std::exception& e) {
    throw ModuleFailure(failureCode, e.what());
  }
}

}  // namespace

std::string MergePdf(std::string_view report, std::string_view document) {
  QPDF target;
  Load(target, "informe", report, kVvMergeBadReport);
  // The document's objects are copied lazily while writing, so it must live
  // until the write is done.
  QPDF source;
  Load(source, "documento adjunto", document, kVvMergeBadDocument);
  try {
    std::vector<QPDFPageObjectHelper> added = QPDFPageDocumentHelper(source).getAllPages();
    // A stored document without pages is a damaged one, not an empty annex.
    if (added.empty()) throw ModuleFailure(kVvMergeBadDocument, "el documento no tiene p\xE1ginas");
    QPDFPageDocumentHelper pages(target);
    for (QPDFPageObjectHelper& page : added) pages.addPage(page, false);
    NameSingleFlateFilters(target);
    QPDFWriter writer(target);
    writer.setOutputMemory();
    // Streams the report's writer or the stored document compressed already
    // are copied as they are; only uncompressed ones get deflated.
    writer.setCompressStreams(true);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
  } catch (const ModuleFailure&) {
    throw;
  } catch (const QPDFExc& e) {
    // Objects are only read now: a broken page or stream shows up during the
    // copy or the write, named after the input it belongs to.
    throw ModuleFailure(e.getFilename() == "informe" ? kVvMergeBadReport : kVvMergeBadDocument, e.what());
  } catch (const std::exception& e) {
    throw ModuleFailure(kVvMergeFailed, e.what());
  }
}

}  // namespace vv::pdfmodule
