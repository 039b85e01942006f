#include "ui/main_window.h"

#include "jobs/job_thread.h"
#include "link/port_owner.h"
#include "link/socket_errors.h"
#include "service/service_install.h"
#include "ui/about_dialog.h"
#include "ui/activity_rows.h"
#include "ui/group_picker.h"
#include "ui/job_steps.h"
#include "ui/link_dialog.h"
#include "ui/page_fill.h"
#include "ui/progress_dialog.h"
#include "ui/prompts.h"
#include "ui/record_items.h"
#include "ui/sent_fields.h"
#include "ui/window_states.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <set>

namespace {

// The about box opens the project's own documentation: an installed console the README
// installed beside it (found from its own folder, so any prefix works), one run from its build
// folder the source tree's.
QString AboutDocumentUrl() {
  const QFileInfo installed(QCoreApplication::applicationDirPath() + QStringLiteral("/" VORTAN_INSTALLED_README));
  const QString path = installed.isFile() ? installed.canonicalFilePath() : QStringLiteral(VORTAN_README_PATH);
  return QUrl::fromLocalFile(path).toString();
}

}  // namespace

MainWindow::MainWindow(uint16_t port, QWidget* parent)
    : MainWindowForm(parent), PortOwnerCheck(AdminPortOwnerAdmitted), Port(port) {
  adminSocket = new QTcpSocket(this);
  adminSocket->setObjectName("adminSocket");
  // Qt stops taking bytes from the connection when this much waits unread, so a daemon that
  // floods the console is held back by the connection itself.
  adminSocket->setReadBufferSize(4 * MaxLineBytes);
  EventTimer = new QTimer(this);
  EventTimer->setSingleShot(true);
  EventTimer->setInterval(0);
  connect(EventTimer, &QTimer::timeout, this, &MainWindow::showEventBatch);
  progressDialog = new ProgressDialog(this);
  groupPicker = new GroupPicker(this);
  aboutDialog = new AboutDialog(this);
  linkDialog = new LinkDialog(this);
  ConnectCommands();
  ConnectEdits();
  SetConnectedState(*this, false);
}

MainWindow::~MainWindow() {
  // A job still running would reach into this window; the disconnect ends it at its next step.
  CloseConnection();
}

