/*
 * Ties the window's buttons, menus and tray icon to jobs that a worker thread runs over a TCP
 * connection to the daemon on the local host. Received lines pass through Framer: replies go to
 * Replies for the job, event lines go straight to the window. RunJob admits one job at a time and
 * returns only after its thread has ended, yet socket and window are served meanwhile. A
 * disconnect can therefore fall into the middle of a job; the job is then told to stop, and the
 * model is dropped only once the thread is gone.
 */
#include "Main.h"

#include "FormAbout.h"
#include "FormContact.h"
#include "FormGroupsSelect.h"
#include "FormLinkVirtPath.h"
#include "MyThread.h"
#include "PortOwner.h"
#include "Prompts.h"
#include "Service.h"
#include "Show.h"
#include "TreeRecords.h"
#include "SocketErrors.h"
#include "Vclconnected.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QEvent>
#include <QEventLoop>
#include <QHostAddress>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

// The about box opens the project's own documentation.
QString AboutDocumentUrl() { return QUrl::fromLocalFile(QStringLiteral(VORTAN_README_PATH)).toString(); }

}  // namespace

TFMain::TFMain(uint16_t port, QWidget* parent)
    : TFMainForm(parent), PortOwnerCheck(AdminPortOwnerAdmitted), Port(port) {
  CSMain = new QTcpSocket(this);
  CSMain->setObjectName("CSMain");
  FContact = new TFContact(this);
  FGroupsSelect = new TFGroupsSelect(this);
  FAbout = new TFAbout(this);
  FLinkVirtPath = new TFLinkVirtPath(this);
  // Connects to signals of the socket and the dialogs, so they must exist by now.
  ConnectCommands();
  ConnectEdits();
  SetConnectedState(*this, false);
}

TFMain::~TFMain() {
  // A job still running would reach into this window; the disconnect ends it at its next step.
  CloseConnection();
}

