#include "ui/page_fill.h"

#include "model/wire_values.h"
#include "ui/main_window_form.h"
#include "ui/pictures.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The password field's hint while the user has a password.
const QString PasswordSetHint = QStringLiteral("hasło jest ustawione");

int MarkImage(bool granted) { return granted ? Pictures::ViewTick : Pictures::ViewCross; }

template <typename Mapping>
void ShowMapping(QTreeWidgetItem* item, const Mapping& node) {
  item->setText(0, node.Name);
  item->setText(1, node.Location);
  item->setText(2, node.Destination);
  SetViewImage(item, 0, MarkImage(node.Active));
}

void FillIPList(QTreeWidget* list, const std::vector<IPAccessNode>& entries) {
  list->clear();
  for (const IPAccessNode& entry : entries) ShowMaskItem(new QTreeWidgetItem(list), entry.Mask, entry.Allow);
}

template <typename Mapping>
void FillPathMappings(QTreeWidget* list, const std::vector<std::unique_ptr<Mapping>>& entries) {
  list->clear();
  for (const auto& entry : entries) {
    auto* item = new QTreeWidgetItem(list);
    ShowMappingItem(item, *entry);
    SetEntry(item, entry.get());
  }
}

// One column per right, bits 1 (read) to 128 (inherit), after the path.
void FillDirList(QTreeWidget* list, DirAccessList& rules) {
  list->clear();
  for (DirAccessNode& rule : rules) {
    if (!rule.IsDeleted) AddRuleItem(list, rule);
  }
}

void ShowState(MainWindowForm& form, const QString& text, int image) {
  form.serverStateLabel->setText(text);
  form.serverStateImage->setPixmap(Pictures::State(image));
}

void SetCaption(QPushButton* button, QAction* twin, const QString& caption, bool enabled) {
  button->setText(caption);
  button->setEnabled(enabled);
  twin->setText(caption);
  twin->setEnabled(enabled);
}

void SetStopAfterControls(MainWindowForm& form, bool enabled, bool release) {
  for (QToolButton* button : {form.stopAfterLogoffButton, form.stopAfterTransfersButton}) {
    button->setEnabled(enabled);
    if (release) button->setChecked(false);
  }
  for (QAction* entry : {form.trayStopAfterLogoffAction, form.trayStopAfterTransfersAction}) {
    entry->setEnabled(enabled);
    if (release) entry->setChecked(false);
  }
}

// The label an edit stands beside, as the administrator reads the field's name.
QString LimitLabel(MainWindowForm& form, QLineEdit* edit) {
  for (const QLabel* label : form.findChildren<QLabel*>()) {
    if (label->buddy() == edit) return label->text();
  }
  return edit->objectName();
}

}  // namespace

// The caption is the mask, a picture other than the cross admits.
std::vector<IPAccessNode> ListedIPAccess(const QTreeWidget* list) {
  std::vector<IPAccessNode> entries;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    entries.push_back({item->text(0), item->data(0, ImageIndexRole).toInt() != Pictures::ViewCross});
  }
  return entries;
}

QString NumberText(int32_t n) { return QString::number(n); }

void SetViewImage(QTreeWidgetItem* item, int column, int image) {
  item->setIcon(column, Pictures::View(image));
  item->setData(column, ImageIndexRole, image);
}

void ShowMaskItem(QTreeWidgetItem* item, const QString& mask, bool allow) {
  item->setText(0, mask);
  SetViewImage(item, 0, MarkImage(allow));
}

void ShowRightsItem(QTreeWidgetItem* item, uint16_t rights) {
  for (int bit = 0; bit < 8; ++bit) SetViewImage(item, bit + 1, MarkImage(rights & (1 << bit)));
}

void AddRuleItem(QTreeWidget* list, DirAccessNode& rule) {
  auto* item = new QTreeWidgetItem(list, {rule.Path});
  SetEntry(item, &rule);
  ShowRightsItem(item, rule.Rights);
}

