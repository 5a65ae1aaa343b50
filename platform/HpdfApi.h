// libharu, loaded when the first PDF is drawn rather than at program start:
// every request is a new process and most never draw a PDF, so they must
// not pay for loading the PDF library.
#pragma once

#include <hpdf.h>

namespace vv {

// The libharu functions the PDF canvas uses, resolved from the shared
// library on first use.
struct HpdfApi {
  decltype(&::HPDF_AddPage) HPDF_AddPage = nullptr;
  decltype(&::HPDF_Array_GetItem) HPDF_Array_GetItem = nullptr;
  decltype(&::HPDF_Destination_SetXYZ) HPDF_Destination_SetXYZ = nullptr;
  decltype(&::HPDF_Font_TextWidth) HPDF_Font_TextWidth = nullptr;
  decltype(&::HPDF_Free) HPDF_Free = nullptr;
  decltype(&::HPDF_GetFont) HPDF_GetFont = nullptr;
  decltype(&::HPDF_GetStreamSize) HPDF_GetStreamSize = nullptr;
  decltype(&::HPDF_Image_AddSMask) HPDF_Image_AddSMask = nullptr;
  decltype(&::HPDF_LinkAnnot_SetBorderStyle) HPDF_LinkAnnot_SetBorderStyle = nullptr;
  decltype(&::HPDF_LoadJpegImageFromMem) HPDF_LoadJpegImageFromMem = nullptr;
  decltype(&::HPDF_LoadTTFontFromFile) HPDF_LoadTTFontFromFile = nullptr;
  decltype(&::HPDF_UseUTFEncodings) HPDF_UseUTFEncodings = nullptr;
  decltype(&::HPDF_LoadIccProfileFromFile) HPDF_LoadIccProfileFromFile = nullptr;
  decltype(&::HPDF_PDFA_AppendOutputIntents) HPDF_PDFA_AppendOutputIntents = nullptr;
  decltype(&::HPDF_PDFA_SetPDFAConformance) HPDF_PDFA_SetPDFAConformance = nullptr;
  decltype(&::HPDF_SetInfoDateAttr) HPDF_SetInfoDateAttr = nullptr;
  decltype(&::HPDF_LoadRawImageFromMem) HPDF_LoadRawImageFromMem = nullptr;
  decltype(&::HPDF_New) HPDF_New = nullptr;
  decltype(&::HPDF_Page_BeginText) HPDF_Page_BeginText = nullptr;
  decltype(&::HPDF_Page_CreateDestination) HPDF_Page_CreateDestination = nullptr;
  decltype(&::HPDF_Page_CreateLinkAnnot) HPDF_Page_CreateLinkAnnot = nullptr;
  decltype(&::HPDF_Page_DrawImage) HPDF_Page_DrawImage = nullptr;
  decltype(&::HPDF_Page_EndText) HPDF_Page_EndText = nullptr;
  decltype(&::HPDF_Page_Fill) HPDF_Page_Fill = nullptr;
  decltype(&::HPDF_Page_LineTo) HPDF_Page_LineTo = nullptr;
  decltype(&::HPDF_Page_MoveTo) HPDF_Page_MoveTo = nullptr;
  decltype(&::HPDF_Page_Rectangle) HPDF_Page_Rectangle = nullptr;
  decltype(&::HPDF_Page_SetFontAndSize) HPDF_Page_SetFontAndSize = nullptr;
  decltype(&::HPDF_Page_SetHeight) HPDF_Page_SetHeight = nullptr;
  decltype(&::HPDF_Page_SetLineWidth) HPDF_Page_SetLineWidth = nullptr;
  decltype(&::HPDF_Page_SetRGBFill) HPDF_Page_SetRGBFill = nullptr;
  decltype(&::HPDF_Page_SetRGBStroke) HPDF_Page_SetRGBStroke = nullptr;
  decltype(&::HPDF_Page_SetWidth) HPDF_Page_SetWidth = nullptr;
  decltype(&::HPDF_Page_Stroke) HPDF_Page_Stroke = nullptr;
  decltype(&::HPDF_Page_TextOut) HPDF_Page_TextOut = nullptr;
  decltype(&::HPDF_ReadFromStream) HPDF_ReadFromStream = nullptr;
  decltype(&::HPDF_Real_SetValue) HPDF_Real_SetValue = nullptr;
  decltype(&::HPDF_ResetError) HPDF_ResetError = nullptr;
  decltype(&::HPDF_ResetStream) HPDF_ResetStream = nullptr;
  decltype(&::HPDF_SaveToStream) HPDF_SaveToStream = nullptr;
  decltype(&::HPDF_SetCompressionMode) HPDF_SetCompressionMode = nullptr;
  decltype(&::HPDF_SetInfoAttr) HPDF_SetInfoAttr = nullptr;
};

// The loaded library; raises vv::Error with a clear message when it is missing.
const HpdfApi& Hpdf();

}  // namespace vv
