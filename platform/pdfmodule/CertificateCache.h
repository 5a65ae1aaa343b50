// The certificates the module has already opened. Opening a PKCS#12 file
// derives its keys from the password three times over (thousands of hash
// rounds each), which a process signing many reports should pay once per
// file. Kept for the life of the process, like the module itself; a changed
// file is a new key. Entries are found by a digest of the file's bytes and
// the password, so the password itself is never kept.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vv::pdfmodule {

class Pkcs12Signer;

class CertificateCache {
 public:
  // The signer of the PKCS#12 file `pfx` opened with `password`, read on its
  // first use. Raises what Pkcs12Signer raises; a file that does not open is
  // not kept, so the next call sees a corrected file or password.
  std::shared_ptr<const Pkcs12Signer> Signer(std::string_view pfx, const std::string& password);

  static constexpr size_t kMaxEntries = 8;  // a site signs with one or two certificates

 private:
  using Digest = std::array<unsigned char, 32>;  // SHA-256
  struct Entry {
    Digest key;
    std::shared_ptr<const Pkcs12Signer> signer;
  };

  // Moves the entry for `key` to the front and answers its signer, or null.
  std::shared_ptr<const Pkcs12Signer> FindLocked(const Digest& key);

  std::mutex mutex_;
  std::vector<Entry> entries_;  // most recently used first
};

// The module's one cache.
CertificateCache& Certificates();

}  // namespace vv::pdfmodule
