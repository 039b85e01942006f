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

IPPage BuildIPPage(const QString& holder, bool columnFillsList, QStyle* style) {
  IPPage c;
  c.Page = Named(new QWidget, holder + "IpAccessPage");
  c.List = ReportList(holder + "IpAccessList", {{QStringLiteral("Maska IP"), 237}});
  c.List->setFixedWidth(260);
  if (columnFillsList) c.List->header()->setStretchLastSection(true);
  c.Box = Named(new QGroupBox(QStringLiteral("Maska IP")), holder + "IpMaskBox");
  c.NewMask = Edit(holder + "NewMaskEdit", 150);
  c.Allow = Named(new QRadioButton(QStringLiteral("Przyznaj dostęp")), holder + "AllowRadio");
  c.Deny = Named(new QRadioButton(QStringLiteral("Odmów dostępu")), holder + "DenyRadio");
  c.Deny->setChecked(true);
  c.Add = Button(holder + "AddMaskButton", QStringLiteral("Dodaj"));
  c.Change = Button(holder + "ChangeMaskButton", QStringLiteral("Zmień"));
  c.Remove = Button(holder + "DeleteMaskButton", QStringLiteral("Usuń"));
  c.Up = IconButton(holder + "MaskUpButton", QStyle::SP_ArrowUp, QStringLiteral("Przesuń maskę w górę"), style);
  c.Down = IconButton(holder + "MaskDownButton", QStyle::SP_ArrowDown, QStringLiteral("Przesuń maskę w dół"), style);

  auto* mask = new QHBoxLayout;
  mask->addWidget(LabelFor(QStringLiteral("Nowa maska:"), c.NewMask));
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


DirPage BuildDirPage(const QString& holder, QStyle* style) {
  DirPage c;
  c.Page = Named(new QWidget, holder + "DirAccessPage");
  c.NewDir = Edit(holder + "NewDirEdit");
  c.SelectDir = FolderButton(holder + "SelectDirButton", QStringLiteral("Wybierz katalog"), style);
  c.Add = Button(holder + "AddDirButton", QStringLiteral("Dodaj"));
  c.Remove = Button(holder + "DeleteDirButton", QStringLiteral("Popraw/Usuń"));
  // The path column and the eight right columns (bits 0 to 7 of the rights) keep their widths:
  // a double click picks the right by its column.
  c.List = ReportList(holder + "DirAccessList", {{QStringLiteral("Katalog"), 300},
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
  entry->addWidget(LabelFor(QStringLiteral("Katalog:"), c.NewDir));
  entry->addWidget(c.NewDir, 1);
  entry->addWidget(c.SelectDir);
  entry->addWidget(c.Add);
  entry->addWidget(c.Remove);

  // The legend goes below the list, in two columns, so that the list keeps the page's whole
  // width: the folder and all eight rights are seen at the window's first size.
  const QString rights[] = {
      QStringLiteral("R - Odczyt plików"),      QStringLiteral("W - Zapis plików"),
      QStringLiteral("A - Dopisywanie do plików"), QStringLiteral("D - Usuwanie plików"),
      QStringLiteral("L - Listing katalogu"),   QStringLiteral("C - Tworzenie katalogów"),
      QStringLiteral("R - Usuwanie katalogów"), QStringLiteral("I - Rozpowszechnienie praw na podkatalogi"),
  };
  auto* legend = new QGridLayout;
  legend->setVerticalSpacing(0);
  legend->setHorizontalSpacing(24);
  legend->addWidget(Text(QStringLiteral("Legenda:")), 0, 0, 1, 2);
  for (int right = 0; right < 8; ++right) legend->addWidget(Text(rights[right]), 1 + right % 4, right / 4);
  legend->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(c.Page);
  layout->addWidget(TitleBar(QStringLiteral("Prawa do katalogów")));
  layout->addLayout(entry);
  layout->addWidget(c.List, 1);
  layout->addLayout(legend);
  return c;
}

// An edit followed by its label, a row of the option pages. The labels wrap, so that the pages
