/*
 * Builds the tabs of the groups section: the name page, the IP access page and the directory
 * rights page. The last two come from builders that return a struct of pointers, which
 * BuildGroupsSection copies into the form's members. MainWindow reaches the controls through those
 * members, for instance to clear them when the shown group goes.
 */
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

QWidget* MainWindowForm::BuildGroupMainPage() {
  groupMainPage = Named(new QWidget, "groupMainPage");
  groupNameEdit = Edit("groupNameEdit", 200);
  auto* name = new QHBoxLayout;
  // The label is made for a given edit, so the edit has to exist first.
  name->addWidget(LabelFor(QStringLiteral("Nazwa grupy: "), groupNameEdit));
  name->addWidget(groupNameEdit);
  name->addStretch();
  auto* layout = new QVBoxLayout(groupMainPage);
  layout->addWidget(TitleBar(QStringLiteral("Główne")));
  layout->addLayout(name);
  layout->addStretch();
  return groupMainPage;
}

QTabWidget* MainWindowForm::BuildGroupsSection() {
  auto* tabs = Named(new QTabWidget, "groupTabs");
  tabs->addTab(BuildGroupMainPage(), QStringLiteral("Główne"));
  IPPage group = BuildIPPage("group", true, style());
  // The struct only carries pointers and ends with this function, while the widgets live on. Code
  // elsewhere uses the members, so each one has to be set here.
  groupIpAccessPage = group.Page;
  groupIpAccessList = group.List;
  groupIpMaskBox = group.Box;
  groupNewMaskEdit = group.NewMask;
  groupAllowRadio = group.Allow;
  groupDenyRadio = group.Deny;
  groupAddMaskButton = group.Add;
  groupChangeMaskButton = group.Change;
  groupDeleteMaskButton = group.Remove;
  groupMaskUpButton = group.Up;
  groupMaskDownButton = group.Down;
  // The tab widget becomes the page's parent and deletes it along with the controls on it.
  tabs->addTab(groupIpAccessPage, QStringLiteral("Dostęp IP"));

  DirPage dirs = BuildDirPage("group", style());
  groupDirAccessPage = dirs.Page;
  groupNewDirEdit = dirs.NewDir;
  // The user cannot type a path here, but code can still set the text.
  groupNewDirEdit->setReadOnly(true);
  groupSelectDirButton = dirs.SelectDir;
  groupAddDirButton = dirs.Add;
  groupDeleteDirButton = dirs.Remove;
  groupDirAccessList = dirs.List;
  tabs->addTab(groupDirAccessPage, QStringLiteral("Prawa do katalogów"));
  return tabs;
}
