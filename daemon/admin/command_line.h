#pragma once
// The administration protocol's request and reply lines: a request's command word and
// argument text, the argument's tokens, numbers and quoted values, and the reply and INFO
// line forms. Texts are bytes; nothing is converted. Lines here carry no CR LF.

#include <cstdint>
#include <string>

namespace admin {

struct Request {
  std::string Word;      // before the line's first blank; may be empty
  std::string Argument;  // from the first non-blank after that blank to the end
};

// False (the line is answered "BADCMD") for a line without a blank, or with nothing but
// blanks after its first blank.
bool SplitRequest(const std::string& line, Request& request);

// Reads an argument text left to right. Only the blank separates tokens; runs of blanks are
// skipped. A token that is not there reads as empty text.
class ArgumentReader {
 public:
  explicit ArgumentReader(std::string text) : text_(std::move(text)) {}

  std::string Token();
  // The next token's leading decimal value: "5x" is 5, "x" and "" are 0; saturated far
  // outside every 32-bit range.
  std::int64_t Number();
  // True when no further token follows (reads it): where a command allows nothing more.
  bool NothingMore();
  // The value between the first double quote at or after the read position and the last
  // double quote of the text, byte for byte; text before the opening quote is ignored.
  // False for no opening quote, an opening quote that is also the last, anything but blanks
  // after the closing quote, and an empty value unless `allowEmpty`. Leaves the reader at the
  // end of the text.
  bool QuotedValue(std::string& value, bool allowEmpty);

 private:
  const std::string text_;
  unsigned position_ = 0;
};

// A value that goes out inside a line: its CR and LF bytes become '?', so that no text from
// a client or a file name can end the line early.
std::string OneLine(std::string value);

// Reply lines.
std::string Positive();
std::string Positive(const std::string& text);  // "POSITIVE " + text, also for an empty text
std::string Negative(const std::string& reason);
std::string BadCommand();

// INFO lines.
std::string InfoServer(const std::string& state);
std::string InfoConns(std::int32_t id, const std::string& event);
std::string InfoConns(std::int32_t id, const std::string& event, const std::string& value);

}  // namespace admin
