// Appending a stored PDF document to a report with qpdf: the document's
// pages go after the report's, and every stream of the result is written
// Flate-compressed.
#pragma once

#include <string>
#include <string_view>

namespace vv::pdfmodule {

// The merged PDF. Raises ModuleFailure with kVvMergeBadReport or
// kVvMergeBadDocument when an input cannot be read as a PDF.
std::string MergePdf(std::string_view report, std::string_view document);

}  // namespace vv::pdfmodule
