#pragma once
// Text, number and file-system helpers shared by the whole daemon. Their results appear on the
// wire and in the stored settings, so their behaviour at the edges is part of those formats.

#include <concepts>
#include <string>
#include <type_traits>

#include "platform/file_system.h"

namespace model {

// The next token of `text` from `start` up to `delimiter`. With `keepEmpty` false, runs of
// delimiters are skipped; with it true, every delimiter ends a token. Returns the index at
// which the next call continues: just past the delimiter that ended the token, or the text's
// length + 1 at its end, so a caller that goes on while the result does not exceed the length
// sees every token once.
unsigned SplitToken(const std::string& text, unsigned start, std::string& token, char delimiter,
                    bool keepEmpty);

// The shortest decimal text of any integer, with '-' for a negative value.
template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>)
std::string IntToStr(T value) {
  return std::to_string(static_cast<std::conditional_t<std::is_signed_v<T>, long long,
                                                       unsigned long long>>(value));
}

// True when the text holds a byte below 0x20 (CR, LF, NUL and the rest): such a text would
// break a reply, a log line, a listing or a stored entry, so no model text may hold one.
bool HasControlByte(const std::string& text);

inline std::string BoolToStr(bool value) { return value ? "1" : "0"; }
inline int BoolToInt(bool value) { return value ? 1 : 0; }

// True for an existing directory or drive root ("c:", "C:/").
bool DirectoryExists(const std::string& path);
// True for an existing file that is not a directory; the name compares case-insensitively.
bool FileExists(const std::string& path);
// What DirectoryExists and FileExists would each say of `path`, from one lookup: a name
// missing from a large directory costs a scan of it for another case, once rather than twice.
// `first` says where the last name is looked for first (platform::GetEntry).
enum class PathKind { Missing, Directory, File };
PathKind KindOfPath(const std::string& path,
                    platform::LookFirst first = platform::LookFirst::InDirectory);
// True when the directory can be enumerated.
bool DirectoryReadable(const std::string& path);
// The key of logins, group names and stored paths: only 'A' to 'Z' are lowered, every other
// byte stays. Keys compare as std::string does: bytes unsigned, a prefix before its longer keys.
std::string LoweredKey(const std::string& text);

}  // namespace model
