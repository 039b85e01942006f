#include "ui/main_window_form.h"

#include "ui/pictures.h"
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
#include <QStackedWidget>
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

MainWindowForm::MainWindowForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("mainWindow");
  setWindowTitle(QStringLiteral("Vortan FTP Vezudi Monitor"));
  setWindowIcon(Pictures::Menu(Pictures::MenuTray));
  resize(810, 640);
  if (QScreen* desktop = screen()) move(desktop->availableGeometry().center() - rect().center());

  BuildMenus();
  BuildToolBars();
  BuildPanels();
  BuildStatusBar();
  BuildTray();

  deferredJobsTimer = Named(new QTimer(this), "deferredJobsTimer");
  deferredJobsTimer->setInterval(200);
}

void MainWindowForm::BuildMenus() {
  mainMenu = Named(new QMenuBar(this), "mainMenu");
  setMenuBar(mainMenu);
  auto item = [](QMenu* menu, const char* name, const QString& text, const QKeySequence& shortcut = {}) {
    QAction* action = Named(menu->addAction(text), name);
    action->setShortcut(shortcut);
    return action;
  };
  using Pictures::Menu;

  administrationMenu = Named(mainMenu->addMenu(QStringLiteral("Administracja")), "administrationMenu");
  connectAction = item(administrationMenu, "connectAction", QStringLiteral("Połącz"), QKeySequence(Qt::CTRL | Qt::Key_C));
  connectAction->setIcon(Menu(Pictures::MenuConnect));
  disconnectAction = item(administrationMenu, "disconnectAction", QStringLiteral("Rozłącz"), QKeySequence(Qt::CTRL | Qt::Key_D));
  disconnectAction->setIcon(Menu(Pictures::MenuDisconnect));
  administrationMenu->addSeparator();
  uploadAction =
      item(administrationMenu, "uploadAction", QStringLiteral("Zapisz zmiany"), QKeySequence(Qt::CTRL | Qt::Key_S));
  uploadAction->setIcon(Menu(Pictures::MenuSaveToMemory));
  saveDataAction = item(administrationMenu, "saveDataAction", QStringLiteral("Zapisz trwale"));
  saveDataAction->setIcon(Menu(Pictures::MenuSavePermanently));
  administrationMenu->addSeparator();
  installServiceAction = item(administrationMenu, "installServiceAction", QStringLiteral("Instaluj jako usługę systemd"));
  uninstallServiceAction = item(administrationMenu, "uninstallServiceAction", QStringLiteral("Odinstaluj usługę"));
  administrationMenu->addSeparator();
  quitAction = item(administrationMenu, "quitAction", QStringLiteral("Zakończ program"));

  viewMenu = Named(mainMenu->addMenu(QStringLiteral("Widok")), "viewMenu");
  settingsSectionAction = item(viewMenu, "settingsSectionAction", QStringLiteral("Ustawienia"), QKeySequence(Qt::Key_F5));
  activitySectionAction = item(viewMenu, "activitySectionAction", QStringLiteral("Aktywność"), QKeySequence(Qt::Key_F6));
  groupsSectionAction = item(viewMenu, "groupsSectionAction", QStringLiteral("Grupy"), QKeySequence(Qt::Key_F7));
  usersSectionAction = item(viewMenu, "usersSectionAction", QStringLiteral("Użytkownicy"), QKeySequence(Qt::Key_F8));
  viewMenu->addSeparator();
  trayIconAction = item(viewMenu, "trayIconAction", QStringLiteral("Ikona w trayu"));
  trayIconAction->setCheckable(true);
  trayIconAction->setChecked(true);

  groupUserMenu = Named(mainMenu->addMenu(QStringLiteral("Grupa/Użytkownik")), "groupUserMenu");
  addGroupAction =
      item(groupUserMenu, "addGroupAction", QStringLiteral("Dodaj grupę"), QKeySequence(Qt::CTRL | Qt::Key_A));
  addGroupAction->setIcon(Menu(Pictures::MenuAddGroup));
  deleteGroupAction = item(groupUserMenu, "deleteGroupAction", QStringLiteral("Usuń grupę"));
  deleteGroupAction->setIcon(Menu(Pictures::MenuDeleteGroup));
  groupUserMenu->addSeparator();
  addUserAction = item(groupUserMenu, "addUserAction", QStringLiteral("Dodaj użytkownika"),
                            QKeySequence(Qt::CTRL | Qt::Key_U));
  addUserAction->setIcon(Menu(Pictures::MenuAddUser));
  deleteUserAction = item(groupUserMenu, "deleteUserAction", QStringLiteral("Usuń użytkownika"));
  deleteUserAction->setIcon(Menu(Pictures::MenuDeleteUser));

  helpMenu = Named(mainMenu->addMenu(QStringLiteral("Pomoc")), "helpMenu");
  helpFileAction = item(helpMenu, "helpFileAction", QStringLiteral("Plik pomocy"), QKeySequence(Qt::Key_F1));
  helpFileAction->setIcon(Menu(Pictures::MenuHelp));
  helpFileAction->setEnabled(false);
  helpMenu->addSeparator();
  aboutAction = item(helpMenu, "aboutAction", QStringLiteral("O programie..."));
  aboutAction->setIcon(Menu(Pictures::MenuAbout));
}

