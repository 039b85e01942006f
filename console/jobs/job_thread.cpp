#include "jobs/job_thread.h"

#include <QMetaObject>
#include <array>

namespace {

using JobRoutine = void (JobThread::*)();

}  // namespace

JobThread::JobThread(std::unique_ptr<Server>* model, JobWindow& window, ReplyQueue& replies)
    : Model(model), Window(window), Replies(replies) {}

JobThread::~JobThread() {
  wait();
  // Qt's wait learns of the thread's end through futexes that ThreadSanitizer cannot follow;
  // this load orders the thread's last reads of this object (its JobEnded signal's) before
  // the free.
  (void)Left.load(std::memory_order_acquire);
}

void JobThread::run() {
  static const std::array<JobRoutine, 15> routines = [] {
    std::array<JobRoutine, 15> table{};
    table[JobDownloadAll] = &JobThread::DownloadAll;
    table[JobUploadAll] = &JobThread::UploadAll;
    table[JobAddGroup] = &JobThread::AddGroup;
    table[JobDeleteGroup] = &JobThread::DeleteGroup;
    table[JobAddUser] = &JobThread::AddUser;
    table[JobDeleteUser] = &JobThread::DeleteUser;
    table[JobStopAfterLogoff] = &JobThread::StopAfterLogoff;
    table[JobStopAfterTransfers] = &JobThread::StopAfterTransfers;
    table[JobSaveData] = &JobThread::SaveData;
    table[JobStartStop] = &JobThread::StartStop;
    table[JobGoOnlineOffline] = &JobThread::GoOnlineOffline;
    table[JobKillConnection] = &JobThread::KillConnection;
    table[JobInstallService] = &JobThread::InstallService;
    table[JobToggleConnsInform] = &JobThread::ToggleConnsInform;
    return table;
  }();
  try {
    try {
      if (JobType > 0 && JobType < static_cast<int>(routines.size()) && routines[JobType]) {
        (this->*routines[JobType])();
      }
      ResultCode = JobRanToEnd;
    } catch (const ReplyNotConverted& bad) {
      // A half-read reply must not pass for a complete one: the job ends here, and the
      // download counts as failed, so the console disconnects rather than show a partial model.
      ResultCode = JobFailed;
      ShowRefusal(bad.Reply);
    }
  } catch (const JobStopped&) {
    ResultCode = JobFailed;
  }
  Done = true;
  emit JobEnded();
  Left.store(true, std::memory_order_release);
}

void JobThread::SendRequest(const QString& line) {
  if (Replies.Stopped()) throw JobStopped{};
  Post([this, line] { Window.SendRequest(line); });
}

void JobThread::Post(std::function<void()> work) {
  {
    std::lock_guard lock(PostLock);
    Posted.push_back(std::move(work));
  }
  // By name: a functor would carry data of this thread that the GUI thread reads unlocked.
  QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void JobThread::RunPosted() {
  std::function<void()> work;
  {
    std::lock_guard lock(PostLock);
    if (Posted.empty()) return;
    work = std::move(Posted.front());
    Posted.pop_front();
  }
  work();
}

ReplyResult JobThread::Request(const QString& line, QString& text) {
  SendRequest(line);
  return WaitForReply(Replies, text);
}

bool JobThread::Ask(const QString& line, QString& value) {
  if (Request(line, value) == ReplyPositive) {
    ++AcceptedCount;
    return true;
  }
  ++RefusedCount;
  ShowRefusal(value);
  return false;
}

void JobThread::ShowRefusal(const QString& text) {
  GuiStep([this, text] {
    Window.Message(QStringLiteral("Błąd danych"), QStringLiteral("Wystąpił błąd danych.\nOdpowiedź vezudia: ") + text,
                   PromptIcon::Error);
  });
}

int32_t JobThread::TakeCount(const QString& value) {
  const auto count = ReadWireNumber(value, 0, MaxListCount);
  if (!count) throw ReplyNotConverted{value};
  return static_cast<int32_t>(*count);
}

void JobThread::TakeSwitch(const QString& value, bool& field) {
  if (!ReadWireSwitchInto(value, field)) throw ReplyNotConverted{value};
}

// Only a new position costs a step on the GUI thread: the download reports one per request.
void JobThread::SetProgress(int position) {
  if (position == Progress) return;
  Progress = position;
  GuiStep([this] { Window.ShowProgress(Progress); });
}

void JobThread::SetCancelEnabled(bool enabled) {
  GuiStep([this, enabled] { Window.SetCancelEnabled(enabled); });
}