// Most commands can be given from several places, which share one slot; a slot that has to tell
// them apart looks at sender().
void TFMain::ConnectCommands() {
  // Queued, so that the job of the connect and the boxes of an error run from the event loop
  // and never inside the socket's own processing.
  connect(CSMain, &QTcpSocket::connected, this, &TFMain::CSMainConnect, Qt::QueuedConnection);
  connect(CSMain, &QTcpSocket::disconnected, this, &TFMain::CSMainDisconnect, Qt::QueuedConnection);
  connect(CSMain, &QTcpSocket::errorOccurred, this, &TFMain::CSMainError, Qt::QueuedConnection);
  // Stays a direct connection: a reply is filed as soon as it is read, and a reload asked for by
  // an event line is left to the timer, so no job starts inside the socket's processing.
  connect(CSMain, &QTcpSocket::readyRead, this, &TFMain::CSMainRead);

  connect(MIPolacz, &QAction::triggered, this, &TFMain::MIPolaczClick);
  connect(TBPolacz, &QToolButton::clicked, this, &TFMain::MIPolaczClick);
  connect(MIRozlacz, &QAction::triggered, this, &TFMain::MIRozlaczClick);
  connect(TBRozlacz, &QToolButton::clicked, this, &TFMain::MIRozlaczClick);
  connect(MIZakoncz, &QAction::triggered, this, &TFMain::MIZakonczClick);
  connect(MIZakoncz2, &QAction::triggered, this, &TFMain::MIZakonczClick);
  connect(TBUstawienia, &QToolButton::clicked, this, &TFMain::TBUstawieniaClick);
  connect(MIUstawienia, &QAction::triggered, this, &TFMain::TBUstawieniaClick);
  connect(TBAktywnosc, &QToolButton::clicked, this, &TFMain::TBAktywnoscClick);
  connect(MIAktywnosc, &QAction::triggered, this, &TFMain::TBAktywnoscClick);
  connect(TBGrupy, &QToolButton::clicked, this, &TFMain::TBGrupyClick);
  connect(MIGrupy, &QAction::triggered, this, &TFMain::TBGrupyClick);
  connect(TBUzytkownicy, &QToolButton::clicked, this, &TFMain::TBUzytkownicyClick);
  connect(MIUzytkownicy, &QAction::triggered, this, &TFMain::TBUzytkownicyClick);
  connect(MIIkonawtrayu, &QAction::triggered, this, &TFMain::MIIkonawtrayuClick);
  connect(MIOprogramie, &QAction::triggered, this, &TFMain::MIOprogramieClick);
  connect(TBOprogramie, &QToolButton::clicked, this, &TFMain::MIOprogramieClick);
  connect(MIPokazokno, &QAction::triggered, this, &TFMain::MIPokazoknoClick);
  connect(TIMain, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) MIPokazoknoClick();
  });
  connect(FContact, &TFContact::CancelContact, this, [this] {
    // CloseConnection() passes a stop on only while Open is set, and RunJob() does not ask for a
    // connection, so the stop is requested here as well.
    Replies.RequestStop();
    CloseConnection();
  });
  connect(FAbout, &TFAbout::LinkClicked, this, [] { CurrentPrompts().OpenUrl(AboutDocumentUrl()); });
  connect(BBZapiszdopamieci, &QPushButton::clicked, this, &TFMain::BBZapiszdopamieciClick);
  connect(TBZapiszdopamieci, &QToolButton::clicked, this, &TFMain::BBZapiszdopamieciClick);
  connect(MIZapiszdopamieci, &QAction::triggered, this, &TFMain::BBZapiszdopamieciClick);
  connect(MIInstalujusluge, &QAction::triggered, this, &TFMain::MIInstalujuslugeClick);
  connect(MIOdinstalujusluge, &QAction::triggered, this, &TFMain::MIOdinstalujuslugeClick);
  connect(MIDodajgrupe, &QAction::triggered, this, &TFMain::MIDodajgrupeClick);
  connect(TBAddGroup, &QToolButton::clicked, this, &TFMain::MIDodajgrupeClick);
  connect(MIUsungrupe, &QAction::triggered, this, &TFMain::MIUsungrupeClick);
  connect(TBDelGroup, &QToolButton::clicked, this, &TFMain::MIUsungrupeClick);
  connect(MIDodajuzytkownika, &QAction::triggered, this, &TFMain::MIDodajuzytkownikaClick);
  connect(TBAddUser, &QToolButton::clicked, this, &TFMain::MIDodajuzytkownikaClick);
  connect(MIUsunuzytkownika, &QAction::triggered, this, &TFMain::MIUsunuzytkownikaClick);
  connect(TBDelUser, &QToolButton::clicked, this, &TFMain::MIUsunuzytkownikaClick);
  connect(SBSStopAfterLogoff, &QToolButton::clicked, this, &TFMain::SBSStopAfterLogoffClick);
  connect(MIStopAfterLogoff, &QAction::triggered, this, &TFMain::SBSStopAfterLogoffClick);
  connect(SBSStopAfterTransfers, &QToolButton::clicked, this, &TFMain::SBSStopAfterTransfersClick);
  connect(MIStopAfterTransfers, &QAction::triggered, this, &TFMain::SBSStopAfterTransfersClick);
  connect(BBZapisztrwale, &QPushButton::clicked, this, &TFMain::BBZapisztrwaleClick);
  connect(TBZapisztrwale, &QToolButton::clicked, this, &TFMain::BBZapisztrwaleClick);
  connect(MIZapisztrwale, &QAction::triggered, this, &TFMain::BBZapisztrwaleClick);
  connect(BBSStart, &QPushButton::clicked, this, &TFMain::BBSStartClick);
  connect(MIStart, &QAction::triggered, this, &TFMain::BBSStartClick);
  connect(BBSOnline, &QPushButton::clicked, this, &TFMain::BBSOnlineClick);
  connect(MIOnline, &QAction::triggered, this, &TFMain::BBSOnlineClick);
  connect(MIOdlaczklienta, &QAction::triggered, this, &TFMain::MIOdlaczklientaClick);
  connect(SBConnsInform, &QToolButton::clicked, this, &TFMain::SBConnsInformClick);
  // Without this policy the tree does not emit customContextMenuRequested.
  LVActivity->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(LVActivity, &QTreeWidget::customContextMenuRequested, this, &TFMain::LVActivityMouseDown);
  connect(GNames, &QTreeWidget::itemSelectionChanged, this, &TFMain::GNamesChange);
  connect(UNames, &QTreeWidget::itemSelectionChanged, this, &TFMain::UNamesChange);
  TAdditionalJobs->setSingleShot(true);
  connect(TAdditionalJobs, &QTimer::timeout, this, &TFMain::TAdditionalJobsTimer);
}

