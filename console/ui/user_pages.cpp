#include "ui/main_window_form.h"

#include "ui/access_pages.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <initializer_list>
#include <utility>

QWidget* MainWindowForm::BuildUserMainPage() {
  userMainPage = Named(new QWidget, "userMainPage");
  loginEdit = Edit("loginEdit", 200);
  passwordEdit = Edit("passwordEdit", 200);
  passwordEdit->setEchoMode(QLineEdit::Password);
  passwordEdit->setToolTip(QStringLiteral("Wpisane hasło zastępuje ustawione; puste pole zostawia je bez zmian"));
  startPathEdit = Edit("startPathEdit");
  startPathEdit->setReadOnly(true);
  selectStartPathButton = IconButton("selectStartPathButton", QStyle::SP_DirOpenIcon,
                                     QStringLiteral("Wybierz katalog startowy"), style());
  lockInStartPathCheck =
      CheckBox("lockInStartPathCheck", QStringLiteral("Nie zezwalaj na wyjście ponad katalog startowy"));
  userGroupsEdit = Edit("userGroupsEdit");
  userGroupsEdit->setReadOnly(true);
  selectGroupsButton = Button("selectGroupsButton", QStringLiteral("..."));
  NameByTip(selectGroupsButton, QStringLiteral("Wybierz grupy"));
  selectGroupsButton->setFixedWidth(selectStartPathButton->sizeHint().width());
  userDisabledCheck = CheckBox("userDisabledCheck", QStringLiteral("Użytkownik jest zablokowany"));
  hideHiddenCheck = CheckBox("hideHiddenCheck", QStringLiteral("Nie wyświetlaj plików/katalogów ukrytych"));
  loginCaseSensitiveCheck =
      CheckBox("loginCaseSensitiveCheck", QStringLiteral("Podczas logowania uwzględniaj wielkość liter w loginie"));
  userMaxUsersEdit = Edit("userMaxUsersEdit", 80);
  userMaxUsersPerIpEdit = Edit("userMaxUsersPerIpEdit", 80);
  userMaxDownSpeedEdit = Edit("userMaxDownSpeedEdit", 80);
  userMaxUpSpeedEdit = Edit("userMaxUpSpeedEdit", 80);
  userSessionTimeOutEdit = Edit("userSessionTimeOutEdit", 80);
  userIdleTimeOutEdit = Edit("userIdleTimeOutEdit", 80);

  auto* account = new QGridLayout;
  account->setColumnStretch(1, 1);
  account->addWidget(LabelFor(QStringLiteral("Login:"), loginEdit), 0, 0);
  account->addWidget(loginEdit, 0, 1, 1, 2, Qt::AlignLeft);
  account->addWidget(LabelFor(QStringLiteral("Hasło:"), passwordEdit), 1, 0);
  account->addWidget(passwordEdit, 1, 1, 1, 2, Qt::AlignLeft);
  account->addWidget(LabelFor(QStringLiteral("Katalog startowy"), startPathEdit), 2, 0);
  account->addWidget(startPathEdit, 2, 1);
  account->addWidget(selectStartPathButton, 2, 2);
  account->addWidget(lockInStartPathCheck, 3, 1, 1, 2);
  account->addWidget(LabelFor(QStringLiteral("Grupy, do których należy użytkownik:"), userGroupsEdit), 4, 0);
  account->addWidget(userGroupsEdit, 4, 1);
  account->addWidget(selectGroupsButton, 4, 2);
  account->addWidget(userDisabledCheck, 5, 0, 1, 3);
  account->addWidget(hideHiddenCheck, 6, 0, 1, 3);
  account->addWidget(loginCaseSensitiveCheck, 7, 0, 1, 3);

  auto* limits = new QGridLayout;
  limits->setColumnStretch(1, 1);
  AddEditRow(limits, userMaxUsersEdit, QStringLiteral("Maksymalna ilość połączeń użytkownika; 0 - bez limitu"));
  AddEditRow(limits, userMaxUsersPerIpEdit,
             QStringLiteral("Maksymalna ilość połączeń użytkownika z tego samego IP; 0 - bez limitu"));
  AddEditRow(limits, userMaxDownSpeedEdit,
             QStringLiteral("Maksymalna przepustowość w kierunku do użytkownika; 0 - bez limitu"));
  AddEditRow(limits, userMaxUpSpeedEdit, QStringLiteral("Maksymalna przepustowość w kierunku od użytkownika; 0 - bez limitu"));
  AddEditRow(limits, userSessionTimeOutEdit, QStringLiteral("Limit czasu sesji; 0 - bez limitu"));
  AddEditRow(limits, userIdleTimeOutEdit,
             QStringLiteral("Limit czasu przerwy między rozkazami protokolu FTP (wyłączony w czasie transferu); 0 - "
                            "bez limitu"));

  auto* layout = new QVBoxLayout(userMainPage);
  layout->addWidget(TitleBar(QStringLiteral("Główne")));
  layout->addLayout(account);
  layout->addSpacing(6);
  layout->addLayout(limits);
  layout->addStretch();
  return userMainPage;
}

QTabWidget* MainWindowForm::BuildUsersSection() {
  auto* tabs = Named(new QTabWidget, "userTabs");
  tabs->addTab(BuildUserMainPage(), QStringLiteral("Główne"));
  IPPage user = BuildIPPage("user", true, style());
  userIpAccessPage = user.Page;
  userIpAccessList = user.List;
  userIpMaskBox = user.Box;
  userNewMaskEdit = user.NewMask;
  userAllowRadio = user.Allow;
  userDenyRadio = user.Deny;
  userAddMaskButton = user.Add;
  userChangeMaskButton = user.Change;
  userDeleteMaskButton = user.Remove;
  userMaskUpButton = user.Up;
  userMaskDownButton = user.Down;
  tabs->addTab(userIpAccessPage, QStringLiteral("Dostęp IP"));

  DirPage dirs = BuildDirPage("user", style());
  userDirAccessPage = dirs.Page;
  userNewDirEdit = dirs.NewDir;
  userSelectDirButton = dirs.SelectDir;
  userAddDirButton = dirs.Add;
  userDeleteDirButton = dirs.Remove;
  userDirAccessList = dirs.List;
  tabs->addTab(userDirAccessPage, QStringLiteral("Prawa do katalogów"));
  return tabs;
}
