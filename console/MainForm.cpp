#include "MainForm.h"

#include "ImageLists.h"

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

namespace {

template <class W>
W* Named(W* object, const QString& name) {
  object->setObjectName(name);
  return object;
}

QLabel* Text(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* BoldText(const QString& text) {
  QLabel* label = Text(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// The raised bar at the top of a page that repeats its caption.
QLabel* TitleBar(const QString& text) {
  QLabel* bar = BoldText(text);
  bar->setAlignment(Qt::AlignCenter);
  bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
  bar->setAutoFillBackground(true);
  bar->setBackgroundRole(QPalette::Button);
  bar->setMinimumHeight(22);
  return bar;
}

// A zero width leaves the edit free to grow with its layout.
QLineEdit* Edit(const QString& name, int width = 0) {
  auto* edit = Named(new QLineEdit, name);
  if (width > 0) edit->setFixedWidth(width);
  return edit;
}

QPushButton* Button(const QString& name, const QString& text) {
  auto* button = Named(new QPushButton(text), name);
  button->setAutoDefault(false);
  return button;
}

QPushButton* IconButton(const QString& name, QStyle::StandardPixmap icon, QStyle* style) {
  auto* button = Named(new QPushButton, name);
  button->setAutoDefault(false);
  button->setIcon(style->standardIcon(icon));
  return button;
}

QToolButton* FolderButton(const QString& name, QStyle* style) {
  auto* button = Named(new QToolButton, name);
  button->setIcon(style->standardIcon(QStyle::SP_DirOpenIcon));
  return button;
}

QCheckBox* CheckBox(const QString& name, const QString& text) { return Named(new QCheckBox(text), name); }

QComboBox* DropDownList(const QString& name, const QStringList& items) {
  auto* list = Named(new QComboBox, name);
  list->addItems(items);
  return list;
}

struct Column {
  QString Caption;
  int Width;
};

// A read-only report list: whole rows, one at a time, columns in their fixed order.
QTreeWidget* ReportList(const QString& name, std::initializer_list<Column> columns) {
  auto* list = Named(new QTreeWidget, name);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setItemsExpandable(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setAllColumnsShowFocus(true);
  list->setSortingEnabled(false);
  list->setIconSize(QSize(16, 16));
  QStringList captions;
  for (const Column& column : columns) captions << column.Caption;
  list->setHeaderLabels(captions);
  QHeaderView* header = list->header();
  header->setSectionsClickable(false);
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(16);
  int index = 0;
  for (const Column& column : columns) list->setColumnWidth(index++, column.Width);
  return list;
}

QTreeWidget* NamesTree(const QString& name, const QString& rootText) {
  auto* tree = Named(new QTreeWidget, name);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setMouseTracking(true);  // hot tracking of the node under the mouse
  tree->setSortingEnabled(true);
  tree->sortByColumn(0, Qt::AscendingOrder);
  auto* root = new QTreeWidgetItem(tree, QStringList(rootText));
  root->setExpanded(true);
  return tree;
}

QVBoxLayout* Lines(const QStringList& lines) {
  auto* layout = new QVBoxLayout;
  layout->setSpacing(0);
  for (const QString& line : lines) layout->addWidget(Text(line));
  return layout;
}

// The pages of the server, the groups and the users share the layout of their IP lists and of
// their directory rules; only the names' middle letter (O, G, U) and a few details differ.
struct IPPage {
  QWidget* Page;
  QTreeWidget* List;
  QGroupBox* Box;
  QLineEdit* NewMask;
  QRadioButton* Allow;
  QRadioButton* Deny;
  QPushButton* Add;
  QPushButton* Change;
  QPushButton* Remove;
  QPushButton* Up;
  QPushButton* Down;
};

IPPage BuildIPPage(const QString& pageName, const QString& x, bool columnFillsList, QStyle* style) {
  IPPage c;
  c.Page = Named(new QWidget, pageName);
  c.List = ReportList("LV" + x + "IPAccess", {{QStringLiteral("Maska IP"), 237}});
  c.List->setFixedWidth(260);
  if (columnFillsList) c.List->header()->setStretchLastSection(true);
  c.Box = Named(new QGroupBox(QStringLiteral("Maska IP")), "GB" + x + "IPMask");
  c.NewMask = Edit("E" + x + "NewMask", 150);
  c.Allow = Named(new QRadioButton(QStringLiteral("Przyznaj dostęp")), "RB" + x + "Przyznaj");
  c.Deny = Named(new QRadioButton(QStringLiteral("Odmów dostępu")), "RB" + x + "Odmow");
  c.Deny->setChecked(true);
  c.Add = Button("BB" + x + "IPDodaj", QStringLiteral("Dodaj"));
  c.Change = Button("BB" + x + "IPZmien", QStringLiteral("Zmień"));
  c.Remove = Button("BB" + x + "IPUsun", QStringLiteral("Usuń"));
  c.Up = IconButton("BB" + x + "IPUp", QStyle::SP_ArrowUp, style);
  c.Down = IconButton("BB" + x + "IPDown", QStyle::SP_ArrowDown, style);

  auto* mask = new QHBoxLayout;
  mask->addWidget(Text(QStringLiteral("Nowa maska:")));
  mask->addWidget(c.NewMask);
  mask->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(c.Add);
  buttons->addWidget(c.Change);
  buttons->addWidget(c.Remove);
  buttons->addStretch();
  auto* box = new QVBoxLayout(c.Box);
  box->addLayout(mask);
  box->addWidget(c.Allow);
  box->addWidget(c.Deny);
  box->addLayout(buttons);
  box->addStretch();

  auto* arrows = new QVBoxLayout;
  arrows->addWidget(c.Up);
  arrows->addWidget(c.Down);
  arrows->addStretch();
  auto* lower = new QHBoxLayout;
  lower->addWidget(c.List);
  lower->addLayout(arrows);
  lower->addWidget(c.Box, 1);

  auto* layout = new QVBoxLayout(c.Page);
  layout->addWidget(TitleBar(QStringLiteral("Dostęp IP")));
  layout->addLayout(Lines({
      QStringLiteral("Tutaj możesz ustawić restrykcje dotyczące adresów IP klientów łączących się z vezudiem FTP."),
      QStringLiteral("Poprawna maska musi składać się z czterech części (oktetów) oddzielonych kropkami."),
      QStringLiteral("Każdy oktet może być zakresem liczb, zawierać gwiazdkę (*) oznaczającą dowolną liczbę lub"),
      QStringLiteral("zawierać znaki zapytania (?) oznaczające dowolną cyfrę."),
      QStringLiteral("Przykład: 15?.137-138.213.2*"),
      QStringLiteral(" - pierwszy oktet musi być liczbą od 150 do 159"),
      QStringLiteral(" - drugi oktet liczbą od 137 do 138"),
      QStringLiteral(" - trzeci liczbą 213"),
      QStringLiteral(" - a czwarty może być dowolną liczbą zaczynającą się od dwójki (samą dwójką też)"),
  }));
  layout->addLayout(lower, 1);
  return c;
}

struct DirPage {
  QWidget* Page;
  QLineEdit* NewDir;
  QToolButton* SelectDir;
  QPushButton* Add;
  QPushButton* Remove;
  QTreeWidget* List;
};

DirPage BuildDirPage(const QString& pageName, const QString& x, QStyle* style) {
  DirPage c;
  c.Page = Named(new QWidget, pageName);
  c.NewDir = Edit("E" + x + "NewDir");
  c.SelectDir = FolderButton("SB" + x + "SelectDir", style);
  c.Add = Button("BB" + x + "DirDodaj", QStringLiteral("Dodaj"));
  c.Remove = Button("BB" + x + "DirUsun", QStringLiteral("Popraw/Usuń"));
  // The path column and the eight right columns (bits 0 to 7 of the rights) keep their widths:
  // a double click picks the right by its column.
  c.List = ReportList("LV" + x + "DirAccess", {{QStringLiteral("Katalog"), 300},
                                                {QStringLiteral("R"), 20},
                                                {QStringLiteral("W"), 20},
                                                {QStringLiteral("A"), 20},
                                                {QStringLiteral("D"), 20},
                                                {QStringLiteral("L"), 20},
                                                {QStringLiteral("C"), 20},
                                                {QStringLiteral("R"), 20},
                                                {QStringLiteral("I"), 20}});
  QHeaderView* header = c.List->header();
  for (int column = 0; column < header->count(); ++column) header->setSectionResizeMode(column, QHeaderView::Fixed);
  for (int column = 1; column < header->count(); ++column)
    c.List->headerItem()->setTextAlignment(column, Qt::AlignCenter);

  auto* entry = new QHBoxLayout;
  entry->addWidget(Text(QStringLiteral("Katalog:")));
  entry->addWidget(c.NewDir, 1);
  entry->addWidget(c.SelectDir);
  entry->addWidget(c.Add);
  entry->addWidget(c.Remove);

  QVBoxLayout* legend = Lines({
      QStringLiteral("Legenda:"),
      QStringLiteral("R - Odczyt plików"),
      QStringLiteral("W - Zapis plików"),
      QStringLiteral("A - Dopisywanie do plików"),
      QStringLiteral("D - Usuwanie plików"),
      QStringLiteral("L - Listing katalogu"),
      QStringLiteral("C - Tworzenie katalogów"),
      QStringLiteral("R - Usuwanie katalogów"),
      QStringLiteral("I - Rozpowszechnienie praw na podkatalogi"),
  });
  legend->addStretch();
  auto* lower = new QHBoxLayout;
  lower->addWidget(c.List, 1);
  lower->addLayout(legend);

  auto* layout = new QVBoxLayout(c.Page);
  layout->addWidget(TitleBar(QStringLiteral("Prawa do katalogów")));
  layout->addLayout(entry);
  layout->addLayout(lower, 1);
  return c;
}

// An edit followed by its label, a row of the option pages. The labels wrap, so that the pages
// still fit beside the tree panel.
void AddEditRow(QGridLayout* grid, QLineEdit* edit, const QString& label) {
  const int row = grid->rowCount();
  QLabel* text = Text(label);
  text->setWordWrap(true);
  text->setBuddy(edit);  // messages about the edit name it by its label
  grid->addWidget(edit, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(text, row, 1);
}

}  // namespace

TFMainForm::TFMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("FMain");
  setWindowTitle(QStringLiteral("Vortan FTP Vezudi Monitor"));
  setWindowIcon(ImageLists::Menu(ImageLists::MenuTray));
  resize(810, 640);
  if (QScreen* desktop = screen()) move(desktop->availableGeometry().center() - rect().center());

  BuildMenus();
  BuildToolBars();
  BuildPanels();
  BuildStatusBar();
  BuildTray();

  TAdditionalJobs = Named(new QTimer(this), "TAdditionalJobs");
  TAdditionalJobs->setInterval(200);
}

void TFMainForm::BuildMenus() {
  MMMain = Named(new QMenuBar(this), "MMMain");
  setMenuBar(MMMain);
  auto item = [](QMenu* menu, const char* name, const QString& text, const QKeySequence& shortcut = {}) {
    QAction* action = Named(menu->addAction(text), name);
    action->setShortcut(shortcut);
    return action;
  };
  using ImageLists::Menu;

  MIAdministracja = Named(MMMain->addMenu(QStringLiteral("Administracja")), "MIAdministracja");
  MIPolacz = item(MIAdministracja, "MIPolacz", QStringLiteral("Połącz"), QKeySequence(Qt::CTRL | Qt::Key_C));
  MIPolacz->setIcon(Menu(ImageLists::MenuConnect));
  MIRozlacz = item(MIAdministracja, "MIRozlacz", QStringLiteral("Rozłącz"), QKeySequence(Qt::CTRL | Qt::Key_D));
  MIRozlacz->setIcon(Menu(ImageLists::MenuDisconnect));
  MIAdministracja->addSeparator();
  MIZapiszdopamieci =
      item(MIAdministracja, "MIZapiszdopamieci", QStringLiteral("Zapisz zmiany"), QKeySequence(Qt::CTRL | Qt::Key_S));
  MIZapiszdopamieci->setIcon(Menu(ImageLists::MenuSaveToMemory));
  MIZapisztrwale = item(MIAdministracja, "MIZapisztrwale", QStringLiteral("Zapisz trwale"));
  MIZapisztrwale->setIcon(Menu(ImageLists::MenuSavePermanently));
  MIAdministracja->addSeparator();
  MIInstalujusluge = item(MIAdministracja, "MIInstalujusluge", QStringLiteral("Instaluj jako usługę systemd"));
  MIOdinstalujusluge = item(MIAdministracja, "MIOdinstalujusluge", QStringLiteral("Odinstaluj usługę"));
  MIAdministracja->addSeparator();
  MIZakoncz = item(MIAdministracja, "MIZakoncz", QStringLiteral("Zakończ program"));

  MIWidok = Named(MMMain->addMenu(QStringLiteral("Widok")), "MIWidok");
  MIUstawienia = item(MIWidok, "MIUstawienia", QStringLiteral("Ustawienia"), QKeySequence(Qt::Key_F5));
  MIAktywnosc = item(MIWidok, "MIAktywnosc", QStringLiteral("Aktywność"), QKeySequence(Qt::Key_F6));
  MIGrupy = item(MIWidok, "MIGrupy", QStringLiteral("Grupy"), QKeySequence(Qt::Key_F7));
  MIUzytkownicy = item(MIWidok, "MIUzytkownicy", QStringLiteral("Użytkownicy"), QKeySequence(Qt::Key_F8));
  MIWidok->addSeparator();
  MIIkonawtrayu = item(MIWidok, "MIIkonawtrayu", QStringLiteral("Ikona w trayu"));
  MIIkonawtrayu->setCheckable(true);
  MIIkonawtrayu->setChecked(true);

  MIGrupaUzytkownik = Named(MMMain->addMenu(QStringLiteral("Grupa/Użytkownik")), "MIGrupaUzytkownik");
  MIDodajgrupe =
      item(MIGrupaUzytkownik, "MIDodajgrupe", QStringLiteral("Dodaj grupę"), QKeySequence(Qt::CTRL | Qt::Key_A));
  MIDodajgrupe->setIcon(Menu(ImageLists::MenuAddGroup));
  MIUsungrupe = item(MIGrupaUzytkownik, "MIUsungrupe", QStringLiteral("Usuń grupę"));
  MIUsungrupe->setIcon(Menu(ImageLists::MenuDeleteGroup));
  MIGrupaUzytkownik->addSeparator();
  MIDodajuzytkownika = item(MIGrupaUzytkownik, "MIDodajuzytkownika", QStringLiteral("Dodaj użytkownika"),
                            QKeySequence(Qt::CTRL | Qt::Key_U));
  MIDodajuzytkownika->setIcon(Menu(ImageLists::MenuAddUser));
  MIUsunuzytkownika = item(MIGrupaUzytkownik, "MIUsunuzytkownika", QStringLiteral("Usuń użytkownika"));
  MIUsunuzytkownika->setIcon(Menu(ImageLists::MenuDeleteUser));

  MIPomoc = Named(MMMain->addMenu(QStringLiteral("Pomoc")), "MIPomoc");
  MIPlikpomocy = item(MIPomoc, "MIPlikpomocy", QStringLiteral("Plik pomocy"), QKeySequence(Qt::Key_F1));
  MIPlikpomocy->setIcon(Menu(ImageLists::MenuHelp));
  MIPlikpomocy->setEnabled(false);
  MIPomoc->addSeparator();
  MIOprogramie = item(MIPomoc, "MIOprogramie", QStringLiteral("O programie..."));
  MIOprogramie->setIcon(Menu(ImageLists::MenuAbout));
}

void TFMainForm::BuildToolBars() {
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

  TBMain = toolBar("TBMain", 41, 32);
  TBMainGroup = Named(new QButtonGroup(this), "TBMainGroup");
  TBMainGroup->setExclusive(true);
  auto section = [this](const char* name, const QString& caption, int number) {
    QToolButton* button = Named(new QToolButton, name);
    button->setText(caption);
    button->setIcon(ImageLists::Section(number - 1));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCheckable(true);
    TBMainGroup->addButton(button, number);
    TBMain->addWidget(button);
    return button;
  };
  TBUstawienia = section("TBUstawienia", QStringLiteral("Ustawienia"), 1);
  TBAktywnosc = section("TBAktywnosc", QStringLiteral("Aktywność"), 2);
  TBGrupy = section("TBGrupy", QStringLiteral("Grupy"), 3);
  TBUzytkownicy = section("TBUzytkownicy", QStringLiteral("Użytkownicy"), 4);
  TBUstawienia->setChecked(true);

  addToolBarBreak(Qt::TopToolBarArea);
  TBSecond = toolBar("TBSecond", 29, 16);
  auto command = [this](const char* name, const QString& hint, int image) {
    QToolButton* button = Named(new QToolButton, name);
    button->setToolTip(hint);
    button->setIcon(ImageLists::Menu(image));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    TBSecond->addWidget(button);
    return button;
  };
  TBPolacz = command("TBPolacz", QStringLiteral("Połącz z vezudiem"), ImageLists::MenuConnect);
  TBRozlacz = command("TBRozlacz", QStringLiteral("Rozłącz"), ImageLists::MenuDisconnect);
  TBSecond->addSeparator();
  TBZapiszdopamieci = command("TBZapiszdopamieci", QStringLiteral("Zapisz zmiany"), ImageLists::MenuSaveToMemory);
  TBZapisztrwale = command("TBZapisztrwale", QStringLiteral("Zapisz trwale"), ImageLists::MenuSavePermanently);
  TBSecond->addSeparator();
  TBAddGroup = command("TBAddGroup", QStringLiteral("Dodaj grupę"), ImageLists::MenuAddGroup);
  TBDelGroup = command("TBDelGroup", QStringLiteral("Usuń grupę"), ImageLists::MenuDeleteGroup);
  TBSecond->addSeparator();
  TBAddUser = command("TBAddUser", QStringLiteral("Dodaj użytkownika"), ImageLists::MenuAddUser);
  TBDelUser = command("TBDelUser", QStringLiteral("Usuń użytkownika"), ImageLists::MenuDeleteUser);
  TBSecond->addSeparator();
  TBPomoc = command("TBPomoc", QStringLiteral("Otwórz plik pomocy"), ImageLists::MenuHelp);
  TBPomoc->setEnabled(false);
  TBOprogramie = command("TBOprogramie", QStringLiteral("O programie..."), ImageLists::MenuAbout);
}

void TFMainForm::BuildPanels() {
  PLeft = Named(new QWidget, "PLeft");
  GNames = NamesTree("GNames", QStringLiteral("Grupy"));
  UNames = NamesTree("UNames", QStringLiteral("Użytkownicy"));
  UNames->hide();
  auto* names = new QVBoxLayout(PLeft);
  names->setContentsMargins(0, 0, 0, 0);
  names->addWidget(GNames);
  names->addWidget(UNames);

  PRight = Named(new QWidget, "PRight");
  PCMain = Named(new QTabWidget, "PCMain");
  PCMain->addTab(BuildServerMainPage(), QStringLiteral("Główne"));
  PCMain->addTab(BuildServerOptionsPage(), QStringLiteral("Ustawienia"));
  PCMain->addTab(BuildServerLinksPage(), QStringLiteral("Linki i katalogi wirtualne"));

  IPPage server = BuildIPPage("TSDostepIP", "O", false, style());
  TSDostepIP = server.Page;
  LVOIPAccess = server.List;
  GBOIPMask = server.Box;
  EONewMask = server.NewMask;
  RBOPrzyznaj = server.Allow;
  RBOOdmow = server.Deny;
  BBOIPDodaj = server.Add;
  BBOIPZmien = server.Change;
  BBOIPUsun = server.Remove;
  BBOIPUp = server.Up;
  BBOIPDown = server.Down;
  PCMain->addTab(TSDostepIP, QStringLiteral("Dostęp IP"));

  PCMain->addTab(BuildActivityPage(), QStringLiteral("Aktywność"));
  PCMain->addTab(BuildGroupMainPage(), QStringLiteral("Główne"));

  IPPage group = BuildIPPage("TSGDostepIP", "G", true, style());
  TSGDostepIP = group.Page;
  LVGIPAccess = group.List;
  GBGIPMask = group.Box;
  EGNewMask = group.NewMask;
  RBGPrzyznaj = group.Allow;
  RBGOdmow = group.Deny;
  BBGIPDodaj = group.Add;
  BBGIPZmien = group.Change;
  BBGIPUsun = group.Remove;
  BBGIPUp = group.Up;
  BBGIPDown = group.Down;
  PCMain->addTab(TSGDostepIP, QStringLiteral("Dostęp IP"));

  DirPage groupDirs = BuildDirPage("TSGPrawa", "G", style());
  TSGPrawa = groupDirs.Page;
  EGNewDir = groupDirs.NewDir;
  EGNewDir->setReadOnly(true);
  SBGSelectDir = groupDirs.SelectDir;
  BBGDirDodaj = groupDirs.Add;
  BBGDirUsun = groupDirs.Remove;
  LVGDirAccess = groupDirs.List;
  PCMain->addTab(TSGPrawa, QStringLiteral("Prawa do katalogów"));

  PCMain->addTab(BuildUserMainPage(), QStringLiteral("Główne"));

  IPPage user = BuildIPPage("TSUDostepIP", "U", true, style());
  TSUDostepIP = user.Page;
  LVUIPAccess = user.List;
  GBUIPMask = user.Box;
  EUNewMask = user.NewMask;
  RBUPrzyznaj = user.Allow;
  RBUOdmow = user.Deny;
  BBUIPDodaj = user.Add;
  BBUIPZmien = user.Change;
  BBUIPUsun = user.Remove;
  BBUIPUp = user.Up;
  BBUIPDown = user.Down;
  PCMain->addTab(TSUDostepIP, QStringLiteral("Dostęp IP"));

  DirPage userDirs = BuildDirPage("TSUPrawa", "U", style());
  TSUPrawa = userDirs.Page;
  EUNewDir = userDirs.NewDir;
  SBUSelectDir = userDirs.SelectDir;
  BBUDirDodaj = userDirs.Add;
  BBUDirUsun = userDirs.Remove;
  LVUDirAccess = userDirs.List;
  PCMain->addTab(TSUPrawa, QStringLiteral("Prawa do katalogów"));

  PBottom = Named(new QWidget, "PBottom");
  PBottom->setFixedHeight(41);
  BBZapiszdopamieci = Button("BBZapiszdopamieci", QStringLiteral("Zapisz do pamięci vezudia"));
  BBZapisztrwale = Button("BBZapisztrwale", QStringLiteral("Zapisz trwale"));
  auto* save = new QHBoxLayout(PBottom);
  save->setContentsMargins(6, 4, 6, 4);
  save->addStretch();
  save->addWidget(BBZapiszdopamieci);
  save->addWidget(BBZapisztrwale);

  auto* right = new QVBoxLayout(PRight);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  right->addWidget(PCMain, 1);
  right->addWidget(PBottom);

  SMain = Named(new QSplitter(Qt::Horizontal), "SMain");
  SMain->setHandleWidth(5);
  SMain->setChildrenCollapsible(false);
  SMain->addWidget(PLeft);
  SMain->addWidget(PRight);
  SMain->setStretchFactor(0, 0);
  SMain->setStretchFactor(1, 1);
  SMain->setSizes({150, width() - 155});
  // Hiding the panel hides the splitter's handle with it.
  PLeft->hide();
  setCentralWidget(SMain);
}

QWidget* TFMainForm::BuildServerMainPage() {
  TSGlowne = Named(new QWidget, "TSGlowne");

  GBSZarzadzanie = Named(new QGroupBox(QStringLiteral("Zarządzanie")), "GBSZarzadzanie");
  ESServerName = Edit("ESServerName", 200);
  ESIP = Edit("ESIP", 120);
  ESPort = Edit("ESPort", 60);
  CBSAutoStart = CheckBox("CBSAutoStart", QStringLiteral("Startuj razem z vezudiem administracyjnym"));
  CBSDataLocation = DropDownList("CBSDataLocation", {QStringLiteral("Plik INI"), QStringLiteral("Rejestr systemowy")});
  BBSStart = Button("BBSStart", QStringLiteral("Start"));
  BBSOnline = Button("BBSOnline", QStringLiteral("Online"));
  auto stopAfter = [](const char* name, const QString& text) {
    QToolButton* button = Named(new QToolButton, name);
    button->setText(text);
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
  };
  SBSStopAfterTransfers = stopAfter("SBSStopAfterTransfers", QStringLiteral("Zatrzymaj, gdy zakończą się transfery"));
  SBSStopAfterLogoff = stopAfter("SBSStopAfterLogoff", QStringLiteral("Zatrzymaj, gdy się wszyscy wylogują"));
  ISState = Named(new QLabel, "ISState");
  ISState->setPixmap(ImageLists::State(ImageLists::StateRed));
  ISState->setFixedSize(32, 32);
  LSOpis = Named(BoldText(QString()), "LSOpis");

  auto* identity = new QGridLayout;
  identity->addWidget(Text(QStringLiteral("Nazwa vezudia:")), 0, 0);
  identity->addWidget(ESServerName, 0, 1, Qt::AlignLeft);
  identity->addWidget(Text(QStringLiteral("Adres IP:")), 1, 0);
  identity->addWidget(ESIP, 1, 1, Qt::AlignLeft);
  identity->addWidget(Text(QStringLiteral("Port:")), 2, 0);
  identity->addWidget(ESPort, 2, 1, Qt::AlignLeft);
  identity->addWidget(CBSAutoStart, 3, 0, 1, 2);
  identity->addWidget(Text(QStringLiteral("Zapisuj ustawienia w:")), 4, 0);
  identity->addWidget(CBSDataLocation, 4, 1, Qt::AlignLeft);

  auto* startOnline = new QHBoxLayout;
  startOnline->addWidget(BBSStart);
  startOnline->addWidget(BBSOnline);
  auto* state = new QHBoxLayout;
  state->addWidget(ISState);
  state->addWidget(LSOpis, 1);
  auto* control = new QVBoxLayout;
  control->addLayout(startOnline);
  control->addWidget(SBSStopAfterTransfers);
  control->addWidget(SBSStopAfterLogoff);
  control->addLayout(state);
  control->addStretch();

  auto* management = new QHBoxLayout(GBSZarzadzanie);
  management->addLayout(identity);
  management->addSpacing(12);
  management->addLayout(control, 1);

  GBSLog = Named(new QGroupBox(QStringLiteral("Plik dziennika (log)")), "GBSLog");
  CBSLogEnabled = CheckBox("CBSLogEnabled", QStringLiteral("używaj pliku dziennika"));
  ESLogFile = Edit("ESLogFile");
  SBSLogDir = FolderButton("SBSLogDir", style());
  CBSLogInfo0 = CheckBox("CBSLogInfo0", QStringLiteral("Informacje ogólne"));
  CBSLogInfo1 = CheckBox("CBSLogInfo1", QStringLiteral("Informacje o transferach"));
  CBSLogInfo2 = CheckBox("CBSLogInfo2", QStringLiteral("Przychodzące komendy FTP"));
  CBSLogInfo3 = CheckBox("CBSLogInfo3", QStringLiteral("Wysyłane odpowiedzi FTP"));
  CBSLogRotation = DropDownList("CBSLogRotation", {QStringLiteral("Nigdy"), QStringLiteral("Rocznie"),
                                                   QStringLiteral("Miesięcznie"), QStringLiteral("Tygodniowo"),
                                                   QStringLiteral("Dziennie")});

  auto* path = new QHBoxLayout;
  path->addWidget(Text(QStringLiteral("Ścieżka do pliku:")));
  path->addWidget(ESLogFile, 1);
  path->addWidget(SBSLogDir);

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
  rotation->addWidget(Text(QStringLiteral("Rotacja pliku logu:")));
  rotation->addWidget(CBSLogRotation);
  rotation->addStretch();
  auto* contents = new QVBoxLayout;
  contents->setSpacing(2);
  contents->addWidget(Text(QStringLiteral("Co należy zapisywać w logu:")));
  contents->addWidget(CBSLogInfo0);
  contents->addWidget(CBSLogInfo1);
  contents->addWidget(CBSLogInfo2);
  contents->addWidget(CBSLogInfo3);
  contents->addSpacing(4);
  contents->addLayout(rotation);

  auto* details = new QHBoxLayout;
  details->addLayout(notes, 1);
  details->addSpacing(12);
  details->addLayout(contents);

  auto* log = new QVBoxLayout(GBSLog);
  log->addWidget(CBSLogEnabled);
  log->addLayout(path);
  log->addLayout(details);

  auto* layout = new QVBoxLayout(TSGlowne);
  layout->addWidget(TitleBar(QStringLiteral("Główne")));
  layout->addWidget(GBSZarzadzanie);
  layout->addWidget(GBSLog);
  layout->addStretch();
  return TSGlowne;
}

QWidget* TFMainForm::BuildServerOptionsPage() {
  TSUstawienia = Named(new QWidget, "TSUstawienia");
  CBOAllowAnonymous = CheckBox("CBOAllowAnonymous", QStringLiteral("Pozwolenie na anonimowy dostęp do vezudia"));
  CBOProtectPasswords = CheckBox("CBOProtectPasswords",
                                 QStringLiteral("Szyfruj hasła użytkowników w pliku/rejestrze (UWAGA! Operacja "
                                                "nieodwracalna! Przeczytaj Poradnik Administratora)"));
  CBOProtectPasswords->setEnabled(false);
  CBOProtectPasswords->hide();
  EOMaxUsers = Edit("EOMaxUsers", 80);
  EOMaxDownSpeed = Edit("EOMaxDownSpeed", 80);
  EOMaxUpSpeed = Edit("EOMaxUpSpeed", 80);
  EOSessionTimeOut = Edit("EOSessionTimeOut", 80);
  CBOAllowPasv = CheckBox("CBOAllowPasv", QStringLiteral("Pozwolenie na użycie komendy PASV przez klienta"));
  EOPasvIP = Edit("EOPasvIP", 120);
  EOLowPasvPort = Edit("EOLowPasvPort", 80);
  EOHighPasvPort = Edit("EOHighPasvPort", 80);
  EOListingMask = Edit("EOListingMask", 80);
  EOListingMask->setMaxLength(9);
  EOSystReply = Edit("EOSystReply", 120);

  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  grid->addWidget(CBOAllowAnonymous, 0, 0, 1, 2);
  grid->addWidget(CBOProtectPasswords, 1, 0, 1, 2);
  AddEditRow(grid, EOMaxUsers, QStringLiteral("Maksymalna ilość klientów podłączonych jednocześnie; 0 - bez limitu"));
  AddEditRow(grid, EOMaxDownSpeed, QStringLiteral("Maksymalna przepustowość w kierunku do klientów; 0 - bez limitu"));
  AddEditRow(grid, EOMaxUpSpeed, QStringLiteral("Maksymalna przepustowość w kierunku od klientów; 0 - bez limitu"));
  AddEditRow(grid, EOSessionTimeOut,
             QStringLiteral("Limit czasu sesji, aktywny w czasie, gdy klient jest połączony, lecz niezalogowany; 0 - "
                            "bez limitu"));
  grid->addWidget(CBOAllowPasv, grid->rowCount(), 0, 1, 2);
  AddEditRow(grid, EOPasvIP,
             QStringLiteral("IP używane w odpowiedzi na komendę PASV; zostaw puste, aby użyć IP, z którym połączył "
                            "się klient"));
  AddEditRow(grid, EOLowPasvPort, QStringLiteral("Najniższy port używany w odpowiedzi na komendę PASV"));
  AddEditRow(grid, EOHighPasvPort, QStringLiteral("Najwyższy port używany w odpowiedzi na komendę PASV"));
  AddEditRow(grid, EOListingMask, QStringLiteral("Maska praw używana podczas wysyłania listingu katalogu"));
  AddEditRow(grid, EOSystReply, QStringLiteral("Odpowiedź na komendę SYST"));

  auto* layout = new QVBoxLayout(TSUstawienia);
  layout->addWidget(TitleBar(QStringLiteral("Ustawienia")));
  layout->addLayout(grid);
  layout->addStretch();
  return TSUstawienia;
}

QWidget* TFMainForm::BuildServerLinksPage() {
  TSLinki = Named(new QWidget, "TSLinki");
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

  LVLinks = ReportList("LVLinks", {{QStringLiteral("Nazwa"), 110},
                                   {QStringLiteral("Położenie"), 260},
                                   {QStringLiteral("Miejsce docelowe"), 260}});
  BBAddLink = Button("BBAddLink", QStringLiteral("Dodaj link"));
  BBEditLink = Button("BBEditLink", QStringLiteral("Edytuj"));
  BBDeleteLink = Button("BBDeleteLink", QStringLiteral("Usuń"));
  LVVirtPaths = ReportList("LVVirtPaths", {{QStringLiteral("Nazwa"), 110},
                                           {QStringLiteral("Położenie"), 260},
                                           {QStringLiteral("Katalog mapowany"), 260}});
  BBAddVirtPath = Button("BBAddVirtPath", QStringLiteral("Dodaj katalog"));
  BBEditVirtPath = Button("BBEditVirtPath", QStringLiteral("Edytuj"));
  BBDeleteVirtPath = Button("BBDeleteVirtPath", QStringLiteral("Usuń"));

  SLinks = Named(new QSplitter(Qt::Vertical), "SLinks");
  SLinks->setChildrenCollapsible(false);
  SLinks->addWidget(half(QStringLiteral("Linki"), LVLinks, {BBAddLink, BBEditLink, BBDeleteLink}));
  SLinks->addWidget(half(QStringLiteral("Katalogi wirtualne (mapowane)"), LVVirtPaths,
                         {BBAddVirtPath, BBEditVirtPath, BBDeleteVirtPath}));

  auto* layout = new QVBoxLayout(TSLinki);
  layout->addWidget(TitleBar(QStringLiteral("Linki i katalogi wirtualne (mapowane)")));
  layout->addWidget(SLinks, 1);
  return TSLinki;
}

QWidget* TFMainForm::BuildActivityPage() {
  TSAktywnosc = Named(new QWidget, "TSAktywnosc");
  SBConnsInform = Named(new QToolButton, "SBConnsInform");
  SBConnsInform->setText(QStringLiteral("Informuj"));
  SBConnsInform->setCheckable(true);
  SBConnsInform->setMinimumWidth(90);
  LVActivity = ReportList("LVActivity", {{QStringLiteral("ID"), 35},
                                         {QStringLiteral("Login"), 70},
                                         {QStringLiteral("Adres IP"), 95},
                                         {QStringLiteral("Ostatni rozkaz FTP"), 200},
                                         {QStringLiteral("Transfer"), 60},
                                         {QStringLiteral("Aktualny katalog"), 170}});

  auto* top = new QHBoxLayout;
  top->addWidget(SBConnsInform);
  top->addStretch();
  auto* layout = new QVBoxLayout(TSAktywnosc);
  layout->addLayout(top);
  layout->addWidget(LVActivity, 1);
  return TSAktywnosc;
}

QWidget* TFMainForm::BuildGroupMainPage() {
  TSGGlowne = Named(new QWidget, "TSGGlowne");
  EGName = Edit("EGName", 200);
  auto* name = new QHBoxLayout;
  name->addWidget(Text(QStringLiteral("Nazwa grupy: ")));
  name->addWidget(EGName);
  name->addStretch();
  auto* layout = new QVBoxLayout(TSGGlowne);
  layout->addWidget(TitleBar(QStringLiteral("Główne")));
  layout->addLayout(name);
  layout->addStretch();
  return TSGGlowne;
}

QWidget* TFMainForm::BuildUserMainPage() {
  TSUGlowne = Named(new QWidget, "TSUGlowne");
  EULogin = Edit("EULogin", 200);
  EUPassword = Edit("EUPassword", 200);
  EUPassword->setEchoMode(QLineEdit::Password);
  EUStartPath = Edit("EUStartPath");
  EUStartPath->setReadOnly(true);
  BBUSelectStartPath = IconButton("BBUSelectStartPath", QStyle::SP_DirOpenIcon, style());
  CBULockInStartPath =
      CheckBox("CBULockInStartPath", QStringLiteral("Nie zezwalaj na wyjście ponad katalog startowy"));
  EUGroups = Edit("EUGroups");
  EUGroups->setReadOnly(true);
  BBUSelectGroups = Button("BBUSelectGroups", QStringLiteral("..."));
  BBUSelectGroups->setFixedWidth(BBUSelectStartPath->sizeHint().width());
  CBUDisabled = CheckBox("CBUDisabled", QStringLiteral("Użytkownik jest zablokowany"));
  CBUHideHidden = CheckBox("CBUHideHidden", QStringLiteral("Nie wyświetlaj plików/katalogów ukrytych"));
  CBULoginCaseSensitive =
      CheckBox("CBULoginCaseSensitive", QStringLiteral("Podczas logowania uwzględniaj wielkość liter w loginie"));
  EUMaxUsers = Edit("EUMaxUsers", 80);
  EUMaxUsersPerIP = Edit("EUMaxUsersPerIP", 80);
  EUMaxDownSpeed = Edit("EUMaxDownSpeed", 80);
  EUMaxUpSpeed = Edit("EUMaxUpSpeed", 80);
  EUSessionTimeOut = Edit("EUSessionTimeOut", 80);
  EUIdleTimeOut = Edit("EUIdleTimeOut", 80);

  auto* account = new QGridLayout;
  account->setColumnStretch(1, 1);
  account->addWidget(Text(QStringLiteral("Login:")), 0, 0);
  account->addWidget(EULogin, 0, 1, 1, 2, Qt::AlignLeft);
  account->addWidget(Text(QStringLiteral("Hasło:")), 1, 0);
  account->addWidget(EUPassword, 1, 1, 1, 2, Qt::AlignLeft);
  account->addWidget(Text(QStringLiteral("Katalog startowy")), 2, 0);
  account->addWidget(EUStartPath, 2, 1);
  account->addWidget(BBUSelectStartPath, 2, 2);
  account->addWidget(CBULockInStartPath, 3, 1, 1, 2);
  account->addWidget(Text(QStringLiteral("Grupy, do których należy użytkownik:")), 4, 0);
  account->addWidget(EUGroups, 4, 1);
  account->addWidget(BBUSelectGroups, 4, 2);
  account->addWidget(CBUDisabled, 5, 0, 1, 3);
  account->addWidget(CBUHideHidden, 6, 0, 1, 3);
  account->addWidget(CBULoginCaseSensitive, 7, 0, 1, 3);

  auto* limits = new QGridLayout;
  limits->setColumnStretch(1, 1);
  AddEditRow(limits, EUMaxUsers, QStringLiteral("Maksymalna ilość połączeń użytkownika; 0 - bez limitu"));
  AddEditRow(limits, EUMaxUsersPerIP,
             QStringLiteral("Maksymalna ilość połączeń użytkownika z tego samego IP; 0 - bez limitu"));
  AddEditRow(limits, EUMaxDownSpeed,
             QStringLiteral("Maksymalna przepustowość w kierunku do użytkownika; 0 - bez limitu"));
  AddEditRow(limits, EUMaxUpSpeed, QStringLiteral("Maksymalna przepustowość w kierunku od użytkownika; 0 - bez limitu"));
  AddEditRow(limits, EUSessionTimeOut, QStringLiteral("Limit czasu sesji; 0 - bez limitu"));
  AddEditRow(limits, EUIdleTimeOut,
             QStringLiteral("Limit czasu przerwy między rozkazami protokolu FTP (wyłączony w czasie transferu); 0 - "
                            "bez limitu"));

  auto* layout = new QVBoxLayout(TSUGlowne);
  layout->addWidget(TitleBar(QStringLiteral("Główne")));
  layout->addLayout(account);
  layout->addSpacing(6);
  layout->addLayout(limits);
  layout->addStretch();
  return TSUGlowne;
}

void TFMainForm::BuildStatusBar() {
  SBMain = Named(new QStatusBar(this), "SBMain");
  setStatusBar(SBMain);
  const int widths[4] = {150, 70, 120, 50};
  for (int panel = 0; panel < 4; ++panel) {
    QLabel* label = Named(new QLabel, QStringLiteral("SBMainPanel%1").arg(panel));
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(widths[panel]);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SBMain->addWidget(label);
    StatusPanel[panel] = label;
  }
}

void TFMainForm::BuildTray() {
  PMTray = Named(new QMenu(this), "PMTray");
  MIPokazokno = Named(PMTray->addAction(QStringLiteral("Pokaż okno")), "MIPokazokno");
  PMTray->setDefaultAction(MIPokazokno);  // drawn bold, as the entry a double click would choose
  PMTray->addSeparator();
  MIStart = Named(PMTray->addAction(QStringLiteral("Start")), "MIStart");
  MIOnline = Named(PMTray->addAction(QStringLiteral("Online")), "MIOnline");
  AGStopAfter = Named(new QActionGroup(this), "AGStopAfter");
  AGStopAfter->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  MIStopAfterTransfers =
      Named(PMTray->addAction(QStringLiteral("Zatrzymaj, gdy zakończą się transfery")), "MIStopAfterTransfers");
  MIStopAfterLogoff =
      Named(PMTray->addAction(QStringLiteral("Zatrzymaj, gdy się wszyscy wylogują")), "MIStopAfterLogoff");
  for (QAction* stopAfter : {MIStopAfterTransfers, MIStopAfterLogoff}) {
    stopAfter->setCheckable(true);
    AGStopAfter->addAction(stopAfter);
  }
  PMTray->addSeparator();
  MIZakoncz2 = Named(PMTray->addAction(QStringLiteral("Zakończ")), "MIZakoncz2");

  TIMain = Named(new QSystemTrayIcon(this), "TIMain");
  TIMain->setIcon(ImageLists::Menu(ImageLists::MenuTray));
  TIMain->setToolTip(QStringLiteral("Vortan FTP Vezudi"));
  TIMain->setContextMenu(PMTray);
  if (QSystemTrayIcon::isSystemTrayAvailable()) TIMain->show();

  PMActivity = Named(new QMenu(this), "PMActivity");
  MIOdlaczklienta = Named(PMActivity->addAction(QStringLiteral("Odłącz klienta")), "MIOdlaczklienta");
}
