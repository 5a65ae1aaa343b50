#include "platform/FileSemaphore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/Digest.h"
#include "platform/Log.h"

namespace vv {

namespace {

constexpr int kBusy = -1;
constexpr int kNoFiles = -2;

// Tries each slot once: the descriptor of the one taken, kBusy when all are
// held, or kNoFiles when none of their files could even be opened.
int TakeFreeSlot(const std::string& base, int slots, int first) {
  int result = kNoFiles;
  for (int k = 0; k < slots; ++k) {
    std::string path = base + std::to_string((first + k) % slots);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    close(fd);
    result = kBusy;
  }
  return result;
}

}  // namespace

FileSemaphore::FileSemaphore(const std::string& folder, const std::string& name, int slots, int maxWaitMs) {
  if (slots < 1) slots = 1;
  mkdir(folder.c_str(), 0700);
  std::string base = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name + ".";
  // Each waiter starts at its own slot and sleeps a little more each round,
  // so that many waiters neither crowd one file nor spin.
  int first = static_cast<unsigned char>(RandomBytes(1)[0]) % slots;
  auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
  int pauseMs = 2;
  for (;;) {
    int fd = TakeFreeSlot(base, slots, first);
    if (fd >= 0) {
      fd_ = fd;
      return;
    }
    // A folder where no lock file can be made limits nothing: the work goes
    // ahead unlimited rather than every caller being refused for ever.
    if (fd == kNoFiles) {
      Escribe("No se pueden crear los ficheros de turno en " + folder);
      unlimited_ = true;
      return;
    }
    if (std::chrono::steady_clock::now() >= limit) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    if (pauseMs < 20) pauseMs += 2;
  }
}

FileSemaphore::~FileSemaphore() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace vv
