#pragma once
// The main window's controls, built in code: the menus, tool bars, tree panel and status bar
// here, each section's pages in a file of its own (server_pages, activity_page, group_pages,
// user_pages). Each control is a public member with its name as its object name, so the
// handlers (in MainWindow) and the tests reach it by the one name it has everywhere. Nothing
// here is connected to anything.
#include <QMainWindow>

class ActivityRows;
class QAction;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;

class MainWindowForm : public QMainWindow {
  Q_OBJECT
public:
  explicit MainWindowForm(QWidget* parent = nullptr);

  // The pages, numbered through the four sections in order: a section's pages are the tabs of
  // its own tab widget, in these runs.
  enum Page : int {
    PageServerMain = 0,
    PageServerOptions = 1,
    PageServerLinks = 2,
    PageServerIPAccess = 3,
    PageActivity = 4,
    PageGroupMain = 5,
    PageGroupIPAccess = 6,
    PageGroupDirAccess = 7,
    PageUserMain = 8,
    PageUserIPAccess = 9,
    PageUserDirAccess = 10,
    PageCount = 11
  };

  // The tab widget of a section (1 settings, 2 activity, 3 groups, 4 users); null for others.
  QTabWidget* SectionTabs(int section) const;
  static int FirstPageOf(int section);
  static int LastPageOf(int section);
  // The page shown: the current tab of the section on top of the stack.
  int CurrentPage() const;
  // Brings the page's section to the top of the stack with that page as its current tab.
  void ShowPage(int page);

  // Main menu "Administracja", "Widok", "Grupa/Użytkownik", "Pomoc".
  QMenuBar* mainMenu;
  QMenu* administrationMenu;
  QAction* connectAction;
  QAction* disconnectAction;
  QAction* uploadAction;
  QAction* saveDataAction;
  QAction* installServiceAction;
  QAction* uninstallServiceAction;
  QAction* quitAction;
  QMenu* viewMenu;
  QAction* settingsSectionAction;
  QAction* activitySectionAction;
  QAction* groupsSectionAction;
  QAction* usersSectionAction;
  QAction* trayIconAction;
  QMenu* groupUserMenu;
  QAction* addGroupAction;
  QAction* deleteGroupAction;
  QAction* addUserAction;
  QAction* deleteUserAction;
  QMenu* helpMenu;
  QAction* helpFileAction;  // always disabled: there is no help file
  QAction* aboutAction;

  // Section buttons; their ids in sectionButtons are the section numbers 1 to 4.
  QToolBar* sectionToolBar;
  QButtonGroup* sectionButtons;
  QToolButton* settingsSectionButton;
  QToolButton* activitySectionButton;
  QToolButton* groupsSectionButton;
  QToolButton* usersSectionButton;

  // Command buttons.
  QToolBar* commandToolBar;
  QToolButton* connectButton;
  QToolButton* disconnectButton;
  QToolButton* uploadToolButton;
  QToolButton* saveDataToolButton;
  QToolButton* addGroupButton;
  QToolButton* deleteGroupButton;
  QToolButton* addUserButton;
  QToolButton* deleteUserButton;
  QToolButton* helpButton;  // always disabled, like helpFileAction
  QToolButton* aboutButton;

  // The tree panel, its splitter and the right panel.
  QSplitter* mainSplitter;
  QWidget* namesPanel;
  QTreeWidget* groupTree;  // top-level item 0 is the fixed root "Grupy"
  QTreeWidget* userTree;  // top-level item 0 is the fixed root "Użytkownicy"
  QWidget* pagesPanel;
  QStackedWidget* sectionStack;  // one tab widget per section, in section order
  QTabWidget* settingsTabs;
  QTabWidget* activityTabs;
  QTabWidget* groupTabs;
  QTabWidget* userTabs;
  QWidget* saveButtonsPanel;
  QPushButton* uploadButton;
  QPushButton* saveDataButton;

  // Page 0, "Główne" of the server.
  QWidget* serverMainPage;
  QGroupBox* serverControlBox;
  QLineEdit* serverNameEdit;
  QLineEdit* serverIpEdit;
  QLineEdit* serverPortEdit;
  QCheckBox* autoStartCheck;
  QComboBox* dataLocationCombo;
  QPushButton* startStopButton;
  QPushButton* onlineOfflineButton;
  QToolButton* stopAfterTransfersButton;
  QToolButton* stopAfterLogoffButton;
  QLabel* serverStateImage;
  QLabel* serverStateLabel;
  QGroupBox* logBox;
  QCheckBox* logEnabledCheck;
  QLineEdit* logFileEdit;
  QToolButton* logFolderButton;
  QCheckBox* logGeneralCheck;
  QCheckBox* logTransfersCheck;
  QCheckBox* logCommandsCheck;
  QCheckBox* logRepliesCheck;
  QComboBox* logRotationCombo;

  // Page 1, "Ustawienia".
  QWidget* serverOptionsPage;
  QCheckBox* allowAnonymousCheck;
  QCheckBox* protectPasswordsCheck;  // hidden and disabled
  QLineEdit* maxUsersEdit;
  QLineEdit* maxDownSpeedEdit;
  QLineEdit* maxUpSpeedEdit;
  QLineEdit* sessionTimeOutEdit;
  QCheckBox* allowPasvCheck;
  QLineEdit* pasvIpEdit;
  QLineEdit* lowPasvPortEdit;
  QLineEdit* highPasvPortEdit;
  QLineEdit* listingMaskEdit;
  QLineEdit* systReplyEdit;

