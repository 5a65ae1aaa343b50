// Streams that are Flate-compressed already, named so that qpdf copies them
// as they are when it writes a merged or signed report.
#pragma once

#include <qpdf/QPDF.hh>

namespace vv::pdfmodule {

// libharu writes a single filter as an array ("/Filter [ /FlateDecode ]").
// qpdf recognises a compressed stream only by the name, and would otherwise
// deflate the compressed bytes a second time under a second filter. Turns
// every one-element Flate filter array (and its parameters) into the single
// value; the file means the same.
void NameSingleFlateFilters(QPDF& pdf);

}  // namespace vv::pdfmodule
