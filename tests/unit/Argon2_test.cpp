#include "platform/Argon2.h"

#include <gtest/gtest.h>

#include <string>

using namespace vv;

// One row per stored text: whether it reads as an Argon2id key, and its costs.
TEST(Argon2, LeeLosCostesDeUnaClave) {
  struct Caso {
    std::string texto;
    bool es;
    uint32_t m, t, p;
  } casos[] = {
      {"$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA", true, 19456, 2, 1},
      {"$argon2id$v=19$m=65536,t=3,p=4$c2FsdA$aGFzaA", true, 65536, 3, 4},
      {"$argon2i$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA", false, 0, 0, 0},
      {"$argon2id$v=19$m=,t=2,p=1$x$y", false, 0, 0, 0},
      {"$argon2id$v=19$m=19456,t=2$x$y", false, 0, 0, 0},
      {"$pbkdf2-sha256$1000$00$00", false, 0, 0, 0},
      {"CBF43926", false, 0, 0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    Argon2Costs k;
    EXPECT_EQ(IsArgon2idKey(c.texto, &k), c.es);
    if (c.es) {
      EXPECT_EQ(k.memoryKiB, c.m);
      EXPECT_EQ(k.passes, c.t);
      EXPECT_EQ(k.lanes, c.p);
    }
  }
}

// A key made here opens with its password only; one whose costs are beyond
// any sensible setting is refused without deriving it.
TEST(Argon2, ClaveYComprobacion) {
  Argon2Costs pequeno{64, 1, 1};
  std::string k = Argon2idKey(std::string("ADMIN\0secreta", 13), pequeno);
  EXPECT_EQ(k.rfind("$argon2id$v=19$m=64,t=1,p=1$", 0), 0u) << k;
  EXPECT_TRUE(Argon2idMatches(k, std::string("ADMIN\0secreta", 13)));
  EXPECT_FALSE(Argon2idMatches(k, std::string("ADMIN\0Secreta", 13)));
  EXPECT_NE(Argon2idKey("x", pequeno), Argon2idKey("x", pequeno));  // a salt of its own each time
  EXPECT_FALSE(Argon2idMatches("$argon2id$v=19$m=4194304,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaA", "x"));
  EXPECT_FALSE(Argon2idMatches("$argon2id$v=19$m=19456,t=99,p=1$c2FsdHNhbHRzYWx0$aGFzaA", "x"));
  EXPECT_FALSE(Argon2CostsAcceptable({19456, 0, 1}));
  EXPECT_TRUE(Argon2CostsAcceptable({19456, 2, 1}));
}
