// A counting semaphore shared by every process of the machine, made of a few
// lock files in one folder: holding slot i is holding an exclusive lock on
// the file "<name>.<i>". The kernel drops a lock when its holder ends, however
// it ends, so a killed request never keeps a slot.
#pragma once

#include <string>

namespace vv {

class FileSemaphore {
 public:
  // Takes one of `slots` slots named `name` in `folder` (made if need be),
  // waiting at most `maxWaitMs` for one to be free. Held() says whether it
  // got one (or the folder cannot hold lock files at all, which is logged:
  // then nothing is limited).
  FileSemaphore(const std::string& folder, const std::string& name, int slots, int maxWaitMs);
  ~FileSemaphore();
  FileSemaphore(const FileSemaphore&) = delete;
  FileSemaphore& operator=(const FileSemaphore&) = delete;

  bool Held() const { return fd_ >= 0 || unlimited_; }

 private:
  int fd_ = -1;
  bool unlimited_ = false;
};

}  // namespace vv
