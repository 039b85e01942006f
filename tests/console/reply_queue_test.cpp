#include "link/port_owner.h"
#include "link/reply_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

// Turns the framed lines into pairs, which can be compared with a literal list. The framer is
// taken by reference because an unfinished line must survive from one call to the next.
std::vector<std::pair<LineKind, QString>> Framed(LineFramer& framer, const QByteArray& bytes) {
  std::vector<std::pair<LineKind, QString>> out;
  for (const FramedLine& line : framer.Feed(bytes)) out.emplace_back(line.Kind, line.Text);
  return out;
}

}  // namespace

TEST(LineFramer, CutsRepliesAndEventLinesAndDropsTheRest) {
  LineFramer framer;
  using L = std::vector<std::pair<LineKind, QString>>;
  EXPECT_EQ(Framed(framer, "POSITIVE 1.1"), L{});  // no CR LF yet
  // The first piece completes the text held from the call before, giving "POSITIVE 1.1.2".
  EXPECT_EQ(Framed(framer, ".2\r\nINFO CONNS 3 New\r\nNEGATIVE Incorrect index.\r\n"),
            (L{{LineKind::Reply, "POSITIVE 1.1.2\r\n"},
               {LineKind::Info, "INFO CONNS 3 New\r\n"},
               {LineKind::Reply, "NEGATIVE Incorrect index.\r\n"}}));
  // Too short, unknown words, a lone LF: nothing reaches either side.
  EXPECT_EQ(Framed(framer, "OK\r\nINFO\r\nHELLO WORLD\r\nBADCMD\n"), L{});
  // The lone LF above did not end its line, so "BADCMD\n" was still held and this CR LF completes
  // it, with the LF kept inside the text.
  EXPECT_EQ(Framed(framer, "\r\n"), (L{{LineKind::Reply, "BADCMD\n\r\n"}}));
  EXPECT_EQ(Framed(framer, "POSITIVE\r"), L{});
  // CR and LF may arrive in separate reads; the pair still ends the line.
  EXPECT_EQ(Framed(framer, "\nBADCMD\r\n"), (L{{LineKind::Reply, "POSITIVE\r\n"}, {LineKind::Reply, "BADCMD\r\n"}}));
}

// A line may hold MaxLineBytes before its CR LF, the daemon's own bound; one byte more, ended or
// not, stops the framer for good, with nothing kept.
TEST(LineFramer, ALineLongerThanTheBoundStopsTheFraming) {
  const QByteArray longest = "POSITIVE " + QByteArray(MaxLineBytes - 9, 'x');
  struct Case {
    std::vector<QByteArray> Pieces;
    size_t Lines;
    bool Overflowed;
  };
  const Case cases[] = {
      {{longest + "\r\n"}, 1, false},
      {{longest, "\r", "\n"}, 1, false},                       // the CR may wait for its LF
      {{longest + "y\r\n", "POSITIVE 1\r\n"}, 0, true},       // too long, though ended
      {{longest + "y"}, 0, true},                                 // too long, not yet ended
      {{"POSITIVE 1\r\n" + longest + "yy"}, 1, true},           // lines before it still count
      {{QByteArray(16 * 1024 * 1024, 'z')}, 0, true},             // a reply that never ends
  };
  for (const Case& c : cases) {
    LineFramer framer;
    size_t lines = 0;
    for (const QByteArray& piece : c.Pieces) lines += framer.Feed(piece).size();
    EXPECT_EQ(lines, c.Lines) << &c - cases;
    EXPECT_EQ(framer.Overflowed(), c.Overflowed) << &c - cases;
    EXPECT_TRUE(framer.Feed("POSITIVE 2\r\n").empty() || !c.Overflowed) << &c - cases;
    framer.Clear();
    EXPECT_EQ(framer.Feed("POSITIVE 3\r\n").size(), 1u) << &c - cases;
  }
}

TEST(LineFramer, DecodesEachLineFromUtf8WhenItIsWhole) {
  LineFramer framer;
  const QByteArray line = QString("POSITIVE C:/srv/ftp/żółw\r\n").toUtf8();
  // The first read ends with byte C5 and the second starts with BC. Decoding each read by itself
  // would turn both halves into replacement characters, so bytes must be joined before decoding.
  const qsizetype cut = line.indexOf("\xc5");  // inside the two bytes of 'ż'
  EXPECT_TRUE(framer.Feed(line.left(cut + 1)).empty());
  const auto lines = framer.Feed(line.mid(cut + 1));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, QString("POSITIVE C:/srv/ftp/żółw\r\n"));
}

