// The entry table of varuvaro-pdf.so, the module that holds the PDF merge
// and signing code together with its heavy libraries (qpdf, libcrypto). The
// program loads it from its own directory only when a report needs it, so
// every other request starts without those libraries. The two sides meet at
// this table only, in plain C types: bytes in, bytes out, no files.
#pragma once

#include <cstddef>

extern "C" {

// Raised whenever the table or its meaning changes: a program never
// calls a module built for another table.
#define VV_PDF_MODULE_VERSION 2

// Receives the bytes of the PDF a call produced (called once, on success).
typedef void (*VvPdfOutput)(void* ctx, const char* data, size_t size);

// What a signature needs. Texts are UTF-8 and NUL-terminated.
struct VvPdfSignature {
  const char* pfx;  // the PKCS#12 file's bytes
  size_t pfxSize;
  const char* password;
  const char* reason;
  const char* location;
  const char* contact;
  const char* field;  // signature field name
  const char* date;   // signing time as a PDF date, "D:YYYYMMDDHHmmSS+hh'mm'"
  int pades;          // 1: PAdES baseline B-B (ETSI.CAdES.detached); 0: adbe.pkcs7.detached
};

// Result codes of Merge (Sign answers the numbers of vv::pdf::ResultadoFirma).
enum VvPdfMergeResult {
  kVvMergeDone = 0,
  kVvMergeBadReport = 1,    // the report is not a readable PDF
  kVvMergeBadDocument = 2,  // the document is not a readable PDF
  kVvMergeFailed = 3,       // anything else (writing, memory)
};

struct VvPdfModule {
  int version;
  // Appends every page of `doc` to `report` and compresses all streams.
  // On failure `error` receives a NUL-terminated detail for the log.
  int (*merge)(const char* report, size_t reportSize, const char* doc, size_t docSize, VvPdfOutput out,
               void* ctx, char* error, size_t errorSize);
  // Signs `pdf` with an invisible signature field on page 1 and a detached
  // CMS signature over the whole file, in the form `signature->pades` names.
  int (*sign)(const char* pdf, size_t pdfSize, const VvPdfSignature* signature, VvPdfOutput out, void* ctx,
              char* error, size_t errorSize);
};

// The module's only exported symbol.
const VvPdfModule* VvPdfModuleTable(void);
typedef const VvPdfModule* (*VvPdfModuleTableFn)(void);
}
