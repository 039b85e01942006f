#include "ui/main_window_form.h"

#include "ui/access_pages.h"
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

QWidget* MainWindowForm::BuildServerMainPage() {
  serverMainPage = Named(new QWidget, "serverMainPage");

  serverControlBox = Named(new QGroupBox(QStringLiteral("Zarządzanie")), "serverControlBox");
  serverNameEdit = Edit("serverNameEdit", 200);
  serverIpEdit = Edit("serverIpEdit", 120);
  serverPortEdit = Edit("serverPortEdit", 60);
  autoStartCheck = CheckBox("autoStartCheck", QStringLiteral("Startuj razem z vezudiem administracyjnym"));
  dataLocationCombo = DropDownList("dataLocationCombo", {QStringLiteral("Plik INI"), QStringLiteral("Rejestr systemowy")});
  startStopButton = Button("startStopButton", QStringLiteral("Start"));
  onlineOfflineButton = Button("onlineOfflineButton", QStringLiteral("Online"));
  auto stopAfter = [](const char* name, const QString& text) {
    QToolButton* button = Named(new QToolButton, name);
    button->setText(text);
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
  };
  stopAfterTransfersButton = stopAfter("stopAfterTransfersButton", QStringLiteral("Zatrzymaj, gdy zakończą się transfery"));
  stopAfterLogoffButton = stopAfter("stopAfterLogoffButton", QStringLiteral("Zatrzymaj, gdy się wszyscy wylogują"));
  serverStateImage = Named(new QLabel, "serverStateImage");
  serverStateImage->setPixmap(Pictures::State(Pictures::StateRed));
  serverStateImage->setFixedSize(32, 32);
  serverStateLabel = Named(BoldText(QString()), "serverStateLabel");

  auto* identity = new QGridLayout;
  identity->addWidget(LabelFor(QStringLiteral("Nazwa vezudia:"), serverNameEdit), 0, 0);
  identity->addWidget(serverNameEdit, 0, 1, Qt::AlignLeft);
  identity->addWidget(LabelFor(QStringLiteral("Adres IP:"), serverIpEdit), 1, 0);
  identity->addWidget(serverIpEdit, 1, 1, Qt::AlignLeft);
  identity->addWidget(LabelFor(QStringLiteral("Port:"), serverPortEdit), 2, 0);
  identity->addWidget(serverPortEdit, 2, 1, Qt::AlignLeft);
  identity->addWidget(autoStartCheck, 3, 0, 1, 2);
  identity->addWidget(LabelFor(QStringLiteral("Zapisuj ustawienia w:"), dataLocationCombo), 4, 0);
  identity->addWidget(dataLocationCombo, 4, 1, Qt::AlignLeft);

  auto* startOnline = new QHBoxLayout;
  startOnline->addWidget(startStopButton);
  startOnline->addWidget(onlineOfflineButton);
  auto* state = new QHBoxLayout;
  state->addWidget(serverStateImage);
  state->addWidget(serverStateLabel, 1);
  auto* control = new QVBoxLayout;
  control->addLayout(startOnline);
  control->addWidget(stopAfterTransfersButton);
  control->addWidget(stopAfterLogoffButton);
  control->addLayout(state);
  control->addStretch();

  auto* management = new QHBoxLayout(serverControlBox);
  management->addLayout(identity);
  management->addSpacing(12);
  management->addLayout(control, 1);

  logBox = Named(new QGroupBox(QStringLiteral("Plik dziennika (log)")), "logBox");
  logEnabledCheck = CheckBox("logEnabledCheck", QStringLiteral("używaj pliku dziennika"));
  logFileEdit = Edit("logFileEdit");
  logFolderButton = FolderButton("logFolderButton", QStringLiteral("Wybierz katalog pliku dziennika"), style());
  logGeneralCheck = CheckBox("logGeneralCheck", QStringLiteral("Informacje ogólne"));
  logTransfersCheck = CheckBox("logTransfersCheck", QStringLiteral("Informacje o transferach"));
  logCommandsCheck = CheckBox("logCommandsCheck", QStringLiteral("Przychodzące komendy FTP"));
  logRepliesCheck = CheckBox("logRepliesCheck", QStringLiteral("Wysyłane odpowiedzi FTP"));
  logRotationCombo = DropDownList("logRotationCombo", {QStringLiteral("Nigdy"), QStringLiteral("Rocznie"),
                                                   QStringLiteral("Miesięcznie"), QStringLiteral("Tygodniowo"),
                                                   QStringLiteral("Dziennie")});

  auto* path = new QHBoxLayout;
  path->addWidget(LabelFor(QStringLiteral("Ścieżka do pliku:"), logFileEdit));
  path->addWidget(logFileEdit, 1);
  path->addWidget(logFolderButton);

  QLabel* special = Text(QStringLiteral("Nazwa pliku może zawierać znaki specjalne. Podczas tworzenia pliku znaki te "
                                        "zostaną zastąpione odpowiednimi wartościami:"));
  special->setWordWrap(true);
  auto* notes = new QVBoxLayout;
  notes->setSpacing(0);
  notes->addWidget(special);
  notes->addSpacing(4);
  notes->addLayout(Lines({QStringLiteral("%D - dzień miesiąca, 2 cyfry"), QStringLiteral("%M - miesiąc, 2 cyfry"),
                          QStringLiteral("%Y - rok, 4 cyfry"), QStringLiteral("%W - tydzień roku, 2 cyfry")}));
  notes->addStretch();

  auto* rotation = new QHBoxLayout;
  rotation->addWidget(LabelFor(QStringLiteral("Rotacja pliku logu:"), logRotationCombo));
  rotation->addWidget(logRotationCombo);
  rotation->addStretch();
  auto* contents = new QVBoxLayout;
  contents->setSpacing(2);
  contents->addWidget(Text(QStringLiteral("Co należy zapisywać w logu:")));
  contents->addWidget(logGeneralCheck);
  contents->addWidget(logTransfersCheck);
  contents->addWidget(logCommandsCheck);
  contents->addWidget(logRepliesCheck);
  contents->addSpacing(4);
  contents->addLayout(rotation);

  auto* details = new QHBoxLayout;
  details->addLayout(notes, 1);
  details->addSpacing(12);
  details->addLayout(contents);

  auto* log = new QVBoxLayout(logBox);
  log->addWidget(logEnabledCheck);
  log->addLayout(path);
  log->addLayout(details);

  auto* layout = new QVBoxLayout(serverMainPage);
  layout->addWidget(TitleBar(QStringLiteral("Główne")));
  layout->addWidget(serverControlBox);
  layout->addWidget(logBox);
  layout->addStretch();
  return serverMainPage;
}

