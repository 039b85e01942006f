// Drives the console's real window against whatever listens on the administration port, by
// commands read from standard input, and prints what the window and its model hold as one
// JSON object a command, for the end-to-end tests of the real daemon.
#include "fake_daemon.h"
#include "model/config_records.h"
#include "scripted_prompts.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "ui/record_items.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

QJsonArray IPList(const std::vector<IPAccessNode>& list) {
  QJsonArray out;
  for (const IPAccessNode& entry : list) out.append(QString(entry.Allow ? "1|" : "0|") + entry.Mask);
  return out;
}

QJsonArray DirList(const DirAccessList& list) {
  QJsonArray out;
  // The path is filled in last, so a "%1" inside it is left as it is; the two numbers before it
  // cannot contain a place marker.
  for (const DirAccessNode& rule : list) out.append(QString("%1|%2|%3").arg(rule.Index).arg(rule.Rights).arg(rule.Path));
  return out;
}

// Serves both Links and VirtPaths; a record type needs only Index, Active, Name, Location and
// Destination.
template <typename Mapping>
QJsonArray Mappings(const std::vector<std::unique_ptr<Mapping>>& list) {
  QJsonArray out;
  for (const auto& entry : list) {
    // The three texts go in with a single arg call, which replaces their markers in one pass.
    // Chained calls would expand a "%5" that happened to stand in a name.
    out.append(QString("%1|%2|%3|%4|%5")
                   .arg(entry->Index)
                   .arg(entry->Active ? 1 : 0)
                   .arg(entry->Name, entry->Location, entry->Destination));
  }
  return out;
}

// The keys are the field names, with those of Log lifted to the top level beside the others. A
// renamed key breaks whoever reads the output, not this build.
QJsonObject ServerJson(const Server& s) {
  return {{"Version", s.Version},
          {"ServerName", s.ServerName},
          {"IP", s.IP},
          {"Port", s.Port},
          {"AutoStart", s.AutoStart},
          {"DataLocation", s.DataLocation},
          {"LogFile", s.Log.LogFile},
          {"LogInfo", s.Log.LogInfo},
          {"LogRotation", s.Log.LogRotation},
          {"EnableLogging", s.Log.EnableLogging},
          {"AllowPasv", s.AllowPasv},
          {"AllowAnonymous", s.AllowAnonymous},
          {"MaxUsers", s.MaxUsers},
          {"MaxDownSpeed", s.MaxDownSpeed},
          {"MaxUpSpeed", s.MaxUpSpeed},
          {"SessionTimeOut", s.SessionTimeOut},
          {"LowPasvPort", s.LowPasvPort},
          {"HighPasvPort", s.HighPasvPort},
          {"PasvIP", s.PasvIP},
          {"ListingMask", s.ListingMask},
          {"SystReply", s.SystReply},
          {"IPAccess", IPList(s.IPAccess)},
          {"Links", Mappings(s.Links)},
          {"VirtPaths", Mappings(s.VirtPaths)}};
}

// Walks the tree's nodes rather than the model's list, so the order and "Node" are what the window
// displays. Node, Name and ShadowName are given side by side so that a difference between display,
// record and shadow can be seen. Needs a root item whose children each carry a GroupNode with its
// Shadow.
QJsonArray Groups(QTreeWidget* tree) {
  QJsonArray out;
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) {
    const GroupNode* g = RecordOf<GroupNode>(root->child(i));
    out.append(QJsonObject{{"Node", root->child(i)->text(0)},
                           {"Index", g->Index},
                           {"Name", g->Name},
                           {"ShadowName", g->Shadow->Name},
                           {"IPAccess", IPList(g->IPAccess)},
                           {"ShadowIPAccess", IPList(g->Shadow->IPAccess)},
                           {"DirAccess", DirList(g->DirAccess)}});
  }
  return out;
}

// Read from the tree as in Groups, under the same conditions for UserNode; of the shadow only the
// login is given.
QJsonArray Users(QTreeWidget* tree) {
  QJsonArray out;
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) {
    const UserNode* u = RecordOf<UserNode>(root->child(i));
    out.append(QJsonObject{{"Node", root->child(i)->text(0)},
                           {"Index", u->Index},
                           {"Login", u->Login},
                           {"ShadowLogin", u->Shadow->Login},
                           {"Password", u->Password},
                           {"StartPath", u->StartPath},
                           {"Groups", u->Groups},
                           {"LockInStartPath", u->LockInStartPath},
                           {"Disabled", u->Disabled},
                           {"HideHidden", u->HideHidden},
                           {"LoginCaseSensitive", u->LoginCaseSensitive},
                           {"MaxUsers", u->MaxUsers},
                           {"MaxUsersPerIP", u->MaxUsersPerIP},
                           {"MaxDownSpeed", u->MaxDownSpeed},
                           {"MaxUpSpeed", u->MaxUpSpeed},
                           {"SessionTimeOut", u->SessionTimeOut},
                           {"IdleTimeOut", u->IdleTimeOut},
                           {"IPAccess", IPList(u->IPAccess)},
                           {"DirAccess", DirList(u->DirAccess)}});
  }
  return out;
}


