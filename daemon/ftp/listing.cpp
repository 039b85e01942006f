// The listing thread: one line per entry, then the active links and the virtual paths located
// in a listed directory, gathered into large sends.

#include "ftp/listing.h"

#include <functional>
#include <mutex>
#include <vector>

#include "ftp/data_connection.h"
#include "ftp/replies.h"
#include "ftp/transfer_thread.h"
#include "model/helpers.h"
#include "model/link_entries.h"
#include "platform/clock.h"
#include "runtime/server.h"

namespace ftp {

namespace {

using runtime::Session;
using Lock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kColumns = "   1 group    user     ";
constexpr const char* kOldDate = "Jan  1  1980 ";
// Half an average Gregorian year, as ls counts six months; and how far in the future a time
// may lie (a clock a little ahead) and still be shown with its hour.
constexpr std::int64_t kSixMonths = 31556952 / 2;
constexpr std::int64_t kClockSlack = 3600;

std::string TwoDigits(unsigned value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

// What the listing reads from the settings model, copied under ModelLock once.
struct ListingSettings {
  std::string Mask;
  bool HideHidden = false;
  std::vector<model::LinkNode> Links;
  std::vector<model::VirtPathNode> VirtPaths;
};

ListingSettings ReadSettings(Session& s, const std::string& directory, bool withEntries) {
  ListingSettings settings;
  Lock model(s.Server->ModelLock);
  settings.Mask = s.Server->Options.ListingMask;
  settings.HideHidden = s.User != nullptr && s.User->HideHidden;
  if (withEntries) {
    s.Server->Links.CollectAt(directory, settings.Links);
    s.Server->VirtPaths.CollectAt(directory, settings.VirtPaths);
  }
  return settings;
}

// The date part of a virtual path's line, or false when it gets no line.
bool VirtualPathDate(const std::string& destination, std::int64_t now, std::string& datePart) {
  std::size_t slash = destination.rfind('/');
  if (slash == std::string::npos) {
    datePart = kOldDate;
    return true;
  }
  if (slash + 1 == destination.size()) return false;
  platform::DirEntry entry;
  if (!platform::GetEntry(destination, entry)) return false;
  datePart = FormatListDate(entry.ModifiedTime, now) + " ";
  return true;
}

enum class Sent { Ok, Lost, Stopped };

// Takes each line of a listing in turn; anything but Ok ends the listing with that outcome.
using LineSink = std::function<Sent(const std::string& line)>;

// What one listing is: read from the disk, then turned into lines.
struct ListingRequest {
  std::string Directory;  // the directory listed, or the one file
  bool IsDirectory = false;
  bool NamesOnly = false;
};

// Lines are gathered and sent in pieces of this size: one send (and one look at the
// connection) per line made a 10,000-entry listing cost 10,000 system calls.
constexpr std::size_t kListingSendBytes = 64 * 1024;

// The listing's lines that have not been sent yet.
class LineBatch {
 public:
  explicit LineBatch(Session& s) : s_(s) { text_.reserve(kListingSendBytes + 512); }

  // One line with CR LF; the gathered lines go out once they fill a piece.
  Sent Add(const std::string& line) {
    if (s_.TransferStopRequested) return Sent::Stopped;
    text_ += line;
    text_ += "\r\n";
    return text_.size() >= kListingSendBytes ? Flush() : Sent::Ok;
  }

  // Sends what is gathered after a look at the connection.
  Sent Flush() {
    if (s_.TransferStopRequested) return Sent::Stopped;
    if (!s_.DataSocket.IsConnected()) return Sent::Lost;
    DataResult result = SendAll(s_, text_);
    text_.clear();
    switch (result) {
      case DataResult::Stopped: return Sent::Stopped;
      // Also the last piece: a listing that did not arrive whole is not answered 226.
      case DataResult::Lost: return Sent::Lost;
      default: return Sent::Ok;
    }
  }

 private:
  Session& s_;
  std::string text_;
};

Sent EmitEntries(const std::vector<platform::DirEntry>& entries, const ListingSettings& settings,
                 bool namesOnly, std::int64_t now, const LineSink& emit) {
  for (const platform::DirEntry& entry : entries) {
    if (settings.HideHidden && entry.IsHidden) continue;
    // Names are what a client fetches one by one: "." and ".." name no file to fetch.
    if (namesOnly && (entry.Name == "." || entry.Name == "..")) continue;
    Sent sent = emit(namesOnly ? entry.Name : EntryLine(entry, settings.Mask, now));
    if (sent != Sent::Ok) return sent;
  }
  return Sent::Ok;
}

Sent EmitLinksAndVirtualPaths(const ListingSettings& settings, bool namesOnly, std::int64_t now,
                              const LineSink& emit) {
  for (const model::LinkNode& link : settings.Links) {
    if (!link.Active) continue;
    Sent sent = emit(namesOnly ? link.Name : LinkLine(link.Name, settings.Mask));
    if (sent != Sent::Ok) return sent;
  }
  for (const model::VirtPathNode& virtPath : settings.VirtPaths) {
    if (!virtPath.Active || !model::DirectoryExists(virtPath.Destination)) continue;
    std::string line = virtPath.Name;
    if (!namesOnly) {
      std::string datePart;
      if (!VirtualPathDate(virtPath.Destination, now, datePart)) continue;
      line = VirtualPathLine(virtPath.Name, datePart, settings.Mask);
    }
    Sent sent = emit(line);
    if (sent != Sent::Ok) return sent;
  }
  return Sent::Ok;
}

bool ReadEntries(const ListingRequest& request, std::vector<platform::DirEntry>& entries) {
  if (request.IsDirectory) return platform::ListDirectory(request.Directory, entries);
  platform::DirEntry entry;
  if (!platform::GetEntry(request.Directory, entry)) return false;
  entries.push_back(entry);
  return true;
}

// Every line of a listing read before, in order: the entries, then for a directory its
// active links and virtual paths. One clock reading dates every line alike.
Sent EmitListing(Session& s, const ListingRequest& request,
                 const std::vector<platform::DirEntry>& entries, const LineSink& emit) {
  std::int64_t now = platform::UnixNow();
  ListingSettings settings = ReadSettings(s, request.Directory, request.IsDirectory);
  Sent sent = EmitEntries(entries, settings, request.NamesOnly, now, emit);
  if (sent == Sent::Ok && request.IsDirectory) {
    sent = EmitLinksAndVirtualPaths(settings, request.NamesOnly, now, emit);
  }
  return sent;
}

}  // namespace

std::string FormatListDate(std::int64_t unixSeconds, std::int64_t nowSeconds) {
  platform::LocalTime t = platform::ToLocalTime(unixSeconds);
  std::string text = kMonths[(t.Month + 11) % 12];
  text += t.Day <= 9 ? "  " : " ";
  text += model::IntToStr(t.Day) + " ";
  bool recent = unixSeconds > nowSeconds - kSixMonths && unixSeconds < nowSeconds + kClockSlack;
  if (recent) return text + TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute);
  return text + " " + model::IntToStr(t.Year);
}

std::string DirectoryMask(const std::string& mask) {
  std::string directory = mask;
  for (std::string::size_type at = 0; at + 2 < directory.size(); at += 3) {
    if (directory[at] == 'r' && directory[at + 2] == '-') directory[at + 2] = 'x';
  }
  return directory;
}

std::string EntryLine(const platform::DirEntry& entry, const std::string& mask,
                      std::int64_t nowSeconds) {
  // append(), not "d" + ...: GCC 12 at -O3 raises a false -Wrestrict on the operator form.
  return (entry.IsDirectory ? std::string("d").append(DirectoryMask(mask)) : std::string("-").append(mask)) + kColumns +
         model::IntToStr(static_cast<std::int64_t>(entry.Size)) + " " +
         FormatListDate(entry.ModifiedTime, nowSeconds) + " " + entry.Name;
}

std::string LinkLine(const std::string& name, const std::string& mask) {
  return "l" + mask + kColumns + "0 " + kOldDate + name + " -> ";
}

std::string VirtualPathLine(const std::string& name, const std::string& datePart,
                            const std::string& mask) {
  return std::string("d").append(DirectoryMask(mask)) + kColumns + "0 " + datePart + name;
}

bool ListingLines(Session& s, const std::string& path, bool isDirectory,
                  std::vector<std::string>& lines) {
  ListingRequest request{path, isDirectory, false};
  std::vector<platform::DirEntry> entries;
  if (!ReadEntries(request, entries)) return false;
  EmitListing(s, request, entries, [&lines](const std::string& line) {
    lines.push_back(line);
    return Sent::Ok;
  });
  return true;
}

void ListThread(Session& s) {
  if (!OpenDataConnection(s)) {
    if (s.TransferStopRequested) CloseForStop(s);
    return;
  }
  ListingRequest request{
      s.ListsDirectory ? s.ListPattern.substr(0, s.ListPattern.size() - 2) : s.ListPattern,
      s.ListsDirectory, s.NamesOnly};
  std::vector<platform::DirEntry> entries;
  if (!ReadEntries(request, entries)) {
    if (FinalReply(s, 550, "Path not found or access is denied.")) {
      s.DataSocket.Close();
    } else {
      CloseForStop(s);
    }
    return;
  }
  if (s.TransferStopRequested) {
    CloseForStop(s);
    return;
  }
  Reply(s, 150, "");
  // Lines go out in whole segments, not one segment each; the rest leaves before the reply.
  s.DataSocket.HoldPartialSegments(true);
  LineBatch batch(s);
  Sent sent = EmitListing(s, request, entries,
                          [&batch](const std::string& line) { return batch.Add(line); });
  if (sent == Sent::Ok) sent = batch.Flush();
  s.DataSocket.HoldPartialSegments(false);
  // A connection lost after a stop request is the stop's doing, as for a transfer.
  if (sent == Sent::Stopped || s.TransferStopRequested ||
      !FinalReply(s, sent == Sent::Lost ? 426 : 226, "")) {
    CloseForStop(s);
    return;
  }
  // Only this thread has used it, by its descriptor.
  s.DataSocket.CloseUnwatched();
}

}  // namespace ftp
