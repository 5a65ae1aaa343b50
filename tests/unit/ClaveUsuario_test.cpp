#include "web/ClaveUsuario.h"

#include <gtest/gtest.h>

using namespace vv;

TEST(ClaveUsuario, CrcEstandarConGyH) {
  // The check value of the standard CRC-32 for "123456789" is CBF43926.
  EXPECT_EQ(ClaveUsuario("1234", "789", "56"), "CBF43926");
  EXPECT_EQ(ClaveUsuario("", "", ""), "GGGGGGGG");
  // CRC-32 of "a" is E8B7BE43, of "abc" 352441C2 (written 35244HC2).
  EXPECT_EQ(ClaveUsuario("a", "", ""), "E8B7BE43");
  EXPECT_EQ(ClaveUsuario("a", "c", "b"), "35244HC2");
  // "The quick brown fox jumps over the lazy dog" gives 414FA339: 1 becomes H.
  EXPECT_EQ(ClaveUsuario("The quick brown fox ", "over the lazy dog", "jumps "), "4H4FA339");
  EXPECT_NE(ClaveUsuario("ADMIN", "clave", "sal1"), ClaveUsuario("ADMIN", "clave", "sal2"));
  EXPECT_EQ(ClaveUsuario("ADMIN", "clave", "vV9s").size(), 8u);
}
