#include "platform/HpdfApi.h"

#include <dlfcn.h>

#include <memory>

#include "platform/Error.h"

namespace vv {

namespace {

template <typename F>
void Resolve(void* lib, F& fn, const char* name) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  if (!fn) throw Error(std::string("PDF: falta la función ") + name + " en la biblioteca libharu");
}

HpdfApi Load() {
  void* lib = dlopen("libhpdf-2.3.0.so", RTLD_NOW | RTLD_LOCAL);
  if (!lib) lib = dlopen("libhpdf.so", RTLD_NOW | RTLD_LOCAL);
  if (!lib) throw Error("PDF: no se puede cargar la biblioteca libharu (libhpdf)");
  HpdfApi api;
  Resolve(lib, api.HPDF_AddPage, "HPDF_AddPage");
  Resolve(lib, api.HPDF_Array_GetItem, "HPDF_Array_GetItem");
  Resolve(lib, api.HPDF_Destination_SetXYZ, "HPDF_Destination_SetXYZ");
  Resolve(lib, api.HPDF_Font_TextWidth, "HPDF_Font_TextWidth");
  Resolve(lib, api.HPDF_Free, "HPDF_Free");
  Resolve(lib, api.HPDF_GetFont, "HPDF_GetFont");
  Resolve(lib, api.HPDF_GetStreamSize, "HPDF_GetStreamSize");
  Resolve(lib, api.HPDF_Image_AddSMask, "HPDF_Image_AddSMask");
  Resolve(lib, api.HPDF_LinkAnnot_SetBorderStyle, "HPDF_LinkAnnot_SetBorderStyle");
  Resolve(lib, api.HPDF_LoadJpegImageFromMem, "HPDF_LoadJpegImageFromMem");
  Resolve(lib, api.HPDF_LoadRawImageFromMem, "HPDF_LoadRawImageFromMem");
  Resolve(lib, api.HPDF_New, "HPDF_New");
  Resolve(lib, api.HPDF_Page_BeginText, "HPDF_Page_BeginText");
  Resolve(lib, api.HPDF_Page_CreateDestination, "HPDF_Page_CreateDestination");
  Resolve(lib, api.HPDF_Page_CreateLinkAnnot, "HPDF_Page_CreateLinkAnnot");
  Resolve(lib, api.HPDF_Page_DrawImage, "HPDF_Page_DrawImage");
  Resolve(lib, api.HPDF_Page_EndText, "HPDF_Page_EndText");
  Resolve(lib, api.HPDF_Page_Fill, "HPDF_Page_Fill");
  Resolve(lib, api.HPDF_Page_LineTo, "HPDF_Page_LineTo");
  Resolve(lib, api.HPDF_Page_MoveTo, "HPDF_Page_MoveTo");
  Resolve(lib, api.HPDF_Page_Rectangle, "HPDF_Page_Rectangle");
  Resolve(lib, api.HPDF_Page_SetFontAndSize, "HPDF_Page_SetFontAndSize");
  Resolve(lib, api.HPDF_Page_SetHeight, "HPDF_Page_SetHeight");
  Resolve(lib, api.HPDF_Page_SetLineWidth, "HPDF_Page_SetLineWidth");
  Resolve(lib, api.HPDF_Page_SetRGBFill, "HPDF_Page_SetRGBFill");
  Resolve(lib, api.HPDF_Page_SetRGBStroke, "HPDF_Page_SetRGBStroke");
  Resolve(lib, api.HPDF_Page_SetWidth, "HPDF_Page_SetWidth");
  Resolve(lib, api.HPDF_Page_Stroke, "HPDF_Page_Stroke");
  Resolve(lib, api.HPDF_Page_TextOut, "HPDF_Page_TextOut");
  Resolve(lib, api.HPDF_ReadFromStream, "HPDF_ReadFromStream");
  Resolve(lib, api.HPDF_Real_SetValue, "HPDF_Real_SetValue");
  Resolve(lib, api.HPDF_ResetError, "HPDF_ResetError");
  Resolve(lib, api.HPDF_ResetStream, "HPDF_ResetStream");
  Resolve(lib, api.HPDF_SaveToStream, "HPDF_SaveToStream");
  Resolve(lib, api.HPDF_SetCompressionMode, "HPDF_SetCompressionMode");
  Resolve(lib, api.HPDF_SetInfoAttr, "HPDF_SetInfoAttr");
  return api;  // the library stays loaded for the life of the process
}

}  // namespace

const HpdfApi& Hpdf() {
  static std::unique_ptr<HpdfApi> api;
  if (!api) api = std::make_unique<HpdfApi>(Load());
  return *api;
}

}  // namespace vv