void MainWindow::ConnectCommands() {
  // Queued, so that the job of the connect and the boxes of an error run from the event loop
  // and never inside the socket's own processing.
  connect(adminSocket, &QTcpSocket::connected, this, &MainWindow::socketConnected, Qt::QueuedConnection);
  connect(adminSocket, &QTcpSocket::disconnected, this, &MainWindow::socketDisconnected, Qt::QueuedConnection);
  connect(adminSocket, &QTcpSocket::errorOccurred, this, &MainWindow::socketFailed, Qt::QueuedConnection);
  connect(adminSocket, &QTcpSocket::readyRead, this, &MainWindow::readSocket);

  connect(connectAction, &QAction::triggered, this, &MainWindow::connectToDaemon);
  connect(connectButton, &QToolButton::clicked, this, &MainWindow::connectToDaemon);
  connect(disconnectAction, &QAction::triggered, this, &MainWindow::disconnectFromDaemon);
  connect(disconnectButton, &QToolButton::clicked, this, &MainWindow::disconnectFromDaemon);
  connect(quitAction, &QAction::triggered, this, &MainWindow::quitConsole);
  connect(trayQuitAction, &QAction::triggered, this, &MainWindow::quitConsole);
  connect(settingsSectionButton, &QToolButton::clicked, this, &MainWindow::showSettingsSection);
  connect(settingsSectionAction, &QAction::triggered, this, &MainWindow::showSettingsSection);
  connect(activitySectionButton, &QToolButton::clicked, this, &MainWindow::showActivitySection);
  connect(activitySectionAction, &QAction::triggered, this, &MainWindow::showActivitySection);
  connect(groupsSectionButton, &QToolButton::clicked, this, &MainWindow::showGroupsSection);
  connect(groupsSectionAction, &QAction::triggered, this, &MainWindow::showGroupsSection);
  connect(usersSectionButton, &QToolButton::clicked, this, &MainWindow::showUsersSection);
  connect(usersSectionAction, &QAction::triggered, this, &MainWindow::showUsersSection);
  connect(trayIconAction, &QAction::triggered, this, &MainWindow::toggleTrayIcon);
  connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
  connect(aboutButton, &QToolButton::clicked, this, &MainWindow::showAbout);
  connect(showWindowAction, &QAction::triggered, this, &MainWindow::showWindow);
  connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) showWindow();
  });
  connect(progressDialog, &ProgressDialog::cancelled, this, [this] {
    Replies.RequestStop();
    CloseConnection();
  });
  connect(aboutDialog, &AboutDialog::LinkClicked, this, [] { CurrentPrompts().OpenUrl(AboutDocumentUrl()); });
  connect(uploadButton, &QPushButton::clicked, this, &MainWindow::uploadChanges);
  connect(uploadToolButton, &QToolButton::clicked, this, &MainWindow::uploadChanges);
  connect(uploadAction, &QAction::triggered, this, &MainWindow::uploadChanges);
  connect(installServiceAction, &QAction::triggered, this, &MainWindow::installService);
  connect(uninstallServiceAction, &QAction::triggered, this, &MainWindow::uninstallService);
  connect(addGroupAction, &QAction::triggered, this, &MainWindow::addGroup);
  connect(addGroupButton, &QToolButton::clicked, this, &MainWindow::addGroup);
  connect(deleteGroupAction, &QAction::triggered, this, &MainWindow::deleteGroup);
  connect(deleteGroupButton, &QToolButton::clicked, this, &MainWindow::deleteGroup);
  connect(addUserAction, &QAction::triggered, this, &MainWindow::addUser);
  connect(addUserButton, &QToolButton::clicked, this, &MainWindow::addUser);
  connect(deleteUserAction, &QAction::triggered, this, &MainWindow::deleteUser);
  connect(deleteUserButton, &QToolButton::clicked, this, &MainWindow::deleteUser);
  connect(stopAfterLogoffButton, &QToolButton::clicked, this, &MainWindow::stopAfterLogoff);
  connect(trayStopAfterLogoffAction, &QAction::triggered, this, &MainWindow::stopAfterLogoff);
  connect(stopAfterTransfersButton, &QToolButton::clicked, this, &MainWindow::stopAfterTransfers);
  connect(trayStopAfterTransfersAction, &QAction::triggered, this, &MainWindow::stopAfterTransfers);
  connect(saveDataButton, &QPushButton::clicked, this, &MainWindow::saveData);
  connect(saveDataToolButton, &QToolButton::clicked, this, &MainWindow::saveData);
  connect(saveDataAction, &QAction::triggered, this, &MainWindow::saveData);
  connect(startStopButton, &QPushButton::clicked, this, &MainWindow::startStopServer);
  connect(trayStartStopAction, &QAction::triggered, this, &MainWindow::startStopServer);
  connect(onlineOfflineButton, &QPushButton::clicked, this, &MainWindow::goOnlineOffline);
  connect(trayOnlineOfflineAction, &QAction::triggered, this, &MainWindow::goOnlineOffline);
  connect(disconnectClientAction, &QAction::triggered, this, &MainWindow::disconnectClient);
  connect(connectionEventsButton, &QToolButton::clicked, this, &MainWindow::toggleConnectionEvents);
  activityList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(activityList, &QTreeWidget::customContextMenuRequested, this, &MainWindow::showActivityMenu);
  connect(groupTree, &QTreeWidget::itemSelectionChanged, this, &MainWindow::groupSelectionChanged);
  connect(userTree, &QTreeWidget::itemSelectionChanged, this, &MainWindow::userSelectionChanged);
  deferredJobsTimer->setSingleShot(true);
  connect(deferredJobsTimer, &QTimer::timeout, this, &MainWindow::runDeferredJobs);
}

void MainWindow::connectToDaemon() {
  if (adminSocket->state() != QAbstractSocket::UnconnectedState) return;
  adminSocket->connectToHost(QHostAddress(QHostAddress::LocalHost), Port);
}