void TFMain::MIPolaczClick() {
  // A click while a connection is being made or already stands does nothing.
  if (CSMain->state() != QAbstractSocket::UnconnectedState) return;
  CSMain->connectToHost(QHostAddress(QHostAddress::LocalHost), Port);
}

void TFMain::MIRozlaczClick() { CloseConnection(); }

void TFMain::MIZakonczClick() {
  CloseConnection();
  // The thread may still use this window, so RunJob() does the quitting after it has ended.
  if (JobRunning()) {
    QuitAfterJob = true;
    return;
  }
  close();
  QApplication::quit();
}

// Closing runs the disconnect handling at once, so nothing waits for the socket's own signal.
void TFMain::CloseConnection() {
  // abort() closes at once and discards what was not yet sent.
  CSMain->abort();
  // This clears Open, so the queued disconnected signal that follows finds nothing left to do.
  if (Open) CSMainDisconnect();
}

void TFMain::CSMainConnect() {
  // The signal is queued, so the connection may be gone again by the time this runs.
  if (CSMain->state() != QAbstractSocket::ConnectedState) return;
  Open = true;
  // What an earlier connection left behind, such as half a line, old replies or queued reloads,
  // must not be taken for part of the new one.
  Framer.Clear();
  Replies.SetClosed(false);
  Replies.Clear();
  JobQueue.clear();
  CSMain->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  if (!PortOwnerCheck(Port)) {
    // Nothing, not even a request, goes to a listener that is not the daemon's.
    CloseConnection();
    CurrentPrompts().Message(this, QStringLiteral("Błąd połączenia"),
                             QStringLiteral("Port administracyjny jest zajęty przez inny program."), PromptIcon::Error);
    return;
  }
  // The window counts as connected only once the whole model is loaded. RunJob() serves events, so
  // the connection can drop even as the job succeeds; hence the second look at Open.
  if (RunJob(JobDownloadAll) == JobRanToEnd && Open) {
    SetConnectedState(*this, true);
    ShowLoadedModel();
  } else {
    CloseConnection();
  }
}

void TFMain::CSMainDisconnect() {
  // Reached both by a direct call and by the socket's signal; only the first one does the work.
  if (!Open) return;
  Open = false;
  // Both are set before any box is closed, so a job step released by a closing box already finds
  // the stop.
  Replies.SetClosed(true);
  Replies.RequestStop();
  // A box a job step has open holds the job; closing it lets the job see the stop and end.
  CurrentPrompts().CloseOpen();
  FContact->CloseDialog();
  FGroupsSelect->done(QDialog::Rejected);
  SetConnectedState(*this, false);
  if (JobRunning()) {
    DropModelAfterJob = true;  // the job may still be between two of its steps
  } else {
    DropModel();
  }
}

void TFMain::CSMainRead() {
  // One read can bring several lines, replies and event lines mixed; they are handled in the order
  // Feed() returns them.
  for (const FramedLine& line : Framer.Feed(CSMain->readAll())) {
    if (line.Kind == LineKind::Reply) {
      Replies.Append(line.Text);
    } else {
      HandleInfoLine(line.Text);
    }
  }
}

void TFMain::CSMainError(QAbstractSocket::SocketError error) {
  // Classified before closing, because CloseConnection() clears Open, which the classification
  // takes as input. The box comes last, when the window already shows the disconnected state.
  const QString text = SocketErrorText(ClassifySocketError(error, Open));
  CloseConnection();
  if (!text.isEmpty()) CurrentPrompts().Message(this, QStringLiteral("Błąd połączenia"), text, PromptIcon::Error);
}