QWidget* MainWindowForm::BuildServerOptionsPage() {
  serverOptionsPage = Named(new QWidget, "serverOptionsPage");
  allowAnonymousCheck = CheckBox("allowAnonymousCheck", QStringLiteral("Pozwolenie na anonimowy dostęp do vezudia"));
  protectPasswordsCheck = CheckBox("protectPasswordsCheck",
                                 QStringLiteral("Szyfruj hasła użytkowników w pliku/rejestrze (UWAGA! Operacja "
                                                "nieodwracalna! Przeczytaj Poradnik Administratora)"));
  protectPasswordsCheck->setEnabled(false);
  protectPasswordsCheck->hide();
  maxUsersEdit = Edit("maxUsersEdit", 80);
  maxDownSpeedEdit = Edit("maxDownSpeedEdit", 80);
  maxUpSpeedEdit = Edit("maxUpSpeedEdit", 80);
  sessionTimeOutEdit = Edit("sessionTimeOutEdit", 80);
  allowPasvCheck = CheckBox("allowPasvCheck", QStringLiteral("Pozwolenie na użycie komendy PASV przez klienta"));
  pasvIpEdit = Edit("pasvIpEdit", 120);
  lowPasvPortEdit = Edit("lowPasvPortEdit", 80);
  highPasvPortEdit = Edit("highPasvPortEdit", 80);
  listingMaskEdit = Edit("listingMaskEdit", 80);
  listingMaskEdit->setMaxLength(9);
  systReplyEdit = Edit("systReplyEdit", 120);

  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  grid->addWidget(allowAnonymousCheck, 0, 0, 1, 2);
  grid->addWidget(protectPasswordsCheck, 1, 0, 1, 2);
  AddEditRow(grid, maxUsersEdit, QStringLiteral("Maksymalna ilość klientów podłączonych jednocześnie; 0 - bez limitu"));
  AddEditRow(grid, maxDownSpeedEdit, QStringLiteral("Maksymalna przepustowość w kierunku do klientów; 0 - bez limitu"));
  AddEditRow(grid, maxUpSpeedEdit, QStringLiteral("Maksymalna przepustowość w kierunku od klientów; 0 - bez limitu"));
  AddEditRow(grid, sessionTimeOutEdit,
             QStringLiteral("Limit czasu sesji, aktywny w czasie, gdy klient jest połączony, lecz niezalogowany; 0 - "
                            "bez limitu"));
  grid->addWidget(allowPasvCheck, grid->rowCount(), 0, 1, 2);
  AddEditRow(grid, pasvIpEdit,
             QStringLiteral("IP używane w odpowiedzi na komendę PASV; zostaw puste, aby użyć IP, z którym połączył "
                            "się klient"));
  AddEditRow(grid, lowPasvPortEdit, QStringLiteral("Najniższy port używany w odpowiedzi na komendę PASV"));
  AddEditRow(grid, highPasvPortEdit, QStringLiteral("Najwyższy port używany w odpowiedzi na komendę PASV"));
  AddEditRow(grid, listingMaskEdit, QStringLiteral("Maska praw używana podczas wysyłania listingu katalogu"));
  AddEditRow(grid, systReplyEdit, QStringLiteral("Odpowiedź na komendę SYST"));

  auto* layout = new QVBoxLayout(serverOptionsPage);
  layout->addWidget(TitleBar(QStringLiteral("Ustawienia")));
  layout->addLayout(grid);
  layout->addStretch();
  return serverOptionsPage;
}