void ShowMappingItem(QTreeWidgetItem* item, const LinkNode& node) { ShowMapping(item, node); }
void ShowMappingItem(QTreeWidgetItem* item, const VirtPathNode& node) { ShowMapping(item, node); }

void ShowServer(MainWindowForm& form, const Server& server) {
  form.statusPanels[0]->setText(QStringLiteral("Wersja usługi: ") + server.Version);

  form.serverNameEdit->setText(server.ServerName);
  form.serverIpEdit->setText(server.IP);
  form.serverPortEdit->setText(QString::number(server.Port));
  form.autoStartCheck->setChecked(server.AutoStart);
  form.dataLocationCombo->setCurrentIndex(server.DataLocation);
  form.logEnabledCheck->setChecked(server.Log.EnableLogging);
  form.logFileEdit->setText(server.Log.LogFile);
  QCheckBox* const logInfo[] = {form.logGeneralCheck, form.logTransfersCheck, form.logCommandsCheck, form.logRepliesCheck};
  for (int bit = 0; bit < 4; ++bit) logInfo[bit]->setChecked(server.Log.LogInfo & (1 << bit));
  form.logRotationCombo->setCurrentIndex(server.Log.LogRotation);

  form.protectPasswordsCheck->setChecked(server.ProtectPasswords);
  form.allowPasvCheck->setChecked(server.AllowPasv);
  form.allowAnonymousCheck->setChecked(server.AllowAnonymous);
  form.maxUsersEdit->setText(NumberText(server.MaxUsers));
  form.maxDownSpeedEdit->setText(NumberText(server.MaxDownSpeed));
  form.maxUpSpeedEdit->setText(NumberText(server.MaxUpSpeed));
  form.sessionTimeOutEdit->setText(NumberText(server.SessionTimeOut));
  form.lowPasvPortEdit->setText(QString::number(server.LowPasvPort));
  form.highPasvPortEdit->setText(QString::number(server.HighPasvPort));
  form.pasvIpEdit->setText(server.PasvIP);
  form.listingMaskEdit->setText(server.ListingMask);
  form.systReplyEdit->setText(server.SystReply);

  FillIPList(form.serverIpAccessList, server.IPAccess);
  FillPathMappings(form.linkList, server.Links);
  FillPathMappings(form.virtPathList, server.VirtPaths);
}

void ShowGroup(MainWindowForm& form, GroupNode& node) {
  form.groupNameEdit->setText(node.Name);
  FillIPList(form.groupIpAccessList, node.IPAccess);
  FillDirList(form.groupDirAccessList, node.DirAccess);
}

void ShowUser(MainWindowForm& form, UserNode& node) {
  form.loginEdit->setText(node.Login);
  // The stored password is a hash, which is no password to show: the field starts empty and
  // only says whether one is set; what is typed there replaces it.
  form.passwordEdit->clear();
  form.passwordEdit->setPlaceholderText(node.Password.isEmpty() ? QString() : PasswordSetHint);
  form.startPathEdit->setText(node.StartPath);
  form.lockInStartPathCheck->setChecked(node.LockInStartPath);
  form.userGroupsEdit->setText(node.Groups);
  form.userDisabledCheck->setChecked(node.Disabled);
  form.hideHiddenCheck->setChecked(node.HideHidden);
  form.loginCaseSensitiveCheck->setChecked(node.LoginCaseSensitive);
  form.userMaxUsersEdit->setText(NumberText(node.MaxUsers));
  form.userMaxUsersPerIpEdit->setText(NumberText(node.MaxUsersPerIP));
  form.userMaxDownSpeedEdit->setText(NumberText(node.MaxDownSpeed));
  form.userMaxUpSpeedEdit->setText(NumberText(node.MaxUpSpeed));
  form.userSessionTimeOutEdit->setText(NumberText(node.SessionTimeOut));
  form.userIdleTimeOutEdit->setText(NumberText(node.IdleTimeOut));
  FillIPList(form.userIpAccessList, node.IPAccess);
  FillDirList(form.userDirAccessList, node.DirAccess);
}