void TFMain::SendRequest(const QString& line) {
  // A line queued by a job that has since been stopped is not sent.
  if (!Open || Replies.Stopped()) return;
  // The caller passes the line without its ending; names with Polish letters travel as UTF-8.
  CSMain->write(line.toUtf8() + "\r\n");
  CSMain->flush();  // now, not at the event loop's next turn: the job waits for the reply
}

// Runs one job to its end: showing the dialog starts the thread, exec() serves the window until
// the dialog closes, and the thread is then waited for. Since events are served meanwhile, a click
// can lead here again; such a call returns JobFailed and changes nothing.
int TFMain::RunJob(int jobType, const QString& newName) {
  if (JobRunning()) return JobFailed;
  // Replies and a stop left over from the last job must go before the new thread starts, or it
  // could read an old answer or end at its first step.
  Replies.Clear();
  Replies.ClearStop();
  auto thread = std::make_unique<MyThread>(&ServerModel, *this, Replies);
  thread->JobType = jobType;
  if (jobType == JobAddGroup) thread->NewGroupName = newName;
  if (jobType == JobAddUser) thread->NewUserName = newName;
  CurrentJob = thread.get();
  FContact->Thread = thread.get();
  FContact->exec();
  // The dialog may have been closed by a disconnect while the job still runs: wait for its
  // end here, serving its GUI steps meanwhile, before anything it uses is freed.
  QEventLoop untilEnded;
  // Connected before Ended() is tested: if the job ends between the two, the queued quit is
  // already waiting and ends the loop as soon as it starts.
  connect(thread.get(), &MyThread::JobEnded, &untilEnded, &QEventLoop::quit, Qt::QueuedConnection);
  if (!thread->Ended()) untilEnded.exec();
  // The end is reported from inside the thread; wait() holds until the thread has really finished,
  // and only then may its object be destroyed.
  thread->wait();
  const int result = thread->Result();
  // The dialog and the window let go of the pointer before the object behind it is freed.
  FContact->Thread = nullptr;
  CurrentJob = nullptr;
  thread.reset();
  // A disconnect came during the job and left the model to be freed here, where no thread uses it
  // any more.
  if (DropModelAfterJob) {
    DropModelAfterJob = false;
    DropModel();
  }
  if (QuitAfterJob) {
    close();
    QApplication::quit();
  } else if (!JobQueue.empty()) {
    // Reloads queued during the job start from the timer, so that no job begins before this call
    // has returned.
    TAdditionalJobs->start();
  }
  return result;
}

// Frees in order of dependence: first the pages that point into the records, then the server's
// model, then the tree nodes with their records. It must not run during a job, which works on the
// same model.
void TFMain::DropModel() {
  ClearHolderPages();
  ServerModel.reset();
  for (QTreeWidget* tree : {GNames, UNames}) {
    // Each node below the root owns its group or user record.
    QTreeWidgetItem* root = tree->topLevelItem(0);
    while (root->childCount() > 0) delete root->takeChild(0);
    tree->setSortingEnabled(true);  // a download cut short leaves it off
  }
  LVActivity->clear();
}

void TFMain::ShowLoadedModel() {
  if (ServerModel) ShowServer(*this, *ServerModel);
  GNames->expandAll();
  UNames->expandAll();
}

// Works off the queued reloads. RunJob() arms the timer again while the entry being worked on is
// still queued; that later call finds the queue empty, or takes up what has been added since.
void TFMain::TAdditionalJobsTimer() {
  if (JobRunning()) return;  // the job's end arms the timer again
  while (!JobQueue.empty()) {
    // The entry stays in the queue while its job runs. A Started event that arrives meanwhile is
    // added behind it, so the loop reloads once more.
    if (JobQueue.front() == JobDownloadAll) {
      DropModel();
      if (RunJob(JobDownloadAll) != JobRanToEnd || !Open) {
        // A failed reload leaves the console disconnected; what was queued went with it.
        CloseConnection();
        JobQueue.clear();
        return;
      }
      ShowLoadedModel();
    }
    // CSMainConnect() may clear the queue while RunJob() serves events, and pop_front() on an
    // empty queue is undefined.
    if (!JobQueue.empty()) JobQueue.pop_front();
  }
}