// The message boxes shown so far, as "caption: text".
QJsonArray Messages(const ScriptedPrompts& prompts) {
  // Prompts of other kinds are left out. Nothing is removed from Shown here, so a message already
  // reported appears again in later answers.
  QJsonArray texts;
  for (const ShownPrompt& shown : prompts.Shown) {
    if (shown.Kind == "message") texts.append(shown.Caption + ": " + shown.Text);
  }
  return texts;
}

QJsonObject Model(MainWindow& window, ScriptedPrompts& prompts) {
  // The connection state is inferred from the disconnect button being enabled, as a person at the
  // window would judge it.
  QJsonObject out{{"connected", window.disconnectButton->isEnabled()}, {"prompts", Messages(prompts)}};
  QJsonArray status;
  for (QLabel* panel : window.statusPanels) status.append(panel->text());
  out["status"] = status;
  out["serverNameEdit"] = window.serverNameEdit->text();
  out["serverStateLabel"] = window.serverStateLabel->text();
  out["connectionEventsButton"] = window.connectionEventsButton->text();
  // Without a server model the keys "server", "groups" and "users" are absent, not empty, and the
  // trees are not touched.
  if (ServerModel) {
    out["server"] = ServerJson(*ServerModel);
    out["groups"] = Groups(window.groupTree);
    out["users"] = Users(window.userTree);
  }
  return out;
}

QJsonArray Activity(MainWindow& window) {
  QJsonArray rows;
  for (int i = 0; i < window.activityList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = window.activityList->topLevelItem(i);
    QJsonArray columns;
    for (int c = 0; c < 6; ++c) columns.append(row->text(c));
    // A seventh value follows the six texts: the number kept under the user role of column 4, or
    // -1 when that cell holds none.
    columns.append(row->data(4, Qt::UserRole).isValid() ? row->data(4, Qt::UserRole).toInt() : -1);
    rows.append(columns);
  }
  return rows;
}

