#include "platform/FileSemaphore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace vv;

namespace {

std::string Carpeta() {
  char t[] = "/tmp/vvturno.XXXXXX";
  return mkdtemp(t) ? std::string(t) : std::string();
}

}  // namespace

// Two slots: two holders get one each, a third waits its time and is
// refused; a slot freed is taken again.
TEST(FileSemaphore, CuentaLosTurnos) {
  std::string dir = Carpeta();
  ASSERT_FALSE(dir.empty());
  {
    FileSemaphore a(dir, "t", 2, 0), b(dir, "t", 2, 0);
    EXPECT_TRUE(a.Held());
    EXPECT_TRUE(b.Held());
    FileSemaphore c(dir, "t", 2, 30);
    EXPECT_FALSE(c.Held());
  }
  FileSemaphore d(dir, "t", 2, 0);
  EXPECT_TRUE(d.Held());
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A folder where no lock file can be made limits nothing.
TEST(FileSemaphore, SinCarpetaNoLimita) {
  FileSemaphore a("/proc/no/existe", "t", 1, 0), b("/proc/no/existe", "t", 1, 0);
  EXPECT_TRUE(a.Held());
  EXPECT_TRUE(b.Held());
}
