// Drives the console's real window against whatever listens on the administration port as a
// person with a screen reader does: each control is found through Qt's accessibility interface
// by the name the person hears (its label, its text, its tool tip) among the controls shown,
// in the open dialog first; typing goes through the keyboard and clicks through the mouse.
// Qt's own dialogs are the real ones, in Polish. Commands come one a line on standard input,
// their words apart by tabs; each answers with one JSON line of what the person then sees.
#include "screen_reader.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "ui/qt_translations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenuBar>
#include <QToolButton>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace screen_reader;

// The dialog a person faces: a modal one other than the progress dialog of a running job.
QWidget* OpenDialog(MainWindow& window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible() || modal == window.progressDialog) return nullptr;
  return modal;
}

QJsonObject DialogJson(QWidget* dialog) {
  QJsonArray texts;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->isVisible() && !label->text().isEmpty()) texts.append(label->text());
  }
  return {{"title", dialog->windowTitle()}, {"texts", texts}};
}

QJsonObject Seen(MainWindow& window) {
  QJsonArray status;
  for (QLabel* panel : window.statusBar()->findChildren<QLabel*>()) status.append(panel->text());
  QJsonObject out{{"status", status}, {"connected", window.disconnectButton->isEnabled()}};
  if (QWidget* dialog = OpenDialog(window)) out["dialog"] = DialogJson(dialog);
  return out;
}

// A left click (or a double click) where the node is drawn, on whatever widget is there.
bool ClickAt(QAccessibleInterface* node, bool twice, QString& error) {
  const QRect where = node->rect();
  QWidget* widget = QApplication::widgetAt(where.center());
  if (!widget) {
    error = QStringLiteral("nothing is drawn where \"%1\" is").arg(Name(node));
    return false;
  }
  const QPoint local = widget->mapFromGlobal(where.center());
  if (twice) {
    // As a window system delivers a double click: a click, then the second press as a double
    // click, then its release.
    QTest::mouseClick(widget, Qt::LeftButton, {}, local);
    QMouseEvent second(QEvent::MouseButtonDblClick, local, widget->mapToGlobal(local), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &second);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, local);
  } else {
    QTest::mouseClick(widget, Qt::LeftButton, {}, local);
  }
  return true;
}

QAccessibleInterface* FindOne(QWidget* window, const QString& text, const Roles& roles, QString& error) {
  const std::vector<QAccessibleInterface*> found = FindAll(window, text, roles);
  if (found.empty()) {
    error = QStringLiteral("no \"%1\" among: %2").arg(text, NamesOf(window, roles).join(QStringLiteral(" | ")));
    return nullptr;
  }
  if (found.size() > 1 && roles != Buttons) {
    error = QStringLiteral("%1 controls are named \"%2\"").arg(found.size()).arg(text);
    return nullptr;
  }
  QAccessibleInterface* node = found.front();
  if (node->state().disabled) {
    error = QStringLiteral("\"%1\" is disabled").arg(text);
    return nullptr;
  }
  return node;
}

// One command's action; an empty result is success, anything else says what went wrong.
QString Act(MainWindow& window, const QStringList& words) {
  const QString command = words.value(0);
  QWidget* here = ActiveWindow(&window);
  QString error;
  if (command == "press") {
    if (QAccessibleInterface* node = FindOne(here, words.value(1), Buttons, error)) ClickAt(node, false, error);
  } else if (command == "section") {
    // The section buttons are toggles: one of them is down.
    if (QAccessibleInterface* node = FindOne(here, words.value(1), SectionButtons, error)) ClickAt(node, false, error);
  } else if (command == "check" || command == "uncheck" || command == "choose") {
    const Roles& roles = command == "choose" ? RadioButtons : CheckBoxes;
    if (QAccessibleInterface* node = FindOne(here, words.value(1), roles, error)) {
      if (node->state().checked != (command != "uncheck")) ClickAt(node, false, error);
    }
  } else if (command == "page") {
    if (QAccessibleInterface* node = FindOne(here, words.value(1), PageTabs, error)) ClickAt(node, false, error);
  } else if (command == "select") {
    if (QAccessibleInterface* node = FindOne(here, words.value(1), TreeItems, error)) ClickAt(node, false, error);
  } else if (command == "type") {
    if (QAccessibleInterface* node = FindOne(here, words.value(1), Edits, error)) {
      auto* edit = qobject_cast<QLineEdit*>(node->object());
      if (!edit || edit->isReadOnly()) return QStringLiteral("\"%1\" takes no typing").arg(words.value(1));
      ClickAt(node, false, error);
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, words.value(2));
    }
  } else if (command == "menu") {
    if (OpenDialog(window)) return QStringLiteral("a dialog is open over the menu");
    // The menu bar's entries are there, shown or not, as a screen reader lists them.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window.menuBar());
    QAccessibleInterface* node = bar;
    for (int level = 1; level < words.size() && node; ++level) {
      QAccessibleInterface* next = nullptr;
      std::function<void(QAccessibleInterface*)> look = [&](QAccessibleInterface* n) {
        for (int i = 0; i < n->childCount() && !next; ++i) {
          QAccessibleInterface* child = n->child(i);
          if (child->role() == QAccessible::MenuItem && Name(child) == words[level]) next = child;
          else if (child->role() == QAccessible::PopupMenu) look(child);
        }
      };
      look(node);
      node = next;
    }
    auto* action = node ? qobject_cast<QAction*>(node->object()) : nullptr;
    if (!action) return QStringLiteral("no menu entry %1").arg(words.mid(1).join(QStringLiteral(" > ")));
    if (!action->isEnabled()) return QStringLiteral("menu entry \"%1\" is disabled").arg(words.last());
    action->trigger();
  } else if (command == "double-click-last") {
    // The last row's cell under the column of that header, in the one table shown with it.
    const auto columnOf = [&](QAccessibleTableInterface* table) {
      for (int c = 0; c < table->columnCount(); ++c) {
        if (table->columnDescription(c) == words.value(1)) return c;
      }
      return -1;
    };
    std::vector<QAccessibleInterface*> tables;
    Walk(QAccessible::queryAccessibleInterface(here), [&](QAccessibleInterface* n) {
      if (QAccessibleTableInterface* t = n->tableInterface(); t && t->rowCount() > 0 && columnOf(t) >= 0) {
        tables.push_back(n);
      }
    });
    if (tables.size() != 1) {
      return QStringLiteral("%1 tables with rows and a column \"%2\" are shown").arg(tables.size()).arg(words.value(1));
    }
    QAccessibleTableInterface* table = tables.front()->tableInterface();
    const int column = columnOf(table);
    QAccessibleInterface* cell = table->cellAt(table->rowCount() - 1, column);
    if (!cell || !tables.front()->rect().contains(cell->rect())) {
      return QStringLiteral("the column \"%1\" is not shown whole").arg(words.value(1));
    }
    ClickAt(cell, true, error);
  } else if (command != "look") {
    error = QStringLiteral("unknown command %1").arg(command);
  }
  return error;
}

