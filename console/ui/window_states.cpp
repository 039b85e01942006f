#include "ui/window_states.h"

#include "ui/main_window_form.h"
#include "ui/record_items.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <initializer_list>

namespace {

struct Section {
  QToolButton* MainWindowForm::*Button;
  int FirstPage;
  int LastPage;
  bool SetsActivePage;  // the activity page becomes active by being the only one shown
};

constexpr Section Sections[] = {
    {&MainWindowForm::settingsSectionButton, MainWindowForm::PageServerMain, MainWindowForm::PageServerIPAccess, true},
    {&MainWindowForm::activitySectionButton, MainWindowForm::PageActivity, MainWindowForm::PageActivity, false},
    {&MainWindowForm::groupsSectionButton, MainWindowForm::PageGroupMain, MainWindowForm::PageGroupDirAccess, true},
    {&MainWindowForm::usersSectionButton, MainWindowForm::PageUserMain, MainWindowForm::PageUserDirAccess, true},
};

void ClearGroupPage(MainWindowForm& f) { f.groupNameEdit->clear(); }

void ClearUserPage(MainWindowForm& f) {
  for (QLineEdit* edit : {f.loginEdit, f.passwordEdit, f.startPathEdit, f.userGroupsEdit, f.userMaxUsersEdit, f.userMaxUsersPerIpEdit,
                          f.userMaxDownSpeedEdit, f.userMaxUpSpeedEdit, f.userSessionTimeOutEdit, f.userIdleTimeOutEdit})
    edit->clear();
  for (QCheckBox* box : {f.lockInStartPathCheck, f.userDisabledCheck, f.hideHiddenCheck, f.loginCaseSensitiveCheck})
    box->setChecked(false);
}

}  // namespace

void ShowNamesPanel(MainWindowForm& f, bool visible) {
  // The splitter's handle follows the panel: QSplitter hides the handle of its first visible child.
  f.namesPanel->setVisible(visible);
}

void ShowSaveButtons(MainWindowForm& f, bool visible) { f.saveButtonsPanel->setVisible(visible); }

void ShowSectionPages(MainWindowForm& f, short section) {
  if (section < 1 || section > 4) return;
  const Section& s = Sections[section - 1];
  (f.*s.Button)->setChecked(true);
  f.sectionStack->setCurrentIndex(section - 1);
  if (s.SetsActivePage) f.ShowPage(s.FirstPage);

  switch (section) {
    case 3: {
      const bool shown = SelectedRecord<GroupNode>(f.groupTree) != nullptr;
      f.pagesPanel->setEnabled(shown);
      if (!shown) ClearGroupPage(f);
      f.groupTree->show();
      f.userTree->hide();
      break;
    }
    case 4: {
      const bool shown = SelectedRecord<UserNode>(f.userTree) != nullptr;
      f.pagesPanel->setEnabled(shown);
      if (!shown) ClearUserPage(f);
      f.userTree->show();
      f.groupTree->hide();
      break;
    }
    default:
      f.pagesPanel->setEnabled(true);
  }
}

void SelectSection(MainWindowForm& f, int section) {
  ShowSectionPages(f, short(section));
  ShowNamesPanel(f, section > 2);
  ShowSaveButtons(f, section != 2);
}

void SetConnectedState(MainWindowForm& f, bool connected) {
  ShowNamesPanel(f, false);
  ShowSectionPages(f, 1);
  ShowSaveButtons(f, true);

  for (QWidget* control : std::initializer_list<QWidget*>{
           f.settingsSectionButton, f.activitySectionButton, f.groupsSectionButton, f.usersSectionButton, f.disconnectButton, f.uploadToolButton,
           f.saveDataToolButton, f.addGroupButton, f.deleteGroupButton, f.addUserButton, f.deleteUserButton, f.sectionStack, f.uploadButton,
           f.saveDataButton, f.serverNameEdit, f.serverIpEdit, f.serverPortEdit, f.autoStartCheck, f.logEnabledCheck, f.logGeneralCheck,
           f.logTransfersCheck, f.logCommandsCheck, f.logRepliesCheck, f.logRotationCombo})
    control->setEnabled(connected);
  for (QAction* entry : {f.disconnectAction, f.uploadAction, f.saveDataAction, f.installServiceAction, f.settingsSectionAction,
                         f.activitySectionAction, f.groupsSectionAction, f.usersSectionAction, f.addGroupAction, f.deleteGroupAction,
                         f.addUserAction, f.deleteUserAction})
    entry->setEnabled(connected);
  f.connectButton->setEnabled(!connected);
  f.connectAction->setEnabled(!connected);
  f.serverStateImage->setVisible(connected);

  // Connected, the server-state controls wait for the daemon's first report of its state.
  if (connected) return;
  for (QLabel* panel : f.statusPanels) panel->clear();
  for (QWidget* control : std::initializer_list<QWidget*>{f.startStopButton, f.onlineOfflineButton, f.stopAfterLogoffButton,
                                                          f.stopAfterTransfersButton})
    control->setEnabled(false);
  for (QAction* entry : {f.trayStartStopAction, f.trayOnlineOfflineAction, f.trayStopAfterLogoffAction, f.trayStopAfterTransfersAction}) entry->setEnabled(false);
  f.serverNameEdit->clear();
  f.serverIpEdit->clear();
  f.serverPortEdit->clear();
  f.serverStateLabel->clear();
  f.autoStartCheck->setChecked(false);
  f.connectionEventsButton->setText(QStringLiteral("Informuj"));
}
