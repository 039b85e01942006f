#pragma once
// The main window against a scripted daemon: what every window test starts from.
#include "fake_daemon.h"
#include "jobs/job_thread.h"
#include "model/config_records.h"
#include "scripted_prompts.h"
#include "ui/about_dialog.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "ui/record_items.h"
#include "ui/window_states.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <algorithm>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>


inline QWidget* Widget(MainWindow& window, const char* name) { return window.findChild<QWidget*>(name); }
inline QAction* Action(MainWindow& window, const char* name) { return window.findChild<QAction*>(name); }

inline bool Enabled(MainWindow& window, const char* name) {
  if (QAction* action = Action(window, name)) return action->isEnabled();
  QWidget* widget = Widget(window, name);
  return widget && widget->isEnabled();
}

// The pages a person can pick, by number: the shown tabs of every section that is shown.
inline QStringList VisibleTabs(MainWindow& window) {
  QStringList tabs;
  for (int section = 1; section <= 4; ++section) {
    QTabWidget* pages = window.SectionTabs(section);
    if (!pages->isVisibleTo(&window)) continue;
    for (int i = 0; i < pages->count(); ++i) {
      if (pages->isTabVisible(i)) tabs << QString::number(MainWindowForm::FirstPageOf(section) + i);
    }
  }
  return tabs;
}

// Every node of an accessibility tree below root, depth first.
inline std::vector<QAccessibleInterface*> AccessibleNodes(QAccessibleInterface* root) {
  std::vector<QAccessibleInterface*> nodes;
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    if (!child) continue;
    nodes.push_back(child);
    for (QAccessibleInterface* below : AccessibleNodes(child)) nodes.push_back(below);
  }
  return nodes;
}

// Saves a picture of the window when VORTAN_SCREENSHOTS names a folder.
// A window is drawn under a title bar as a window manager draws one (the offscreen platform draws
// none): the title in bold, cut with "…" where the window is too narrow for it beside an icon
// and three buttons, so that a picture shows a title that would not fit.
inline void Screenshot(QWidget& window, const QString& name) {
  const QString folder = qEnvironmentVariable("VORTAN_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  QTest::qWait(50);  // pending layout changes first
  const QPixmap body = window.grab();
  constexpr int kBar = 26, kIcon = 30, kButtons = 3 * 26 + 8;
  QImage picture(body.width(), body.height() + kBar, QImage::Format_RGB32);
  picture.fill(QColor(60, 60, 70));
  QPainter painter(&picture);
  painter.drawPixmap(0, kBar, body);
  QFont font = window.font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const int room = std::max(0, body.width() - kIcon - kButtons);
  const QString title = QFontMetrics(font).elidedText(window.windowTitle(), Qt::ElideRight, room);
  painter.drawText(QRect(kIcon, 0, room, kBar), Qt::AlignVCenter | Qt::AlignLeft, title);
  for (int b = 0; b < 3; ++b) painter.drawRect(body.width() - kButtons + 4 + b * 26, 5, 16, 16);
  painter.end();
  picture.save(folder + "/" + name + ".png");
}

// Everything that both states set, named with whether it is enabled while connected.
inline const QStringList ConnectedOnly{
    "settingsSectionButton", "activitySectionButton",  "groupsSectionButton",        "usersSectionButton",     "disconnectButton",        "uploadToolButton",
    "saveDataToolButton", "addGroupButton", "deleteGroupButton",     "addUserButton",         "deleteUserButton",        "sectionStack",
    "uploadButton", "saveDataButton", "disconnectAction", "uploadAction", "saveDataAction", "installServiceAction",
    "settingsSectionAction", "activitySectionAction",  "groupsSectionAction",        "usersSectionAction",     "addGroupAction",     "deleteGroupAction",
    "addUserAction", "deleteUserAction", "serverNameEdit", "serverIpEdit",      "serverPortEdit",           "autoStartCheck",
    "logEnabledCheck", "logGeneralCheck", "logTransfersCheck",    "logCommandsCheck",       "logRepliesCheck",      "logRotationCombo"};
inline const QStringList DisconnectedOnly{"connectButton", "connectAction"};
inline const QStringList Always{"uninstallServiceAction", "quitAction", "trayIconAction", "aboutAction", "aboutButton",
                         "showWindowAction", "trayQuitAction"};
inline const QStringList ServerStateControls{"startStopButton",           "trayStartStopAction",          "onlineOfflineButton",
                                      "trayOnlineOfflineAction",           "stopAfterLogoffButton", "trayStopAfterLogoffAction",
                                      "stopAfterTransfersButton", "trayStopAfterTransfersAction"};


// The texts of a tree's nodes below its root.
inline QStringList Children(QTreeWidget* tree) {
  QStringList names;
  for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i) names << tree->topLevelItem(0)->child(i)->text(0);
  return names;
}

