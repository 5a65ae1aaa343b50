// The unit tests log into a temporary directory of their own.
#include "tests/LogTemporal.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kLog =
    ::testing::AddGlobalTestEnvironment(new vv::test::LogTemporal("unit_tests"));
}  // namespace