// A command is answered once its action has returned and the window is still: no job behind
// its progress dialog and no connection attempt under way, unless a dialog waits for the person
// (an action that opened one has not returned: the dialog runs inside it).
class Driver : public QObject {
  Q_OBJECT
public:
  explicit Driver(MainWindow& window) : Window(window) {
    Settle.setInterval(10);
    connect(&Settle, &QTimer::timeout, this, [this] { Answer(); });
  }

  // Standard input's thread hands a line over in a locked queue, which the race checker can
  // follow, and wakes the window's thread by a queued call by name, which Qt alone allocates.
  void Deliver(const QString& line) {
    {
      std::lock_guard<std::mutex> lock(ArrivedLock);
      Arrived.push_back(line);
    }
    QMetaObject::invokeMethod(this, "TakeArrived", Qt::QueuedConnection);
  }

  // Commands wait their turn: each starts once the one before has been answered.
  Q_INVOKABLE void TakeArrived() {
    std::deque<QString> lines;
    {
      std::lock_guard<std::mutex> lock(ArrivedLock);
      lines.swap(Arrived);
    }
    for (QString& line : lines) Queue.push_back(std::move(line));
    if (!Pending) Next();
  }

private:
  struct Command {
    bool Done = false;
    QString Error;
    QWidget* DialogAtStart = nullptr;
  };

  void Next() {
    if (Queue.empty()) return;
    const QStringList words = Queue.front().split('\t');
    Queue.pop_front();
    if (words.value(0) == "quit") {
      QCoreApplication::exit(0);
      return;
    }
    Pending = std::make_shared<Command>();
    Pending->DialogAtStart = OpenDialog(Window);
    auto command = Pending;
    QTimer::singleShot(0, this, [this, words, command] {
      ++Depth;
      command->Error = Act(Window, words);
      --Depth;
      command->Done = true;
    });
    Settle.start();
  }

  // A connection that is being made or whose download has not yet been shown counts too: the
  // download's job starts from a queued signal, a moment after the socket connected.
  bool Busy() const {
    const auto state = Window.adminSocket->state();
    return Window.JobRunning() || state == QAbstractSocket::HostLookupState ||
           state == QAbstractSocket::ConnectingState ||
           (state == QAbstractSocket::ConnectedState && !Window.disconnectButton->isEnabled());
  }

  // An action that opened a dialog is still running: the dialog runs inside it. One that has
  // returned is over once nothing runs below it, or leaves a dialog open.
  bool Answerable() const {
    QWidget* dialog = OpenDialog(Window);
    if (!Pending->Done) return dialog && dialog != Pending->DialogAtStart;
    return Depth == 0 ? !Busy() : dialog != nullptr;
  }

  void Answer() {
    if (!Pending || !Answerable()) return;
    Settle.stop();
    QJsonObject out = Seen(Window);
    out["error"] = Pending->Error;
    Pending.reset();
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    Next();
  }

  MainWindow& Window;
  QTimer Settle;
  std::shared_ptr<Command> Pending;
  std::deque<QString> Queue;
  std::mutex ArrivedLock;
  std::deque<QString> Arrived;
  int Depth = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  InstallQtTranslations(application);
  MainWindow window;
  window.show();
  Driver driver(window);
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) driver.Deliver(QString::fromStdString(line));
    driver.Deliver(QStringLiteral("quit"));
  });
  const int code = application.exec();
  reader.join();
  return code;
}

#include "screen_reader_driver.moc"
