#pragma once
// FTP reply lines: every fixed English wording lives in one table by code, and the caller
// gives only the variable part. Reply logs the line (LogReplies) and sends it whole. Also the
// connection events that go to the administration connection.

#include <cstdint>
#include <string>

#include "runtime/session.h"

namespace ftp {

// The line without its final CR LF: the code, a blank unless the text part begins with '-'
// (the first line of a multi-line reply), and the code's text part built from `text`.
// `serverName` is used by 220 only.
std::string ReplyLine(std::uint16_t code, const std::string& text, const std::string& serverName);

// `value` with every CR and LF made '?': what the client or a file name gave stays one line
// of an event or a multi-line reply.
std::string OneLine(std::string value);

// One reply line: the code's fixed wording with the caller's variable part.
void Reply(runtime::Session& s, std::uint16_t code, const std::string& text);
// The 421 with `text` for a connection that no session serves (refused as it was accepted),
// sent without waiting for the client.
void RefuseConnection(runtime::TcpSocket& socket, const std::string& text);

// "INFO CONNS <Id> <word>[ <value>]" to the administration connection while InformConns.
void PushEvent(runtime::Session& s, const std::string& word);
void PushEvent(runtime::Session& s, const std::string& word, const std::string& value);

}  // namespace ftp