TEST(LineFramer, ClearDropsAnUnendedLine) {
  LineFramer framer;
  framer.Feed("POSITIVE stale");
  // Without this the next line would come out as "POSITIVE stalePOSITIVE fresh", as could happen
  // with leftovers from an earlier connection.
  framer.Clear();
  const auto lines = framer.Feed("POSITIVE fresh\r\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, "POSITIVE fresh\r\n");
}

TEST(ParseReply, KindAndText) {
  struct Case {
    const char* Line;
    ReplyResult Result;
    const char* Text;
  };
  // Exactly one blank after the word is the separator. Further blanks, leading or trailing, belong
  // to the text, and the CR LF is cut off.
  const Case cases[] = {
      {"BADCMD\r\n", ReplyBadCmd, ""},
      {"POSITIVE\r\n", ReplyPositive, ""},
      {"POSITIVE \r\n", ReplyPositive, ""},
      {"POSITIVE 12\r\n", ReplyPositive, "12"},
      {"POSITIVE  two blanks \r\n", ReplyPositive, " two blanks "},
      {"NEGATIVE Incorrect index.\r\n", ReplyNegative, "Incorrect index."},
      {"BADCMD what\r\n", ReplyBadCmd, "what"},
  };
  for (const Case& c : cases) {
    QString text = "stale";
    EXPECT_EQ(ParseReply(c.Line, text), c.Result) << c.Line;
    EXPECT_EQ(text, c.Text) << c.Line;
  }
}

TEST(ReplyQueue, TakesLinesInOrderAndEndsTheWaitOnCloseOrStop) {
  ReplyQueue queue;
  // A new queue counts as closed, so it has to be opened before Take can return lines.
  queue.SetClosed(false);
  queue.Append("POSITIVE 1\r\n");
  queue.Append("NEGATIVE no\r\n");
  QString text;
  EXPECT_EQ(WaitForReply(queue, text), ReplyPositive);
  EXPECT_EQ(text, "1");
  EXPECT_EQ(WaitForReply(queue, text), ReplyNegative);

  // A waiting job is woken by a line arriving later, by the closed mark and by a stop request.
  auto waiter = std::async(std::launch::async, [&] { return queue.Take(); });
  // Gives the other thread time to block in Take. The result does not depend on it, since a line
  // appended earlier would simply be taken from the queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.Append("POSITIVE late\r\n");
  EXPECT_EQ(waiter.get(), "POSITIVE late\r\n");

  // Runs once for closing and once for a stop request, each on a fresh queue because both leave a
  // lasting mark.
  for (const bool byClose : {true, false}) {
    ReplyQueue waiting;
    waiting.SetClosed(false);
    auto stopped = std::async(std::launch::async, [&] {
      try {
        waiting.Take();
        return false;
      } catch (const JobStopped&) {
        return true;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (byClose) {
      waiting.SetClosed(true);
    } else {
      waiting.RequestStop();
    }
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(stopped.get());
  }

  // A queue that was never opened (no connection) ends a job at once, line or not.
  ReplyQueue never;
  never.Append("POSITIVE\r\n");
  // The closed mark wins over a line that is already queued.
  EXPECT_THROW(never.Take(), JobStopped);
}

TEST(PortOwner, OnlyRootOrTheConsolesOwnUserMayListen) {
  const QString heading =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  const auto row = [](const char* local, const char* state, int uid) {
    return QString("   0: %1 00000000:0000 %2 00000000:00000000 00:00000000 00000000  %3        0 4242 1 0\n")
        .arg(local, state)
        .arg(uid);
  };
  const QString none = heading;
  struct Case {
    QString Tcp, Tcp6;
    bool Admitted;
  };
  const Case cases[] = {
      {heading + row("0100007F:AD76", "0A", 0), none, true},
      {heading + row("0100007F:AD76", "0A", 1000), none, true},  // the console's own user
      {heading + row("0100007F:AD76", "0A", 1001), none, false},
      {heading + row("00000000:AD76", "0A", 1001), none, false},  // every address reaches loopback
      {heading + row("0100007F:AD77", "0A", 1001), none, false},  // another port: nobody on ours
      {heading + row("0100007F:AD76", "01", 1001), none, false},  // a connection, not a listener
      {heading + row("0200007F:AD76", "0A", 1001) + row("0100007F:AD76", "0A", 0), none, true},
      {heading + row("0100007F:AD76", "0A", 0), heading + row("00000000000000000000000000000000:AD76", "0A", 1001),
       false},
      {none, heading + row("0000000000000000FFFF00000100007F:AD76", "0A", 0), true},
      {none, none, false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListenerOwnerAdmitted(c.Tcp, c.Tcp6, 44406, 1000), c.Admitted) << c.Tcp.toStdString() << c.Tcp6.toStdString();
  }
}