void MainWindowForm::BuildToolBars() {
  auto toolBar = [this](const char* name, int height, int iconSize) {
    QToolBar* bar = Named(new QToolBar(this), name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(height);
    bar->setIconSize(QSize(iconSize, iconSize));
    bar->setContextMenuPolicy(Qt::PreventContextMenu);  // no menu to hide the bars
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
  };

  sectionToolBar = toolBar("sectionToolBar", 41, 32);
  sectionButtons = Named(new QButtonGroup(this), "sectionButtons");
  sectionButtons->setExclusive(true);
  auto section = [this](const char* name, const QString& caption, int number) {
    QToolButton* button = Named(new QToolButton, name);
    button->setText(caption);
    button->setIcon(Pictures::Section(number - 1));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCheckable(true);
    sectionButtons->addButton(button, number);
    sectionToolBar->addWidget(button);
    return button;
  };
  settingsSectionButton = section("settingsSectionButton", QStringLiteral("Ustawienia"), 1);
  activitySectionButton = section("activitySectionButton", QStringLiteral("Aktywność"), 2);
  groupsSectionButton = section("groupsSectionButton", QStringLiteral("Grupy"), 3);
  usersSectionButton = section("usersSectionButton", QStringLiteral("Użytkownicy"), 4);
  settingsSectionButton->setChecked(true);

  addToolBarBreak(Qt::TopToolBarArea);
  commandToolBar = toolBar("commandToolBar", 29, 16);
  auto command = [this](const char* name, const QString& hint, int image) {
    QToolButton* button = Named(new QToolButton, name);
    NameByTip(button, hint);
    button->setIcon(Pictures::Menu(image));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    commandToolBar->addWidget(button);
    return button;
  };
  connectButton = command("connectButton", QStringLiteral("Połącz z vezudiem"), Pictures::MenuConnect);
  disconnectButton = command("disconnectButton", QStringLiteral("Rozłącz"), Pictures::MenuDisconnect);
  commandToolBar->addSeparator();
  uploadToolButton = command("uploadToolButton", QStringLiteral("Zapisz zmiany"), Pictures::MenuSaveToMemory);
  saveDataToolButton = command("saveDataToolButton", QStringLiteral("Zapisz trwale"), Pictures::MenuSavePermanently);
  commandToolBar->addSeparator();
  addGroupButton = command("addGroupButton", QStringLiteral("Dodaj grupę"), Pictures::MenuAddGroup);
  deleteGroupButton = command("deleteGroupButton", QStringLiteral("Usuń grupę"), Pictures::MenuDeleteGroup);
  commandToolBar->addSeparator();
  addUserButton = command("addUserButton", QStringLiteral("Dodaj użytkownika"), Pictures::MenuAddUser);
  deleteUserButton = command("deleteUserButton", QStringLiteral("Usuń użytkownika"), Pictures::MenuDeleteUser);
  commandToolBar->addSeparator();
  helpButton = command("helpButton", QStringLiteral("Otwórz plik pomocy"), Pictures::MenuHelp);
  helpButton->setEnabled(false);
  aboutButton = command("aboutButton", QStringLiteral("O programie..."), Pictures::MenuAbout);
}

void MainWindowForm::BuildPanels() {
  namesPanel = Named(new QWidget, "namesPanel");
  groupTree = NamesTree("groupTree", QStringLiteral("Grupy"));
  userTree = NamesTree("userTree", QStringLiteral("Użytkownicy"));
  userTree->hide();
  auto* names = new QVBoxLayout(namesPanel);
  names->setContentsMargins(0, 0, 0, 0);
  names->addWidget(groupTree);
  names->addWidget(userTree);

  pagesPanel = Named(new QWidget, "pagesPanel");
  sectionStack = Named(new QStackedWidget, "sectionStack");
  // In section order: the stack's index is the section's number less one.
  sectionStack->addWidget(settingsTabs = BuildSettingsSection());
  sectionStack->addWidget(activityTabs = BuildActivitySection());
  sectionStack->addWidget(groupTabs = BuildGroupsSection());
  sectionStack->addWidget(userTabs = BuildUsersSection());

  saveButtonsPanel = Named(new QWidget, "saveButtonsPanel");
  saveButtonsPanel->setFixedHeight(41);
  uploadButton = Button("uploadButton", QStringLiteral("Zapisz do pamięci vezudia"));
  saveDataButton = Button("saveDataButton", QStringLiteral("Zapisz trwale"));
  auto* save = new QHBoxLayout(saveButtonsPanel);
  save->setContentsMargins(6, 4, 6, 4);
  save->addStretch();
  save->addWidget(uploadButton);
  save->addWidget(saveDataButton);

  auto* right = new QVBoxLayout(pagesPanel);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  right->addWidget(sectionStack, 1);
  right->addWidget(saveButtonsPanel);

  mainSplitter = Named(new QSplitter(Qt::Horizontal), "mainSplitter");
  mainSplitter->setHandleWidth(5);
  mainSplitter->setChildrenCollapsible(false);
  mainSplitter->addWidget(namesPanel);
  mainSplitter->addWidget(pagesPanel);
  mainSplitter->setStretchFactor(0, 0);
  mainSplitter->setStretchFactor(1, 1);
  mainSplitter->setSizes({150, width() - 155});
  // Hiding the panel hides the splitter's handle with it.
  namesPanel->hide();
  setCentralWidget(mainSplitter);
}

void MainWindowForm::BuildStatusBar() {
  mainStatusBar = Named(new QStatusBar(this), "mainStatusBar");
  setStatusBar(mainStatusBar);
  const int widths[4] = {150, 70, 120, 50};
  for (int panel = 0; panel < 4; ++panel) {
    QLabel* label = Named(new QLabel, QStringLiteral("statusPanel%1").arg(panel));
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (panel < 3) {
      label->setFixedWidth(widths[panel]);
      mainStatusBar->addWidget(label);
    } else {
      label->setMinimumWidth(widths[panel]);
      mainStatusBar->addWidget(label, 1);  // the rest of the bar: its texts are sentences
    }
    statusPanels[panel] = label;
  }
}

void MainWindowForm::BuildTray() {
  trayMenu = Named(new QMenu(this), "trayMenu");
  showWindowAction = Named(trayMenu->addAction(QStringLiteral("Pokaż okno")), "showWindowAction");
  trayMenu->setDefaultAction(showWindowAction);  // drawn bold, as the entry a double click would choose
  trayMenu->addSeparator();
  trayStartStopAction = Named(trayMenu->addAction(QStringLiteral("Start")), "trayStartStopAction");
  trayOnlineOfflineAction = Named(trayMenu->addAction(QStringLiteral("Online")), "trayOnlineOfflineAction");
  stopAfterGroup = Named(new QActionGroup(this), "stopAfterGroup");
  stopAfterGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  trayStopAfterTransfersAction =
      Named(trayMenu->addAction(QStringLiteral("Zatrzymaj, gdy zakończą się transfery")), "trayStopAfterTransfersAction");
  trayStopAfterLogoffAction =
      Named(trayMenu->addAction(QStringLiteral("Zatrzymaj, gdy się wszyscy wylogują")), "trayStopAfterLogoffAction");
  for (QAction* stopAfter : {trayStopAfterTransfersAction, trayStopAfterLogoffAction}) {
    stopAfter->setCheckable(true);
    stopAfterGroup->addAction(stopAfter);
  }
  trayMenu->addSeparator();
  trayQuitAction = Named(trayMenu->addAction(QStringLiteral("Zakończ")), "trayQuitAction");

  trayIcon = Named(new QSystemTrayIcon(this), "trayIcon");
  trayIcon->setIcon(Pictures::Menu(Pictures::MenuTray));
  trayIcon->setToolTip(QStringLiteral("Vortan FTP Vezudi"));
  trayIcon->setContextMenu(trayMenu);
  if (QSystemTrayIcon::isSystemTrayAvailable()) trayIcon->show();

  activityMenu = Named(new QMenu(this), "activityMenu");
  disconnectClientAction = Named(activityMenu->addAction(QStringLiteral("Odłącz klienta")), "disconnectClientAction");
}

namespace {

// The pages of each section, in section order, numbered as the Page constants number them.
constexpr int FirstPages[] = {MainWindowForm::PageServerMain, MainWindowForm::PageActivity,
                              MainWindowForm::PageGroupMain, MainWindowForm::PageUserMain,
                              MainWindowForm::PageCount};

int SectionIndexOfPage(int page) {
  int index = 0;
  while (index < 3 && page >= FirstPages[index + 1]) ++index;
  return index;
}

}  // namespace

QTabWidget* MainWindowForm::SectionTabs(int section) const {
  if (section < 1 || section > 4) return nullptr;
  return static_cast<QTabWidget*>(sectionStack->widget(section - 1));
}

int MainWindowForm::FirstPageOf(int section) { return FirstPages[section - 1]; }
int MainWindowForm::LastPageOf(int section) { return FirstPages[section] - 1; }

int MainWindowForm::CurrentPage() const {
  const int index = sectionStack->currentIndex();
  return FirstPages[index] + SectionTabs(index + 1)->currentIndex();
}

void MainWindowForm::ShowPage(int page) {
  if (page < 0 || page >= PageCount) return;
  const int index = SectionIndexOfPage(page);
  sectionStack->setCurrentIndex(index);
  SectionTabs(index + 1)->setCurrentIndex(page - FirstPages[index]);
}
