#pragma once
// The two ends of the console's line traffic with the daemon: the framer that cuts the received
// bytes into reply and event lines on the GUI thread, and the queue through which reply lines
// reach the job thread.
#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

enum class LineKind { Reply, Info };

struct FramedLine {
  LineKind Kind;
  QString Text;  // with its CR LF
};

// The longest line the console takes from the daemon, CR LF not counted: the daemon's own bound
// on a line.
constexpr qsizetype MaxLineBytes = 64 * 1024;

// Holds the received bytes that no CR LF has ended yet (ReceiveBuffer). Lines are decoded from
// UTF-8 here, once; a line that is neither a reply nor an event line is dropped. A line longer
// than MaxLineBytes, ended or not, is a fault of the peer: the framer stops there, keeps nothing
// more and reports Overflowed until cleared, so a reply that never ends costs no memory.
class LineFramer {
public:
  std::vector<FramedLine> Feed(const QByteArray& received);
  bool Overflowed() const { return Overflow; }
  void Clear() {
    ReceiveBuffer.clear();
    Overflow = false;
  }

private:
  QByteArray ReceiveBuffer;
  bool Overflow = false;
};

// Kinds of reply as WaitForReply reports them.
enum ReplyResult : int { ReplyPositive = 0, ReplyNegative = 1, ReplyBadCmd = -1 };

// Reads the kind and the text of one queued reply line (with its CR LF).
ReplyResult ParseReply(const QString& line, QString& text);

// Thrown on the job thread when the connection closed or the job was cancelled: it unwinds the
// job routine, which must then do nothing more.
struct JobStopped {};

// Reply lines from the GUI thread to the job thread, with the closed mark and the job's stop
// request under the same lock, so that a waiting job is woken by either.
class ReplyQueue {
public:
  void Append(const QString& line);
  void Clear();
  void SetClosed(bool closed);
  void RequestStop();
  void ClearStop();
  bool Stopped() const;  // closed or stop requested
  // Job thread: waits for the next reply line; throws JobStopped when closed or stopped.
  QString Take();

private:
  mutable std::mutex Lock;
  std::condition_variable Arrived;
  std::deque<QString> Lines;
  bool Closed = true;
  bool StopRequest = false;
};

// Job thread: the kind and text of the next reply. Never returns once the connection closed or
// the job was cancelled.
ReplyResult WaitForReply(ReplyQueue& queue, QString& text);
