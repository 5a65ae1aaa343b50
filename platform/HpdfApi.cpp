#include "platform/HpdfApi.h"

#include "platform/SharedLibrary.h"

namespace vv {

namespace {

HpdfApi Load() {
  HpdfApi a;
  OpenLibrary({"PDF", "libharu"}, {"libhpdf-2.3.0.so", "libhpdf.so"},
              {
                  {a.HPDF_AddPage, "HPDF_AddPage"},
                  {a.HPDF_Array_GetItem, "HPDF_Array_GetItem"},
                  {a.HPDF_Destination_SetXYZ, "HPDF_Destination_SetXYZ"},
                  {a.HPDF_Font_TextWidth, "HPDF_Font_TextWidth"},
                  {a.HPDF_Free, "HPDF_Free"},
                  {a.HPDF_GetFont, "HPDF_GetFont"},
                  {a.HPDF_GetStreamSize, "HPDF_GetStreamSize"},
                  {a.HPDF_Image_AddSMask, "HPDF_Image_AddSMask"},
                  {a.HPDF_LinkAnnot_SetBorderStyle, "HPDF_LinkAnnot_SetBorderStyle"},
                  {a.HPDF_LoadJpegImageFromMem, "HPDF_LoadJpegImageFromMem"},
                  {a.HPDF_LoadTTFontFromFile, "HPDF_LoadTTFontFromFile"},
                  {a.HPDF_LoadRawImageFromMem, "HPDF_LoadRawImageFromMem"},
                  {a.HPDF_New, "HPDF_New"},
                  {a.HPDF_Page_BeginText, "HPDF_Page_BeginText"},
                  {a.HPDF_Page_CreateDestination, "HPDF_Page_CreateDestination"},
                  {a.HPDF_Page_CreateLinkAnnot, "HPDF_Page_CreateLinkAnnot"},
                  {a.HPDF_Page_DrawImage, "HPDF_Page_DrawImage"},
                  {a.HPDF_Page_EndText, "HPDF_Page_EndText"},
                  {a.HPDF_Page_Fill, "HPDF_Page_Fill"},
                  {a.HPDF_Page_LineTo, "HPDF_Page_LineTo"},
                  {a.HPDF_Page_MoveTo, "HPDF_Page_MoveTo"},
                  {a.HPDF_Page_Rectangle, "HPDF_Page_Rectangle"},
                  {a.HPDF_Page_SetFontAndSize, "HPDF_Page_SetFontAndSize"},
                  {a.HPDF_Page_SetHeight, "HPDF_Page_SetHeight"},
                  {a.HPDF_Page_SetLineWidth, "HPDF_Page_SetLineWidth"},
                  {a.HPDF_Page_SetRGBFill, "HPDF_Page_SetRGBFill"},
                  {a.HPDF_Page_SetRGBStroke, "HPDF_Page_SetRGBStroke"},
                  {a.HPDF_Page_SetWidth, "HPDF_Page_SetWidth"},
                  {a.HPDF_Page_Stroke, "HPDF_Page_Stroke"},
                  {a.HPDF_Page_TextOut, "HPDF_Page_TextOut"},
                  {a.HPDF_ReadFromStream, "HPDF_ReadFromStream"},
                  {a.HPDF_Real_SetValue, "HPDF_Real_SetValue"},
                  {a.HPDF_ResetError, "HPDF_ResetError"},
                  {a.HPDF_ResetStream, "HPDF_ResetStream"},
                  {a.HPDF_SaveToStream, "HPDF_SaveToStream"},
                  {a.HPDF_SetCompressionMode, "HPDF_SetCompressionMode"},
                  {a.HPDF_SetInfoAttr, "HPDF_SetInfoAttr"},
                  {a.HPDF_UseUTFEncodings, "HPDF_UseUTFEncodings"},
                  {a.HPDF_LoadIccProfileFromFile, "HPDF_LoadIccProfileFromFile"},
                  {a.HPDF_PDFA_AppendOutputIntents, "HPDF_PDFA_AppendOutputIntents"},
                  {a.HPDF_PDFA_SetPDFAConformance, "HPDF_PDFA_SetPDFAConformance"},
                  {a.HPDF_SetInfoDateAttr, "HPDF_SetInfoDateAttr"},
              });
  return a;
}

}  // namespace

const HpdfApi& Hpdf() {
  static const HpdfApi api = Load();
  return api;
}

}  // namespace vv
