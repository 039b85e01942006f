/*
 * Validates and splits stored rights entries, then decides whether a wanted right is granted.
 * CheckDirAccess gives one holder's verdict as a signed number, and UserHasRight folds the
 * verdicts of the groups and the user into one state.
 */
#include "model/dir_rights.h"

#include "model/access_holder.h"
#include "model/decimal.h"
#include "model/helpers.h"

namespace model {

namespace {

bool IsDriveForm(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return false;
  char letter = path[0];
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// One shared bit is enough. A value of 145 (128 + 16 + 1) grants a wanted 1 and refuses a wanted
// 2; the refusal is the negated grant, so the result constants must stay paired by sign.
int Verdict(RightsValue value, RightsValue wanted, int grants) {
  return wanted == 0 || (value & wanted) != 0 ? grants : -grants;
}

}  // namespace

bool IsValidDirAccessEntry(const std::string& entry) {
  if (entry.size() < 4 || HasControlByte(entry)) return false;
  std::string::size_type bar = entry.find('|');
  if (bar == std::string::npos) return false;
  // No leading zero on a rights number, but "0" itself.
  if (entry[0] == '0' && entry[1] != '|') return false;
  if (!LeadingDecimalIn(std::string_view(entry).substr(0, bar), 0, 255)) return false;
  std::string path = entry.substr(bar + 1);
  return IsDriveForm(path) && DirectoryExists(path);
}

void SplitDirAccessEntry(const std::string& entry, std::string& path, RightsValue& rights) {
  std::string::size_type bar = entry.find('|');
  std::string_view number = std::string_view(entry).substr(0, bar);
  path = bar == std::string::npos ? std::string() : entry.substr(bar + 1);
  // The cast loses nothing for a validated entry, whose number lies within 0 to 255.
  rights = static_cast<RightsValue>(LeadingDecimal(number));
}

int CheckDirAccess(const DirAccessTree& tree, const std::string& path, RightsValue wanted) {
  std::vector<RightsValue> above;
  const RightsValue* own = tree.CollectAlongPath(path, above);
  if (own) return Verdict(*own, wanted, DirOwnGrants);
  for (auto it = above.rbegin(); it != above.rend(); ++it) {
    // An entry without the inherit bit is passed over and does not end the search, so a higher
    // directory can still decide.
    if (*it & RightInherit) return Verdict(*it, wanted, DirInheritedGrants);
  }
  return DirNoEntry;
}

bool UserHasRight(const AccessHolder& user, const std::vector<GroupNode*>& groups,
                  const std::string& path, RightsValue wanted) {
  int state = DirNoEntry;
  auto weigh = [&](const AccessHolder& holder) {
    int r = holder.CheckDirAccess(path, wanted);
    bool own = r == DirOwnGrants || r == DirOwnRefuses;
    bool stateOwn = state == DirOwnGrants || state == DirOwnRefuses;
    // After a group's own grant (2), another group's inherited refusal (-1) leaves the state at 2,
    // but an own refusal (-2) replaces it.
    if (own || (r != DirNoEntry && !stateOwn)) state = r;
  };
  for (const GroupNode* group : groups) {
    if (group) weigh(*group);
  }
  // Weighed last, so the user wins over the groups at equal rank.
  weigh(user);
  return state > 0;
}

}  // namespace model
