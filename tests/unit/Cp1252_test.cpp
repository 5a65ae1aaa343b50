#include "platform/Cp1252.h"

#include <gtest/gtest.h>

using namespace vv;

TEST(Cp1252, UpperFollowsTheCodePage) {
  EXPECT_EQ(Upper("ma\xF1""ana \xE9l \x9A\xFF"), "MA\xD1""ANA \xC9L \x8A\x9F");
  EXPECT_EQ(Upper("\xF7\xD7"), "\xF7\xD7");  // division and multiplication signs stay
  EXPECT_EQ(UpperAscii("a\xF1"), "A\xF1");
  EXPECT_TRUE(EqualsNoCase("Pe\xD1""a", "pe\xF1""A"));
}

TEST(Cp1252, CheckedNumbers) {
  struct Case { const char* in; std::optional<long long> out; } cases[] = {
      {"12", 12}, {" -7 ", -7}, {"+3", 3}, {"", std::nullopt}, {"1a", std::nullopt},
      {"99999999999999999999", std::nullopt}, {"abc", std::nullopt}};
  for (auto& c : cases) EXPECT_EQ(ParseInt(c.in), c.out) << c.in;
  EXPECT_EQ(ParseDouble("1.5"), 1.5);
  EXPECT_EQ(ParseDouble("1,5"), std::nullopt);
  EXPECT_EQ(IntDef("abc", 15), 15);
}

TEST(Cp1252, Utf8CoversTheWholeCodePage) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"Analisis", "Analisis"},
      {"An\xE1lisis \xF1", "An\xC3\xA1lisis \xC3\xB1"},
      {"\x80 \x9F \xFF", "\xE2\x82\xAC \xC5\xB8 \xC3\xBF"},  // euro sign, Y diaeresis, y diaeresis
      {"\x81", "\xC2\x81"},                                // undefined in the code page: kept as C1
  };
  for (auto& c : cases) EXPECT_EQ(Utf8De1252(c.in), c.out) << c.in;
}
