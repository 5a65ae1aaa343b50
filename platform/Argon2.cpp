#include "platform/Argon2.h"

#include <argon2.h>

#include <charconv>

#include "platform/Digest.h"
#include "platform/Error.h"
#include "platform/SharedLibrary.h"

namespace vv {

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
// One gibibyte and twenty passes are far above any sensible setting.
constexpr uint32_t kMaxMemoryKiB = 1u << 20;
constexpr uint32_t kMaxPasses = 20;
constexpr uint32_t kMaxLanes = 16;
const std::string_view kPrefix = "$argon2id$v=19$";

struct Library {
  decltype(&::argon2id_hash_encoded) hashEncoded = nullptr;
  decltype(&::argon2id_verify) verify = nullptr;
  decltype(&::argon2_encodedlen) encodedLen = nullptr;
  decltype(&::argon2_error_message) errorMessage = nullptr;
};

const Library& Load() {
  static const Library lib = [] {
    Library l;
    OpenLibrary({"Claves", "libargon2"}, {"libargon2.so.1"},
                {
                    {l.hashEncoded, "argon2id_hash_encoded"},
                    {l.verify, "argon2id_verify"},
                    {l.encodedLen, "argon2_encodedlen"},
                    {l.errorMessage, "argon2_error_message"},
                });
    return l;
  }();
  return lib;
}

// Reads "NAME=NUMBER" at the front of `s`, leaving `s` after it.
bool ReadCost(std::string_view& s, char name, uint32_t& value) {
  if (s.size() < 3 || s[0] != name || s[1] != '=') return false;
  auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), value);
  if (ec != std::errc() || end == s.data() + 2) return false;
  s.remove_prefix(static_cast<size_t>(end - s.data()));
  return true;
}

}  // namespace

bool Argon2CostsAcceptable(const Argon2Costs& c) {
  return c.memoryKiB >= 8 * c.lanes && c.memoryKiB <= kMaxMemoryKiB && c.passes >= 1 && c.passes <= kMaxPasses &&
         c.lanes >= 1 && c.lanes <= kMaxLanes;
}

bool IsArgon2idKey(std::string_view stored, Argon2Costs* costs) {
  if (!stored.starts_with(kPrefix)) return false;
  std::string_view s = stored.substr(kPrefix.size());
  Argon2Costs c;
  if (!ReadCost(s, 'm', c.memoryKiB) || !s.starts_with(',')) return false;
  s.remove_prefix(1);
  if (!ReadCost(s, 't', c.passes) || !s.starts_with(',')) return false;
  s.remove_prefix(1);
  if (!ReadCost(s, 'p', c.lanes) || !s.starts_with('$')) return false;
  if (costs) *costs = c;
  return true;
}

std::string Argon2idKey(std::string_view password, const Argon2Costs& costs) {
  if (!Argon2CostsAcceptable(costs)) throw Error("Claves: par\xE1metros de Argon2id fuera de medida");
  const Library& lib = Load();
  std::string salt = RandomBytes(kSaltBytes);
  std::string out(lib.encodedLen(costs.passes, costs.memoryKiB, costs.lanes, kSaltBytes, kHashBytes, Argon2_id), '\0');
  int r = lib.hashEncoded(costs.passes, costs.memoryKiB, costs.lanes, password.data(), password.size(), salt.data(),
                          salt.size(), kHashBytes, out.data(), out.size());
  if (r != ARGON2_OK) throw Error(std::string("Claves: Argon2id: ") + lib.errorMessage(r));
  out.resize(out.find('\0') == std::string::npos ? out.size() : out.find('\0'));
  return out;
}

bool Argon2idMatches(std::string_view stored, std::string_view password) {
  Argon2Costs c;
  if (!IsArgon2idKey(stored, &c) || !Argon2CostsAcceptable(c)) return false;
  const Library& lib = Load();
  // The library wants a C string: the stored key never holds a NUL.
  std::string key(stored);
  return lib.verify(key.c_str(), password.data(), password.size()) == ARGON2_OK;
}

}  // namespace vv
