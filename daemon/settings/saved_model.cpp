/*
 * Turns the live model into a SavedModel of plain texts and numbers that no longer refers to it.
 * CopyForSave makes the whole walk: general values through the settings table, lists through the
 * entry-text functions, then groups and users through CopyHolder. ModelLock must be held
 * throughout; the finished copy can be read without it.
 */
#include "settings/saved_model.h"

#include "model/ip_access.h"
#include "model/link_entries.h"

namespace settings {

namespace {

template <typename Tree, typename Text>
std::vector<std::string> TreeTexts(const Tree& tree, Text text) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(tree.Count()));
  for (std::int32_t i = 0; i < tree.Count(); ++i) {
    std::string location;
    const auto* node = tree.GetByIndex(i, location);
    texts.push_back(text(location, *node));
  }
  return texts;
}

std::vector<std::string> IPAccessTexts(const std::vector<model::IPAccessNode>& list) {
  std::vector<std::string> texts;
  texts.reserve(list.size());
  for (const model::IPAccessNode& node : list) texts.push_back(model::IPAccessEntryText(node));
  return texts;
}

SavedRecord CopyHolder(const std::string& name, const model::AccessHolder& holder) {
  SavedRecord record{name, {}, IPAccessTexts(holder.IPAccess), {}};
  record.DirAccess.reserve(holder.DirAccessCount());
  // GetDirAccess counts from 1 up to and including the count, unlike GetByIndex above, which
  // starts at 0.
  for (unsigned n = 1; n <= holder.DirAccessCount(); ++n) {
    std::string path;
    model::RightsValue rights = 0;
    holder.GetDirAccess(n, path, rights);
    record.DirAccess.push_back(DirAccessEntryText(path, rights));
  }
  return record;
}

}  // namespace

SavedModel CopyForSave(runtime::Server& server) {
  SavedModel saved;
  for (const GeneralSetting& setting : GeneralSettings()) {
    // Rows are taken in table order with none left out, because SavedGeneralValue finds a value by
    // its row's position.
    saved.General.push_back(setting.Take(server));
  }
  saved.IPAccess = IPAccessTexts(server.IPAccess);
  saved.Links = TreeTexts(server.Links, model::LinkEntryText);
  saved.VirtPaths = TreeTexts(server.VirtPaths, model::VirtPathEntryText);
  for (const model::GroupNode& group : server.Groups) {
    if (group.Present) saved.Groups.push_back(CopyHolder(group.Name, group));
  }
  for (model::UserNode& user : server.Users) {
    if (!user.Present) continue;
    SavedRecord record = CopyHolder(user.Login, user);
    UserSlot slot{server, user};
    for (const UserSetting& setting : UserSettings()) record.Settings.push_back(setting.Take(slot));
    saved.Users.push_back(std::move(record));
  }
  return saved;
}

const SettingValue& SavedGeneralValue(const SavedModel& saved, const GeneralSetting& setting) {
  // The row's distance from the start of the table is its index in General, so the reference must
  // point into GeneralSettings(), not at a copy of a row.
  return saved.General[static_cast<std::size_t>(&setting - GeneralSettings().data())];
}

}  // namespace settings
