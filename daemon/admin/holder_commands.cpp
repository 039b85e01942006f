/*
 * Works out the reply to a request on a group or user record. RunHolderCommand matches the
 * sub-command, takes ModelLock and hands the reader on; the handlers pull tokens from it in the
 * order of the request, so the order of their reads is part of the protocol. Lookup turns the
 * index into a record, and the word after it decides whether the shared list functions or the
 * kind's own function pointers do the work. Record pointers are used only while the lock is held.
 */
#include "admin/holder_commands.h"

#include <mutex>

#include "admin/command_line.h"
#include "admin/value_rules.h"
#include "model/helpers.h"

namespace admin {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using model::AccessHolder;
using runtime::Server;

constexpr const char* kIPAccess = "IPAccess";
constexpr const char* kDirAccess = "DirAccess";

bool IsList(const std::string& word) { return word == kIPAccess || word == kDirAccess; }

// "<A>" of the replies: the flag as sent, any flag but '0' counting as admit.
std::string FlagOf(const std::string& entry) { return entry.compare(0, 1, "0") == 0 ? "0" : "1"; }

std::string MaskReply(const std::string& mask, const std::string& entry) {
  return Positive("IP Mask (" + mask + ") access set to " + FlagOf(entry) + ".");
}

// A token that IndexValue refuses becomes 0, which stands for "no such position". The delete calls
// take the same 0 as "the whole list", so DeleteFromList has to sort it out before it calls them.
unsigned PositionOf(const std::string& token, unsigned count) {
  return IndexValue(token, count).value_or(0);
}

std::string GetList(const AccessHolder& holder, const std::string& list, const std::string& t4) {
  bool ip = list == kIPAccess;
  unsigned count = ip ? holder.IPAccessCount() : holder.DirAccessCount();
  if (t4 == "COUNT") return Positive(model::IntToStr(count));
  unsigned position = PositionOf(t4, count);
  std::string mask;
  bool allow = false;
  if (ip && holder.GetIPAccess(position, mask, allow)) {
    return Positive(model::BoolToStr(allow) + "|" + mask);
  }
  // An IP position that was not found skips this part too, because of the !ip test, and ends at
  // the refusal below.
  std::string path;
  model::RightsValue rights = 0;
  if (!ip && holder.GetDirAccess(position, path, rights)) {
    return Positive(model::IntToStr(rights) + "|" + path);
  }
  return Negative("Incorrect index.");
}

std::string SetIP(AccessHolder& holder, const std::string& t4, const std::string& entry) {
  std::string mask;
  bool allow = false;
  switch (holder.SetIPAccess(PositionOf(t4, holder.IPAccessCount()), entry, mask, allow)) {
    // The mask in the reply is the one SetIPAccess handed back; only the flag is taken from the
    // entry as sent.
    case AccessHolder::SetIPDone: return MaskReply(mask, entry);
    case AccessHolder::SetIPNoPosition: return Negative("Incorrect index.");
    default: return Negative("IP syntax error.");
  }
}

std::string SetDir(AccessHolder& holder, const std::string& t4, const std::string& entry) {
  auto position = static_cast<std::int32_t>(PositionOf(t4, holder.DirAccessCount()));
  std::string path;
  model::RightsValue rights = 0;
  switch (holder.SetDirAccess(position, entry, path, rights)) {
    case AccessHolder::SetDirInPlace:
      return Positive("Directory Access entry changed successfully.");
    // Answers with the value `position` has after the call, since the console's old number no
    // longer fits the entry. A change in place keeps the number and gets a sentence instead.
    case AccessHolder::SetDirMoved: return Positive(model::IntToStr(position));
    case AccessHolder::SetDirBadInput:
      return Negative("Incorrect index or Directory Access entry syntax error.");
    default: return Negative("Could not change specified Directory Access entry.");
  }
}

std::string AddList(AccessHolder& holder, const std::string& list, const std::string& entry) {
  if (list == kIPAccess) {
    std::string mask;
    bool allow = false;
    if (!holder.AddIPAccess(entry, mask, allow)) return Negative("IP syntax error.");
    return MaskReply(mask, entry);
  }
  std::int32_t position = 0;
  std::string path;
  model::RightsValue rights = 0;
  switch (holder.AddDirAccess(position, entry, path, rights)) {
    case AccessHolder::AddDirDone: return Positive(model::IntToStr(position));
    case AccessHolder::AddDirBadEntry: return Negative("Directory Access entry syntax error.");
    default: return Negative("Could not add new Directory Access entry.");
  }
}

std::string DeleteFromList(AccessHolder& holder, const std::string& list, const std::string& t4) {
  bool ip = list == kIPAccess;
  if (t4 == "ALL") {
    // Position 0 clears the list. The results are not looked at, so ALL is answered POSITIVE for a
    // list that was already empty.
    if (ip) holder.DeleteIPAccess(0);
    if (!ip) holder.DeleteDirAccess(0);
    return Positive(ip ? "All IP Masks deleted." : "All Directory Access entries deleted.");
  }
  unsigned count = ip ? holder.IPAccessCount() : holder.DirAccessCount();
  unsigned position = PositionOf(t4, count);
  // Must stay ahead of the delete calls: a mistyped position has become 0 here, and passing it on
  // would clear the whole list instead of refusing the request.
  if (position == 0) return Negative("Incorrect index.");
  bool done = ip ? holder.DeleteIPAccess(position) : holder.DeleteDirAccess(position);
  if (!done) return Negative("Incorrect index.");
  return Positive(ip ? "IP Mask deleted." : "Directory Access entry deleted.");
}

// Null for an index that IndexValue refuses against the current count; the callers answer that
// with kind.BadIndex. Call it with ModelLock held and keep the lock as long as the record is used,
// since the count and the record must belong together.
AccessHolder* Lookup(Server& server, const HolderKind& kind, const std::string& token) {
  std::optional<unsigned> position = IndexValue(token, kind.Count(server));
  return position ? kind.At(server, *position) : nullptr;
}

std::string Count(Server& server, const HolderKind& kind, ArgumentReader& reader) {
  if (!reader.NothingMore()) return BadCommand();
  return Positive(model::IntToStr(kind.Count(server)));
}

std::string Get(Server& server, const HolderKind& kind, ArgumentReader& reader) {
  // Declarators are evaluated left to right, so the three names get consecutive tokens. A token
  // that is missing reads as empty.
  std::string t2 = reader.Token(), t3 = reader.Token(), t4 = reader.Token();
  if (!reader.NothingMore()) return BadCommand();
  AccessHolder* holder = Lookup(server, kind, t2);
  if (!holder) return Negative(kind.BadIndex);
  if (IsList(t3)) return GetList(*holder, t3, t4);
  // Only lists have a fourth token. The record is looked up first, so a bad index is reported
  // ahead of this error.
  if (!t4.empty()) return BadCommand();
  std::optional<std::string> value = kind.GetField(*holder, t3);
  return value ? Positive(*value) : Negative("That option does not exist.");
}

std::string Set(Server& server, const HolderKind& kind, ArgumentReader& reader) {
  AccessHolder* holder = Lookup(server, kind, reader.Token());
  if (!holder) return Negative(kind.BadIndex);
  std::string t3 = reader.Token();
  std::string value;
  if (IsList(t3)) {
    // The position has to be read before the quoted value. If the console leaves it out, this
    // token swallows the opening quote, and a plain quoted value is then answered BADCMD.
    std::string t4 = reader.Token();
    if (!reader.QuotedValue(value, false)) return BadCommand();
    return t3 == kIPAccess ? SetIP(*holder, t4, value) : SetDir(*holder, t4, value);
  }
  // A kind without EmptyFieldValue never sees an empty value: for groups, SET 1 Name "" is
  // answered BADCMD, not NEGATIVE.
  if (!reader.QuotedValue(value, kind.EmptyFieldValue)) return BadCommand();
  std::optional<std::string> reply = kind.SetField(server, *holder, t3, value);
  return reply ? *reply : Negative("That option does not exist.");
}

std::string Add(Server& server, const HolderKind& kind, ArgumentReader& reader) {
  std::string t2 = reader.Token(), t3 = reader.Token();
  std::string value;
  if (!reader.QuotedValue(value, false)) return BadCommand();
  // Adding a whole record ignores t2, but the word must be there: ADD 0 Group "staff" works, while
  // in ADD Group "staff" the name is read as t3 and no quoted value is left.
  if (t3 == kind.RecordWord) return kind.AddRecord(server, value);
  AccessHolder* holder = Lookup(server, kind, t2);
  if (!holder) return Negative(kind.BadIndex);
  if (!IsList(t3)) return Negative("Incorrect option.");
  return AddList(*holder, t3, value);
}

std::string Delete(Server& server, const HolderKind& kind, ArgumentReader& reader) {
  std::string t2 = reader.Token(), t3 = reader.Token(), t4 = reader.Token();
  AccessHolder* holder = Lookup(server, kind, t2);
  if (!holder) return Negative(kind.BadIndex);
  if (IsList(t3)) return reader.NothingMore() ? DeleteFromList(*holder, t3, t4) : BadCommand();
  // An empty t4 already proves that nothing follows, so NothingMore is not needed on this path.
  if (!t4.empty() || t3 != kind.RecordWord) return BadCommand();
  // The deletion may free the record, so `holder` must not be used after this call.
  return kind.DeleteRecord(server, *holder);
}

struct SubCommand {
  const char* Name;
  std::string (*Run)(Server&, const HolderKind&, ArgumentReader&);
};

constexpr SubCommand kSubCommands[] = {
    {"COUNT", Count}, {"GET", Get}, {"SET", Set}, {"ADD", Add}, {"DEL", Delete},
};

}  // namespace

std::string RunHolderCommand(Server& server, const HolderKind& kind,
                             const std::string& argument) {
  ArgumentReader reader(argument);
  std::string word = reader.Token();
  for (const SubCommand& command : kSubCommands) {
    if (word != command.Name) continue;
    // Held until the reply text is complete. The caller sends it after the return, so a slow
    // console does not keep other threads from the model.
    Lock model(server.ModelLock);
    return command.Run(server, kind, reader);
  }
  return BadCommand();
}

}  // namespace admin
