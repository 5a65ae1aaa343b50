#include "platform/pdfmodule/FlateStreams.h"

#include <qpdf/QPDFObjectHandle.hh>

namespace vv::pdfmodule {

void NameSingleFlateFilters(QPDF& pdf) {
  for (QPDFObjectHandle& obj : pdf.getAllObjects()) {
    if (!obj.isStream()) continue;
    QPDFObjectHandle dict = obj.getDict();
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (!filter.isArray() || filter.getArrayNItems() != 1) continue;
    QPDFObjectHandle only = filter.getArrayItem(0);
    if (!only.isNameAndEquals("/FlateDecode") && !only.isNameAndEquals("/Fl")) continue;
    dict.replaceKey("/Filter", only);
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    if (parms.isArray()) {
      if (parms.getArrayNItems() == 1 && parms.getArrayItem(0).isDictionary())
        dict.replaceKey("/DecodeParms", parms.getArrayItem(0));
      else
        dict.removeKey("/DecodeParms");
    }
  }
}

}  // namespace vv::pdfmodule
