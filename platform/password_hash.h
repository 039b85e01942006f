#pragma once
// Salted password hashes in crypt(3) form ("$y$...", "$6$..."), so that a secret is never
// kept or shown in the clear.

#include <string>

namespace platform {

// A fresh hash of `clear` with a random salt from the kernel: yescrypt where the library has
// it, SHA-512-crypt otherwise. False (and `hash` untouched) when neither can be made.
bool HashPassword(const std::string& clear, std::string& hash);

// True when `text` is a whole hash of a strong method ($y$, $gy$, $7$, $2b$, $2a$, $2y$, $6$,
// $5$) that crypt accepts as it stands: its setting is echoed unchanged and its checksum has
// the length and alphabet that crypt produces for that setting.
bool IsPasswordHash(const std::string& text);

// True when `text` has the form of a whole hash of a strong method: the method, a setting and
// a checksum of that method's length in crypt's alphabet. Nothing is computed, so it is cheap
// where IsPasswordHash costs one hashing; a text of that form that crypt would not accept
// verifies no password.
bool HasPasswordHashForm(const std::string& text);

// True when `clear` hashes to `hash`; the comparison takes the same time wherever the texts
// differ. False for a text that is not a hash.
bool VerifyPassword(const std::string& clear, const std::string& hash);

// Costs what VerifyPassword costs on a hash that HashPassword makes, and matches nothing: the
// refusal of a login that does not exist must take as long as that of a wrong password, or
// the time would tell which logins exist. The first call also makes the hash it checks.
void VerifyNoPassword(const std::string& clear);

// True when `clear` equals `stored`, a clear password not hashed yet; compares in the same time
// wherever the texts differ. The caller spends the time of a check besides (VerifyNoPassword),
// so that the time does not tell a clear password from a hashed one.
bool SameClearPassword(const std::string& clear, const std::string& stored);

}  // namespace platform
