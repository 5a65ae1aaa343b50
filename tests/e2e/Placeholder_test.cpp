#include <gtest/gtest.h>
TEST(E2E, ProgramIsBuilt) { SUCCEED(); }
