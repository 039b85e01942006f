#include "ui/sent_fields.h"

#include "jobs/upload_fields.h"
#include "ui/main_window.h"
#include "ui/page_fill.h"
#include "ui/record_items.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>

namespace {

// Each "SOPT SET" option's control, read as the value to send.
using OptionControl = std::function<QString(const MainWindow&)>;

OptionControl Text(QLineEdit* MainWindowForm::*edit) {
  return [edit](const MainWindow& w) { return (w.*edit)->text(); };
}
OptionControl State(QCheckBox* MainWindowForm::*box) {
  return [box](const MainWindow& w) { return SwitchText((w.*box)->isChecked()); };
}
OptionControl Choice(QComboBox* MainWindowForm::*combo) {
  return [combo](const MainWindow& w) { return QString::number((w.*combo)->currentIndex()); };
}

const std::pair<const char*, OptionControl> OptionControls[] = {
    {"ServerName", Text(&MainWindowForm::serverNameEdit)},
    {"IP", Text(&MainWindowForm::serverIpEdit)},
    {"Port", Text(&MainWindowForm::serverPortEdit)},
    {"AutoStart", State(&MainWindowForm::autoStartCheck)},
    {"DataLocation", Choice(&MainWindowForm::dataLocationCombo)},
    {"AllowAnonymous", State(&MainWindowForm::allowAnonymousCheck)},
    {"MaxUsers", Text(&MainWindowForm::maxUsersEdit)},
    {"MaxDownSpeed", Text(&MainWindowForm::maxDownSpeedEdit)},
    {"MaxUpSpeed", Text(&MainWindowForm::maxUpSpeedEdit)},
    {"SessionTimeOut", Text(&MainWindowForm::sessionTimeOutEdit)},
    {"AllowPasv", State(&MainWindowForm::allowPasvCheck)},
    {"PasvIP", Text(&MainWindowForm::pasvIpEdit)},
    {"LowPasvPort", Text(&MainWindowForm::lowPasvPortEdit)},
    {"HighPasvPort", Text(&MainWindowForm::highPasvPortEdit)},
    {"ListingMask", Text(&MainWindowForm::listingMaskEdit)},
    {"SystReply", Text(&MainWindowForm::systReplyEdit)},
    {"LogFile", Text(&MainWindowForm::logFileEdit)},
    {"EnableLogging", State(&MainWindowForm::logEnabledCheck)},
    {"LogInfo",
     [](const MainWindow& w) {
       int sum = 0;
       const QCheckBox* const levels[] = {w.logGeneralCheck, w.logTransfersCheck, w.logCommandsCheck,
                                          w.logRepliesCheck};
       for (int bit = 0; bit < 4; ++bit) sum |= levels[bit]->isChecked() ? 1 << bit : 0;
       return QString::number(sum);
     }},
    {"LogRotation", Choice(&MainWindowForm::logRotationCombo)},
};

template <typename Entry>
bool Marked(const Entry& entry) {
  return entry.IsNew || entry.IsDeleted || entry.IsModified;
}

template <typename Entries>
bool AnyMarked(const Entries& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const auto& held) {
    if constexpr (requires { held->IsNew; }) {
      return Marked(*held);
    } else {
      return Marked(held);
    }
  });
}

bool OptionsDiffer(const std::vector<SoptOption>& options, const MainWindow& window) {
  return std::any_of(options.begin(), options.end(),
                     [&](const SoptOption& option) {
                       return OptionDiffers(option, ShownOption(window, QLatin1String(option.Name)));
                     });
}

// What a group and a user share: the marks of their pages, their masks and their rules.
template <typename Node>
bool HolderListsDiffer(const Node& node) {
  return node.Modified || node.IPAccessModified ||
         (!node.IPAccessIncomplete && node.IPAccess != node.Shadow->IPAccess) ||
         (!node.DirAccessIncomplete && AnyMarked(node.DirAccess));
}

bool GroupDiffers(const GroupNode& group) { return HolderListsDiffer(group) || group.Name != group.Shadow->Name; }

bool UserDiffers(const UserNode& user) {
  const UserNode& shadow = *user.Shadow;
  return HolderListsDiffer(user) || std::any_of(UserFields().begin(), UserFields().end(), [&](const auto& field) {
           return std::visit([&](auto member) { return user.*member != shadow.*member; }, field.second);
         });
}

}  // namespace

QString ShownOption(const MainWindow& window, const QString& name) {
  for (const auto& [option, control] : OptionControls) {
    if (name == QLatin1String(option)) return control(window);
  }
  return {};
}

std::vector<IPAccessNode> ShownServerIPAccess(const MainWindow& window) {
  return ListedIPAccess(window.serverIpAccessList);
}

bool HasUnsentEdits(const MainWindow& window) {
  if (!ServerModel) return false;
  Server& server = *ServerModel;
  if (OptionsDiffer(GeneralOptions(server), window) || OptionsDiffer(LogOptions(server.Log), window)) return true;
  if (!server.IPAccessIncomplete && ShownServerIPAccess(window) != server.IPAccess) return true;
  if ((!server.LinksIncomplete && AnyMarked(server.Links)) ||
      (!server.VirtPathsIncomplete && AnyMarked(server.VirtPaths))) {
    return true;
  }
  bool differs = false;
  ForEachRecord<GroupNode>(window.groupTree, [&](GroupNode& group) { differs = differs || GroupDiffers(group); });
  ForEachRecord<UserNode>(window.userTree, [&](UserNode& user) { differs = differs || UserDiffers(user); });
  return differs;
}
