/*
 * Builds the activity tab: a checkable button above a six-column list of connections, both kept in
 * members of the form. BuildActivitySection makes the tab widget and calls BuildActivityPage for
 * its one page. The page also creates the ActivityRows index, which must come after the list
 * because it hooks into that list's model.
 */
#include "ui/main_window_form.h"

#include "ui/access_pages.h"
#include "ui/activity_rows.h"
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

QWidget* MainWindowForm::BuildActivityPage() {
  activityPage = Named(new QWidget, "activityPage");
  connectionEventsButton = Named(new QToolButton, "connectionEventsButton");
  // The caption doubles as state: MainWindow::toggleConnectionEvents compares it with this exact
  // text to decide whether to empty the list, so both places must change together.
  connectionEventsButton->setText(QStringLiteral("Informuj"));
  connectionEventsButton->setCheckable(true);
  connectionEventsButton->setMinimumWidth(90);
  // The order must match ActivityColumn in activity_rows.cpp, which writes cells by position;
  // JobSteps::SelectedConnection also reads the id from column 0.
  activityList = ReportList("activityList", {{QStringLiteral("ID"), 35},
                                         {QStringLiteral("Login"), 70},
                                         {QStringLiteral("Adres IP"), 95},
                                         {QStringLiteral("Ostatni rozkaz FTP"), 200},
                                         {QStringLiteral("Transfer"), 60},
                                         {QStringLiteral("Aktualny katalog"), 170}});

  // The list becomes this object's parent and deletes it, so nothing here has to.
  activityRows = new ActivityRows(activityList);

  auto* top = new QHBoxLayout;
  top->addWidget(connectionEventsButton);
  top->addStretch();
  auto* layout = new QVBoxLayout(activityPage);
  layout->addLayout(top);
  layout->addWidget(activityList, 1);
  return activityPage;
}

QTabWidget* MainWindowForm::BuildActivitySection() {
  auto* tabs = Named(new QTabWidget, "activityTabs");
  tabs->addTab(BuildActivityPage(), QStringLiteral("Aktywność"));
  return tabs;
}
