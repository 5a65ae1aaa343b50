// Signing a whole PDF file: qpdf adds an invisible signature field on page 1
// whose /Sig dictionary reserves room for the signature, the file is written
// once, the byte range around that room is filled in, and the detached CMS
// signature of those bytes goes into the room.
#pragma once

#include <string>
#include <string_view>

#include "platform/PdfModuleApi.h"

namespace vv::pdfmodule {

class Pkcs12Signer;

// The signed PDF. Raises ModuleFailure(kFirmaEntradaIlegible) when `pdf`
// cannot be read as a PDF with at least one page, kFirmaFallida otherwise.
std::string SignPdf(std::string_view pdf, const Pkcs12Signer& signer, const VvPdfSignature& texts);

}  // namespace vv::pdfmodule
