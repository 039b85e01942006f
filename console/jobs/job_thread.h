#pragma once
// The job thread: one exchange with the daemon at a time, run behind the progress dialog. It
// sends requests (written out by the GUI thread, which owns the socket), waits for their
// replies, converts them and fills the model; every touch of the window (a JobWindow: its
// controls, its boxes) is a GUI step run on the GUI thread while the job waits.
#include "jobs/job_window.h"
#include "link/reply_queue.h"
#include "model/config_records.h"
#include "model/wire_values.h"

#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct HolderKind;
struct ListAddress;
struct SoptOption;

// A reply value where a number or a switch must stand, but which is neither.
struct ReplyNotConverted {
  QString Reply;
};

// The job codes of the job table; each has a routine of JobThread.
enum JobCode : int {
  JobDownloadAll = 1,
  JobUploadAll = 2,
  JobAddGroup = 3,
  JobDeleteGroup = 4,
  JobAddUser = 5,
  JobDeleteUser = 6,
  JobStopAfterLogoff = 7,
  JobStopAfterTransfers = 8,
  JobSaveData = 9,
  JobStartStop = 10,
  JobGoOnlineOffline = 11,
  JobKillConnection = 12,
  JobInstallService = 13,
  JobToggleConnsInform = 14,
};

// Results of a job: 0 ran to its end, 1 cancelled, disconnected or stopped by a reply it could
// not take.
enum JobResult : int { JobRanToEnd = 0, JobFailed = 1 };

class JobThread : public QThread {
  Q_OBJECT
public:
  JobThread(std::unique_ptr<Server>* model, JobWindow& window, ReplyQueue& replies);
  ~JobThread() override;

  int Progress = 0;
  std::unique_ptr<Server>* Model;
  QString NewGroupName;
  QString NewUserName;
  int JobType = 0;

  bool Ended() const { return Done.load(); }
  // Requests the daemon took and refused so far, for what the window then says.
  int Accepted() const { return AcceptedCount.load(); }
  int Refused() const { return RefusedCount.load(); }
  int Result() const { return ResultCode.load(); }

signals:
  // Emitted once, as the job's last act on its thread.
  void JobEnded();

protected:
  void run() override;  // runs the routine of JobType

private:
  // Job routines.
  void DownloadAll();
  void DownloadServer();
  void DownloadGroups();
  void DownloadUsers();
  template <typename Node>
  void DownloadHolders(const QString& countRequest, HolderView<Node>& holders, int progressFrom, int progressSpan,
                       void (JobThread::*fetch)(Node&, int));
  void DownloadGroup(GroupNode& node, int index);
  void DownloadUser(UserNode& node, int index);
  void DownloadGroupName(GroupNode& node, int index);
  void DownloadGroupIPAccess(GroupNode& node, int index);
  void DownloadGroupDirAccess(GroupNode& node, int index);
  void DownloadUserFields(UserNode& node, int index);
  void DownloadUserIPAccess(UserNode& node, int index);
  void DownloadUserDirAccess(UserNode& node, int index);
  // Reads "<request>COUNT", then "<request><i>" for each position; begin gets the count and
  // take each entry given. False when the count was refused; incomplete when anything was.
  bool DownloadList(const QString& request, bool& incomplete, const std::function<void(int count)>& begin,
                    const std::function<void(int index, const QString& entry)>& take);
  void DownloadHolderIPAccess(const QString& holder, std::vector<IPAccessNode>& list,
                              std::vector<IPAccessNode>& shadow, bool& incomplete);
  void DownloadHolderDirAccess(const QString& holder, DirAccessList& list, bool& incomplete);
  template <typename Mapping>
  std::unique_ptr<Mapping> PathMappingEntry(const QString& entry, int index);
  DirAccessNode DirEntry(const QString& entry, int index);