void TFMain::HandleInfoLine(const QString& line) {
  const InfoLine info = ParseInfoLine(line);
  // A line with neither part set falls through both branches and is ignored.
  if (info.Server) {
    ShowServerState(*this, *info.Server);
    if (*info.Server == ServerState::Started) {
      // The daemon has just read its stored settings again: so must the console.
      JobQueue.push_back(JobDownloadAll);
      // During a job the entry only waits in the queue; the end of RunJob() starts the timer for
      // it.
      if (!JobRunning()) TAdditionalJobs->start();
    }
  } else if (info.Connection) {
    ShowConnectionEvent(*this, *info.Connection, QLocale().decimalPoint().front());
  }
}

void TFMain::MIDodajgrupeClick() {
  // Asked before the prompt, so that nobody types a name for a job that would be refused.
  if (JobRunning()) return;
  const auto name = CurrentPrompts().InputText(this, QStringLiteral("Tworzenie grupy"),
                                               QStringLiteral("Wpisz nazwę nowej grupy"), QStringLiteral("Nowa grupa"));
  // A cancelled prompt gives no name and starts no job.
  if (name) RunJob(JobAddGroup, *name);
}

void TFMain::MIDodajuzytkownikaClick() {
  if (JobRunning()) return;
  const auto name =
      CurrentPrompts().InputText(this, QStringLiteral("Tworzenie użytkownika"),
                                 QStringLiteral("Wpisz nazwę nowego użytkownika"), QStringLiteral("Nowy użytkownik"));
  if (name) RunJob(JobAddUser, *name);
}

// RunJob() refuses a second job by itself; only slots that prompt or change the window first have
// to ask JobRunning() before it.
void TFMain::BBZapiszdopamieciClick() { RunJob(JobUploadAll); }
void TFMain::MIInstalujuslugeClick() { RunJob(JobInstallService); }
void TFMain::MIOdinstalujuslugeClick() { UninstallService(this); }
void TFMain::MIUsungrupeClick() { RunJob(JobDeleteGroup); }
void TFMain::MIUsunuzytkownikaClick() { RunJob(JobDeleteUser); }

// From the tray the condition is always armed: the entry presses the button first.
void TFMain::SBSStopAfterLogoffClick() {
  // Must come before setChecked(): a refused tray command would otherwise leave the button pressed
  // with no job behind it.
  if (JobRunning()) return;
  if (sender() && sender()->objectName() == QStringLiteral("MIStopAfterLogoff")) SBSStopAfterLogoff->setChecked(true);
  RunJob(JobStopAfterLogoff);
}

void TFMain::SBSStopAfterTransfersClick() {
  if (JobRunning()) return;
  if (sender() && sender()->objectName() == QStringLiteral("MIStopAfterTransfers")) {
    SBSStopAfterTransfers->setChecked(true);
  }
  RunJob(JobStopAfterTransfers);
}

void TFMain::BBZapisztrwaleClick() { RunJob(JobSaveData); }
void TFMain::BBSStartClick() { RunJob(JobStartStop); }
void TFMain::BBSOnlineClick() { RunJob(JobGoOnlineOffline); }
void TFMain::MIOdlaczklientaClick() { RunJob(JobKillConnection); }

void TFMain::SBConnsInformClick() {
  if (JobRunning()) return;
  // The daemon's report of its connections refills the list from scratch.
  if (SBConnsInform->text() == QStringLiteral("Informuj")) LVActivity->clear();
  RunJob(JobToggleConnsInform);
}

void TFMain::LVActivityMouseDown(const QPoint& position) {
  QTreeWidgetItem* row = LVActivity->itemAt(position);
  // A click beside the rows opens no menu.
  if (!row) return;
  LVActivity->setCurrentItem(row);
  // The position is relative to the viewport, so the viewport has to map it, not the tree, which
  // also has a header.
  PMActivity->popup(LVActivity->viewport()->mapToGlobal(position));
}

void TFMain::GNamesChange() { TreeChange(GNames, ShownGroup); }
void TFMain::UNamesChange() { TreeChange(UNames, ShownUser); }

