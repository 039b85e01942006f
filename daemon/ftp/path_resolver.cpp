// The walk of a client path through the real tree, virtual paths and links.

#include "ftp/path_resolver.h"

#include <iterator>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "ftp/directory_commands.h"
#include "model/dir_rights.h"
#include "model/helpers.h"
#include "model/lexical_path.h"
#include "model/link_entries.h"
#include "model/user_node.h"
#include "runtime/server.h"

namespace ftp {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::string::size_type i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Drops the last '/' and what follows; a path without '/' stays as it is.
void CutAtLastSlash(std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash != std::string::npos) path.erase(slash);
}

// The non-empty pieces between '/' separators.
std::vector<std::string> SplitNames(const std::string& path) {
  std::vector<std::string> names;
  std::string::size_type pos = 0;
  while (pos <= path.size()) {
    std::string::size_type end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    if (end > pos) names.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return names;
}

struct WalkState {
  explicit WalkState(runtime::Session& s) : session(s) {}
  runtime::Session& session;
  std::string real;
  std::string virt;
  // Level entries this call added, oldest first, and how many of LevelStack's newest entries
  // it used up; LevelStack itself changes only at commit.
  std::vector<std::string> pending;
  std::size_t consumed = 0;
  bool fileSeen = false;
};

void StartAtRoot(const runtime::Session& s, std::string& real, std::string& virt) {
  if (s.Locked) {
    real = s.StartPath;
    virt.clear();
    return;
  }
  // The drive of the current directory.
  real = s.RealDir.substr(0, 2);
  virt = s.VirtualDir.substr(0, 2);
}

bool AboveRoot(const WalkState& w) {
  return w.session.Locked ? !w.virt.empty() : w.virt.size() > 2;
}

// "..": a level added by this call first, then LevelStack's newest unused one. An entry
// naming a directory returns there (the level was a virtual path); otherwise the real path
// loses its last name.
void ClimbOneLevel(WalkState& w) {
  if (!AboveRoot(w)) return;
  CutAtLastSlash(w.virt);
  std::optional<std::string> entry;
  const std::vector<std::string>& stack = w.session.LevelStack;
  if (!w.pending.empty()) {
    entry = std::move(w.pending.back());
    w.pending.pop_back();
  } else if (w.consumed < stack.size()) {
    ++w.consumed;
    entry = stack[stack.size() - w.consumed];
  }
  if (!entry || entry->empty()) {
    CutAtLastSlash(w.real);
  } else {
    w.real = std::move(*entry);
  }
}

// The first entry in tree order that is active, bears `name` in any ASCII case and leads to
// a directory that can be listed; the others are passed over.
template <typename Node>
std::optional<Node> FirstUsableEntry(std::vector<Node> entries, const std::string& name) {
  for (Node& entry : entries) {
    if (entry.Active && SameNameIgnoringCase(entry.Name, name) &&
        model::DirectoryExists(entry.Destination) &&
        model::DirectoryReadable(entry.Destination)) {
      return std::move(entry);
    }
  }
  return std::nullopt;
}

// For a locked user: the link's destination, read lexically so that ".." in it cannot hide an
// exit, and its virtual path below the start path; false when it leads outside.
bool PlaceInsideStart(const std::string& startPath, const std::string& destination,
                      std::string& real, std::string& virt) {
  std::string root;
  std::string target;
  if (!model::NormalizeLexicalPath(startPath, root) ||
      !model::NormalizeLexicalPath(destination, target) ||
      !model::IsLexicallyInside(target, root)) {
    return false;
  }
  virt = target.substr(root.size());  // "" at the start path, else "/" and the names
  real = std::move(target);
  return true;
}

// A link replaces the whole position, so no level recorded so far leads back from it.
bool FollowLink(WalkState& w, const model::LinkNode& link) {
  std::string real;
  std::string virt;
  if (w.session.Locked) {
    if (!PlaceInsideStart(w.session.StartPath, link.Destination, real, virt)) return false;
  } else {
    if (!model::NormalizeLexicalPath(link.Destination, real)) real = link.Destination;
    virt = real;
  }
  w.real = std::move(real);
  w.virt = std::move(virt);
  w.pending.clear();
  w.consumed = w.session.LevelStack.size();
  return true;
}

// One name below the current place: a directory, then a file, then a virtual path, then a
// link. False, with `result` set, when the walk ends here. The last name of a path is the one
// an upload or a new folder brings: it is looked for in its folder's name list first.
bool EnterName(WalkState& w, const std::string& name, bool last, int& result) {
  std::string candidate = w.real + "/" + name;
  model::PathKind kind = model::KindOfPath(
      candidate, last ? platform::LookFirst::InNameList : platform::LookFirst::InDirectory);
  if (kind == model::PathKind::Directory) {
    w.real = std::move(candidate);
    w.virt += "/" + name;
    if (!model::DirectoryReadable(w.real)) {
      result = ResolvedUnlistable;
      return false;
    }
    w.pending.emplace_back();
    return true;
  }
  if (kind == model::PathKind::File) {
    w.real = std::move(candidate);
    w.fileSeen = true;
    return true;
  }
  if (runtime::Server* server = w.session.Server) {
    // Copies of both kinds of entry here, taken under one lock: the file-system tests below
    // run without it.
    std::vector<model::VirtPathNode> virtPaths;
    std::vector<model::LinkNode> links;
    {
      Lock model(server->ModelLock);
      server->VirtPaths.CollectAt(w.real, virtPaths);
      server->Links.CollectAt(w.real, links);
    }
    if (auto virtPath = FirstUsableEntry(std::move(virtPaths), name)) {
      w.pending.push_back(w.real);
      w.real = virtPath->Destination;
      w.virt += "/" + name;
      return true;
    }
    if (auto link = FirstUsableEntry(std::move(links), name)) {
      if (FollowLink(w, *link)) return true;
      result = ResolvedOutside;
      return false;
    }
  }
  w.real = std::move(candidate);
  result = ResolvedMissing;
  return false;
}

// False, with `result` and the index of the name it stopped at, when the walk ended early.
bool WalkNames(WalkState& w, const std::vector<std::string>& names, int& result,
               std::size_t& stoppedAt) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    stoppedAt = i;
    const std::string& name = names[i];
    if (w.fileSeen) {
      result = ResolvedMissing;
      return false;
    }
    if (name == "..") {
      ClimbOneLevel(w);
    } else if (name != ".") {
      if (!EnterName(w, name, i + 1 == names.size(), result)) return false;
    }
  }
  return true;
}

