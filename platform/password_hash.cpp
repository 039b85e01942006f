#include "platform/password_hash.h"

#include <crypt.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>

namespace platform {

namespace {

// Methods whose hashes are kept as they are, with the length of the checksum crypt gives
// each; older ones (DES, MD5) read as clear text.
struct StrongMethod {
  std::string_view Prefix;
  std::string::size_type ChecksumLength;
};
constexpr StrongMethod kStrongMethods[] = {{"$y$", 43},  {"$gy$", 43}, {"$7$", 43},
                                           {"$2b$", 31}, {"$2a$", 31}, {"$2y$", 31},
                                           {"$6$", 86},  {"$5$", 43}};
// New hashes: the first method the library can salt.
constexpr const char* kNewHashMethods[] = {"$y$", "$6$"};
// bcrypt runs salt and checksum together: "$2b$" + cost "NN$" + 22 salt characters.
constexpr std::string::size_type kBcryptSettingLength = 29;

const StrongMethod* MethodOf(const std::string& text) {
  for (const StrongMethod& method : kStrongMethods) {
    if (text.starts_with(method.Prefix)) return &method;
  }
  return nullptr;
}

bool HasStrongMethod(const std::string& text) { return MethodOf(text) != nullptr; }

bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// One run of crypt; false on failure (the library's failure texts begin with '*').
bool Crypt(const std::string& phrase, const std::string& setting, std::string& out) {
  if (HasNul(phrase) || HasNul(setting)) return false;
  // About 32 KB of scratch: on the heap, zeroed as the library asks.
  auto data = std::make_unique<crypt_data>();
  const char* result = crypt_rn(phrase.c_str(), setting.c_str(), data.get(), sizeof *data);
  bool ok = result != nullptr && result[0] != '*';
  if (ok) out = result;
  // The phrase passed through the scratch area.
  explicit_bzero(data.get(), sizeof *data);
  return ok;
}

// How much of a hash crypt produced is its setting (method, parameters, salt).
std::string::size_type SettingLength(const std::string& hash) {
  if (hash.starts_with("$2")) return kBcryptSettingLength;
  std::string::size_type dollar = hash.rfind('$');
  return dollar == std::string::npos ? 0 : dollar + 1;
}

bool IsCryptBase64(char c) {
  return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// Looks at every byte whatever the others hold, so the time says nothing about where the
// texts first differ. Lengths are not secret.
bool SameBytes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char difference = 0;
  for (std::string::size_type i = 0; i < a.size(); ++i) {
    difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
  }
  return difference == 0;
}

// A hash of the method and cost HashPassword gives, made once. Its clear text is of no
// account: what it verifies is thrown away.
const std::string& StandInHash() {
  static const std::string hash = [] {
    std::string made;
    HashPassword("no such login", made);
    return made;
  }();
  return hash;
}

}  // namespace

bool HashPassword(const std::string& clear, std::string& hash) {
  for (const char* method : kNewHashMethods) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // No random bytes given: the library draws them from the kernel.
    if (!crypt_gensalt_rn(method, 0, nullptr, 0, setting, sizeof setting)) continue;
    std::string out;
    if (Crypt(clear, setting, out)) {
      hash = std::move(out);
      return true;
    }
  }
  return false;
}

bool IsPasswordHash(const std::string& text) {
  if (!HasStrongMethod(text)) return false;
  // Any phrase will do: only the setting is compared, and the checksum's shape.
  std::string out;
  if (!Crypt("", text, out) || out.size() != text.size()) return false;
  std::string::size_type setting = SettingLength(out);
  if (setting == 0 || setting >= out.size()) return false;
  if (text.compare(0, setting, out, 0, setting) != 0) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(setting), text.end(),
                     IsCryptBase64);
}

bool HasPasswordHashForm(const std::string& text) {
  const StrongMethod* method = MethodOf(text);
  if (method == nullptr || HasNul(text)) return false;
  std::string::size_type setting = SettingLength(text);
  if (setting <= method->Prefix.size() || setting >= text.size()) return false;
  if (text.size() - setting != method->ChecksumLength) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(setting), text.end(),
                     IsCryptBase64);
}

bool VerifyPassword(const std::string& clear, const std::string& hash) {
  if (!HasStrongMethod(hash)) return false;
  std::string out;
  return Crypt(clear, hash, out) && SameBytes(out, hash);
}

bool SameClearPassword(const std::string& clear, const std::string& stored) {
  return SameBytes(clear, stored);
}

void VerifyNoPassword(const std::string& clear) {
  // The result is of no use: whatever matched, there is no account behind it.
  (void)VerifyPassword(clear, StandInHash());
}

}  // namespace platform
