// Decoding of report pictures: the plain 24-bit BMP of the charts, bottom-up
// and top-down, against its known pixels; oversized ones are refused.
#include "platform/Image.h"

#include <gtest/gtest.h>

#include <string>

namespace vv {
namespace {

void Le32(std::string& s, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

// A 3 x 2 BMP: top row red, green, blue; bottom row white, black, grey.
std::string Bmp(bool abajoArriba) {
  const int w = 3, h = 2, fila = 12;
  std::string b(54 + fila * h, '\0');
  b[0] = 'B', b[1] = 'M';
  Le32(b, 2, static_cast<int32_t>(b.size()));
  Le32(b, 10, 54);
  Le32(b, 14, 40);
  Le32(b, 18, w);
  Le32(b, 22, abajoArriba ? h : -h);
  b[26] = 1, b[28] = 24;
  const unsigned char arriba[] = {0, 0, 255, 0, 255, 0, 255, 0, 0};        // BGR
  const unsigned char abajo[] = {255, 255, 255, 0, 0, 0, 128, 128, 128};  // BGR
  auto pon = [&](int n, const unsigned char* px) {
    for (int i = 0; i < 9; ++i) b[54 + n * fila + i] = static_cast<char>(px[i]);
  };
  pon(abajoArriba ? 1 : 0, arriba);
  pon(abajoArriba ? 0 : 1, abajo);
  return b;
}

TEST(DecodeImage, PlainBmpBothWaysUp) {
  const std::string esperado("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF\0\0\0\x80\x80\x80", 18);
  for (bool abajoArriba : {true, false}) {
    auto b = DecodeImage(Bmp(abajoArriba));
    ASSERT_TRUE(b) << abajoArriba;
    EXPECT_EQ(b->ancho, 3);
    EXPECT_EQ(b->alto, 2);
    EXPECT_EQ(b->rgb, esperado) << abajoArriba;
    EXPECT_TRUE(b->alfa.empty());
  }
  std::string enorme = Bmp(true);
  Le32(enorme, 18, 100000);
  EXPECT_FALSE(DecodeImage(enorme));
}

}  // namespace
}  // namespace vv