void MainWindow::disconnectFromDaemon() {
  if (SettleUnsentEdits()) CloseConnection();
}

bool MainWindow::SettleUnsentEdits() {
  if (!Open || JobRunning() || !HasUnsentEdits(*this)) return true;
  switch (CurrentPrompts().AskUnsent(this, QStringLiteral("Niewysłane zmiany"),
                                     QStringLiteral("Zmiany nie zostały jeszcze wysłane do vezudia.\n"
                                                    "Czy wysłać je teraz?"))) {
    case UnsentChoice::Send:
      uploadChanges();
      return true;
    case UnsentChoice::Discard:
      return true;
    case UnsentChoice::Stay:
      break;
  }
  return false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!QuitSettled && !SettleUnsentEdits()) {
    event->ignore();
    return;
  }
  QuitSettled = true;
  CloseConnection();
  MainWindowForm::closeEvent(event);
}

void MainWindow::quitConsole() {
  if (!QuitSettled && !SettleUnsentEdits()) return;
  QuitSettled = true;
  CloseConnection();
  if (JobRunning()) {
    QuitAfterJob = true;
    return;
  }
  close();
  QApplication::quit();
}

// Closing runs the disconnect handling at once, so nothing waits for the socket's own signal.
void MainWindow::CloseConnection() {
  adminSocket->abort();
  if (Open) socketDisconnected();
}

void MainWindow::socketConnected() {
  if (adminSocket->state() != QAbstractSocket::ConnectedState) return;
  Open = true;
  Framer.Clear();
  Events.Clear();
  Replies.SetClosed(false);
  Replies.Clear();
  JobQueue.clear();
  adminSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  if (!PortOwnerCheck(Port)) {
    // Nothing, not even a request, goes to a listener that is not the daemon's.
    CloseConnection();
    CurrentPrompts().Message(this, QStringLiteral("Błąd połączenia"),
                             QStringLiteral("Port administracyjny jest zajęty przez inny program."), PromptIcon::Error);
    return;
  }
  if (RunJob(JobDownloadAll) == JobRanToEnd && Open) {
    SetConnectedState(*this, true);
    ShowLoadedModel();
  } else {
    CloseConnection();
  }
}

void MainWindow::socketDisconnected() {
  if (!Open) return;
  Open = false;
  Events.Clear();
  Replies.SetClosed(true);
  Replies.RequestStop();
  // A box a job step has open holds the job; closing it lets the job see the stop and end.
  CurrentPrompts().CloseOpen();
  progressDialog->CloseDialog();
  groupPicker->done(QDialog::Rejected);
  SetConnectedState(*this, false);
  if (JobRunning()) {
    DropModelAfterJob = true;  // the job may still be between two of its steps
  } else {
    DropModel();
  }
}

void MainWindow::readSocket() {
  // Nothing more is read while a full queue of event lines waits: the rest waits in the
  // connection until the window has shown them.
  while (!Events.Full() && adminSocket->bytesAvailable() > 0) {
    for (FramedLine& line : Framer.Feed(adminSocket->read(MaxLineBytes))) {
      if (line.Kind == LineKind::Reply) {
        // The event lines before a reply are shown before the job takes it, in the order sent.
        ShowEventLines(SIZE_MAX);
        Replies.Append(line.Text);
      } else {
        Events.Push(std::move(line.Text));
      }
    }
    if (Framer.Overflowed()) {
      Events.Clear();
      CloseConnection();
      CurrentPrompts().Message(this, QStringLiteral("Błąd danych"),
                               QStringLiteral("Wystąpił błąd danych.\nWiersz przysłany przez vezudia jest dłuższy niż 64 KiB."),
                               PromptIcon::Error);
      return;
    }
  }
  if (!Events.Empty()) EventTimer->start();
}

void MainWindow::showEventBatch() {
  ShowEventLines(EventLineQueue::BatchLines);
  if (!Events.Empty()) EventTimer->start();
  readSocket();  // what waited in the connection while the queue was full
}

void MainWindow::ShowEventLines(size_t count) {
  for (const QString& line : Events.Take(count)) HandleInfoLine(line);
}

