// The download, the display of the model, the event lines and the one-shot jobs, against a
// scripted daemon: the exact requests, the model and the window after each.
#include "ui/page_fill.h"
#include "ui/pictures.h"
#include "ui/record_items.h"
#include "window_fixture.h"

namespace {

// The 23 options in the order the download asks for them. The tests compare whole request lists,
// so the order counts as much as the names.
const QStringList Options{"ServerName",     "IP",           "Port",         "AutoStart",     "DataLocation",
                          "StopAfterTransfers", "StopAfterLogoff", "LogFile", "LogInfo",      "LogRotation",
                          "EnableLogging",  "ProtectPasswords", "AllowPasv", "AllowAnonymous", "MaxUsers",
                          "MaxDownSpeed",   "MaxUpSpeed",   "SessionTimeOut", "LowPasvPort",  "HighPasvPort",
                          "PasvIP",         "ListingMask",  "SystReply"};

// The count request, then one request for each position from 1. A count of 0 leaves the count
// request alone.
QStringList ListRequests(const QString& prefix, int count) {
  QStringList requests{prefix + "COUNT"};
  for (int i = 1; i <= count; ++i) requests << prefix + QString::number(i);
  return requests;
}

// How many masks and directory rules one group or user has, which is all that is needed to predict
// its requests.
struct HolderShape {
  int IPAccess;
  int DirAccess;
};

// The download's requests for lists and holders of the given sizes, in the order it sends them.
QStringList DownloadRequests(int ips, int links, int virtPaths, const QList<HolderShape>& groups,
                             const QList<HolderShape>& users) {
  // The two counts are asked for here and again before their own lists, so both appear twice in
  // the result.
  QStringList requests{"SERVER VERSION", "GROUP COUNT", "USER COUNT"};
  for (const QString& option : Options) requests << "SOPT GET " + option;
  requests << ListRequests("SOPT GET IPAccess ", ips) << ListRequests("SOPT GET Link ", links)
           << ListRequests("SOPT GET VirtPath ", virtPaths) << "GROUP COUNT";
  for (int g = 1; g <= groups.size(); ++g) {
    const QString prefix = QString("GROUP GET %1 ").arg(g);
    // The plus binds tighter than the stream operator, so the prefix is joined to "Name" before
    // the result is appended.
    requests << prefix + "Name" << ListRequests(prefix + "IPAccess ", groups[g - 1].IPAccess)
             << ListRequests(prefix + "DirAccess ", groups[g - 1].DirAccess);
  }
  requests << "USER COUNT";
  for (int u = 1; u <= users.size(); ++u) {
    const QString prefix = QString("USER GET %1 ").arg(u);
    // Uses the same field list that fills the daemon's answers, so an expected request and its
    // answer cannot drift apart.
    for (const QString& field : FakeDaemon::UserFields) requests << prefix + field;
    requests << ListRequests(prefix + "IPAccess ", users[u - 1].IPAccess)
             << ListRequests(prefix + "DirAccess ", users[u - 1].DirAccess);
  }
  return requests << "SERVER STARTINFORM";
}

QStringList Texts(const QTreeWidget* list, int column = 0) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
  return texts;
}

QList<int> Images(const QTreeWidget* list, int column = 0) {
  QList<int> images;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QVariant image = list->topLevelItem(i)->data(column, ImageIndexRole);
    // A column without an image gives -1, which keeps it apart from image 0, the one used for
    // something refused or inactive.
    images << (image.isValid() ? image.toInt() : -1);
  }
  return images;
}

}  // namespace

class JobsTest : public ConsoleTestBase {
  Q_OBJECT

