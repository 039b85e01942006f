#include "ui/sent_fields.h"

#include "ui/main_window.h"
#include "ui/page_fill.h"
#include "ui/pictures.h"
#include "ui/record_items.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>

namespace {

using Text = QLineEdit* MainWindow::*;
using Box = QCheckBox* MainWindow::*;

std::function<QString(const MainWindow&)> TextOf(Text edit) {
  return [edit](const MainWindow& w) { return (w.*edit)->text(); };
}
std::function<QString(const MainWindow&)> StateOf(Box box) {
  return [box](const MainWindow& w) { return SwitchText((w.*box)->isChecked()); };
}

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
                     [&](const SoptOption& option) { return OptionDiffers(option, option.Control(window)); });
}

bool GroupDiffers(const GroupNode& group) {
  const GroupNode& shadow = *group.Shadow;
  return group.Modified || group.IPAccessModified || group.Name != shadow.Name ||
         (!group.IPAccessIncomplete && group.IPAccess != shadow.IPAccess) ||
         (!group.DirAccessIncomplete && AnyMarked(group.DirAccess));
}

bool UserDiffers(const UserNode& user) {
  const UserNode& shadow = *user.Shadow;
  const bool fieldDiffers = std::any_of(UserFields().begin(), UserFields().end(), [&](const auto& field) {
    return std::visit([&](auto member) { return user.*member != shadow.*member; }, field.second);
  });
  return user.Modified || user.IPAccessModified || fieldDiffers ||
         (!user.IPAccessIncomplete && user.IPAccess != shadow.IPAccess) ||
         (!user.DirAccessIncomplete && AnyMarked(user.DirAccess));
}

}  // namespace

std::vector<SoptOption> GeneralOptions(Server& server) {
  return {
      {"ServerName", TextOf(&MainWindow::serverNameEdit), &server.ServerName},
      {"IP", TextOf(&MainWindow::serverIpEdit), &server.IP},
      {"Port", TextOf(&MainWindow::serverPortEdit), &server.Port},
      {"AutoStart", StateOf(&MainWindow::autoStartCheck), &server.AutoStart},
      {"DataLocation", [](const MainWindow& w) { return QString::number(w.dataLocationCombo->currentIndex()); },
       &server.DataLocation},
      {"AllowAnonymous", StateOf(&MainWindow::allowAnonymousCheck), &server.AllowAnonymous},
      {"MaxUsers", TextOf(&MainWindow::maxUsersEdit), &server.MaxUsers},
      {"MaxDownSpeed", TextOf(&MainWindow::maxDownSpeedEdit), &server.MaxDownSpeed},
      {"MaxUpSpeed", TextOf(&MainWindow::maxUpSpeedEdit), &server.MaxUpSpeed},
      {"SessionTimeOut", TextOf(&MainWindow::sessionTimeOutEdit), &server.SessionTimeOut},
      {"AllowPasv", StateOf(&MainWindow::allowPasvCheck), &server.AllowPasv},
      {"PasvIP", TextOf(&MainWindow::pasvIpEdit), &server.PasvIP},
      {"LowPasvPort", TextOf(&MainWindow::lowPasvPortEdit), &server.LowPasvPort},
      {"HighPasvPort", TextOf(&MainWindow::highPasvPortEdit), &server.HighPasvPort},
      {"ListingMask", TextOf(&MainWindow::listingMaskEdit), &server.ListingMask},
      {"SystReply", TextOf(&MainWindow::systReplyEdit), &server.SystReply},
  };
}

std::vector<SoptOption> LogOptions(ServerLog& log) {
  return {
      {"LogFile", TextOf(&MainWindow::logFileEdit), &log.LogFile},
      {"EnableLogging", StateOf(&MainWindow::logEnabledCheck), &log.EnableLogging},
      {"LogInfo",
       [](const MainWindow& w) {
         int sum = 0;
         const QCheckBox* const levels[] = {w.logGeneralCheck, w.logTransfersCheck, w.logCommandsCheck,
                                            w.logRepliesCheck};
         for (int bit = 0; bit < 4; ++bit) sum |= levels[bit]->isChecked() ? 1 << bit : 0;
         return QString::number(sum);
       },
       &log.LogInfo},
      {"LogRotation", [](const MainWindow& w) { return QString::number(w.logRotationCombo->currentIndex()); },
       &log.LogRotation},
  };
}

bool OptionDiffers(const SoptOption& option, const QString& shown) {
  return std::visit([&](auto* field) { return shown != WireText(*field); }, option.Field);
}

std::span<const std::pair<const char*, UserField>> UserFields() {
  static const std::pair<const char*, UserField> fields[] = {
      {"Login", &UserNode::Login},
      {"Password", &UserNode::Password},
      {"StartPath", &UserNode::StartPath},
      {"LockInStartPath", &UserNode::LockInStartPath},
      {"Groups", &UserNode::Groups},
      {"Disabled", &UserNode::Disabled},
      {"HideHidden", &UserNode::HideHidden},
      {"LoginCaseSensitive", &UserNode::LoginCaseSensitive},
      {"MaxUsers", &UserNode::MaxUsers},
      {"MaxUsersPerIP", &UserNode::MaxUsersPerIP},
      {"MaxDownSpeed", &UserNode::MaxDownSpeed},
      {"MaxUpSpeed", &UserNode::MaxUpSpeed},
      {"SessionTimeOut", &UserNode::SessionTimeOut},
      {"IdleTimeOut", &UserNode::IdleTimeOut},
  };
  return fields;
}

std::vector<IPAccessNode> ShownServerIPAccess(const MainWindow& window) {
  std::vector<IPAccessNode> shown;
  for (int i = 0; i < window.serverIpAccessList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = window.serverIpAccessList->topLevelItem(i);
    shown.push_back({item->text(0), item->data(0, ImageIndexRole).toInt() != Pictures::ViewCross});
  }
  return shown;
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
