// The PDF canvas: Windows faces on the base-14 fonts with their exact
// widths, and picture sizes read from file headers with their caps.
#include "platform/PdfCanvas.h"

#include <gtest/gtest.h>

#include "platform/Image.h"

namespace vv {
namespace {

TEST(PdfCanvas, WindowsFacesMeasureAsTheirBase14Fonts) {
  struct Caso {
    const char* cara;
    bool negrita;
    const char* texto;
    double milesimas;  // AFM width, 1/1000 em
  } casos[] = {
      {"Arial", false, "\x80", 556},          // Euro sign in WinAnsi
      {"Times New Roman", false, "\x80", 500},
      {"Courier New", false, "\x80", 600},
      {"Lucida Console", true, "abc", 1800},  // fixed face
      {"Arial", true, "W", 944},
      {"Verdana", false, "\xF1", 556},        // unknown faces draw as Arial
      {"Symbol", false, "m", 576},            // mu in the Symbol face's own encoding
      {"symbol", true, "a", 631},             // alpha; Symbol has no bold
  };
  PdfCanvas pdf;
  for (const Caso& c : casos) {
    CanvasFont f;
    f.nombre = c.cara;
    f.negrita = c.negrita;
    f.puntos = 10;
    pdf.SetFont(f);
    EXPECT_NEAR(pdf.TextWidth(c.texto), c.milesimas / 100.0 * 254 / 72, 1e-6) << c.cara << " " << c.texto;
  }
}

TEST(PdfCanvas, SavesACompressedA4Document) {
  PdfCanvas pdf;
  pdf.Text(100, 100, "An\xE1lisis");
  pdf.Link(100, 100, 300, 140, "R0");
  pdf.NewPage();
  pdf.Anchor("R0", 10, 10);
  EXPECT_FALSE(pdf.Image("roto", "no es una imagen", 0, 0, 10, 10));
  std::string out = pdf.Save();
  EXPECT_EQ(out.rfind("%PDF-", 0), 0u);
  EXPECT_NE(out.find("/FlateDecode"), std::string::npos);
  EXPECT_NE(out.find("/Link"), std::string::npos);
  EXPECT_EQ(pdf.PageCount(), 2);
}

TEST(ImageHeaderSize, ReadsAndCapsHeaderSizes) {
  auto gif = [](int w, int h) {
    std::string g = "GIF89a";
    for (int v : {w, h}) {
      g += static_cast<char>(v & 0xFF);
      g += static_cast<char>((v >> 8) & 0xFF);
    }
    return g;
  };
  auto bmp = [](int32_t w, int32_t h) {
    std::string b = "BM" + std::string(16, '\0');
    for (int32_t v : {w, h})
      for (int i = 0; i < 4; ++i) b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return b;
  };
  struct Caso {
    std::string datos;
    bool legible;
    int ancho, alto;
  } casos[] = {
      {gif(200, 50), true, 200, 50},
      {gif(65535, 0), true, kMaxLadoImagen, 1},
      {bmp(640, -480), true, 640, 480},  // top-down bitmap
      {bmp(2000000000, 3), true, kMaxLadoImagen, 3},
      {"GIF8", false, 0, 0},
      {"\xFF\xD8\xFF garbage", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Caso& c : casos) {
    auto s = ImageHeaderSize(c.datos);
    ASSERT_EQ(s.has_value(), c.legible) << c.datos.size();
    if (!s) continue;
    EXPECT_EQ(s->ancho, c.ancho);
    EXPECT_EQ(s->alto, c.alto);
  }
  EXPECT_FALSE(DecodeImage(gif(7000, 7000) + std::string(100, '\0')));
}

}  // namespace
}  // namespace vv