  // Two groups and one user with their lists, and server lists of every kind.
  void AnswerConfiguration() {
    Daemon->AnswerList("SOPT GET IPAccess ", {"1|127.0.0.*", "0|10.*.*.*"});
    Daemon->AnswerList("SOPT GET Link ", {"1|Docs|c:/data/docs|D:/Docs", "0|Old|c:/x|c:/y"});
    Daemon->AnswerList("SOPT GET VirtPath ", {"1|pub|c:/ftp|e:/pub"});
    Daemon->Answer("GROUP COUNT", {"POSITIVE 2"});
    // The second path contains a '|' itself, which shows that only the first one separates the
    // rights from the path.
    Daemon->AnswerGroup(1, "web", {"0|10.0.*.*"}, {"145|c:/ftp/pub", "31|c:/ftp/a|b"});
    // A group with both lists empty, so the download must go straight from one count to the next.
    Daemon->AnswerGroup(2, "Staff");
    Daemon->Answer("USER COUNT", {"POSITIVE 2"});
    // Only values that differ from the fake daemon's defaults are given; LockInStartPath, for one,
    // stays at "1".
    Daemon->AnswerUser(1, {{"Login", "alice"}, {"Password", "x1"}, {"Groups", "web|Staff|"}, {"MaxDownSpeed", "64"},
                           {"IdleTimeOut", "5"}, {"HideHidden", "0"}},
                       {"1|192.168.1.?"}, {"1|c:/ftp"});
    Daemon->AnswerUser(2, {{"Login", "bob"}, {"Disabled", "1"}, {"Groups", "Staff|"}});
  }

private slots:
  // Does not connect, because most of the tests below need their own answers in place before the
  // download.
  void init() { Start(); }
  void cleanup() { Stop(); }

  void TheDownloadAsksForEverythingInOrderAndFillsTheModel() {
    AnswerConfiguration();
    Connect();
    QCOMPARE(Daemon->Requests, DownloadRequests(2, 2, 1, {{1, 2}, {0, 0}}, {{1, 1}, {0, 0}}));

    const Server& server = *ServerModel;
    QCOMPARE(server.IPAccess, (std::vector<IPAccessNode>{{"127.0.0.*", true}, {"10.*.*.*", false}}));
    QCOMPARE(server.Links.size(), size_t(2));
    QCOMPARE(server.Links[0]->Name, QString("Docs"));
    QCOMPARE(server.Links[0]->Location, QString("c:/data/docs"));
    QCOMPARE(server.Links[0]->Destination, QString("D:/Docs"));
    QVERIFY(server.Links[0]->Active && !server.Links[1]->Active);
    QCOMPARE(server.Links[1]->Index, 2);
    QCOMPARE(server.VirtPaths[0]->Destination, QString("e:/pub"));
    QVERIFY(!server.IPAccessIncomplete && !server.LinksIncomplete && !server.VirtPathsIncomplete);

    QCOMPARE(Children(Window->groupTree), (QStringList{"Staff", "web"}));  // the tree sorts
    GroupNode* web = Record<GroupNode>(Window->groupTree, "web");
    QCOMPARE(web->Index, 1);
    QCOMPARE(web->Shadow->Name, QString("web"));
    QCOMPARE(web->IPAccess, (std::vector<IPAccessNode>{{"10.0.*.*", false}}));
    QCOMPARE(web->Shadow->IPAccess, web->IPAccess);
    QCOMPARE(web->DirAccess.size(), size_t(2));
    QCOMPARE(web->DirAccess.back().Path, QString("c:/ftp/a|b"));  // a further '|' stays in the path
    QCOMPARE(web->DirAccess.back().Rights, 31);
    QCOMPARE(web->DirAccess.back().Index, 2);
    QVERIFY(web->Shadow->DirAccess.empty());
    QCOMPARE(Record<GroupNode>(Window->groupTree, "Staff")->Index, 2);

    UserNode* alice = Record<UserNode>(Window->userTree, "alice");
    QCOMPARE(alice->Groups, QString("web|Staff|"));
    QCOMPARE(alice->MaxDownSpeed, 64);
    QCOMPARE(alice->IdleTimeOut, 5);
    QVERIFY(!alice->HideHidden && alice->LockInStartPath && !alice->Disabled);
    QCOMPARE(alice->Shadow->Password, QString("x1"));
    QCOMPARE(alice->Shadow->MaxDownSpeed, 64);
    QVERIFY(Record<UserNode>(Window->userTree, "bob")->Disabled);

    // The window after it.
    QCOMPARE(Texts(Window->serverIpAccessList), (QStringList{"127.0.0.*", "10.*.*.*"}));
    QCOMPARE(Images(Window->serverIpAccessList), (QList<int>{1, 0}));
    QCOMPARE(Texts(Window->linkList), (QStringList{"Docs", "Old"}));
    QCOMPARE(Texts(Window->linkList, 1), (QStringList{"c:/data/docs", "c:/x"}));
    QCOMPARE(Images(Window->linkList), (QList<int>{1, 0}));
    QCOMPARE(Texts(Window->virtPathList, 2), QStringList{"e:/pub"});
    QCOMPARE(Window->statusPanels[1]->text(), QString("Grup: 2"));
    QCOMPARE(Window->statusPanels[2]->text(), QString("Użytkowników: 2"));
    QVERIFY(Window->groupTree->topLevelItem(0)->isExpanded());

    Window->showGroupsSection();
    Select(Window->groupTree, "web");
    QVERIFY(Window->pagesPanel->isEnabled());
    QCOMPARE(Window->groupNameEdit->text(), QString("web"));
    QCOMPARE(Texts(Window->groupIpAccessList), QStringList{"10.0.*.*"});
    QCOMPARE(Images(Window->groupIpAccessList), QList<int>{0});
    QCOMPARE(Texts(Window->groupDirAccessList), (QStringList{"c:/ftp/pub", "c:/ftp/a|b"}));
    QList<int> rights;
    for (int column = 1; column <= 8; ++column) rights << Images(Window->groupDirAccessList, column).front();
    QCOMPARE(rights, (QList<int>{1, 0, 0, 0, 1, 0, 0, 1}));  // 145: read, list, inherit
    Screenshot(*Window, "group-page");

    Window->showUsersSection();
    Select(Window->userTree, "alice");
    QCOMPARE(Window->loginEdit->text(), QString("alice"));
    // The stored password is not shown: only that there is one.
    QCOMPARE(Window->passwordEdit->text(), QString());
    QVERIFY(!Window->passwordEdit->placeholderText().isEmpty());
    QCOMPARE(Window->userGroupsEdit->text(), QString("web|Staff|"));
    QCOMPARE(Window->userMaxDownSpeedEdit->text(), QString("64"));
    QVERIFY(!Window->hideHiddenCheck->isChecked() && Window->lockInStartPathCheck->isChecked());
    QCOMPARE(Texts(Window->userDirAccessList), QStringList{"c:/ftp"});
    Screenshot(*Window, "user-page");
    Select(Window->userTree, "Użytkownicy");
    QVERIFY(!Window->pagesPanel->isEnabled());
  }

