#pragma once
// FTP reply lines: every fixed English wording lives in one table by code, and the caller
// gives only the variable part. Session::Reply logs the line (LogReplies) and sends it whole.

#include <cstdint>
#include <string>

namespace ftp {

// The line without its final CR LF: the code, a blank unless the text part begins with '-'
// (the first line of a multi-line reply), and the code's text part built from `text`.
// `serverName` is used by 220 only.
std::string ReplyLine(std::uint16_t code, const std::string& text, const std::string& serverName);

}  // namespace ftp
