#pragma once
// The main window: the console's one connection to the daemon's administration port, the
// starting of jobs, and the handlers of the window's commands.
#include "Defines.h"
#include "MainForm.h"
#include "ReplyQueue.h"

#include <QAbstractSocket>
#include <deque>
#include <functional>

class MyThread;
class QTcpSocket;
class QTreeWidget;
class QTreeWidgetItem;
class TFAbout;
class TFContact;
class TFGroupsSelect;
class TFLinkVirtPath;

// The daemon's administration port; fixed, not a setting.
constexpr uint16_t AdminPort = 44406;

class TFMain : public TFMainForm {
  Q_OBJECT
public:
  // The port is a parameter only so that tests can point the window at a fake daemon.
  explicit TFMain(uint16_t port = AdminPort, QWidget* parent = nullptr);
  ~TFMain() override;

  QTcpSocket* CSMain;
  TFContact* FContact;
  TFGroupsSelect* FGroupsSelect;
  TFAbout* FAbout;
  TFLinkVirtPath* FLinkVirtPath;
  std::deque<int> JobQueue;  // deferred job codes, run by TAdditionalJobs
  // Who may listen on the administration port; tests replace the look at /proc.
  std::function<bool(uint16_t port)> PortOwnerCheck;

  // Starts a job through the starter sequence and waits for its end; the job's result, or
  // JobFailed when a job was already running. The modal progress dialog is shown meanwhile.
  int RunJob(int jobType, const QString& newName = {});
  bool JobRunning() const { return CurrentJob != nullptr; }
  // Writes one request line; called on the GUI thread for the job thread.
  void SendRequest(const QString& line);
  // Frees the model and empties its display (the trees below their roots, the activity list).
  void DropModel();
  // A record about to be freed is no longer the one the group or user pages show.
  void ForgetShown(const GroupNode* node);
  void ForgetShown(const UserNode* node);

public slots:
  void MIPolaczClick();
  void MIRozlaczClick();
  void MIZakonczClick();
  void CSMainConnect();
  void CSMainDisconnect();
  void CSMainRead();
  void CSMainError(QAbstractSocket::SocketError error);
  void TBUstawieniaClick();
  void TBAktywnoscClick();
  void TBGrupyClick();
  void TBUzytkownicyClick();
  void MIIkonawtrayuClick();
  void MIOprogramieClick();
  void MIPokazoknoClick();
  void TAdditionalJobsTimer();
  void HandleInfoLine(const QString& line);
  // Job starters.
  void BBZapiszdopamieciClick();
  void MIInstalujuslugeClick();
  void MIOdinstalujuslugeClick();
  void MIDodajgrupeClick();
  void MIUsungrupeClick();
  void MIDodajuzytkownikaClick();
  void MIUsunuzytkownikaClick();
  void SBSStopAfterLogoffClick();
  void SBSStopAfterTransfersClick();
  void BBZapisztrwaleClick();
  void BBSStartClick();
  void BBSOnlineClick();
  void MIOdlaczklientaClick();
  void SBConnsInformClick();
  void LVActivityMouseDown(const QPoint& position);
  // The trees: the record left is stored, the one entered is shown.
  void GNamesChange();
  void UNamesChange();
  // Edits of the pages; each handler serves the like controls of several pages and tells
  // them apart by the sender's name.
  void BBOIPDodajClick();
  void BBOIPZmienClick();
  void BBOIPUpClick();
  void BBOIPDownClick();
  void BBOIPUsunClick();
  void LVOIPAccessChange();
  void LVOIPAccessEnter(QObject* list);
  void BBGDirDodajClick();
  void LVGDirAccessDblClick(QTreeWidgetItem* item, int column);
  void BBAddLinkClick();
  void SBGSelectDirClick();
  void BBUSelectGroupsClick();
  void ESServerNameKeyPress();
  void CBSAutoStartMouseUp();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void ConnectCommands();
  void ConnectEdits();
  // The record of the group or user page being edited, when connected and on that page.
  GroupNode* EditedGroup(int page) const;
  UserNode* EditedUser(int page) const;
  void MoveMask(int step);
  void CloseConnection();
  void ShowLoadedModel();

  template <typename Node>
  void TreeChange(QTreeWidget* tree, Node*& shown);
  void ClearHolderPages();

  uint16_t Port;
  GroupNode* ShownGroup = nullptr;  // the records whose pages are shown, stored when left
  UserNode* ShownUser = nullptr;
  LineFramer Framer;
  ReplyQueue Replies;
  bool Open = false;             // the connection is established and not yet handled as closed
  MyThread* CurrentJob = nullptr;
  bool DropModelAfterJob = false;  // a disconnect came while a job used the model
  bool QuitAfterJob = false;
};