void MainWindow::socketFailed(QAbstractSocket::SocketError error) {
  const SocketErrorKind kind = ClassifySocketError(error, Open);
  QString text = SocketErrorText(kind);
  if (kind == SocketErrorKind::Connect) {
    text += '\n' + ConnectFailureCause(error, QStringLiteral("127.0.0.1:%1").arg(Port), adminSocket->errorString());
  }
  CloseConnection();
  if (!text.isEmpty()) CurrentPrompts().Message(this, QStringLiteral("Błąd połączenia"), text, PromptIcon::Error);
}

void MainWindow::SendRequest(const QString& line) {
  // A line queued by a job that has since been stopped is not sent.
  if (!Open || Replies.Stopped()) return;
  adminSocket->write(line.toUtf8() + "\r\n");
  adminSocket->flush();  // now, not at the event loop's next turn: the job waits for the reply
}

int MainWindow::RunJob(int jobType, const QString& newName) {
  if (JobRunning()) return JobFailed;
  Replies.Clear();
  Replies.ClearStop();
  JobSteps steps(*this);
  auto thread = std::make_unique<JobThread>(&ServerModel, steps, Replies);
  thread->JobType = jobType;
  if (jobType == JobAddGroup) thread->NewGroupName = newName;
  if (jobType == JobAddUser) thread->NewUserName = newName;
  CurrentJob = thread.get();
  JobThread* job = thread.get();
  progressDialog->WaitFor(job, [job] { return job->Ended(); });
  // The job's own context, so that an end reported after the dialog was reused is dropped with
  // the thread object.
  connect(job, &JobThread::JobEnded, job, [this] { progressDialog->CloseDialog(); }, Qt::QueuedConnection);
  progressDialog->exec();
  // The dialog may have been closed by a disconnect while the job still runs: wait for its
  // end here, serving its GUI steps meanwhile, before anything it uses is freed.
  QEventLoop untilEnded;
  connect(thread.get(), &JobThread::JobEnded, &untilEnded, &QEventLoop::quit, Qt::QueuedConnection);
  if (!thread->Ended()) untilEnded.exec();
  thread->wait();
  const int result = thread->Result();
  LastAccepted = thread->Accepted();
  LastRefused = thread->Refused();
  progressDialog->WaitFor(nullptr, {});
  CurrentJob = nullptr;
  thread.reset();
  if (DropModelAfterJob) {
    DropModelAfterJob = false;
    DropModel();
  }
  if (QuitAfterJob) {
    close();
    QApplication::quit();
  } else if (!JobQueue.empty()) {
    deferredJobsTimer->start();
  }
  return result;
}

void MainWindow::DropModel() {
  ClearHolderPages();
  ServerModel.reset();
  for (QTreeWidget* tree : {groupTree, userTree}) {
    // Each node below the root owns its group or user record.
    QTreeWidgetItem* root = tree->topLevelItem(0);
    while (root->childCount() > 0) delete root->takeChild(0);
    tree->setSortingEnabled(true);  // a download cut short leaves it off
  }
  activityList->clear();
}

void MainWindow::ShowLoadedModel() {
  if (ServerModel) ShowServer(*this, *ServerModel);
  groupTree->expandAll();
  userTree->expandAll();
}

void MainWindow::runDeferredJobs() {
  if (JobRunning()) return;  // the job's end arms the timer again
  while (!JobQueue.empty()) {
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
    if (!JobQueue.empty()) JobQueue.pop_front();
  }
}

void MainWindow::HandleInfoLine(const QString& line) {
  const InfoLine info = ParseInfoLine(line);
  if (info.Server) {
    ShowServerState(*this, *info.Server);
    if (*info.Server == ServerState::Started) {
      // The daemon has just read its stored settings again: so must the console.
      JobQueue.push_back(JobDownloadAll);
      if (!JobRunning()) deferredJobsTimer->start();
    }
  } else if (info.Connection) {
    activityRows->Apply(*info.Connection, QLocale().decimalPoint().front());
  }
}

