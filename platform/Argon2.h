// Argon2id password keys through Debian's libargon2, loaded on first use so
// that only the requests that check or store a key pay for loading it. Keys
// are kept in the library's own self-describing text
// "$argon2id$v=19$m=KIB,t=PASSES,p=LANES$SALT$HASH", which records the costs
// it was made with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vv {

struct Argon2Costs {
  uint32_t memoryKiB = 19456;
  uint32_t passes = 2;
  uint32_t lanes = 1;
};

// Whether the costs are within what a key may ask of a request: a key
// written by hand or damaged must not cost minutes or gigabytes.
bool Argon2CostsAcceptable(const Argon2Costs& c);
// Whether the text is an Argon2id key; its costs in *costs when asked for.
bool IsArgon2idKey(std::string_view stored, Argon2Costs* costs = nullptr);
// A new key of the password under a fresh random salt; raises vv::Error when
// the library cannot be loaded or refuses the costs.
std::string Argon2idKey(std::string_view password, const Argon2Costs& costs);
// Whether the password matches the key; false for a key that is not one or
// whose costs are not acceptable (without deriving). Raises vv::Error when
// the library cannot be loaded.
bool Argon2idMatches(std::string_view stored, std::string_view password);

}  // namespace vv
