#include "link/reply_queue.h"

#include <algorithm>

namespace {

// A reply word or "INFO" plus at least one more character and CR LF; shorter lines carry
// nothing the console reads.
constexpr int ShortestLine = 8;

}  // namespace

std::vector<FramedLine> LineFramer::Feed(const QByteArray& received) {
  std::vector<FramedLine> lines;
  if (Overflow) return lines;
  // Only the new bytes, and the CR before them, can end a line.
  qsizetype from = std::max<qsizetype>(ReceiveBuffer.size() - 1, 0);
  ReceiveBuffer += received;
  qsizetype start = 0;
  for (qsizetype end; (end = ReceiveBuffer.indexOf("\r\n", from)) >= 0; start = from = end + 2) {
    if (end - start > MaxLineBytes) break;
    const QString line = QString::fromUtf8(ReceiveBuffer.constData() + start, end + 2 - start);
    if (line.size() < ShortestLine) continue;
    if (line.startsWith("BADCMD") || line.startsWith("POSITIVE") || line.startsWith("NEGATIVE")) {
      lines.push_back({LineKind::Reply, line});
    } else if (line.startsWith("INFO")) {
      lines.push_back({LineKind::Info, line});
    }
  }
  ReceiveBuffer.remove(0, start);
  // What is left holds no CR LF, except at a line found too long; a CR at its end may still
  // be followed by the LF.
  const qsizetype open = ReceiveBuffer.size() - (ReceiveBuffer.endsWith('\r') ? 1 : 0);
  if (open > MaxLineBytes) {
    Overflow = true;
    ReceiveBuffer.clear();
  }
  return lines;
}

ReplyResult ParseReply(const QString& line, QString& text) {
  const qsizetype end = line.indexOf("\r\n");
  const qsizetype cut = end < 0 ? line.size() : end;
  const bool badCmd = line.startsWith("BADCMD");
  const qsizetype from = badCmd ? 7 : 9;  // after the word and its blank
  text = cut > from ? line.mid(from, cut - from) : QString();
  if (badCmd) return ReplyBadCmd;
  return line.startsWith("POSITIVE") ? ReplyPositive : ReplyNegative;
}

void ReplyQueue::Append(const QString& line) {
  {
    std::lock_guard guard(Lock);
    Lines.push_back(line);
  }
  Arrived.notify_all();
}

void ReplyQueue::Clear() {
  std::lock_guard guard(Lock);
  Lines.clear();
}

void ReplyQueue::SetClosed(bool closed) {
  {
    std::lock_guard guard(Lock);
    Closed = closed;
  }
  Arrived.notify_all();
}

void ReplyQueue::RequestStop() {
  {
    std::lock_guard guard(Lock);
    StopRequest = true;
  }
  Arrived.notify_all();
}

void ReplyQueue::ClearStop() {
  std::lock_guard guard(Lock);
  StopRequest = false;
}

bool ReplyQueue::Stopped() const {
  std::lock_guard guard(Lock);
  return Closed || StopRequest;
}

QString ReplyQueue::Take() {
  std::unique_lock guard(Lock);
  Arrived.wait(guard, [this] { return Closed || StopRequest || !Lines.empty(); });
  if (Closed || StopRequest) throw JobStopped{};
  QString line = std::move(Lines.front());
  Lines.pop_front();
  return line;
}

ReplyResult WaitForReply(ReplyQueue& queue, QString& text) { return ParseReply(queue.Take(), text); }
