#include "platform/pdfmodule/PdfSigner.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <exception>
#include <vector>

#include "platform/PdfLibreria.h"
#include "platform/pdfmodule/FlateStreams.h"
#include "platform/pdfmodule/ModuleFailure.h"
#include "platform/pdfmodule/Pkcs12Signer.h"

namespace vv::pdfmodule {

using namespace vv::pdf;  // the result codes of FirmaFichero

namespace {

// Room for the DER signature: enough for an RSA-4096 signer with a chain of
// a few certificates; a larger signature is retried with the room it needs.
constexpr size_t kRoom = 8192;
// Ten digits per number leave room for the real range of any file we write.
constexpr const char* kRangePlaceholder = "[0 9999999999 9999999999 9999999999]";

// Where the room and the byte range of the /Sig dictionary lie in a
// written file.
struct Placeholders {
  size_t rangeBegin = 0;  // "[" of /ByteRange
  size_t rangeEnd = 0;    // one past its "]"
  size_t contentsBegin = 0;  // "<" of /Contents
  size_t contentsEnd = 0;    // one past its ">"
};

// The invisible signature field on the first page, its value the /Sig
// dictionary that will hold the signature. Answers the /Sig dictionary.
QPDFObjectHandle AddSignatureField(QPDF& pdf, QPDFPageObjectHelper page, const VvPdfSignature& t) {
  QPDFObjectHandle sig = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      t.pades ? "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached >>"
              : "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached >>"));
  sig.replaceKey("/ByteRange", QPDFObjectHandle::parse(kRangePlaceholder));
  sig.replaceKey("/M", QPDFObjectHandle::newString(t.date));
  if (*t.reason) sig.replaceKey("/Reason", QPDFObjectHandle::newUnicodeString(t.reason));
  if (*t.location) sig.replaceKey("/Location", QPDFObjectHandle::newUnicodeString(t.location));
  if (*t.contact) sig.replaceKey("/ContactInfo", QPDFObjectHandle::newUnicodeString(t.contact));

  QPDFObjectHandle widget = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [0 0 0 0] /F 132 >>"));  // 132: print, locked
  widget.replaceKey("/T", QPDFObjectHandle::newUnicodeString(t.field));
  widget.replaceKey("/V", sig);
  widget.replaceKey("/P", page.getObjectHandle());

  // A fresh direct array: the page's own may be shared with other pages.
  QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
  std::vector<QPDFObjectHandle> items;
  if (annots.isArray()) items = annots.getArrayAsVector();
  items.push_back(widget);
  page.getObjectHandle().replaceKey("/Annots", QPDFObjectHandle::newArray(items));

  QPDFObjectHandle root = pdf.getRoot();
  QPDFObjectHandle form = root.getKey("/AcroForm");
  if (!form.isDictionary()) {
    form = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    root.replaceKey("/AcroForm", form);
  }
  QPDFObjectHandle fields = form.getKey("/Fields");
  if (!fields.isArray()) {
    fields = QPDFObjectHandle::newArray();
    form.replaceKey("/Fields", fields);
  }
  fields.appendItem(widget);
  form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));  // signatures exist, append only
  return sig;
}

// The one occurrence of `what` inside [begin, end), or a failure: a text of
// the signature that looked like a placeholder must not mislead the signing.
size_t FindOnce(const std::string& out, const std::string& what, size_t begin, size_t end) {
  size_t at = out.find(what, begin);
  if (at == std::string::npos || at + what.size() > end || out.find(what, at + 1) < end)
    throw ModuleFailure(kFirmaFallida, "no se encuentra el hueco de la firma en el PDF escrito");
  return at;
}