// Runs one command of the script and answers with one JSON line.
void Run(const QString& line, MainWindow& window, ScriptedPrompts& prompts) {
  // Only the first space separates: "addgroup Night Shift" gives the command "addgroup" and the
  // argument "Night Shift".
  const QString command = line.section(' ', 0, 0);
  const QString argument = line.section(' ', 1);
  QJsonObject out;
  if (command == "connect") {
    // How long the download takes, and how long the window ever went without serving its
    // events (a tick every 10 ms) or without moving the progress bar.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, maxStall = 0, lastProgress = 0, maxProgressGap = 0;
    int progressChanges = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      // A tick can only be delivered while events are served, so the gap between ticks measures
      // the stall. Ticks at 40 and 290 ms give 250; an undisturbed run still reads about 10, the
      // timer's own interval.
      maxStall = std::max(maxStall, clock.elapsed() - lastTick);
      lastTick = clock.elapsed();
    });
    ticker.start(10);
    const auto progress = QObject::connect(window.progressDialog->progressBar, &QProgressBar::valueChanged, [&](int) {
      ++progressChanges;
      // The first gap counts from the start of the clock; the time after the last change is not
      // counted.
      maxProgressGap = std::max(maxProgressGap, clock.elapsed() - lastProgress);
      lastProgress = clock.elapsed();
    });
    window.connectToDaemon();
    // A recorded prompt ends the wait as well, so that an attempt answered by a message box is
    // reported without waiting out the limit.
    WaitUntil([&] { return (window.disconnectButton->isEnabled() && window.startStopButton->isEnabled()) || !prompts.Shown.empty(); },
              600000);
    // The progress bar outlives this block while the lambda refers to its local variables, so the
    // connection must be cut here. The ticker needs no such step, as it is destroyed with the
    // block.
    QObject::disconnect(progress);
    out = Model(window, prompts);
    out["seconds"] = clock.elapsed() / 1000.0;
    out["max_stall_ms"] = maxStall;
    out["progress_changes"] = progressChanges;
    out["max_progress_gap_ms"] = maxProgressGap;
  } else if (command == "addgroup" || command == "adduser") {
    // Queued before the call, so that the name is ready when the window asks for it.
    prompts.Inputs << argument;
    command == "addgroup" ? window.addGroup() : window.addUser();
    out = Model(window, prompts);
  } else if (command == "inform") {
    window.toggleConnectionEvents();
    out = Model(window, prompts);
  } else if (command == "activity") {
    out["rows"] = Activity(window);
  } else if (command == "kill") {
    for (int i = 0; i < window.activityList->topLevelItemCount(); ++i) {
      if (window.activityList->topLevelItem(i)->text(0) == argument) {
        // disconnectClient takes no row, so the client is chosen by making its row the current one
        // first.
        window.activityList->setCurrentItem(window.activityList->topLevelItem(i));
      }
    }
    window.disconnectClient();
    out = Model(window, prompts);
  } else if (command == "click") {
    // A button or menu entry by its name, as the administrator would press it.
    if (auto* button = window.findChild<QAbstractButton*>(argument)) {
      // click() does nothing on a disabled button, nor trigger() on a disabled action, so a script
      // cannot press what the administrator could not.
      button->click();
    } else if (auto* action = window.findChild<QAction*>(argument)) {
      action->trigger();
    }
    out = Model(window, prompts);
  } else if (command == "type") {
    // "type EDIT TEXT": replaces the edit's text the way typing or pasting does.
    if (auto* edit = window.findChild<QLineEdit*>(argument.section(' ', 0, 0))) {
      edit->selectAll();
      // insert replaces the selection and obeys the edit's validator, which setText would bypass.
      // With no TEXT the edit is left empty.
      edit->insert(argument.section(' ', 1));
    }
    out = Model(window, prompts);
  } else if (command == "page") {
    // An argument that is not a number counts as page 0.
    window.ShowPage(argument.toInt());
    out = Model(window, prompts);
  } else if (command == "select") {
    // "select TREE TEXT": the tree node with that text.
    if (auto* tree = window.findChild<QTreeWidget*>(argument.section(' ', 0, 0))) {
      QTreeWidgetItem* root = tree->topLevelItem(0);
      for (int i = 0; i < root->childCount(); ++i) {
        // The search goes on after a match, so of several nodes with the same text the last
        // becomes current.
        if (root->child(i)->text(0) == argument.section(' ', 1)) tree->setCurrentItem(root->child(i));
      }
    }
    out = Model(window, prompts);
  } else if (command == "folder") {
    prompts.Folders << argument;  // the answer of the next folder picker
    out = Model(window, prompts);
  } else if (command == "dblclick") {
    // "dblclick LIST ROW COLUMN": a double click on one cell of a rights list.
    const QStringList words = argument.split(' ');
    if (auto* list = window.findChild<QTreeWidget*>(words.value(0))) {
      // A missing ROW or COLUMN reads as 0, and a row outside the list gives no item, so nothing
      // is emitted.
      if (QTreeWidgetItem* item = list->topLevelItem(words.value(1).toInt())) {
        emit list->itemDoubleClicked(item, words.value(2).toInt());
      }
    }
    out = Model(window, prompts);
  } else if (command == "quit") {
    window.disconnectFromDaemon();
    QCoreApplication::exit(0);
    // Leaves before the output below: quit is the one command that gets no JSON line.
    return;
  }
  // The compact form escapes line breaks inside strings, so an answer stays on one line. An
  // unknown command answers {}.
  std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
  std::fputs("\n", stdout);
  // Output to a pipe is buffered in blocks; without the flush a test waiting for this answer
  // before sending its next command would wait forever.
  std::fflush(stdout);
}

}  // namespace

// Commands, one a line on standard input: connect, addgroup NAME, adduser NAME, inform,
// activity, kill ID, click NAME, type EDIT TEXT, page N, select TREE TEXT, folder PATH,
// dblclick LIST ROW COLUMN, quit. The event loop runs between them, so event lines keep arriving.
int main(int argc, char** argv) {
  // Must come before the QApplication, whose constructor picks the platform plugin; offscreen
  // needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ScriptedPrompts prompts;
  MainWindow window;
  window.show();
  // getline blocks, so reading has its own thread. That thread only posts commands; the window is
  // used in the main thread alone.
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      // Trimming also drops a trailing carriage return, and with it any blanks that end a TEXT or
      // NAME.
      const QString command = QString::fromStdString(line).trimmed();
      // The command is copied because the queued call may run after this turn of the loop has
      // ended; the window and prompts outlive it and are captured by reference.
      QMetaObject::invokeMethod(&window, [&, command] { Run(command, window, prompts); }, Qt::QueuedConnection);
      // Without this return the thread would block in getline while standard input stays open, and
      // the join in main would never finish.
      if (command == "quit") return;
    }
    // The end of the input counts as quit, so the process does not linger when the script simply
    // stops.
    QMetaObject::invokeMethod(&window, [&] { Run("quit", window, prompts); }, Qt::QueuedConnection);
  });
  const int code = application.exec();
  // The loop ends through a quit, after which the reader posts nothing more. Destroying the thread
  // object unjoined would terminate the process.
  reader.join();
  return code;
}