QWidget* MainWindowForm::BuildServerLinksPage() {
  serverLinksPage = Named(new QWidget, "serverLinksPage");
  auto half = [](const QString& caption, QTreeWidget* list, std::initializer_list<QPushButton*> buttons) {
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout;
    for (QPushButton* button : buttons) {
      button->setFixedWidth(110);  // both halves' lists end at the same place
      column->addWidget(button);
    }
    column->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(list, 1);
    row->addLayout(column);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BoldText(caption));
    layout->addLayout(row, 1);
    return widget;
  };

  linkList = ReportList("linkList", {{QStringLiteral("Nazwa"), 110},
                                   {QStringLiteral("Położenie"), 260},
                                   {QStringLiteral("Miejsce docelowe"), 260}});
  addLinkButton = Button("addLinkButton", QStringLiteral("Dodaj link"));
  editLinkButton = Button("editLinkButton", QStringLiteral("Edytuj"));
  deleteLinkButton = Button("deleteLinkButton", QStringLiteral("Usuń"));
  virtPathList = ReportList("virtPathList", {{QStringLiteral("Nazwa"), 110},
                                           {QStringLiteral("Położenie"), 260},
                                           {QStringLiteral("Katalog mapowany"), 260}});
  addVirtPathButton = Button("addVirtPathButton", QStringLiteral("Dodaj katalog"));
  editVirtPathButton = Button("editVirtPathButton", QStringLiteral("Edytuj"));
  deleteVirtPathButton = Button("deleteVirtPathButton", QStringLiteral("Usuń"));

  linksSplitter = Named(new QSplitter(Qt::Vertical), "linksSplitter");
  linksSplitter->setChildrenCollapsible(false);
  linksSplitter->addWidget(half(QStringLiteral("Linki"), linkList, {addLinkButton, editLinkButton, deleteLinkButton}));
  linksSplitter->addWidget(half(QStringLiteral("Katalogi wirtualne (mapowane)"), virtPathList,
                         {addVirtPathButton, editVirtPathButton, deleteVirtPathButton}));

  auto* layout = new QVBoxLayout(serverLinksPage);
  layout->addWidget(TitleBar(QStringLiteral("Linki i katalogi wirtualne (mapowane)")));
  layout->addWidget(linksSplitter, 1);
  return serverLinksPage;
}

QTabWidget* MainWindowForm::BuildSettingsSection() {
  auto* tabs = Named(new QTabWidget, "settingsTabs");
  tabs->addTab(BuildServerMainPage(), QStringLiteral("Główne"));
  tabs->addTab(BuildServerOptionsPage(), QStringLiteral("Ustawienia"));
  tabs->addTab(BuildServerLinksPage(), QStringLiteral("Linki i katalogi wirtualne"));
  IPPage server = BuildIPPage("server", false, style());
  serverIpAccessPage = server.Page;
  serverIpAccessList = server.List;
  serverIpMaskBox = server.Box;
  serverNewMaskEdit = server.NewMask;
  serverAllowRadio = server.Allow;
  serverDenyRadio = server.Deny;
  serverAddMaskButton = server.Add;
  serverChangeMaskButton = server.Change;
  serverDeleteMaskButton = server.Remove;
  serverMaskUpButton = server.Up;
  serverMaskDownButton = server.Down;
  tabs->addTab(serverIpAccessPage, QStringLiteral("Dostęp IP"));
  return tabs;
}
