#pragma once
// The main window: the console's one connection to the daemon's administration port, the
// starting of jobs, and the handlers of the window's commands.
#include "link/event_line_queue.h"
#include "link/reply_queue.h"
#include "model/config_records.h"
#include "ui/main_window_form.h"

#include <QAbstractSocket>
#include <deque>
#include <functional>

class JobThread;
class QCloseEvent;
class QTcpSocket;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class AboutDialog;
class ProgressDialog;
class GroupPicker;
class LinkDialog;

// The daemon's administration port; fixed, not a setting.
constexpr uint16_t AdminPort = 44406;

class MainWindow : public MainWindowForm {
  Q_OBJECT
public:
  // The port is a parameter only so that tests can point the window at a fake daemon.
  explicit MainWindow(uint16_t port = AdminPort, QWidget* parent = nullptr);
  ~MainWindow() override;

  QTcpSocket* adminSocket;
  ProgressDialog* progressDialog;
  GroupPicker* groupPicker;
  AboutDialog* aboutDialog;
  LinkDialog* linkDialog;
  std::deque<int> JobQueue;  // deferred job codes, run by deferredJobsTimer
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
  void connectToDaemon();
  void disconnectFromDaemon();
  void quitConsole();
  void socketConnected();
  void socketDisconnected();
  void readSocket();
  void showEventBatch();
  void socketFailed(QAbstractSocket::SocketError error);
  void showSettingsSection();
  void showActivitySection();
  void showGroupsSection();
  void showUsersSection();
  void toggleTrayIcon();
  void showAbout();
  void showWindow();
  void runDeferredJobs();
  void HandleInfoLine(const QString& line);
  // Job starters.
  void uploadChanges();
  void installService();
  void uninstallService();
  void addGroup();
  void deleteGroup();
  void addUser();
  void deleteUser();
  void stopAfterLogoff();
  void stopAfterTransfers();
  void saveData();
  void startStopServer();
  void goOnlineOffline();
  void disconnectClient();
  void toggleConnectionEvents();
  void showActivityMenu(const QPoint& position);
  // The trees: the record left is stored, the one entered is shown.
  void groupSelectionChanged();
  void userSelectionChanged();
  // Edits of the pages; each handler serves the like controls of several pages and tells
  // them apart by the sender's name.
  void addMask();
  void changeMask();
  void moveMaskUp();
  void moveMaskDown();
  void deleteSelectedEntry();
  void maskSelectionChanged();
  void maskListEntered(QObject* list);
  void addDirRule();
  void toggleDirRight(QTreeWidgetItem* item, int column);
  void editPathMapping();
  void pickFolder();
  void pickGroups();
  void serverNameKeyPressed();
  void autoStartClicked();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  // Edits not yet sent: asks whether to send them first, drop them or stay. True to go on.
  bool SettleUnsentEdits();
  // Says in the status bar what the last upload or permanent save did.
  void ShowSaveOutcome(int jobType, int result);
  void ConnectCommands();
  void ConnectEdits();
  // The record of the group or user page being edited, when connected and on that page.
  GroupNode* EditedGroup(int page) const;
  UserNode* EditedUser(int page) const;
  void MoveMask(int step);
  void CloseConnection();
  void ShowLoadedModel();
  // Shows the oldest waiting event lines, at most count of them.
  void ShowEventLines(size_t count);

  template <typename Node>
  void TreeChange(QTreeWidget* tree, Node*& shown);
  void ClearHolderPages();

  uint16_t Port;
  GroupNode* ShownGroup = nullptr;  // the records whose pages are shown, stored when left
  UserNode* ShownUser = nullptr;
  LineFramer Framer;
  EventLineQueue Events;  // read, not yet shown
  QTimer* EventTimer;     // shows the next batch at the event loop's next turn
  ReplyQueue Replies;
  bool Open = false;             // the connection is established and not yet handled as closed
  JobThread* CurrentJob = nullptr;
  bool DropModelAfterJob = false;  // a disconnect came while a job used the model
  bool QuitAfterJob = false;
  bool QuitSettled = false;  // the unsent edits were dealt with on the way out
  // What the daemon said to the last job's requests.
  int LastAccepted = 0;
  int LastRefused = 0;
};
