/*
 * Drives the real main window against an in-process scripted daemon and reads the result back from
 * its controls. The free functions look controls up by object name and read or select tree nodes,
 * all assuming the tree's root is top-level item 0. Test classes derive from the base class and
 * call Start, then Connect if they need a session, and Stop at the end. VerifyDisconnected
 * compares the window with the name lists, which sort controls by the state in which they are
 * enabled.
 */
#pragma once
// The main window against a scripted daemon: what every window test starts from.
#include "Defines.h"
#include "FormAbout.h"
#include "FormContact.h"
#include "Main.h"
#include "MyThread.h"
#include "Vclconnected.h"
#include "fake_daemon.h"
#include "scripted_prompts.h"
#include "TreeRecords.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>


inline QWidget* Widget(TFMain& window, const char* name) { return window.findChild<QWidget*>(name); }
inline QAction* Action(TFMain& window, const char* name) { return window.findChild<QAction*>(name); }

// Menu entries are actions, not widgets, so actions are searched first. A name that matches
// neither counts as disabled.
inline bool Enabled(TFMain& window, const char* name) {
  if (QAction* action = Action(window, name)) return action->isEnabled();
  QWidget* widget = Widget(window, name);
  return widget && widget->isEnabled();
}

// Gives tab indexes as text, so four tabs with the second hidden yield "0", "2", "3". A disabled
// tab widget makes no difference here.
inline QStringList VisibleTabs(TFMain& window) {
  QStringList tabs;
  for (int i = 0; i < window.PCMain->count(); ++i) {
    if (window.PCMain->isTabVisible(i)) tabs << QString::number(i);
  }
  return tabs;
}

// Saves a picture of the window when VORTAN_SCREENSHOTS names a folder.
inline void Screenshot(QWidget& window, const QString& name) {
  const QString folder = qEnvironmentVariable("VORTAN_SCREENSHOTS");
  if (folder.isEmpty()) return;
  // QPixmap::save does not create missing folders.
  QDir().mkpath(folder);
  QTest::qWait(50);  // pending layout changes first
  window.grab().save(folder + "/" + name + ".png");
}

// Everything that both states set, named with whether it is enabled while connected.
inline const QStringList ConnectedOnly{
    "TBUstawienia", "TBAktywnosc",  "TBGrupy",        "TBUzytkownicy",     "TBRozlacz",        "TBZapiszdopamieci",
    "TBZapisztrwale", "TBAddGroup", "TBDelGroup",     "TBAddUser",         "TBDelUser",        "PCMain",
    "BBZapiszdopamieci", "BBZapisztrwale", "MIRozlacz", "MIZapiszdopamieci", "MIZapisztrwale", "MIInstalujusluge",
    "MIUstawienia", "MIAktywnosc",  "MIGrupy",        "MIUzytkownicy",     "MIDodajgrupe",     "MIUsungrupe",
    "MIDodajuzytkownika", "MIUsunuzytkownika", "ESServerName", "ESIP",      "ESPort",           "CBSAutoStart",
    "CBSLogEnabled", "CBSLogInfo0", "CBSLogInfo1",    "CBSLogInfo2",       "CBSLogInfo3",      "CBSLogRotation"};
inline const QStringList DisconnectedOnly{"TBPolacz", "MIPolacz"};
inline const QStringList Always{"MIOdinstalujusluge", "MIZakoncz", "MIIkonawtrayu", "MIOprogramie", "TBOprogramie",
                         "MIPokazokno", "MIZakoncz2"};
// Being connected is not enough for these: Connect waits separately for BBSStart, which follows
// the daemon's state report.
inline const QStringList ServerStateControls{"BBSStart",           "MIStart",          "BBSOnline",
                                      "MIOnline",           "SBSStopAfterLogoff", "MIStopAfterLogoff",
                                      "SBSStopAfterTransfers", "MIStopAfterTransfers"};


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
  // Members are destroyed in reverse order, so even without Stop the window goes before the daemon
  // and the prompts.
  std::unique_ptr<ScriptedPrompts> Prompts;
  std::unique_ptr<FakeDaemon> Daemon;
  std::unique_ptr<TFMain> Window;

  void Start() {
    Prompts = std::make_unique<ScriptedPrompts>();
    Daemon = std::make_unique<FakeDaemon>();
    Daemon->AnswerEmptyConfiguration();
    // The daemon must exist and have its answers scripted by now, since the window is built with
    // its port.
    Window = std::make_unique<TFMain>(Daemon->Port());
    // Replaces the port owner check, so whichever process holds the port is accepted.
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

  // A failing QVERIFY returns from this helper only; the calling test runs on unless it checks
  // QTest::currentTestFailed().
  void Connect() {
    QVERIFY(WaitUntil([&] { return !Daemon->Connected(); }));  // the scripted daemon serves one console
    Window->MIPolaczClick();
    QVERIFY(WaitUntil([&] { return Daemon->Requests.contains("SERVER STARTINFORM") && !Window->JobRunning(); }));
    QVERIFY(WaitUntil([&] { return Window->TBRozlacz->isEnabled(); }));
    // The daemon reports its state right after the subscription's reply.
    QVERIFY(WaitUntil([&] { return Window->BBSStart->isEnabled(); }));
  }

  void VerifyDisconnected() {
    // Only this step waits. The checks below run once, so they need the job finished and the
    // controls already switched over.
    QVERIFY(WaitUntil([&] { return !Window->JobRunning() && Window->TBPolacz->isEnabled(); }));
    for (const QString& name : ConnectedOnly) QVERIFY2(!Enabled(*Window, qPrintable(name)), qPrintable(name));
    for (const QString& name : DisconnectedOnly) QVERIFY2(Enabled(*Window, qPrintable(name)), qPrintable(name));
    for (const QString& name : Always) QVERIFY2(Enabled(*Window, qPrintable(name)), qPrintable(name));
    for (const QString& name : ServerStateControls) QVERIFY2(!Enabled(*Window, qPrintable(name)), qPrintable(name));
    QVERIFY(!ServerModel);
    // The root node survives a disconnect and only its children go, which the tree helpers rely
    // on.
    QCOMPARE(Window->GNames->topLevelItemCount(), 1);
    QCOMPARE(Window->GNames->topLevelItem(0)->childCount(), 0);
    QCOMPARE(Window->UNames->topLevelItem(0)->childCount(), 0);
    QCOMPARE(Window->LVActivity->topLevelItemCount(), 0);
    for (int panel = 0; panel < 3; ++panel) QCOMPARE(Window->StatusPanel[panel]->text(), QString());
    QCOMPARE(Window->ESServerName->text(), QString());
    QCOMPARE(Window->ESPort->text(), QString());
    QVERIFY(!Window->CBSAutoStart->isChecked());
    QCOMPARE(VisibleTabs(*Window), (QStringList{"0", "1", "2", "3"}));
    // isHidden reports the widget's own hidden flag, whereas isVisible also depends on its parents
    // being shown.
    QVERIFY(Window->PLeft->isHidden());
    QVERIFY(!Window->PBottom->isHidden());
    QVERIFY(Window->TBUstawienia->isChecked());
    QVERIFY(!Window->FContact->isVisible());
  }
};