  void ProgressMovesThroughEveryPart() {
    QList<int> positions;
    connect(Window->progressDialog->progressBar, &QProgressBar::valueChanged, this, [&](int value) { positions << value; });
    Connect();
    QCOMPARE(positions, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                    37, 50, 63, 76, 100}));

    // Lists longer than their share of the bar still move it, entry by entry.
    Window->disconnectFromDaemon();
    QStringList masks;
    for (int i = 0; i < 26; ++i) masks << QString("1|10.0.0.%1").arg(i);
    Daemon->AnswerList("SOPT GET IPAccess ", masks);
    Daemon->Answer("USER COUNT", {"POSITIVE 48"});
    for (int u = 1; u <= 48; ++u) Daemon->AnswerUser(u, {{"Login", QString("u%1").arg(u)}});
    positions.clear();
    Connect();
    QCOMPARE(positions.mid(positions.indexOf(24), 15),
             (QList<int>{24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 50}));
    QCOMPARE(positions.mid(positions.indexOf(76)),
             (QList<int>{76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99,
                         100}));
    QCOMPARE(Children(Window->userTree).size(), 48);
  }

  void ARefusedEntryIsSkippedAndItsListMarkedIncomplete() {
    Daemon->AnswerList("SOPT GET Link ", {"1|A|c:/a|c:/b", "1|B|c:/a|c:/b", "1|C|c:/a|c:/b"});
    Daemon->Answer("SOPT GET Link 2", {"NEGATIVE Incorrect index."});
    Daemon->Answer("SOPT GET VirtPath COUNT", {"NEGATIVE Incorrect value."});
    Daemon->Answer("GROUP COUNT", {"POSITIVE 1"});
    Daemon->AnswerGroup(1, "g", {"1|1.2.3.4", "1|5.6.7.8"});
    Daemon->Answer("GROUP GET 1 IPAccess 1", {"BADCMD"});
    Connect();
    QCOMPARE(ServerModel->Links.size(), size_t(2));
    QCOMPARE(ServerModel->Links[0]->Index, 1);
    QCOMPARE(ServerModel->Links[1]->Index, 3);
    QVERIFY(ServerModel->LinksIncomplete);
    QVERIFY(ServerModel->VirtPathsIncomplete);
    QVERIFY(!ServerModel->IPAccessIncomplete);
    GroupNode* group = Record<GroupNode>(Window->groupTree, "g");
    QVERIFY(group->IPAccessIncomplete && !group->DirAccessIncomplete);
    QCOMPARE(group->IPAccess, (std::vector<IPAccessNode>{{"5.6.7.8", true}}));
    QCOMPARE(Prompts->Texts(), (QStringList{"Błąd danych: Wystąpił błąd danych.\nOdpowiedź vezudia: Incorrect index.",
                                            "Błąd danych: Wystąpił błąd danych.\nOdpowiedź vezudia: Incorrect value.",
                                            "Błąd danych: Wystąpił błąd danych.\nOdpowiedź vezudia: "}));
  }

  void ServerStateLinesSetTheControls() {
    Connect();
    // The daemon's answer to the subscription said Online.
    QVERIFY(WaitUntil([&] { return Window->serverStateLabel->text() == "Aktywny online"; }));
    QCOMPARE(Window->startStopButton->text(), QString("Stop"));
    QCOMPARE(Window->onlineOfflineButton->text(), QString("Offline"));
    Window->stopAfterLogoffButton->setChecked(true);
    Action(*Window, "trayStopAfterLogoffAction")->setChecked(true);

    Daemon->SendLine("INFO SERVER Offline");
    QVERIFY(WaitUntil([&] { return Window->serverStateLabel->text() == "Aktywny offline"; }));
    QCOMPARE(Window->onlineOfflineButton->text(), QString("Online"));
    QCOMPARE(Action(*Window, "trayOnlineOfflineAction")->text(), QString("Online"));
    QVERIFY(Window->stopAfterLogoffButton->isChecked());  // an armed condition stays shown
    QVERIFY(Action(*Window, "trayStopAfterLogoffAction")->isChecked());
    Screenshot(*Window, "offline");

    Daemon->SendLine("INFO SERVER Stopped");
    QVERIFY(WaitUntil([&] { return Window->serverStateLabel->text() == "Zatrzymany"; }));
    QCOMPARE(Window->startStopButton->text(), QString("Start"));
    QCOMPARE(Action(*Window, "trayStartStopAction")->text(), QString("Start"));
    QCOMPARE(Window->onlineOfflineButton->text(), QString("Online"));  // unchanged, but disabled
    QVERIFY(!Window->onlineOfflineButton->isEnabled() && !Action(*Window, "trayOnlineOfflineAction")->isEnabled());
    QVERIFY(Window->startStopButton->isEnabled());
    QVERIFY(!Window->stopAfterLogoffButton->isChecked() && !Window->stopAfterLogoffButton->isEnabled());
    QVERIFY(!Action(*Window, "trayStopAfterLogoffAction")->isChecked() && !Action(*Window, "trayStopAfterTransfersAction")->isEnabled());
    Screenshot(*Window, "stopped");

    // Started: as Online, and a reload once no job dialog is open.
    const int downloads = Daemon->Requests.count("SERVER VERSION");
    Daemon->SendLine("INFO SERVER Started");
    QVERIFY(WaitUntil([&] { return Daemon->Requests.count("SERVER VERSION") == downloads + 1 && !Window->JobRunning(); }));
    QCOMPARE(Window->startStopButton->text(), QString("Stop"));
    QVERIFY(Window->stopAfterTransfersButton->isEnabled());
    QVERIFY(Window->disconnectButton->isEnabled());
  }

  void ConnectionLinesKeepTheActivityListInStep() {
    Connect();
    const QStringList lines{
        "INFO CONNS 7 New", "INFO CONNS 7 IPAddress 127.0.0.1", "INFO CONNS 7 LastCmd USER alice",
        "INFO CONNS 7 Login alice", "INFO CONNS 7 WorkingDir /pub/", "INFO CONNS 7 LastCmd RETR",
        "INFO CONNS 7 LastParam a b.txt", "INFO CONNS 7 Transfer 1", "INFO CONNS 7 Percent 42",
        "INFO CONNS 8 New", "INFO CONNS 8 Transfer 2", "INFO CONNS 8 Bytes 1536", "INFO CONNS 9 Login nobody",
        "INFO CONNS 8 Bytes x", "INFO CONNS 8 Transfer y"};
    for (const QString& line : lines) Daemon->SendLine(line);
    QVERIFY(WaitUntil([&] { return Window->activityList->topLevelItemCount() == 2 &&
                                   Window->activityList->topLevelItem(1)->text(4).endsWith("kB"); }));
    QTest::qWait(50);
    const QTreeWidgetItem* seven = Window->activityList->topLevelItem(0);
    QCOMPARE(seven->text(0), QString("7"));
    QCOMPARE(seven->text(1), QString("alice"));
    QCOMPARE(seven->text(2), QString("127.0.0.1"));
    QCOMPARE(seven->text(3), QString("RETR a b.txt"));
    QCOMPARE(seven->text(4), QString("42%"));
    QCOMPARE(seven->data(4, ImageIndexRole).toInt(), int(Pictures::ViewArrowDown));
    QCOMPARE(seven->text(5), QString("/pub/"));
    const QTreeWidgetItem* eight = Window->activityList->topLevelItem(1);
    QCOMPARE(eight->text(4), QString("1") + QLocale().decimalPoint() + "50 kB");
    QCOMPARE(eight->data(4, ImageIndexRole).toInt(), int(Pictures::ViewArrowUp));
    Window->showActivitySection();
    Screenshot(*Window, "activity");

    for (const char* line : {"INFO CONNS 7 Transfer 0", "INFO CONNS 7 Login ", "INFO CONNS 8 New",
                                "INFO CONNS 8 Del"}) {
      Daemon->SendLine(line);
    }
    QVERIFY(WaitUntil([&] { return Window->activityList->topLevelItemCount() == 1; }));
    QCOMPARE(seven->text(4), QString());
    QCOMPARE(seven->data(4, ImageIndexRole).toInt(), int(Pictures::ViewCross));
    QCOMPARE(seven->text(1), QString());
    Daemon->SendLine("INFO CONNS 7 Del");
    QVERIFY(WaitUntil([&] { return Window->activityList->topLevelItemCount() == 0; }));
  }

  void AddingAGroupShiftsTheLaterOnesAndFetchesIt() {
    Daemon->Answer("GROUP COUNT", {"POSITIVE 2"});
    Daemon->AnswerGroup(1, "a");
    Daemon->AnswerGroup(2, "c");
    Connect();
    Daemon->Answer("GROUP ADD 0 Group \"Nowa Grupa\"", {"POSITIVE 2"});
    Daemon->AnswerGroup(2, "Nowa Grupa", {"1|1.1.1.1"});
    Daemon->AnswerGroup(3, "c");
    bool cancelDuringFetch = false;
    Daemon->OnRequest = [&](const QString& request) {
      if (request == "GROUP GET 2 Name") cancelDuringFetch = Window->progressDialog->cancelButton->isEnabled();
      return false;
    };
    Prompts->Inputs << "Nowa Grupa";
    const int before = Daemon->Requests.size();
    Window->addGroup();
    QCOMPARE(Prompts->Texts(), QStringList{"Tworzenie grupy: Wpisz nazwę nowej grupy|Nowa grupa"});
    QCOMPARE(Daemon->Requests.mid(before),
             (QStringList{"GROUP ADD 0 Group \"Nowa Grupa\"", "GROUP GET 2 Name", "GROUP GET 2 IPAccess COUNT",
                          "GROUP GET 2 IPAccess 1", "GROUP GET 2 DirAccess COUNT"}));
    QCOMPARE(Children(Window->groupTree), (QStringList{"a", "c", "nowa grupa"}));
    QCOMPARE(Record<GroupNode>(Window->groupTree, "a")->Index, 1);
    QCOMPARE(Record<GroupNode>(Window->groupTree, "c")->Index, 3);
    GroupNode* added = Record<GroupNode>(Window->groupTree, "nowa grupa");
    QCOMPARE(added->Index, 2);
    QCOMPARE(added->Shadow->Name, QString("Nowa Grupa"));
    QCOMPARE(added->IPAccess.size(), size_t(1));
    QCOMPARE(Window->statusPanels[1]->text(), QString("Grup: 3"));
    QVERIFY(cancelDuringFetch);

    // Refused, or cancelled in the input box: the tree stays as it was.
    Daemon->Answer("GROUP ADD 0 Group \"a\"", {"NEGATIVE Group already exists."});
    Prompts->Inputs << "a" << QString();
    Prompts->Shown.clear();
    Window->addGroup();
    QCOMPARE(Prompts->Shown.back().Text, QString("Wystąpił błąd danych.\nOdpowiedź vezudia: Group already exists."));
    const int requests = Daemon->Requests.size();
    Window->addGroup();
    QCOMPARE(Daemon->Requests.size(), requests);
    QCOMPARE(Children(Window->groupTree).size(), 3);
  }

  void AddingAUserFetchesItsFields() {
    Connect();
    Daemon->Answer("USER ADD 0 User \"Ewa\"", {"POSITIVE 1"});
    Daemon->AnswerUser(1, {{"Login", "Ewa"}, {"Password", ""}});
    Prompts->Inputs << "Ewa";
    const int before = Daemon->Requests.size();
    Window->addUser();
    QCOMPARE(Prompts->Shown.front().Caption, QString("Tworzenie użytkownika"));
    QStringList expected{"USER ADD 0 User \"Ewa\""};
    for (const QString& field : FakeDaemon::UserFields) expected << "USER GET 1 " + field;
    expected << "USER GET 1 IPAccess COUNT" << "USER GET 1 DirAccess COUNT";
    QCOMPARE(Daemon->Requests.mid(before), expected);
    QCOMPARE(Children(Window->userTree), QStringList{"ewa"});
    QCOMPARE(Record<UserNode>(Window->userTree, "ewa")->Shadow->Login, QString("Ewa"));
    QCOMPARE(Window->statusPanels[2]->text(), QString("Użytkowników: 1"));
  }

  void DeletingAGroupShiftsTheLaterOnesAndLeavesEveryMembership() {
    Daemon->Answer("GROUP COUNT", {"POSITIVE 4"});
    for (int g = 1; g <= 4; ++g) Daemon->AnswerGroup(g, QString("g%1").arg(g));
    Daemon->Answer("GROUP GET 2 Name", {"POSITIVE G2"});
    Daemon->Answer("USER COUNT", {"POSITIVE 1"});
    Daemon->AnswerUser(1, {{"Login", "alice"}, {"Groups", "g1|G2|g3|"}});
    Connect();
    // Nothing or the root selected: nothing is sent.
    const int before = Daemon->Requests.size();
    Window->deleteGroup();
    Select(Window->groupTree, "Grupy");
    Window->deleteGroup();
    QCOMPARE(Daemon->Requests.size(), before);
    QVERIFY(Prompts->Shown.empty());

    Window->showUsersSection();
    Select(Window->userTree, "alice");
    Window->showGroupsSection();
    Select(Window->groupTree, "G2");
    Daemon->Answer("GROUP DEL 2 Group", {"POSITIVE"});
    Window->deleteGroup();
    QCOMPARE(Daemon->Requests.back(), QString("GROUP DEL 2 Group"));
    QCOMPARE(Children(Window->groupTree), (QStringList{"g1", "g3", "g4"}));
    QCOMPARE(Record<GroupNode>(Window->groupTree, "g3")->Index, 2);
    QCOMPARE(Record<GroupNode>(Window->groupTree, "g4")->Index, 3);
    UserNode* alice = Record<UserNode>(Window->userTree, "alice");
    QCOMPARE(alice->Groups, QString("g1|g3|"));
    QCOMPARE(alice->Shadow->Groups, QString("g1|g3|"));
    QCOMPARE(Window->userGroupsEdit->text(), QString("g1|g3|"));
    QCOMPARE(Window->statusPanels[1]->text(), QString("Grup: 3"));

    // Refused: the group stays.
    Select(Window->groupTree, "g1");
    Daemon->Answer("GROUP DEL 1 Group", {"NEGATIVE Incorrect index."});
    Prompts->Shown.clear();
    Window->deleteGroup();
    QCOMPARE(Children(Window->groupTree).size(), 3);
    QCOMPARE(Prompts->Texts(), (QStringList{"Usuwanie grupy: Czy usunąć grupę \"g1\"?",
                                            "Błąd danych: Wystąpił błąd danych.\nOdpowiedź vezudia: Incorrect index."}));
  }

  void DeletingAUserShiftsTheLaterOnes() {
    Daemon->Answer("USER COUNT", {"POSITIVE 3"});
    for (int u = 1; u <= 3; ++u) Daemon->AnswerUser(u, {{"Login", QString("u%1").arg(u)}});
    Connect();
    Window->showUsersSection();
    Select(Window->userTree, "u1");
    Daemon->Answer("USER DEL 1 User", {"POSITIVE"});
    Window->deleteUser();
    QCOMPARE(Children(Window->userTree), (QStringList{"u2", "u3"}));
    QCOMPARE(Record<UserNode>(Window->userTree, "u2")->Index, 1);
    QCOMPARE(Record<UserNode>(Window->userTree, "u3")->Index, 2);
    QCOMPARE(Window->statusPanels[2]->text(), QString("Użytkowników: 2"));
  }

  void StopAfterButtonsArmOnceAndCannotBeTakenBack() {
    Connect();
    Daemon->Answer("SERVER STOPAFTERLOGOFF", {"POSITIVE", "INFO SERVER Offline"});
    QTest::mouseClick(Window->stopAfterLogoffButton, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return Window->serverStateLabel->text() == "Aktywny offline"; }));
    QCOMPARE(Daemon->Requests.count("SERVER STOPAFTERLOGOFF"), 1);
    QVERIFY(Window->stopAfterLogoffButton->isChecked());
    QTest::mouseClick(Window->stopAfterLogoffButton, Qt::LeftButton);  // pressed: stays so, sends nothing
    QVERIFY(WaitUntil([&] { return !Window->JobRunning(); }));
    QCOMPARE(Daemon->Requests.count("SERVER STOPAFTERLOGOFF"), 1);
    QVERIFY(Window->stopAfterLogoffButton->isChecked());

    Daemon->Answer("SERVER STOPAFTERTRANSFERS", {"NEGATIVE Server is not running."});
    QTest::mouseClick(Window->stopAfterTransfersButton, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return !Prompts->Shown.empty(); }));
    QVERIFY(!Window->stopAfterTransfersButton->isChecked());  // refused: released, to be tried again
    Action(*Window, "trayStopAfterTransfersAction")->trigger();       // from the tray it always sends
    QCOMPARE(Daemon->Requests.count("SERVER STOPAFTERTRANSFERS"), 2);
  }

  void StartStopAndOnlineAskForTheOppositeOfWhatIsShown() {
    Connect();
    Daemon->Answer("SERVER STOPNOW", {"INFO SERVER Stopped", "POSITIVE"});
    Daemon->Answer("SERVER START", {"POSITIVE", "INFO SERVER Started"});
    Daemon->Answer("SERVER GOOFFLINE", {"POSITIVE", "INFO SERVER Offline"});
    Daemon->Answer("SERVER GOONLINE", {"POSITIVE", "INFO SERVER Online"});
    Window->goOnlineOffline();
    QVERIFY(WaitUntil([&] { return Window->onlineOfflineButton->text() == "Online"; }));
    Window->goOnlineOffline();
    QVERIFY(WaitUntil([&] { return Window->onlineOfflineButton->text() == "Offline"; }));
    Window->startStopServer();
    QVERIFY(WaitUntil([&] { return Window->startStopButton->text() == "Start"; }));
    const int downloads = Daemon->Requests.count("SERVER VERSION");
    Window->startStopServer();
    QVERIFY(WaitUntil([&] { return Daemon->Requests.count("SERVER VERSION") > downloads && !Window->JobRunning(); }));
    const QStringList sent = Daemon->Requests.filter(QRegularExpression("^SERVER (GO|START$|STOPNOW)"));
    QCOMPARE(sent, (QStringList{"SERVER GOOFFLINE", "SERVER GOONLINE", "SERVER STOPNOW", "SERVER START"}));

    Daemon->Answer("SERVER SAVEDATA", {"NEGATIVE Some problems occured while saving data."});
    Window->saveData();
    QCOMPARE(Prompts->Texts(), QStringList{"Błąd danych: Wystąpił błąd danych.\nOdpowiedź vezudia: Some problems occured "
                                           "while saving data."});
  }

  void KillAndInformingWorkOnTheActivityList() {
    Connect();
    Window->disconnectClient();  // no row selected: nothing is sent
    QCOMPARE(Daemon->Requests.back(), QString("SERVER STARTINFORM"));

    Daemon->Answer("SERVER STARTCONNSINFORM",
                   {"POSITIVE", "INFO CONNS 4 New", "INFO CONNS 4 IPAddress 127.0.0.1", "INFO CONNS 4 Login ",
                    "INFO CONNS 4 LastCmd ", "INFO CONNS 4 LastParam ", "INFO CONNS 4 Transfer 0",
                    "INFO CONNS 4 WorkingDir /"});
    Daemon->SendLine("INFO CONNS 99 New");  // a stale row, emptied when informing starts
    QVERIFY(WaitUntil([&] { return Window->activityList->topLevelItemCount() == 1; }));
    Window->toggleConnectionEvents();
    QCOMPARE(Window->connectionEventsButton->text(), QString("Nie informuj"));
    QVERIFY(WaitUntil([&] { return Texts(Window->activityList) == QStringList{"4"}; }));

    Window->activityList->setCurrentItem(Window->activityList->topLevelItem(0));
    Daemon->Answer("CONN 4 KILL", {"INFO CONNS 4 Del", "POSITIVE"});
    Window->disconnectClient();
    QCOMPARE(Daemon->Requests.back(), QString("CONN 4 KILL"));
    QVERIFY(WaitUntil([&] { return Window->activityList->topLevelItemCount() == 0; }));

    Daemon->SendLine("INFO CONNS 5 New");
    QVERIFY(WaitUntil([&] { return Window->activityList->topLevelItemCount() == 1; }));
    Window->activityList->setCurrentItem(Window->activityList->topLevelItem(0));
    Daemon->Answer("CONN 5 KILL", {"NEGATIVE Incorrect connection ID."});
    Window->disconnectClient();
    QCOMPARE(Prompts->Texts(), QStringList{"Błąd danych: Wystąpił błąd danych.\nOdpowiedź vezudia: Incorrect connection ID."});

    Daemon->Answer("SERVER STOPCONNSINFORM", {"POSITIVE"});
    Window->toggleConnectionEvents();
    QCOMPARE(Window->connectionEventsButton->text(), QString("Informuj"));
    QCOMPARE(Window->activityList->topLevelItemCount(), 1);  // the rows stay, no longer updated
  }

  void ARightClickOnARowOffersToDisconnectIt() {
    Connect();
    Daemon->SendLine("INFO CONNS 3 New");
    QVERIFY(WaitUntil([&] { return Window->activityList->topLevelItemCount() == 1; }));
    Window->showActivitySection();
    QTest::qWait(20);
    const QRect row = Window->activityList->visualItemRect(Window->activityList->topLevelItem(0));
    Window->showActivityMenu(QPoint(5, Window->activityList->viewport()->height() - 3));  // below the rows
    QVERIFY(!Window->activityMenu->isVisible());
    Window->showActivityMenu(row.center());
    QVERIFY(Window->activityMenu->isVisible());
    QCOMPARE(Window->activityList->currentItem(), Window->activityList->topLevelItem(0));
    Window->activityMenu->hide();
  }
};

// Runs each private slot as a test, with init before it and cleanup after it, so no test sees the
// window or the daemon of another.
QTEST_MAIN(JobsTest)
#include "jobs_test.moc"