void StoreGroup(MainWindowForm& form, GroupNode& node) {
  if (node.Modified) {
    node.Name = form.groupNameEdit->text();
    node.Modified = false;
  }
  if (node.IPAccessModified) {
    node.IPAccess = ListedIPAccess(form.groupIpAccessList);
    node.IPAccessModified = false;
  }
}

QString StoreUser(MainWindowForm& form, UserNode& node) {
  if (node.Modified) {
    // Every limit is read before anything is stored, so a bad one leaves the record whole.
    const std::pair<QLineEdit*, int32_t*> limits[] = {
        {form.userMaxUsersEdit, &node.MaxUsers},         {form.userMaxUsersPerIpEdit, &node.MaxUsersPerIP},
        {form.userMaxDownSpeedEdit, &node.MaxDownSpeed}, {form.userMaxUpSpeedEdit, &node.MaxUpSpeed},
        {form.userSessionTimeOutEdit, &node.SessionTimeOut}, {form.userIdleTimeOutEdit, &node.IdleTimeOut}};
    int32_t values[std::size(limits)];
    for (size_t i = 0; i < std::size(limits); ++i) {
      const auto value = ReadWireNumber(limits[i].first->text().trimmed(), INT32_MIN, INT32_MAX);
      if (!value) return LimitLabel(form, limits[i].first);
      values[i] = static_cast<int32_t>(*value);
    }
    node.Login = form.loginEdit->text();
    if (!form.passwordEdit->text().isEmpty()) node.Password = form.passwordEdit->text();
    node.StartPath = form.startPathEdit->text();
    node.LockInStartPath = form.lockInStartPathCheck->isChecked();
    node.Groups = form.userGroupsEdit->text();
    node.Disabled = form.userDisabledCheck->isChecked();
    node.HideHidden = form.hideHiddenCheck->isChecked();
    node.LoginCaseSensitive = form.loginCaseSensitiveCheck->isChecked();
    for (size_t i = 0; i < std::size(limits); ++i) *limits[i].second = values[i];
    node.Modified = false;
  }
  if (node.IPAccessModified) {
    node.IPAccess = ListedIPAccess(form.userIpAccessList);
    node.IPAccessModified = false;
  }
  return {};
}

QString StoreHolder(MainWindowForm& form, GroupNode& node) {
  StoreGroup(form, node);
  return {};
}
QString StoreHolder(MainWindowForm& form, UserNode& node) { return StoreUser(form, node); }
void ShowHolder(MainWindowForm& form, GroupNode& node) { ShowGroup(form, node); }
void ShowHolder(MainWindowForm& form, UserNode& node) { ShowUser(form, node); }

void ShowServerState(MainWindowForm& form, ServerState state) {
  switch (state) {
    case ServerState::Started:
    case ServerState::Online:
      ShowState(form, QStringLiteral("Aktywny online"), Pictures::StateGreen);
      SetCaption(form.startStopButton, form.trayStartStopAction, QStringLiteral("Stop"), true);
      SetCaption(form.onlineOfflineButton, form.trayOnlineOfflineAction, QStringLiteral("Offline"), true);
      SetStopAfterControls(form, true, true);
      break;
    case ServerState::Offline:
      ShowState(form, QStringLiteral("Aktywny offline"), Pictures::StateOrange);
      SetCaption(form.startStopButton, form.trayStartStopAction, QStringLiteral("Stop"), true);
      SetCaption(form.onlineOfflineButton, form.trayOnlineOfflineAction, QStringLiteral("Online"), true);
      SetStopAfterControls(form, true, false);
      break;
    case ServerState::Stopped:
      ShowState(form, QStringLiteral("Zatrzymany"), Pictures::StateRed);
      SetCaption(form.startStopButton, form.trayStartStopAction, QStringLiteral("Start"), true);
      SetCaption(form.onlineOfflineButton, form.trayOnlineOfflineAction, form.onlineOfflineButton->text(), false);
      SetStopAfterControls(form, false, true);
      break;
  }
}
