#include "ftp/replies.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string_view>

#include "ftp/connection_thread.h"
#include "model/helpers.h"
#include "runtime/server.h"

namespace ftp {

namespace {

// How a code's text part is made of the caller's text.
enum class Form : std::uint8_t {
  Fixed,     // the fixed wording; the caller's text is ignored
  CallerOr,  // the caller's text, or the fixed wording when it is empty
  After,     // the fixed wording followed by the caller's text; without one, the wording
             // alone, with no blank after it (every reply carries its reason)
  Wrapped,   // the fixed wording, the caller's text, the tail
  Greeting,  // the fixed wording, the server name, the tail
  Closing,   // the caller's text and a blank when there is one, then the fixed wording
};

struct ReplyForm {
  std::uint16_t Code;
  Form How;
  const char* Fixed;
  const char* Tail;
};

constexpr ReplyForm kForms[] = {
    {150, Form::Fixed, "File status okay; about to open data connection.", ""},
    {200, Form::CallerOr, "Command okay.", ""},
    {202, Form::Fixed, "Command not implemented, superfluous at this site.", ""},
    {211, Form::CallerOr, "System status.", ""},
    {212, Form::Fixed, "Directory status.", ""},
    {213, Form::CallerOr, "File status.", ""},
    {214, Form::CallerOr, "Help message.", ""},
    {215, Form::CallerOr, "System type.", ""},
    {220, Form::Greeting, "Server ", " ready for new user."},
    {221, Form::Fixed, "Service closing control connection.", ""},
    {226, Form::Fixed, "Closing data connection.", ""},
    {227, Form::Wrapped, "Entering Passive Mode (", ")."},
    {229, Form::Wrapped, "Entering Extended Passive Mode (|||", "|)"},
    {230, Form::Fixed, "User logged in, proceed.", ""},
    {250, Form::CallerOr, "Requested file action okay, completed.", ""},
    {257, Form::CallerOr, "Path name created.", ""},
    {331, Form::Fixed, "User name okay, need password.", ""},
    {350, Form::Fixed, "Requested file action pending further information.", ""},
    {421, Form::Closing, "Closing control connection.", ""},
    {425, Form::After, "Can't open data connection. ", ""},
    {426, Form::Fixed, "Connection closed; transfer aborted.", ""},
    {450, Form::After, "Requested file action not taken. ", ""},
    {451, Form::Fixed, "Requested action aborted: local error in processing.", ""},
    {452, Form::Fixed, "Requested action not taken.", ""},
    {500, Form::Fixed, "Syntax error, command unrecognized.", ""},
    {501, Form::Fixed, "Syntax error in parameters or arguments.", ""},
    {502, Form::CallerOr, "Command not implemented.", ""},
    {503, Form::After, "Bad sequence of commands. ", ""},
    {504, Form::Fixed, "Command not implemented for that parameter.", ""},
    {522, Form::Fixed, "Network protocol not supported, use (1)", ""},
    {530, Form::CallerOr, "Not logged in.", ""},
    {550, Form::After, "Requested action not taken. ", ""},
    {552, Form::Fixed, "Requested file action aborted. Exceeded storage allocation.", ""},
    {553, Form::After, "Requested action not taken. ", ""},
};

const ReplyForm* FindForm(std::uint16_t code) {
  auto form = std::find_if(std::begin(kForms), std::end(kForms),
                           [code](const ReplyForm& f) { return f.Code == code; });
  return form == std::end(kForms) ? nullptr : form;
}

void SendEvent(runtime::Session& s, const std::string& tail) {
  runtime::Server& server = *s.Server;
  if (!server.InformConns) return;
  server.QueueInfo("INFO CONNS " + model::IntToStr(s.Id) + " " + tail);
}

std::string TextPart(const ReplyForm& form, const std::string& text,
                     const std::string& serverName) {
  switch (form.How) {
    case Form::Fixed: return form.Fixed;
    case Form::CallerOr: return text.empty() ? form.Fixed : text;
    case Form::After: {
      if (!text.empty()) return form.Fixed + text;
      std::string_view wording(form.Fixed);
      return std::string(wording.substr(0, wording.find_last_not_of(' ') + 1));
    }
    case Form::Wrapped: return form.Fixed + text + form.Tail;
    case Form::Greeting: return form.Fixed + serverName + form.Tail;
    case Form::Closing: return (text.empty() ? "" : text + " ") + form.Fixed;
  }
  return {};
}

}  // namespace

std::string OneLine(std::string value) {
  std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
  return value;
}

std::string ReplyLine(std::uint16_t code, const std::string& text, const std::string& serverName) {
  const ReplyForm* form = FindForm(code);
  std::string part = form ? TextPart(*form, text, serverName) : "";
  std::string line = model::IntToStr(code);
  if (part.empty() || part.front() != '-') line += ' ';
  return line + part;
}

void Reply(runtime::Session& s, std::uint16_t code, const std::string& text) {
  std::string serverName;
  if (code == 220) {
    std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
    serverName = s.Server->Options.ServerName;
  }
  std::string line = ReplyLine(code, text, serverName);
  s.Server->Options.Log->Write(s.Id, runtime::LogReplies, line);
  // A reply to a closed connection is lost; the command loop notices the close itself. A client
  // that leaves no room for a reply within its time limits has lost its connection as well:
  // the shutdown makes the loop see the close, from whichever thread replied.
  if (!s.ControlSocket.Send(line + "\r\n", ReplyWaitMs(s))) s.ControlSocket.Shutdown();
}

void RefuseConnection(runtime::TcpSocket& socket, const std::string& text) {
  // A new connection's send buffer is empty, so the line goes out whole without a wait.
  socket.Send(ReplyLine(421, text, "") + "\r\n", 0);
}

void PushEvent(runtime::Session& s, const std::string& word) { SendEvent(s, word); }

void PushEvent(runtime::Session& s, const std::string& word, const std::string& value) {
  // Built only for a console that listens: every command and transfer pushes events.
  if (!s.Server->InformConns) return;
  SendEvent(s, word + " " + OneLine(value));
}

}  // namespace ftp