// The record of the node with that text.
template <typename Node>
Node* Record(QTreeWidget* tree, const QString& text) {
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) {
    // With duplicate texts the first node wins; no match gives null, so callers must check.
    if (root->child(i)->text(0) == text) return RecordOf<Node>(root->child(i));
  }
  return nullptr;
}

// Selects the node with that text, the root included.
inline void Select(QTreeWidget* tree, const QString& text) {
  QTreeWidgetItem* root = tree->topLevelItem(0);
  if (root->text(0) == text) tree->setCurrentItem(root);
  // The loop does not stop at a match, so among duplicates the last one stays current. Without a
  // match the selection is left as it was.
  for (int i = 0; i < root->childCount(); ++i) {
    if (root->child(i)->text(0) == text) tree->setCurrentItem(root->child(i));
  }
}

// Selects one row of a list, alone.
inline void SelectRow(QTreeWidget* list, int row) {
  // Cleared first because setSelected adds to the selection in a list that allows several rows.
  // The row must exist, as topLevelItem returns null past the end.
  list->clearSelection();
  list->topLevelItem(row)->setSelected(true);
  list->setCurrentItem(list->topLevelItem(row));
}

class ConsoleTestBase : public QObject {
protected:
  std::unique_ptr<ScriptedPrompts> Prompts;
  std::unique_ptr<FakeDaemon> Daemon;
  std::unique_ptr<MainWindow> Window;

  void Start() {
    Prompts = std::make_unique<ScriptedPrompts>();
    Daemon = std::make_unique<FakeDaemon>();
    Daemon->AnswerEmptyConfiguration();
    Window = std::make_unique<MainWindow>(Daemon->Port());
    Window->PortOwnerCheck = [](uint16_t) { return true; };
    Window->show();
  }

  // ServerModel is a global outside the fixture's members, so it is reset here to keep one test's
  // model from reaching the next.
  void Stop() {
    Window.reset();
    Daemon.reset();
    Prompts.reset();
    ServerModel.reset();
  }

  void Connect() {
    QVERIFY(WaitUntil([&] { return !Daemon->Connected(); }));  // the scripted daemon serves one console
    Window->connectToDaemon();
    QVERIFY(WaitUntil([&] { return Daemon->Requests.contains("SERVER STARTINFORM") && !Window->JobRunning(); }));
    QVERIFY(WaitUntil([&] { return Window->disconnectButton->isEnabled(); }));
    // The daemon reports its state right after the subscription's reply.
    QVERIFY(WaitUntil([&] { return Window->startStopButton->isEnabled(); }));
  }

  void VerifyDisconnected() {
    QVERIFY(WaitUntil([&] { return !Window->JobRunning() && Window->connectButton->isEnabled(); }));
    for (const QString& name : ConnectedOnly) QVERIFY2(!Enabled(*Window, qPrintable(name)), qPrintable(name));
    for (const QString& name : DisconnectedOnly) QVERIFY2(Enabled(*Window, qPrintable(name)), qPrintable(name));
    for (const QString& name : Always) QVERIFY2(Enabled(*Window, qPrintable(name)), qPrintable(name));
    for (const QString& name : ServerStateControls) QVERIFY2(!Enabled(*Window, qPrintable(name)), qPrintable(name));
    QVERIFY(!ServerModel);
    QCOMPARE(Window->groupTree->topLevelItemCount(), 1);
    QCOMPARE(Window->groupTree->topLevelItem(0)->childCount(), 0);
    QCOMPARE(Window->userTree->topLevelItem(0)->childCount(), 0);
    QCOMPARE(Window->activityList->topLevelItemCount(), 0);
    for (int panel = 0; panel < 3; ++panel) QCOMPARE(Window->statusPanels[panel]->text(), QString());
    QCOMPARE(Window->serverNameEdit->text(), QString());
    QCOMPARE(Window->serverPortEdit->text(), QString());
    QVERIFY(!Window->autoStartCheck->isChecked());
    QCOMPARE(VisibleTabs(*Window), (QStringList{"0", "1", "2", "3"}));
    QVERIFY(Window->namesPanel->isHidden());
    QVERIFY(!Window->saveButtonsPanel->isHidden());
    QVERIFY(Window->settingsSectionButton->isChecked());
    QVERIFY(!Window->progressDialog->isVisible());
  }
};
