// The console against a daemon that sends what no daemon should: lines that never end or are
// far too long, list lengths out of range, floods of event lines. The console ends the
// connection with the data-error box or keeps to its bounds, and stays responsive; the memory it
// takes meanwhile is measured and printed.
#include "ui/activity_rows.h"
#include "window_fixture.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The process's peak resident size since ResetPeak, in KiB.
long PeakKiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpression peak("VmHWM:\\s+(\\d+) kB");
  const QRegularExpressionMatch match = peak.match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toLong() : -1;
}

// Sets the peak back to the present resident size; returns that size.
long ResetPeak() {
  QFile refs("/proc/self/clear_refs");
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
  return PeakKiB();
}

// A stream that begins with head and goes on with filler for ever, or up to total bytes.
std::function<QByteArray()> Endless(const QByteArray& head, qsizetype total = -1, const QByteArray& tail = {}) {
  auto sent = std::make_shared<qsizetype>(0);
  return [=]() -> QByteArray {
    if (total >= 0 && *sent >= total) {
      if (*sent == total && !tail.isEmpty()) {
        ++*sent;
        return tail;
      }
      return {};
    }
    QByteArray piece = *sent == 0 ? head : QByteArray();
    piece += QByteArray(64 * 1024 - piece.size(), 'x');
    if (total >= 0) piece.truncate(total - *sent);
    *sent += piece.size();
    return piece;
  };
}

// Event lines in pieces of about 64 KiB, from a generator of one line at a time (without CR LF);
// the generator gives an empty line at the end.
std::function<QByteArray()> Lines(std::function<QString()> next) {
  return [next]() -> QByteArray {
    QByteArray piece;
    while (piece.size() < 64 * 1024) {
      const QString line = next();
      if (line.isEmpty()) break;
      piece += line.toUtf8() + "\r\n";
    }
    return piece;
  };
}

const QString DataError = QStringLiteral("Błąd danych");
const QString TooLong = QStringLiteral("Wystąpił błąd danych.\nWiersz przysłany przez vezudia jest dłuższy niż 64 KiB.");

}  // namespace

class HostileDaemonTest : public ConsoleTestBase {
  Q_OBJECT

  // Counts the changes of the activity list, and the most that one turn of the event loop made.
  struct ChangeCounter {
    int Now = 0;
    int MostInOneTurn = 0;
  };

private slots:
  void init() { Start(); }
  void cleanup() { Stop(); }

  void ALineLongerThanTheBoundEndsTheConnectionWithTheDataErrorBox() {
    struct Case {
      const char* Name;
      bool DuringDownload;  // the reply to the first request of the download; else an event while idle
      std::function<QByteArray()> Bytes;
    };
    const Case cases[] = {
        {"a reply that never ends", true, Endless("POSITIVE ")},
        {"a reply line of 10 MB", true, Endless("POSITIVE ", 10 * 1024 * 1024, "\r\n")},
        {"an event line that never ends", false, Endless("INFO CONNS 1 Login ")},
        {"an event line of 10 MB", false, Endless("INFO CONNS 1 Login ", 10 * 1024 * 1024, "\r\n")},
    };
    for (const Case& c : cases) {
      Stop();
      Start();
      if (c.DuringDownload) {
        Daemon->OnRequest = [&](const QString& request) {
          if (request != "SERVER VERSION") return false;
          Daemon->Stream(c.Bytes);
          return true;
        };
      } else {
        Connect();
        Daemon->SendLine("INFO CONNS 1 New");
        QVERIFY(WaitUntil([&] { return Window->activityList->topLevelItemCount() == 1; }));
      }
      const long before = ResetPeak();
      if (c.DuringDownload) {
        Window->connectToDaemon();
      } else {
        Daemon->Stream(c.Bytes);
      }
      QVERIFY2(WaitUntil([&] { return !Prompts->Shown.empty(); }, 30000), c.Name);
      const long peak = PeakKiB();
      QCOMPARE(Prompts->Texts(), QStringList{DataError + ": " + TooLong});
      QCOMPARE(Prompts->Shown[0].Icon, PromptIcon::Error);
      Prompts->Shown.clear();
      VerifyDisconnected();
      QVERIFY(WaitUntil([&] { return !Daemon->Connected(); }));
      qInfo("%s: resident %ld KiB before, peak %ld KiB (+%ld KiB)", c.Name, before, peak, peak - before);
      QVERIFY2(peak - before < 32 * 1024, c.Name);
    }
  }

  // No list of the daemon is longer than 32767 entries; a count outside 0..32767 stops the
  // download with the data-error box, before any entry is asked for.
  void ACountOutsideTheListBoundIsADataError() {
    struct Case {
      QString Count;
      QString Value;
      QString FirstEntry;
    };
    const Case cases[] = {
        {"SOPT GET IPAccess COUNT", "32768", "SOPT GET IPAccess 1"},
        {"SOPT GET Link COUNT", "-1", "SOPT GET Link 1"},
        {"SOPT GET VirtPath COUNT", "2147483647", "SOPT GET VirtPath 1"},
        {"GROUP COUNT", "99999999999", "GROUP GET 1 Name"},
        {"USER COUNT", "40000", "USER GET 1 Login"},
    };
    for (const Case& c : cases) {
      Stop();
      Start();
      Daemon->Answer(c.Count, {"POSITIVE " + c.Value});
      Window->connectToDaemon();
      QVERIFY(WaitUntil([&] { return !Prompts->Shown.empty(); }));
      QVERIFY(WaitUntil([&] { return !Window->JobRunning(); }));
      QCOMPARE(Prompts->Texts(), QStringList{DataError + ": Wystąpił błąd danych.\nOdpowiedź vezudia: " + c.Value});
      QVERIFY2(!Daemon->Requests.contains(c.FirstEntry), qPrintable(c.Count));
      Prompts->Shown.clear();
      VerifyDisconnected();
    }
  }