  // Page 2, "Linki i katalogi wirtualne".
  QWidget* serverLinksPage;
  QSplitter* linksSplitter;
  QTreeWidget* linkList;
  QPushButton* addLinkButton;
  QPushButton* editLinkButton;
  QPushButton* deleteLinkButton;
  QTreeWidget* virtPathList;
  QPushButton* addVirtPathButton;
  QPushButton* editVirtPathButton;
  QPushButton* deleteVirtPathButton;

  // Page 3, "Dostęp IP" of the server.
  QWidget* serverIpAccessPage;
  QTreeWidget* serverIpAccessList;
  QGroupBox* serverIpMaskBox;
  QLineEdit* serverNewMaskEdit;
  QRadioButton* serverAllowRadio;
  QRadioButton* serverDenyRadio;
  QPushButton* serverAddMaskButton;
  QPushButton* serverChangeMaskButton;
  QPushButton* serverDeleteMaskButton;
  QPushButton* serverMaskUpButton;
  QPushButton* serverMaskDownButton;

  // Page 4, "Aktywność".
  QWidget* activityPage;
  QToolButton* connectionEventsButton;
  QTreeWidget* activityList;
  ActivityRows* activityRows;  // the list's rows by connection id

  // Page 5, "Główne" of a group.
  QWidget* groupMainPage;
  QLineEdit* groupNameEdit;

  // Page 6, "Dostęp IP" of a group.
  QWidget* groupIpAccessPage;
  QTreeWidget* groupIpAccessList;
  QGroupBox* groupIpMaskBox;
  QLineEdit* groupNewMaskEdit;
  QRadioButton* groupAllowRadio;
  QRadioButton* groupDenyRadio;
  QPushButton* groupAddMaskButton;
  QPushButton* groupChangeMaskButton;
  QPushButton* groupDeleteMaskButton;
  QPushButton* groupMaskUpButton;
  QPushButton* groupMaskDownButton;

  // Page 7, "Prawa do katalogów" of a group.
  QWidget* groupDirAccessPage;
  QLineEdit* groupNewDirEdit;
  QToolButton* groupSelectDirButton;
  QPushButton* groupAddDirButton;
  QPushButton* groupDeleteDirButton;
  QTreeWidget* groupDirAccessList;

  // Page 8, "Główne" of a user.
  QWidget* userMainPage;
  QLineEdit* loginEdit;
  QLineEdit* passwordEdit;
  QLineEdit* startPathEdit;
  QPushButton* selectStartPathButton;
  QCheckBox* lockInStartPathCheck;
  QLineEdit* userGroupsEdit;
  QPushButton* selectGroupsButton;
  QCheckBox* userDisabledCheck;
  QCheckBox* hideHiddenCheck;
  QCheckBox* loginCaseSensitiveCheck;
  QLineEdit* userMaxUsersEdit;
  QLineEdit* userMaxUsersPerIpEdit;
  QLineEdit* userMaxDownSpeedEdit;
  QLineEdit* userMaxUpSpeedEdit;
  QLineEdit* userSessionTimeOutEdit;
  QLineEdit* userIdleTimeOutEdit;

  // Page 9, "Dostęp IP" of a user.
  QWidget* userIpAccessPage;
  QTreeWidget* userIpAccessList;
  QGroupBox* userIpMaskBox;
  QLineEdit* userNewMaskEdit;
  QRadioButton* userAllowRadio;
  QRadioButton* userDenyRadio;
  QPushButton* userAddMaskButton;
  QPushButton* userChangeMaskButton;
  QPushButton* userDeleteMaskButton;
  QPushButton* userMaskUpButton;
  QPushButton* userMaskDownButton;

  // Page 10, "Prawa do katalogów" of a user.
  QWidget* userDirAccessPage;
  QLineEdit* userNewDirEdit;
  QToolButton* userSelectDirButton;
  QPushButton* userAddDirButton;
  QPushButton* userDeleteDirButton;
  QTreeWidget* userDirAccessList;

  // Status bar: 0 the daemon's version, 1 the number of groups, 2 the number of users,
  // 3 what the last upload or permanent save did.
  QStatusBar* mainStatusBar;
  QLabel* statusPanels[4];

  // Tray icon and its menu; the two stop-after entries exclude each other but may both be off.
  QSystemTrayIcon* trayIcon;
  QMenu* trayMenu;
  QAction* showWindowAction;
  QAction* trayStartStopAction;
  QAction* trayOnlineOfflineAction;
  QActionGroup* stopAfterGroup;
  QAction* trayStopAfterTransfersAction;
  QAction* trayStopAfterLogoffAction;
  QAction* trayQuitAction;

  // Popup menu of the activity list.
  QMenu* activityMenu;
  QAction* disconnectClientAction;

  // 200 ms, not started here.
  QTimer* deferredJobsTimer;

private:
  void BuildMenus();
  void BuildToolBars();
  void BuildPanels();
  void BuildStatusBar();
  void BuildTray();
  QTabWidget* BuildSettingsSection();
  QTabWidget* BuildActivitySection();
  QTabWidget* BuildGroupsSection();
  QTabWidget* BuildUsersSection();
  QWidget* BuildServerMainPage();
  QWidget* BuildServerOptionsPage();
  QWidget* BuildServerLinksPage();
  QWidget* BuildActivityPage();
  QWidget* BuildGroupMainPage();
  QWidget* BuildUserMainPage();
};