namespace {

template <typename Node>
std::set<const Node*> Records(QTreeWidget* tree) {
  std::set<const Node*> records;
  ForEachRecord<Node>(tree, [&](Node& node) { records.insert(&node); });
  return records;
}

// Selects the node that holds none of the records `before`: the one a job just added.
template <typename Node>
bool SelectAdded(QTreeWidget* tree, const std::set<const Node*>& before) {
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) {
    if (const Node* record = RecordOf<Node>(root->child(i)); record && !before.contains(record)) {
      tree->setCurrentItem(root->child(i));
      return true;
    }
  }
  return false;
}

}  // namespace

// The new group or user is shown at once, selected in its section, for its settings to follow.
void MainWindow::addGroup() {
  if (JobRunning()) return;
  const auto name = CurrentPrompts().InputText(this, QStringLiteral("Tworzenie grupy"),
                                               QStringLiteral("Wpisz nazwę nowej grupy"), QStringLiteral("Nowa grupa"));
  if (!name) return;
  const auto before = Records<GroupNode>(groupTree);
  RunJob(JobAddGroup, *name);
  if (SelectAdded(groupTree, before)) SelectSection(*this, 3);
}

void MainWindow::addUser() {
  if (JobRunning()) return;
  const auto name =
      CurrentPrompts().InputText(this, QStringLiteral("Tworzenie użytkownika"),
                                 QStringLiteral("Wpisz nazwę nowego użytkownika"), QStringLiteral("Nowy użytkownik"));
  if (!name) return;
  const auto before = Records<UserNode>(userTree);
  RunJob(JobAddUser, *name);
  if (SelectAdded(userTree, before)) SelectSection(*this, 4);
}

void MainWindow::uploadChanges() { ShowSaveOutcome(JobUploadAll, RunJob(JobUploadAll)); }
void MainWindow::installService() { RunJob(JobInstallService); }
void MainWindow::uninstallService() {
  JobSteps boxes(*this);
  UninstallService(boxes);
}

namespace {

QString DaemonName(const GroupNode& group) { return group.Shadow->Name; }
QString DaemonName(const UserNode& user) { return user.Shadow->Login; }

// A deletion is asked for first, by the name the daemon has: it takes effect there at once.
template <typename Node>
bool DeletionConfirmed(MainWindow& window, QTreeWidget* tree, const QString& caption, const QString& question) {
  const Node* node = SelectedRecord<Node>(tree);
  return node && CurrentPrompts().Ask(&window, caption, question.arg(DaemonName(*node)), PromptIcon::Question);
}

}  // namespace

void MainWindow::deleteGroup() {
  if (!JobRunning() && DeletionConfirmed<GroupNode>(*this, groupTree, QStringLiteral("Usuwanie grupy"),
                                                    QStringLiteral("Czy usunąć grupę \"%1\"?"))) {
    RunJob(JobDeleteGroup);
  }
}

void MainWindow::deleteUser() {
  if (!JobRunning() && DeletionConfirmed<UserNode>(*this, userTree, QStringLiteral("Usuwanie użytkownika"),
                                                   QStringLiteral("Czy usunąć użytkownika \"%1\"?"))) {
    RunJob(JobDeleteUser);
  }
}

void MainWindow::ShowSaveOutcome(int jobType, int result) {
  if (result != JobRanToEnd || !Open) return;  // a lost connection says so itself
  QString text;
  if (jobType == JobSaveData) {
    text = LastRefused == 0 ? QStringLiteral("Ustawienia zapisane trwale.")
                            : QStringLiteral("Vezudio nie zapisało ustawień trwale.");
  } else if (LastRefused > 0) {
    text = QStringLiteral("Vezudio odrzuciło zmian: %1; przyjęło: %2.").arg(LastRefused).arg(LastAccepted);
  } else {
    text = LastAccepted > 0 ? QStringLiteral("Zmiany zapisane w pamięci vezudia.")
                            : QStringLiteral("Nie było zmian do wysłania.");
  }
  statusPanels[3]->setText(text);
}