namespace {

// These overloads let one TreeChange serve both trees. An empty text means that everything was
// stored; storing a group reports no bad field.
QString StoreHolder(TFMainForm& form, GroupNode& node) {
  StoreGroup(form, node);
  return {};
}
QString StoreHolder(TFMainForm& form, UserNode& node) { return StoreUser(form, node); }
void ShowHolder(TFMainForm& form, GroupNode& node) { ShowGroup(form, node); }
void ShowHolder(TFMainForm& form, UserNode& node) { ShowUser(form, node); }

}  // namespace

// Stores the page of the node being left, then shows the one entered. No selection, or more than
// one node, gives a null entered and disables the right pane. shown is a reference to ShownGroup
// or ShownUser, so assigning it changes the window's own member.
template <typename Node>
void TFMain::TreeChange(QTreeWidget* tree, Node*& shown) {
  const QList<QTreeWidgetItem*> selected = tree->selectedItems();
  Node* entered = selected.size() == 1 ? RecordOf<Node>(selected.front()) : nullptr;
  if (shown && shown != entered) {
    const QString badField = StoreHolder(*this, *shown);
    if (!badField.isEmpty()) {
      // The page keeps what was typed, and its node stays selected, so nothing is lost.
      const QSignalBlocker quiet(tree);
      tree->clearSelection();
      QTreeWidgetItem* root = tree->topLevelItem(0);
      for (int i = 0; i < root->childCount(); ++i) {
        if (RecordOf<Node>(root->child(i)) == shown) root->child(i)->setSelected(true);
      }
      CurrentPrompts().Message(this, QStringLiteral("Błąd danych"),
                               QStringLiteral("Wystąpił błąd danych.\nNiepoprawna liczba w polu: ") + badField,
                               PromptIcon::Error);
      return;
    }
  }
  shown = entered;
  if (entered) ShowHolder(*this, *entered);
  PRight->setEnabled(entered != nullptr);
}

// Call this before the shown record is freed: TreeChange would otherwise store the page into it at
// the next selection. What was typed is dropped, not stored.
void TFMain::ForgetShown(const GroupNode* node) {
  if (node != ShownGroup) return;
  ShownGroup = nullptr;
  EGName->clear();
  LVGIPAccess->clear();
  LVGDirAccess->clear();
}

void TFMain::ForgetShown(const UserNode* node) {
  if (node != ShownUser) return;
  ShownUser = nullptr;
  LVUIPAccess->clear();
  LVUDirAccess->clear();
}

// The rule lists point into the records; they go before the records do.
void TFMain::ClearHolderPages() {
  // With no node shown both pointers are null and equal, so the lists are cleared in that case
  // too.
  ForgetShown(ShownGroup);
  ForgetShown(ShownUser);
}

void TFMain::TBUstawieniaClick() { SelectSection(*this, 1); }
void TFMain::TBAktywnoscClick() { SelectSection(*this, 2); }
void TFMain::TBGrupyClick() { SelectSection(*this, 3); }
void TFMain::TBUzytkownicyClick() { SelectSection(*this, 4); }

void TFMain::MIIkonawtrayuClick() {
  // Without a system tray the icon stays hidden even when the entry is checked; changeEvent() then
  // leaves a minimized window in the task bar, where it can still be reached.
  TIMain->setVisible(MIIkonawtrayu->isChecked() && QSystemTrayIcon::isSystemTrayAvailable());
}

void TFMain::MIOprogramieClick() { FAbout->exec(); }

// Minimized with the tray icon shown, the window leaves the task bar: the icon brings it back.
void TFMain::changeEvent(QEvent* event) {
  TFMainForm::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && TIMain->isVisible()) {
    // Hiding waits for the next turn of the event loop, so the window does not vanish in the
    // middle of its own state change.
    QTimer::singleShot(0, this, &QWidget::hide);
  }
}

void TFMain::MIPokazoknoClick() {
  // show() alone would bring a minimized window back still minimized; showNormal() clears that
  // state, and the two calls after it ask for the front and the focus.
  showNormal();
  raise();
  activateWindow();
}