// Finds the placeholders inside the written /Sig object, which starts at
// `offset`.
Placeholders Locate(const std::string& out, size_t offset, size_t room) {
  size_t end = out.find("endobj", offset);
  if (end == std::string::npos) throw ModuleFailure(kFirmaFallida, "objeto de firma incompleto");
  Placeholders p;
  std::string contents = "<" + std::string(2 * room, '0') + ">";
  p.contentsBegin = FindOnce(out, contents, offset, end);
  p.contentsEnd = p.contentsBegin + contents.size();
  size_t key = FindOnce(out, "/ByteRange", offset, end);
  p.rangeBegin = out.find('[', key);
  p.rangeEnd = out.find(']', key) + 1;
  if (p.rangeBegin > end || p.rangeEnd > end || p.rangeEnd == 0)
    throw ModuleFailure(kFirmaFallida, "rango de bytes de la firma no encontrado");
  return p;
}

// Writes the whole file with the signature room, without object streams so
// that the /Sig dictionary is a plain object whose bytes can be patched.
// Streams are copied as they are: the report's writer and the merge have
// compressed them already, and inflating and deflating them again was an
// eighth of a signed report's time.
std::string Write(QPDF& pdf, QPDFObjectHandle sig, size_t* sigOffset) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setPreserveEncryption(false);
  writer.write();
  QPDFObjGen written = writer.getRenumberedObjGen(sig.getObjGen());
  auto xref = writer.getWrittenXRefTable();
  auto entry = xref.find(written);
  if (entry == xref.end() || entry->second.getType() != 1)
    throw ModuleFailure(kFirmaFallida, "objeto de firma no escrito");
  *sigOffset = static_cast<size_t>(entry->second.getOffset());
  std::shared_ptr<Buffer> buf = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

// Fills in the byte range (space-padded to the placeholder's length) and
// answers the bytes it covers.
std::string FillRange(std::string& out, const Placeholders& p) {
  char range[96];
  int n = std::snprintf(range, sizeof range, "[0 %zu %zu %zu", p.contentsBegin, p.contentsEnd,
                        out.size() - p.contentsEnd);
  size_t width = p.rangeEnd - p.rangeBegin;
  if (n <= 0 || static_cast<size_t>(n) + 1 > width) throw ModuleFailure(kFirmaFallida, "rango de bytes demasiado largo");
  std::string text(range, static_cast<size_t>(n));
  text.append(width - text.size() - 1, ' ');
  text += ']';
  out.replace(p.rangeBegin, width, text);
  return out.substr(0, p.contentsBegin) + out.substr(p.contentsEnd);
}

void FillSignature(std::string& out, const Placeholders& p, const std::string& der) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t at = p.contentsBegin + 1;
  for (unsigned char c : der) {
    out[at++] = kHex[c >> 4];
    out[at++] = kHex[c & 0x0F];
  }
}

}  // namespace

std::string SignPdf(std::string_view input, const Pkcs12Signer& signer, const VvPdfSignature& texts) {
  QPDF pdf;
  QPDFObjectHandle sig;
  try {
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("informe", input.data(), input.size());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty()) throw ModuleFailure(kFirmaEntradaIlegible, "el PDF no tiene p\xE1ginas");
    sig = AddSignatureField(pdf, pages.front(), texts);
    NameSingleFlateFilters(pdf);
  } catch (const ModuleFailure&) {
    throw;
  } catch (const std::exception& e) {
    throw ModuleFailure(kFirmaEntradaIlegible, e.what());
  }
  size_t room = kRoom;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string out;
    size_t offset = 0;
    sig.replaceKey("/Contents", QPDFObjectHandle::newString(std::string(room, '\0')));
    try {
      out = Write(pdf, sig, &offset);
    } catch (const ModuleFailure&) {
      throw;
    } catch (const std::exception& e) {
      throw ModuleFailure(kFirmaEntradaIlegible, e.what());
    }
    Placeholders p = Locate(out, offset, room);
    std::string der = signer.SignDetached(FillRange(out, p), texts.pades != 0);
    if (der.size() <= room) {
      FillSignature(out, p, der);
      return out;
    }
    room = der.size() + 1024;
  }
  throw ModuleFailure(kFirmaFallida, "la firma no cabe en su hueco");
}

}  // namespace vv::pdfmodule