// From the tray the condition is always armed: the entry presses the button first.
void MainWindow::stopAfterLogoff() {
  if (JobRunning()) return;
  if (sender() && sender()->objectName() == QStringLiteral("trayStopAfterLogoffAction")) stopAfterLogoffButton->setChecked(true);
  RunJob(JobStopAfterLogoff);
}

void MainWindow::stopAfterTransfers() {
  if (JobRunning()) return;
  if (sender() && sender()->objectName() == QStringLiteral("trayStopAfterTransfersAction")) {
    stopAfterTransfersButton->setChecked(true);
  }
  RunJob(JobStopAfterTransfers);
}

void MainWindow::saveData() { ShowSaveOutcome(JobSaveData, RunJob(JobSaveData)); }
void MainWindow::startStopServer() { RunJob(JobStartStop); }
void MainWindow::goOnlineOffline() { RunJob(JobGoOnlineOffline); }
void MainWindow::disconnectClient() { RunJob(JobKillConnection); }

void MainWindow::toggleConnectionEvents() {
  if (JobRunning()) return;
  // The daemon's report of its connections refills the list from scratch.
  if (connectionEventsButton->text() == QStringLiteral("Informuj")) activityList->clear();
  RunJob(JobToggleConnsInform);
}

void MainWindow::showActivityMenu(const QPoint& position) {
  QTreeWidgetItem* row = activityList->itemAt(position);
  if (!row) return;
  activityList->setCurrentItem(row);
  activityMenu->popup(activityList->viewport()->mapToGlobal(position));
}

void MainWindow::groupSelectionChanged() { TreeChange(groupTree, ShownGroup); }
void MainWindow::userSelectionChanged() { TreeChange(userTree, ShownUser); }

template <typename Node>
void MainWindow::TreeChange(QTreeWidget* tree, Node*& shown) {
  Node* entered = SelectedRecord<Node>(tree);
  if (shown && shown != entered) {
    const QString badField = StoreHolder(*this, *shown);
    if (!badField.isEmpty()) {
      // The page keeps what was typed, and its node stays selected, so nothing is lost.
      const QSignalBlocker quiet(tree);
      tree->clearSelection();
      if (QTreeWidgetItem* node = ItemOf(tree, shown)) node->setSelected(true);
      CurrentPrompts().Message(this, QStringLiteral("Błąd danych"),
                               QStringLiteral("Wystąpił błąd danych.\nNiepoprawna liczba w polu: ") + badField,
                               PromptIcon::Error);
      return;
    }
  }
  shown = entered;
  if (entered) ShowHolder(*this, *entered);
  pagesPanel->setEnabled(entered != nullptr);
}

void MainWindow::ForgetShown(const GroupNode* node) {
  if (node != ShownGroup) return;
  ShownGroup = nullptr;
  groupNameEdit->clear();
  groupIpAccessList->clear();
  groupDirAccessList->clear();
}

void MainWindow::ForgetShown(const UserNode* node) {
  if (node != ShownUser) return;
  ShownUser = nullptr;
  userIpAccessList->clear();
  userDirAccessList->clear();
}

// The rule lists point into the records; they go before the records do.
void MainWindow::ClearHolderPages() {
  ForgetShown(ShownGroup);
  ForgetShown(ShownUser);
}

void MainWindow::showSettingsSection() { SelectSection(*this, 1); }
void MainWindow::showActivitySection() { SelectSection(*this, 2); }
void MainWindow::showGroupsSection() { SelectSection(*this, 3); }
void MainWindow::showUsersSection() { SelectSection(*this, 4); }

void MainWindow::toggleTrayIcon() {
  trayIcon->setVisible(trayIconAction->isChecked() && QSystemTrayIcon::isSystemTrayAvailable());
}

void MainWindow::showAbout() { aboutDialog->exec(); }

// Minimized with the tray icon shown, the window leaves the task bar: the icon brings it back.
void MainWindow::changeEvent(QEvent* event) {
  MainWindowForm::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && trayIcon->isVisible()) {
    QTimer::singleShot(0, this, &QWidget::hide);
  }
}

void MainWindow::showWindow() {
  showNormal();
  raise();
  activateWindow();
}