void RecordLevels(runtime::Session& s, WalkState& w) {
  std::vector<std::string>& stack = s.LevelStack;
  stack.resize(stack.size() - w.consumed);
  stack.insert(stack.end(), std::make_move_iterator(w.pending.begin()),
               std::make_move_iterator(w.pending.end()));
}

}  // namespace

int ResolvePath(runtime::Session& session, const std::string& clientPath, std::string& realPath,
                std::string& virtualPath, bool commit, bool& onlyLastMissing) {
  onlyLastMissing = false;
  std::string path = clientPath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path == "/") {
    StartAtRoot(session, realPath, virtualPath);
    if (commit) session.LevelStack.clear();
    return ResolvedDirectory;
  }

  WalkState w(session);
  if (!path.empty() && path.front() == '/') {
    StartAtRoot(session, w.real, w.virt);
  } else {
    w.real = session.RealDir;
    w.virt = session.VirtualDir;
  }
  std::vector<std::string> names = SplitNames(path);
  int result = ResolvedDirectory;
  std::size_t stoppedAt = 0;
  if (WalkNames(w, names, result, stoppedAt)) {
    result = w.fileSeen ? ResolvedFile : ResolvedDirectory;
    if (commit) {
      if (!SessionHasRight(session, w.real, model::RightList)) {
        result = ResolvedUnlistable;
      } else if (!w.fileSeen) {
        RecordLevels(session, w);
      }
    }
  } else {
    onlyLastMissing =
        result == ResolvedMissing && !w.fileSeen && stoppedAt + 1 == names.size();
  }
  realPath = std::move(w.real);
  virtualPath = std::move(w.virt);
  return result;
}

int ResolvePath(runtime::Session& session, const std::string& clientPath, std::string& realPath,
                std::string& virtualPath, bool commit) {
  bool onlyLastMissing = false;
  return ResolvePath(session, clientPath, realPath, virtualPath, commit, onlyLastMissing);
}

}  // namespace ftp
