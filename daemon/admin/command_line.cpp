/*
 * Takes request lines apart and builds the reply and INFO lines that answer them. SplitRequest
 * cuts off the command word; an ArgumentReader then walks the rest, its read position moving on
 * with each token or quoted value. Reply texts and INFO values go through OneLine, so that each
 * answer stays one line.
 */
#include "admin/command_line.h"

#include <algorithm>

#include "model/decimal.h"
#include "model/helpers.h"

namespace admin {

namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';

}  // namespace

// Blanks at the end of the line stay in Argument: "CONN  7 " gives "CONN" and "7 ". On false,
// `request` is left untouched.
bool SplitRequest(const std::string& line, Request& request) {
  std::size_t blank = line.find(kBlank);
  if (blank == std::string::npos) return false;
  std::size_t argument = line.find_first_not_of(kBlank, blank);
  if (argument == std::string::npos) return false;
  request.Word = line.substr(0, blank);
  request.Argument = line.substr(argument);
  return true;
}

std::string ArgumentReader::Token() {
  std::string token;
  position_ = model::SplitToken(text_, position_, token, kBlank, false);
  return token;
}

std::int64_t ArgumentReader::Number() { return model::LeadingDecimal(Token()); }

bool ArgumentReader::NothingMore() { return Token().empty(); }

bool ArgumentReader::QuotedValue(std::string& value, bool allowEmpty) {
  std::size_t opening = text_.find(kQuote, position_);
  std::size_t closing = text_.rfind(kQuote);
  // Moved before the tests, so that a failed read uses up the text as well.
  position_ = static_cast<unsigned>(text_.size() + 1);
  if (opening == std::string::npos || closing == opening) return false;
  if (text_.find_first_not_of(kBlank, closing + 1) != std::string::npos) return false;
  // In Name "a"b" the quotes stand at 5, 7 and 9: opening is 5 and closing 9, so the three bytes
  // from 6 on, a"b, are the value.
  value = text_.substr(opening + 1, closing - opening - 1);
  return allowEmpty || !value.empty();
}

std::string OneLine(std::string value) {
  std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
  return value;
}

std::string Positive() { return "POSITIVE"; }

std::string Positive(const std::string& text) { return "POSITIVE " + OneLine(text); }

std::string Negative(const std::string& reason) { return "NEGATIVE " + OneLine(reason); }

std::string BadCommand() { return "BADCMD"; }

std::string InfoServer(const std::string& state) { return "INFO SERVER " + OneLine(state); }

std::string InfoConns(std::int32_t id, const std::string& event) {
  return "INFO CONNS " + model::IntToStr(id) + " " + event;
}

std::string InfoConns(std::int32_t id, const std::string& event, const std::string& value) {
  return InfoConns(id, event) + " " + OneLine(value);
}

}  // namespace admin