  // 222,000 event lines about 66,600 connections at once: every turn of the event loop shows at
  // most a batch of them, so the administrator's input is served in between, and the list ends
  // as the lines say.
  void AFloodOfEventLinesIsShownInBatches() {
    Connect();
    ChangeCounter changes;
    QAbstractItemModel* model = Window->activityList->model();
    const auto count = [&] { ++changes.Now; };
    connect(model, &QAbstractItemModel::rowsInserted, this, count);
    connect(model, &QAbstractItemModel::rowsRemoved, this, count);
    connect(model, &QAbstractItemModel::dataChanged, this, count);
    QTimer turn;  // one timeout per turn of the event loop
    turn.setInterval(0);
    connect(&turn, &QTimer::timeout, this, [&] {
      changes.MostInOneTurn = std::max(changes.MostInOneTurn, changes.Now);
      changes.Now = 0;
    });
    turn.start();

    constexpr int Connections = 66600;
    int id = 0;
    int step = 0;
    const long before = ResetPeak();
    // All at once, as a daemon that writes faster than the console shows: whatever the console
    // can read in one go is there to be read.
    const auto next = Lines([&]() -> QString {
      if (id < Connections) {
        const QString text = QString::number(id + 1);
        switch (step++ % 3) {
          case 0:
            return "INFO CONNS " + text + " New";
          case 1:
            return "INFO CONNS " + text + " IPAddress 10.0." + QString::number(id / 256) + "." +
                   QString::number(id % 256);
          default:
            ++id;
            return "INFO CONNS " + text + " Login user" + text;
        }
      }
      if (id < Connections * 4 / 3) {
        const int gone = (id++ - Connections + 1) * 3;  // every third connection ends
        return "INFO CONNS " + QString::number(gone) + " Del";
      }
      return {};
    });
    QByteArray flood;
    for (QByteArray piece; !(piece = next()).isEmpty();) flood += piece;
    Daemon->Send(flood);
    QVERIFY(WaitUntil([&] { return Window->activityList->topLevelItemCount() == Connections - Connections / 3; },
                      120000));
    QTest::qWait(50);  // the last batches
    const long peak = PeakKiB();
    turn.stop();
    QCOMPARE(Window->activityList->topLevelItemCount(), Connections - Connections / 3);
    QVERIFY2(changes.MostInOneTurn <= 4 * int(EventLineQueue::BatchLines),
             qPrintable(QString::number(changes.MostInOneTurn)));
    const QTreeWidgetItem* first = Window->activityList->topLevelItem(0);
    QCOMPARE(first->text(0), QString("1"));
    QCOMPARE(first->text(1), QString("user1"));
    QCOMPARE(first->text(2), QString("10.0.0.0"));
    const QTreeWidgetItem* last = Window->activityList->topLevelItem(Connections - Connections / 3 - 1);
    QCOMPARE(last->text(0), QString::number(Connections - 1));
    QCOMPARE(last->text(1), "user" + QString::number(Connections - 1));
    qInfo("%d connections, %d lines (%lld KiB, held here by the scripted daemon too): resident %ld KiB before, "
          "peak %ld KiB (+%ld KiB); at most %d list changes in one turn",
          Connections, Connections * 3 + Connections / 3, flood.size() / 1024, before, peak, peak - before,
          changes.MostInOneTurn);
    // The flood is answered as the daemon's replies come: the console still serves its jobs.
    Window->showActivitySection();
    QVERIFY(Window->activitySectionButton->isChecked());
  }

  // The list keeps no more rows than the daemon can have connections, and no cell grows past
  // the longest value the daemon sends, however often LastParam adds to it.
  void TheActivityListKeepsToTheDaemonsBounds() {
    Connect();
    constexpr int Rows = ActivityRows::MaxRows;
    int id = 0;
    int params = 0;
    const long before = ResetPeak();
    Daemon->Stream(Lines([&]() -> QString {
      if (id < Rows + 100) return "INFO CONNS " + QString::number(++id) + " New";
      if (params < 20) return "INFO CONNS " + QString::number(++params % 2 ? 1 : Rows + 50) + " LastParam " +
                              QString(60000, 'p');
      if (params++ == 20) return "INFO CONNS 7 Login last";
      return {};
    }));
    QVERIFY(WaitUntil([&] { return Window->activityList->topLevelItem(6) &&
                                   Window->activityList->topLevelItem(6)->text(1) == "last"; },
                      120000));
    const long peak = PeakKiB();
    QCOMPARE(Window->activityList->topLevelItemCount(), Rows);
    QCOMPARE(Window->activityList->topLevelItem(Rows - 1)->text(0), QString::number(Rows));
    QCOMPARE(Window->activityList->topLevelItem(0)->text(3).size(), ActivityRows::MaxCellText);
    qInfo("%d rows: resident %ld KiB before, peak %ld KiB (+%ld KiB, %ld bytes a row)", Rows, before, peak,
          peak - before, (peak - before) * 1024 / Rows);
    // Rows that end make room for new ones.
    Daemon->SendLine("INFO CONNS 1 Del");
    Daemon->SendLine("INFO CONNS 999999 New");
    QVERIFY(WaitUntil([&] {
      return Window->activityList->topLevelItem(Rows - 1)->text(0) == QString("999999");
    }));
    QCOMPARE(Window->activityList->topLevelItemCount(), Rows);
  }
};

QTEST_MAIN(HostileDaemonTest)
#include "hostile_daemon_test.moc"
