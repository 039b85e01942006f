#include "MyThread.h"

#include "FormContact.h"
#include "Main.h"
#include "Prompts.h"

#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <array>

namespace {

using JobRoutine = void (MyThread::*)();

}  // namespace

MyThread::MyThread(std::unique_ptr<Server>* model, TFMain& window, ReplyQueue& replies)
    : Model(model), Window(window), Replies(replies) {}

MyThread::~MyThread() {
  wait();
  // Qt's wait learns of the thread's end through futexes that ThreadSanitizer cannot follow;
  // this load orders the thread's last reads of this object (its JobEnded signal's) before
  // the free.
  (void)Left.load(std::memory_order_acquire);
}

void MyThread::run() {
  static const std::array<JobRoutine, 15> routines = [] {
    std::array<JobRoutine, 15> table{};
    table[JobDownloadAll] = &MyThread::DownloadAll;
    table[JobUploadAll] = &MyThread::UploadAll;
    table[JobAddGroup] = &MyThread::AddGroup;
    table[JobDeleteGroup] = &MyThread::DeleteGroup;
    table[JobAddUser] = &MyThread::AddUser;
    table[JobDeleteUser] = &MyThread::DeleteUser;
    table[JobStopAfterLogoff] = &MyThread::StopAfterLogoff;
    table[JobStopAfterTransfers] = &MyThread::StopAfterTransfers;
    table[JobSaveData] = &MyThread::SaveData;
    table[JobStartStop] = &MyThread::StartStop;
    table[JobGoOnlineOffline] = &MyThread::GoOnlineOffline;
    table[JobKillConnection] = &MyThread::KillConnection;
    table[JobInstallService] = &MyThread::InstallService;
    table[JobToggleConnsInform] = &MyThread::ToggleConnsInform;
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

void MyThread::SendRequest(const QString& line) {
  if (Replies.Stopped()) throw JobStopped{};
  Post([this, line] { Window.SendRequest(line); });
}

void MyThread::Post(std::function<void()> work) {
  {
    std::lock_guard lock(PostLock);
    Posted.push_back(std::move(work));
  }
  // By name: a functor would carry data of this thread that the GUI thread reads unlocked.
  QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void MyThread::RunPosted() {
  std::function<void()> work;
  {
    std::lock_guard lock(PostLock);
    if (Posted.empty()) return;
    work = std::move(Posted.front());
    Posted.pop_front();
  }
  work();
}

ReplyResult MyThread::Request(const QString& line, QString& text) {
  SendRequest(line);
  return WaitForReply(Replies, text);
}

bool MyThread::Ask(const QString& line, QString& value) {
  if (Request(line, value) == ReplyPositive) return true;
  ShowRefusal(value);
  return false;
}

void MyThread::ShowRefusal(const QString& text) {
  GuiStep([this, text] {
    CurrentPrompts().Message(&Window, QStringLiteral("Błąd danych"),
                             QStringLiteral("Wystąpił błąd danych.\nOdpowiedź vezudia: ") + text, PromptIcon::Error);
  });
}

void MyThread::TakeSwitch(const QString& value, bool& field) {
  if (!ReadWireSwitchInto(value, field)) throw ReplyNotConverted{value};
}

// Only a new position costs a step on the GUI thread: the download reports one per request.
void MyThread::SetProgress(int position) {
  if (position == Progress) return;
  Progress = position;
  GuiStep([this] { ShowProgress(); });
}

void MyThread::ShowProgress() { Window.FContact->PBProgress->setValue(Progress); }

void MyThread::SetCancelEnabled(bool enabled) {
  GuiStep([this, enabled] { Window.FContact->BBCancelContact->setEnabled(enabled); });
}