  void UploadAll();
  // The upload: one request per difference between the window or model and the daemon.
  void UploadServer();
  void UploadGeneralOptions();
  void UploadLogOptions();
  void UploadOptions(const std::vector<SoptOption>& options);
  void UploadIPAccess();
  void UploadLinks();
  void UploadVirtPaths();
  void UploadGroups();
  void UploadGroupName(GroupNode& group, const QString& g);
  void UploadGroupIPAccess(GroupNode& group, const QString& g);
  void UploadGroupDirAccess(GroupNode& group, const QString& g);
  void UploadUsers();
  void UploadUserFields(UserNode& user, const QString& u);
  void UploadUserIPAccess(UserNode& user, const QString& u);
  void UploadUserDirAccess(UserNode& user, const QString& u);
  void UploadIPList(const ListAddress& list, const std::vector<IPAccessNode>& wanted,
                    std::vector<IPAccessNode>& confirmed);
  template <typename Entries>
  void UploadMarkedEntries(const ListAddress& list, Entries& entries);
  // False, after a box naming the field, for a text that would break the request line.
  bool Sendable(const QString& field, const QString& text);
  bool AskChange(const QString& field, const QString& line, QString& value);
  void ShowDataError(const QString& text, PromptIcon icon);
  QStringList UnreadLists;  // lists the upload left alone: the download could not read them whole

  void AddGroup();
  void DeleteGroup();
  void AddUser();
  void DeleteUser();
  void StopAfterLogoff();
  void StopAfterTransfers();
  void SaveData();
  void StartStop();
  void GoOnlineOffline();
  void KillConnection();
  void InstallService();
  void ToggleConnsInform();
  // Shared steps of adding and deleting groups and users, and of the two stop-after jobs.
  template <typename Node>
  Node* AddHolder(const HolderKind& kind, HolderView<Node>& holders, const QString& name);
  template <typename Node>
  void ShowHolderCount(const HolderKind& kind, HolderView<Node>& holders);
  template <typename Node>
  Node* DeleteSelectedHolder(const HolderKind& kind, HolderView<Node>& holders, std::unique_ptr<Node>& removed);
  void StopAfter(JobButton button, const QString& request);

  // The exchange.
  void SendRequest(const QString& line);
  ReplyResult Request(const QString& line, QString& text);
  // A request whose refusal shows the common box; true with the value on "POSITIVE".
  bool Ask(const QString& line, QString& value);
  void ShowRefusal(const QString& text);
  // Reply values where a number or switch must stand; a value that is neither stops the job.
  template <typename Field>
  void TakeNumber(const QString& value, Field& field);
  void TakeSwitch(const QString& value, bool& field);
  // The length of a list: no list of the daemon holds more than MaxListCount entries, so a
  // count outside 0..MaxListCount is a reply the console cannot take.
  static constexpr int32_t MaxListCount = 32767;
  int32_t TakeCount(const QString& value);

  // GUI steps.
  template <typename Step>
  void GuiStep(Step&& step);
  void SetProgress(int position);
  void SetCancelEnabled(bool enabled);

  // Work for the GUI thread, run there in the order posted: the requests to send and the GUI
  // steps. It passes through Posted under PostLock, not inside Qt's queued calls, so that the
  // job's data reaches the GUI thread and back under a lock that the race checker sees; Qt
  // orders its queued calls with futexes of its own, which ThreadSanitizer cannot follow.
  void Post(std::function<void()> work);
  Q_INVOKABLE void RunPosted();  // GUI thread: the oldest posted work

  JobWindow& Window;
  ReplyQueue& Replies;
  std::atomic<bool> Done{false};
  std::atomic<int> ResultCode{JobRanToEnd};
  std::atomic<int> AcceptedCount{0};
  std::atomic<int> RefusedCount{0};
  std::atomic<bool> Left{false};  // the thread's last touch of this object is behind it
  std::mutex PostLock;
  std::condition_variable StepDone;
  std::deque<std::function<void()>> Posted;
};

template <typename Field>
void JobThread::TakeNumber(const QString& value, Field& field) {
  if (!ReadWireNumberInto(value, field)) throw ReplyNotConverted{value};
}

// The step runs on the GUI thread while this thread waits. It is skipped, and the job ends,
// once the connection closed or the job was cancelled; it also ends after a step during which
// that happened (a message box that the disconnect closed).
template <typename Step>
void JobThread::GuiStep(Step&& step) {
  if (Replies.Stopped()) throw JobStopped{};
  bool ran = false;
  bool over = false;
  Post([this, &step, &ran, &over] {
    if (!Replies.Stopped()) {
      step();
      ran = true;
    }
    std::lock_guard lock(PostLock);
    over = true;
    StepDone.notify_one();
  });
  std::unique_lock lock(PostLock);
  StepDone.wait(lock, [&over] { return over; });
  lock.unlock();
  if (!ran || Replies.Stopped()) throw JobStopped{};
}
