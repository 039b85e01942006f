// The download and upload threads and the start and end that every transfer thread shares.

#include "ftp/transfer_thread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "ftp/data_connection.h"
#include "ftp/replies.h"
#include "model/helpers.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/net.h"
#include "runtime/server.h"

namespace ftp {

namespace {

using runtime::Session;

constexpr int kMaxFailures = 10;
constexpr std::uint64_t kBytesReportMs = 5000;

std::atomic<bool> failNextBuffer{false};
std::atomic<bool> failNextThread{false};
std::atomic<std::uint64_t> transferHereMs{kTransferHereMs};

// HandOver: a stretch run on the session's own thread is to go on on the transfer thread.
enum class Outcome { Completed, Aborted, SystemError, DiskFull, Stopped, HandOver };

void Log(Session& s, const std::string& text) {
  s.Server->Options.Log->Write(s.Id, runtime::LogTransfers, text);
}

// Bytes received or read fill a buffer before anything reads them, so it is not zeroed first:
// zeroing an upload's first 64 KiB cost about as much as receiving a small file.
class TransferBuffer {
 public:
  char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // What the buffer held is not kept; a failed allocation leaves it as it was.
  void Take(std::size_t size) {
    bytes_ = std::make_unique_for_overwrite<char[]>(size);
    size_ = size;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// Every transfer buffer is taken here, so that a test can make one fail as a full memory would.
void TakeBuffer(TransferBuffer& buffer, std::size_t size) {
  if (failNextBuffer.exchange(false)) throw std::bad_alloc();
  buffer.Take(size);
}

// As a system error ends a transfer, whatever the thread had reached; a listing has no
// transfer state to give back.
void EndAfterFailure(Session& s) {
  if (s.TransferStopRequested) {
    CloseForStop(s);
    return;
  }
  if (s.TransferHandle.IsOpen()) s.TransferHandle.Close();
  Log(s, "Transfer aborted. System error!");
  if (!FinalReply(s, 451, "")) {
    CloseForStop(s);
    return;
  }
  s.DataSocket.Close();
  if (s.TransferState != runtime::TransferNone) TransferEnded(s);
}

// Work of a transfer that throws ends that one transfer or listing, never the process: an
// exception that left the thread would terminate every connection with it. False when it threw
// or `part` said so.
template <typename Part>
bool Guarded(Session& s, Part part) {
  try {
    return part();
  } catch (const std::exception&) {
    try {
      EndAfterFailure(s);
    } catch (const std::exception&) {
      // Even the answer could not be built: the client sees its data connection close.
      CloseForStop(s);
    }
    return false;
  }
}

// After the last of a transfer's work, wherever it ran; the connection thread is woken unless
// the work ended on it (`here`), within the command it serves.
void BodyEnded(Session& s, bool here = false) {
  runtime::Server* server = s.Server;
  s.TransferThreadRunning = false;
  if (!here) s.Wake.Signal();
  // Only a stop after the transfers waits for their ends; waking the server thread at each
  // end of a small file cost as much as the file's own reply.
  if (server->WatchesTransferEnds) server->ServerWake.Signal();
}

template <typename Body>
void RunBody(Session* s, Body body) {
  Guarded(*s, [&] {
    body();
    return true;
  });
  BodyEnded(*s);
}

// The session's transfer thread: its listings and transfers one by one, until the session ends.
void ServeTransfers(Session* s) {
  while (s->TransferTasks.RunNext()) {
  }
}

// The end of a download or upload that did not stop on request, from its final reply on.
void CommonEnd(Session& s, std::uint16_t code, const std::string& text = "") {
  if (s.TransferHandle.IsOpen()) s.TransferHandle.Close();
  if (!FinalReply(s, code, text)) {
    CloseForStop(s);
    return;
  }
  // Only this thread has used it: its sends and waits go by the descriptor, never by Send.
  s.DataSocket.CloseUnwatched();
  TransferEnded(s);
}

// Answers an outcome that ends the transfer; the file is closed before the log line.
void Finish(Session& s, Outcome outcome) {
  // An end after a stop request, or after ABOR took the final reply, is the stop's: a client
  // that closes its data side as soon as ABOR's 426 arrives makes the transfer fail, and that
  // failure is neither logged nor answered.
  if (outcome == Outcome::Stopped || s.TransferStopRequested || !s.TransferThreadRunning) {
    CloseForStop(s);
    return;
  }
  s.TransferHandle.Close();
  struct Ending {
    Outcome Which;
    const char* Text;
    std::uint16_t Code;
  };
  static constexpr Ending kEndings[] = {
      {Outcome::Completed, "Transfer completed.", 226},
      {Outcome::Aborted, "Transfer aborted.", 426},
      {Outcome::SystemError, "Transfer aborted. System error!", 451},
      {Outcome::DiskFull, "Transfer aborted. Disk full!", 552},
  };
  const Ending& ending = *std::find_if(std::begin(kEndings), std::end(kEndings),
                                       [outcome](const Ending& e) { return e.Which == outcome; });
  Log(s, ending.Text);
  CommonEnd(s, ending.Code);
}

bool SocketGone(long error) {
  return error == platform::ErrorShutdown || error == platform::ErrorConnectionReset ||
         error == platform::ErrorConnectionAborted || error == platform::ErrorNotConnected ||
         error == platform::ErrorNotSocket;
}

class Download {
 public:
  Download(Session& s, std::uint64_t position, std::uint64_t size)
      : s_(s), position_(position), size_(size) {}

  // Until the end; with `handOverAt` (platform::TickCount) set, on the session's own thread:
  // then HandOver once it is due, once the share is paced, or when the client's side is full
  // and the send would have to wait for room, all with nothing lost.
  Outcome Run(std::uint64_t handOverAt = 0) {
    if (!started_) Start();
    here_ = handOverAt != 0;
    for (;;) {
      if (s_.TransferStopRequested) return Outcome::Stopped;
      std::uint32_t share = s_.DownShare;
      if (here_ && (share != 0 || platform::TickCount() >= handOverAt)) return Outcome::HandOver;
      Outcome outcome;
      bool ended = share == 0 ? SendChunk(outcome) : SendBlock(share, outcome);
      if (ended) return outcome;
    }
  }

 private:
  void Start() {
    started_ = true;
    std::uint32_t startShare = s_.DownShare;
    TakeBuffer(block_, BlockForShare(startShare));
    throttle_.Budget = static_cast<std::int64_t>(startShare) * 1024;
    throttle_.Deadline = platform::TickCount() + 1000;
  }

  // One sendfile chunk; true when the transfer ended with `outcome`.
  bool SendChunk(Outcome& outcome) {
    if (!s_.DataSocket.IsConnected()) return End(outcome, Outcome::Aborted);
    int socket = s_.DataSocket.WaitHandle();
    std::uint64_t left = kSendChunk;
    bool atEnd = false;
    while (left > 0) {
      long n = s_.TransferHandle.SendTo(socket, position_, left);
      if (n > 0) {
        Moved(static_cast<std::uint64_t>(n));
        // Short of the end of the file, a short send means the socket's buffer is full.
        bool full = static_cast<std::uint64_t>(n) < left && position_ < size_;
        left -= static_cast<std::uint64_t>(n);
        if (!full) continue;
      } else if (n == 0) {
        atEnd = true;
        break;
      } else if (long error = platform::LastError(); error != platform::ErrorWouldBlock) {
        if (SocketGone(error) || !s_.DataSocket.IsConnected()) {
          return End(outcome, Outcome::Aborted);
        }
        if (++failures_ >= kMaxFailures) return End(outcome, Outcome::SystemError);
        continue;
      }
      // Waits for room, as a blocking send would, rather than make a call that finds none.
      if (s_.TransferStopRequested) return End(outcome, Outcome::Stopped);
      // The session's own thread does not wait: the transfer thread sends from here on.
      if (here_) return End(outcome, Outcome::HandOver);
      switch (WaitForRoom(s_, socket)) {
        case DataResult::Done: break;
        case DataResult::Stopped: return End(outcome, Outcome::Stopped);
        case DataResult::Lost: return End(outcome, Outcome::Aborted);
      }
    }
    seekNeeded_ = true;
    PushPercent();
    if (atEnd) return End(outcome, Outcome::Completed);
    return false;
  }

  // One read-and-send block of a paced download, then its pacing.
  bool SendBlock(std::uint32_t share, Outcome& outcome) {
    if (seekNeeded_ && !s_.TransferHandle.SeekTo(position_)) {
      return End(outcome, Outcome::SystemError);
    }
    seekNeeded_ = false;
    long n = s_.TransferHandle.Read(block_.data(), block_.size());
    if (n < 0) {
      if (++failures_ >= kMaxFailures) return End(outcome, Outcome::SystemError);
      return false;
    }
    if (!s_.DataSocket.IsConnected()) return End(outcome, Outcome::Aborted);
    DataResult sent = SendAll(s_, block_.data(), static_cast<std::size_t>(n));
    if (sent == DataResult::Stopped) return End(outcome, Outcome::Stopped);
    // Also a client that took nothing for the stall bound: its socket still looks connected.
    if (sent == DataResult::Lost) return End(outcome, Outcome::Aborted);
    Moved(static_cast<std::uint64_t>(n));
    PushPercent();
    Throttle(s_, throttle_, static_cast<std::uint64_t>(n), share);
    if (n == 0) return End(outcome, Outcome::Completed);
    return false;
  }

  void Moved(std::uint64_t n) {
    position_ += n;
    sent_ += n;
  }

  void PushPercent() {
    if (size_ == 0) return;
    std::uint64_t percent = sent_ * 100 / size_;
    if (percent <= lastPercent_) return;
    lastPercent_ = percent;
    PushEvent(s_, "Percent", model::IntToStr(percent));
  }

  static bool End(Outcome& outcome, Outcome value) {
    outcome = value;
    return true;
  }

  Session& s_;
  std::uint64_t position_;
  std::uint64_t size_;
  std::uint64_t sent_ = 0;
  std::uint64_t lastPercent_ = 0;
  int failures_ = 0;
  bool started_ = false;
  bool here_ = false;
  bool seekNeeded_ = true;
  TransferBuffer block_;
  ThrottleState throttle_;
};

class Upload {
 public:
  explicit Upload(Session& s) : s_(s) {}

  // Until the end; with `handOverAt` (platform::TickCount) set, on the session's own thread: then
  // HandOver once it is due, once the share is paced, or when a wait for data would be woken
  // by the client's next command or the session's wake instead, all with nothing lost.
  Outcome Run(std::uint64_t handOverAt = 0) {
    if (!started_) Start();
    int socket = s_.DataSocket.WaitHandle();
    for (;;) {
      if (s_.TransferStopRequested) return Outcome::Stopped;
      std::uint32_t share = s_.UpShare;
      if (handOverAt != 0 && (share != 0 || platform::TickCount() >= handOverAt)) {
        return Outcome::HandOver;
      }
      std::size_t want = share == 0 ? buffer_.size() : pacedBlock_;
      long n = platform::ReceiveBytes(socket, buffer_.data(), static_cast<long>(want));
      if (n == 0) return Outcome::Completed;
      if (n < 0) {
        if (platform::LastError() != platform::ErrorWouldBlock) return Outcome::Aborted;
        if (handOverAt != 0) {
          if (!WaitHere(socket, handOverAt)) return Outcome::HandOver;
        } else if (WaitForData(s_) == DataResult::Lost) {
          return Outcome::Aborted;
        }
        continue;
      }
      Outcome failed;
      if (!WriteAll(static_cast<std::size_t>(n), failed)) return failed;
      received_ += static_cast<std::uint64_t>(n);
      if (share == 0 && static_cast<std::size_t>(n) == buffer_.size()) Grow();
      ReportBytes();
      Throttle(s_, throttle_, static_cast<std::uint64_t>(n), share);
    }
  }

 private:
  bool WriteAll(std::size_t length, Outcome& failed) {
    std::size_t done = 0;
    while (done < length) {
      long n = s_.TransferHandle.Write(buffer_.data() + done, length - done);
      if (n >= 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (platform::LastError() == platform::ErrorDiskFull) {
        failed = Outcome::DiskFull;
        return false;
      }
      if (++failures_ >= kMaxFailures) {
        failed = Outcome::SystemError;
        return false;
      }
    }
    return true;
  }

  void Start() {
    started_ = true;
    std::uint32_t startShare = s_.UpShare;
    pacedBlock_ = BlockForShare(startShare);
    TakeBuffer(buffer_, std::max<std::size_t>(pacedBlock_, kFirstUnpacedReceive));
    throttle_.Budget = static_cast<std::int64_t>(startShare) * 1024;
    throttle_.Deadline = platform::TickCount() + 1000;
    reportDeadline_ = platform::TickCount() + kBytesReportMs;
  }

  // True when the data socket has something; false when the wait ended otherwise.
  bool WaitHere(int socket, std::uint64_t handOverAt) {
    std::uint64_t now = platform::TickCount();
    if (now >= handOverAt) return false;
    unsigned ready = 0;
    unsigned ended = 0;
    platform::WaitReadable({socket, s_.ControlSocket.WaitHandle(), s_.Wake.Descriptor()},
                           static_cast<int>(handOverAt - now), ready, ended);
    return (ready & 1u) != 0;
  }

  // A receive filled the buffer, whose bytes are written by now: the client sends faster than
  // they are written.
  void Grow() {
    if (buffer_.size() < kUnpacedReceive) {
      buffer_.Take(std::min<std::size_t>(buffer_.size() * 4, kUnpacedReceive));
    }
  }

  void ReportBytes() {
    if (!s_.Server->InformConns) return;
    std::uint64_t now = platform::TickCount();
    if (now <= reportDeadline_) return;
    reportDeadline_ = now + kBytesReportMs;
    PushEvent(s_, "Bytes", model::IntToStr(received_));
  }

  Session& s_;
  bool started_ = false;
  std::uint64_t received_ = 0;
  std::uint64_t reportDeadline_ = 0;
  int failures_ = 0;
  std::size_t pacedBlock_ = kBlockSize;
  TransferBuffer buffer_;
  ThrottleState throttle_;
};

// A file the thread could not open: another transfer holds it (two uploads that both found
// the name free, or a download begun since the command's check) is busy for now, as the
// command's own check would have said; anything else is refused.
void EndAtFailedOpen(Session& s, const char* refusal) {
  if (platform::LastError() == platform::ErrorSharingViolation) {
    CommonEnd(s, 450, "File is busy.");
  } else {
    CommonEnd(s, 550, refusal);
  }
}

bool OpenForUpload(Session& s) {
  platform::File& file = s.TransferHandle;
  const unsigned access = platform::AccessWrite;
  const unsigned share = platform::ShareNone;
  bool opened;
  if (s.AppendMode) {
    opened = file.Open(s.ReceivePath, access, share, platform::Disposition::OpenAlways) &&
             file.SeekToEnd();
  } else if (s.ReceiveOffset > 0) {
    // A resumed upload keeps what is there and writes from the restart offset on.
    opened = file.Open(s.ReceivePath, access, share, platform::Disposition::OpenAlways) &&
             file.SeekTo(static_cast<std::uint64_t>(s.ReceiveOffset));
  } else {
    // A name that appeared since the STOR looked is replaced as any existing file is.
    opened = (s.ReceiveIsNew && file.Open(s.ReceivePath, access, share,
                                          platform::Disposition::CreateAsSpelled)) ||
             (!file.IsOpen() &&
              file.Open(s.ReceivePath, access, share, platform::Disposition::CreateAlways));
  }
  s.ReceiveIsNew = false;
  s.AppendMode = false;
  s.ReceiveOffset = 0;
  if (!opened && file.IsOpen()) {
    // The reply tells a busy file from a refused one by the open's error.
    long error = platform::LastError();
    file.Close();
    platform::SetLastError(error);
  }
  return opened;
}

}  // namespace

std::uint32_t BlockForShare(std::uint32_t share) {
  return share >= 1 && share <= 7 ? share * 1024 : kBlockSize;
}

void FailNextTransferBufferForTests() { failNextBuffer = true; }

void FailNextThreadStartForTests() { failNextThread = true; }

void SetTransferHereMsForTests(std::uint64_t ms) {
  transferHereMs = ms != 0 ? ms : kTransferHereMs;
}

namespace {

// Started at the session's first hand-over and kept until the session ends. Throws
// std::system_error, as the thread's own start does, when no thread can start or every wait of
// the transfer could not include the wake of a stop.
void StartThreadOnce(Session& s) {
  if (s.TransferThread.joinable()) return;
  if (s.TransferWake.Descriptor() < 0) {
    throw std::system_error(std::make_error_code(std::errc::too_many_files_open));
  }
  if (failNextThread.exchange(false)) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  s.TransferThread = std::thread(ServeTransfers, &s);
  s.TransferThreadId =
      static_cast<std::uint32_t>(std::hash<std::thread::id>{}(s.TransferThread.get_id()));
}

// For work that goes to the thread from its start: a thread that cannot start is then
// answered with 451 alone, before any other reply of the transfer.
bool HasTransferThread(Session& s) {
  try {
    StartThreadOnce(s);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void HandToThread(Session& s, std::function<void()> work) {
  s.TransferTasks.Hand([&s, work = std::move(work)] { RunBody(&s, work); });
}

}  // namespace

bool StartTransferThread(Session& s, ThreadBody body) {
  s.TransferTasks.Collect();
  if (!HasTransferThread(s)) return false;
  s.TransferThreadRunning = true;
  HandToThread(s, [&s, body] { body(s); });
  return true;
}

bool StartTransfer(Session& s, TransferParts parts) {
  s.TransferTasks.Collect();
  // The transfer thread, if it takes part at all, wakes while the client reads the 150 and
  // sends its data, instead of before the 150.
  if (!TakeWaitingDataConnection(s)) {
    if (!HasTransferThread(s)) return false;
    s.TransferThreadRunning = true;
    HandToThread(s, [&s, parts] {
      if (!OpenDataConnection(s)) {
        if (s.TransferStopRequested) CloseForStop(s);
        return;
      }
      if (parts.Begin(s)) parts.Rest(s);
    });
    return true;
  }
  s.TransferThreadRunning = true;
  std::function<void()> rest;
  bool begun = Guarded(s, [&s, parts, &rest] {
    if (!parts.Begin(s)) return false;
    rest = parts.RestHere(s);
    // A transfer that outlasts its stretch here starts the thread only now, after its 150:
    // one that cannot start ends the transfer as any failure of its work would, with 451.
    if (rest) StartThreadOnce(s);
    return true;
  });
  if (begun && rest) {
    HandToThread(s, std::move(rest));
  } else {
    BodyEnded(s, true);
  }
  return true;
}

bool FinalReply(Session& s, std::uint16_t code, const std::string& text) {
  // Only the thread that answers can have waited on the listener, earlier in the same body
  // (OpenDataConnection), or none did.
  s.PassiveSocket.CloseUnwatched();
  if (!s.TransferThreadRunning.exchange(false)) return false;
  Reply(s, code, text);
  return true;
}

bool TakeLastWordAndStop(Session& s) {
  const bool taken = s.TransferThreadRunning.exchange(false);
  if (s.TransferTasks.Busy()) {
    s.TransferStopRequested = true;
    s.TransferWake.Signal();
  }
  return taken;
}

void JoinEndedThread(Session& s) {
  if (!s.TransferThreadRunning) s.TransferTasks.Collect();
}

void CloseForStop(Session& s) {
  if (s.TransferHandle.IsOpen()) s.TransferHandle.Close();
  s.DataSocket.Close();
  s.PassiveSocket.Close();
}

namespace {

// A download's first byte and the file's size.
void DownloadSpan(Session& s, std::uint64_t& start, std::uint64_t& size) {
  if (!s.TransferHandle.Size(size)) size = 0;
  // A negative offset is refused by the file system: the file is then sent from its start.
  // One past the end sends nothing, also where the file system refuses so large a position.
  start = s.RestInUse > 0 ? static_cast<std::uint64_t>(s.RestInUse) : 0;
  start = std::min(start, size);
}

bool BeginSend(Session& s) {
  if (!s.TransferHandle.Open(s.SendPath, platform::AccessRead, platform::ShareRead,
                             platform::Disposition::OpenExisting)) {
    EndAtFailedOpen(s, "File does not exist or access is denied.");
    return false;
  }
  if (s.TransferStopRequested) {
    CloseForStop(s);
    return false;
  }
  Reply(s, 150, "");
  std::uint64_t start;
  std::uint64_t size;
  DownloadSpan(s, start, size);
  UpdateDownShare(s);
  PushEvent(s, "Percent", "0");
  Log(s, "Transfer started. Sending file " + s.SendPath + "; " + model::IntToStr(size) +
             " bytes (starting point: " +
             model::IntToStr(static_cast<std::uint64_t>(s.RestInUse)) + ").");
  return true;
}

void SendRest(Session& s) {
  std::uint64_t start;
  std::uint64_t size;
  DownloadSpan(s, start, size);
  Finish(s, Download(s, start, size).Run());
}

// The stretch of a download or upload on the session's own thread, and what is left of it for
// the transfer thread: nothing when it has ended.
template <typename Transfer>
std::function<void()> RunHere(Session& s, std::shared_ptr<Transfer> transfer) {
  Outcome outcome = transfer->Run(platform::TickCount() + transferHereMs.load());
  if (outcome != Outcome::HandOver) {
    Finish(s, outcome);
    return {};
  }
  return [&s, transfer] { Finish(s, transfer->Run()); };
}

std::function<void()> SendHere(Session& s) {
  std::uint64_t start;
  std::uint64_t size;
  DownloadSpan(s, start, size);
  return RunHere(s, std::make_shared<Download>(s, start, size));
}

bool BeginReceive(Session& s) {
  if (!OpenForUpload(s)) {
    EndAtFailedOpen(s, "File cannot be opened for writing.");
    return false;
  }
  if (s.TransferStopRequested) {
    CloseForStop(s);
    return false;
  }
  Reply(s, 150, "");
  UpdateUpShare(s);
  PushEvent(s, "Bytes", "0");
  Log(s, "Transfer started. Receiving file " + s.ReceivePath + ".");
  return true;
}

void ReceiveRest(Session& s) { Finish(s, Upload(s).Run()); }

std::function<void()> ReceiveHere(Session& s) { return RunHere(s, std::make_shared<Upload>(s)); }

}  // namespace

const TransferParts kSendParts{BeginSend, SendRest, SendHere};
const TransferParts kReceiveParts{BeginReceive, ReceiveRest, ReceiveHere};

}  // namespace ftp
