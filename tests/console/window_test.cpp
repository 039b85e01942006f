// The main window against a scripted daemon: its states, the connection, the framing of reply
// and event lines, and the job runner with its cancel and its ends.
#include "window_fixture.h"

class WindowTest : public ConsoleTestBase {
  Q_OBJECT

private slots:
  void init() { Start(); }
  void cleanup() { Stop(); }

  void EveryNamedComponentIsThereWithItsKind() {
    const QList<std::pair<const char*, const char*>> components{
        {"sectionToolBar", "QToolBar"},           {"commandToolBar", "QToolBar"},        {"namesPanel", "QWidget"},
        {"mainSplitter", "QSplitter"},           {"pagesPanel", "QWidget"},           {"saveButtonsPanel", "QWidget"},
        {"mainStatusBar", "QStatusBar"},         {"sectionStack", "QStackedWidget"},        {"groupTree", "QTreeWidget"},
        {"userTree", "QTreeWidget"},        {"mainMenu", "QMenuBar"},          {"trayMenu", "QMenu"},
        {"activityMenu", "QMenu"},          {"deferredJobsTimer", "QTimer"},   {"adminSocket", "QTcpSocket"},
        {"settingsSectionButton", "QToolButton"},  {"activitySectionButton", "QToolButton"},  {"groupsSectionButton", "QToolButton"},
        {"usersSectionButton", "QToolButton"}, {"connectButton", "QToolButton"},     {"disconnectButton", "QToolButton"},
        {"uploadToolButton", "QToolButton"}, {"saveDataToolButton", "QToolButton"}, {"addGroupButton", "QToolButton"},
        {"deleteGroupButton", "QToolButton"},    {"addUserButton", "QToolButton"},    {"deleteUserButton", "QToolButton"},
        {"helpButton", "QToolButton"},       {"aboutButton", "QToolButton"}, {"uploadButton", "QPushButton"},
        {"saveDataButton", "QPushButton"}, {"serverNameEdit", "QLineEdit"},   {"serverIpEdit", "QLineEdit"},
        {"serverPortEdit", "QLineEdit"},          {"autoStartCheck", "QCheckBox"},   {"dataLocationCombo", "QComboBox"},
        {"startStopButton", "QPushButton"},      {"onlineOfflineButton", "QPushButton"},    {"stopAfterTransfersButton", "QToolButton"},
        {"stopAfterLogoffButton", "QToolButton"}, {"serverStateImage", "QLabel"},      {"serverStateLabel", "QLabel"},
        {"logEnabledCheck", "QCheckBox"},   {"logFileEdit", "QLineEdit"},      {"logFolderButton", "QToolButton"},
        {"logGeneralCheck", "QCheckBox"},     {"logTransfersCheck", "QCheckBox"},    {"logCommandsCheck", "QCheckBox"},
        {"logRepliesCheck", "QCheckBox"},     {"logRotationCombo", "QComboBox"}, {"allowAnonymousCheck", "QCheckBox"},
        {"protectPasswordsCheck", "QCheckBox"}, {"maxUsersEdit", "QLineEdit"}, {"maxDownSpeedEdit", "QLineEdit"},
        {"maxUpSpeedEdit", "QLineEdit"},    {"sessionTimeOutEdit", "QLineEdit"}, {"allowPasvCheck", "QCheckBox"},
        {"pasvIpEdit", "QLineEdit"},        {"lowPasvPortEdit", "QLineEdit"},  {"highPasvPortEdit", "QLineEdit"},
        {"listingMaskEdit", "QLineEdit"},   {"systReplyEdit", "QLineEdit"},    {"linkList", "QTreeWidget"},
        {"addLinkButton", "QPushButton"},     {"editLinkButton", "QPushButton"},   {"deleteLinkButton", "QPushButton"},
        {"virtPathList", "QTreeWidget"},   {"addVirtPathButton", "QPushButton"}, {"editVirtPathButton", "QPushButton"},
        {"deleteVirtPathButton", "QPushButton"}, {"serverIpAccessList", "QTreeWidget"}, {"serverNewMaskEdit", "QLineEdit"},
        {"serverAllowRadio", "QRadioButton"},  {"serverDenyRadio", "QRadioButton"},    {"serverAddMaskButton", "QPushButton"},
        {"serverChangeMaskButton", "QPushButton"},    {"serverDeleteMaskButton", "QPushButton"},    {"serverMaskUpButton", "QPushButton"},
        {"serverMaskDownButton", "QPushButton"},     {"connectionEventsButton", "QToolButton"}, {"activityList", "QTreeWidget"},
        {"groupNameEdit", "QLineEdit"},          {"groupIpAccessList", "QTreeWidget"},  {"groupNewMaskEdit", "QLineEdit"},
        {"groupAllowRadio", "QRadioButton"},  {"groupDenyRadio", "QRadioButton"},    {"groupAddMaskButton", "QPushButton"},
        {"groupChangeMaskButton", "QPushButton"},    {"groupDeleteMaskButton", "QPushButton"},    {"groupMaskUpButton", "QPushButton"},
        {"groupMaskDownButton", "QPushButton"},     {"groupNewDirEdit", "QLineEdit"},       {"groupSelectDirButton", "QToolButton"},
        {"groupAddDirButton", "QPushButton"},   {"groupDeleteDirButton", "QPushButton"},   {"groupDirAccessList", "QTreeWidget"},
        {"loginEdit", "QLineEdit"},         {"passwordEdit", "QLineEdit"},     {"startPathEdit", "QLineEdit"},
        {"selectStartPathButton", "QPushButton"}, {"lockInStartPathCheck", "QCheckBox"}, {"userGroupsEdit", "QLineEdit"},
        {"selectGroupsButton", "QPushButton"}, {"userDisabledCheck", "QCheckBox"},  {"hideHiddenCheck", "QCheckBox"},
        {"loginCaseSensitiveCheck", "QCheckBox"}, {"userMaxUsersEdit", "QLineEdit"}, {"userMaxUsersPerIpEdit", "QLineEdit"},
        {"userMaxDownSpeedEdit", "QLineEdit"},  {"userMaxUpSpeedEdit", "QLineEdit"},   {"userSessionTimeOutEdit", "QLineEdit"},
        {"userIdleTimeOutEdit", "QLineEdit"},   {"userIpAccessList", "QTreeWidget"},  {"userNewMaskEdit", "QLineEdit"},
        {"userAllowRadio", "QRadioButton"},  {"userDenyRadio", "QRadioButton"},    {"userAddMaskButton", "QPushButton"},
        {"userChangeMaskButton", "QPushButton"},    {"userDeleteMaskButton", "QPushButton"},    {"userMaskUpButton", "QPushButton"},
        {"userMaskDownButton", "QPushButton"},     {"userNewDirEdit", "QLineEdit"},       {"userSelectDirButton", "QToolButton"},
        {"userAddDirButton", "QPushButton"},   {"userDeleteDirButton", "QPushButton"},   {"userDirAccessList", "QTreeWidget"},
        {"progressDialog", "QDialog"},          {"progressBar", "QProgressBar"},  {"cancelButton", "QPushButton"},
        {"groupList", "QListWidget"},       {"activeCheck", "QCheckBox"},       {"nameEdit", "QLineEdit"},
        {"locationEdit", "QLineEdit"},       {"destinationEdit", "QLineEdit"},   {"selectLocationButton", "QAbstractButton"},
        {"selectDestinationButton", "QAbstractButton"}, {"documentationLink", "QLabel"},
    };
    for (const auto& [name, kind] : components) {
      QObject* component = Window->findChild<QObject*>(name);
      QVERIFY2(component, name);
      QVERIFY2(component->inherits(kind), qPrintable(QString("%1 is a %2").arg(name, component->metaObject()->className())));
    }
    for (const char* action :
         {"connectAction", "disconnectAction", "uploadAction", "saveDataAction", "installServiceAction", "uninstallServiceAction",
          "quitAction", "settingsSectionAction", "activitySectionAction", "groupsSectionAction", "usersSectionAction", "trayIconAction", "addGroupAction",
          "deleteGroupAction", "addUserAction", "deleteUserAction", "aboutAction", "showWindowAction", "trayStartStopAction",
          "trayOnlineOfflineAction", "trayStopAfterTransfersAction", "trayStopAfterLogoffAction", "trayQuitAction", "disconnectClientAction"}) {
      QVERIFY2(Action(*Window, action), action);
    }
    QCOMPARE(Window->windowTitle(), QString("Vortan FTP Vezudi Monitor"));
    QCOMPARE(Action(*Window, "installServiceAction")->text(), QString("Instaluj jako usługę systemd"));
    QCOMPARE(Window->progressDialog->windowTitle(), QString("Przesyłanie danych"));
  }

  void StartsDisconnected() {
    VerifyDisconnected();
    QCOMPARE(Window->connectionEventsButton->text(), QString("Informuj"));
    QVERIFY(!Window->serverStateImage->isVisible());
    Screenshot(*Window, "disconnected");
  }

  void ConnectDownloadsAndShowsTheConnectedState() {
    Connect();
    for (const QString& name : ConnectedOnly) QVERIFY2(Enabled(*Window, qPrintable(name)), qPrintable(name));
    for (const QString& name : DisconnectedOnly) QVERIFY2(!Enabled(*Window, qPrintable(name)), qPrintable(name));
    for (const QString& name : Always) QVERIFY2(Enabled(*Window, qPrintable(name)), qPrintable(name));
    QVERIFY(ServerModel);
    QCOMPARE(ServerModel->ServerName, QString("Vortan FTP Vezudi"));
    QCOMPARE(Window->serverNameEdit->text(), QString("Vortan FTP Vezudi"));
    QCOMPARE(Window->serverPortEdit->text(), QString("21"));
    QCOMPARE(Window->statusPanels[0]->text(), QString("Wersja usługi: 1.1.2"));
    QCOMPARE(Window->statusPanels[1]->text(), QString("Grup: 0"));
    QCOMPARE(Window->statusPanels[2]->text(), QString("Użytkowników: 0"));
    QVERIFY(Window->serverStateImage->isVisible());
    QCOMPARE(VisibleTabs(*Window), (QStringList{"0", "1", "2", "3"}));
    QCOMPARE(Window->progressDialog->progressBar->value(), 100);
    QVERIFY(Prompts->Shown.empty());
    Screenshot(*Window, "connected");

    // Sections: F6 shows the activity tab alone, without trees or save buttons; F5 brings
    // back the settings with page 0.
    Action(*Window, "activitySectionAction")->trigger();
    QCOMPARE(VisibleTabs(*Window), QStringList{"4"});
    QCOMPARE(Window->CurrentPage(), 4);
    QVERIFY(Window->namesPanel->isHidden());
    QVERIFY(Window->saveButtonsPanel->isHidden());
    Screenshot(*Window, "connected-activity");
    Action(*Window, "groupsSectionAction")->trigger();
    QCOMPARE(VisibleTabs(*Window), (QStringList{"5", "6", "7"}));
    QVERIFY(!Window->namesPanel->isHidden());
    QVERIFY(!Window->pagesPanel->isEnabled());  // no group selected
    Screenshot(*Window, "connected-groups");
    Action(*Window, "usersSectionAction")->trigger();
    QCOMPARE(VisibleTabs(*Window), (QStringList{"8", "9", "10"}));
    QVERIFY(Window->userTree->isVisibleTo(Window.get()) && !Window->groupTree->isVisibleTo(Window.get()));
    Screenshot(*Window, "connected-users");
    Action(*Window, "settingsSectionAction")->trigger();
    QCOMPARE(VisibleTabs(*Window), (QStringList{"0", "1", "2", "3"}));
    QCOMPARE(Window->CurrentPage(), 0);
    QVERIFY(!Window->saveButtonsPanel->isHidden());

    // Disconnecting from the activity section returns to the settings.
    Action(*Window, "activitySectionAction")->trigger();
    Window->disconnectFromDaemon();
    VerifyDisconnected();
    QVERIFY(WaitUntil([&] { return !Daemon->Connected(); }));
    QVERIFY(Prompts->Shown.empty());
  }

  void RequestsGoOutOneAtATimeInTheDownloadsOrder() {
    Connect();
    const QStringList head{"SERVER VERSION", "GROUP COUNT", "USER COUNT", "SOPT GET ServerName", "SOPT GET IP",
                           "SOPT GET Port"};
    // The first six requests are compared in order, the last one by its text, and the rest through
    // the total alone.
    QCOMPARE(Daemon->Requests.mid(0, head.size()), head);
    QCOMPARE(Daemon->Requests.back(), QString("SERVER STARTINFORM"));
    // 32 requests in all. The first 3 are the version and the two counts, the last 1 is SERVER
    // STARTINFORM. A setting added to or removed from the download changes this sum, so it has to
    // be adjusted together with the download.
    QCOMPARE(Daemon->Requests.size(), 3 + 23 + 3 + 2 + 1);
  }

  void RepliesSplitAndMixedWithEventLinesAreFramedOnce() {
    // The version arrives in three writes, with event lines before and after it; the
    // "Started" line before the reply asks for a reload once the download is done.
    Daemon->OnRequest = [&](const QString& request) {
      if (request != "SERVER VERSION" || Daemon->Requests.count("SERVER VERSION") > 1) return false;
      Daemon->Send("INFO CONNS 7 New\r\nINFO SERVER Star");
      QTimer::singleShot(30, Daemon.get(), [&] { Daemon->Send("ted\r\nPOSI"); });
      QTimer::singleShot(60, Daemon.get(), [&] { Daemon->Send("TIVE 1.1.2-split\r\nINFO CONNS 7 Del\r\n"); });
      return true;
    };
    Connect();
    QCOMPARE(ServerModel->Version, QString("1.1.2-split"));
    QVERIFY(WaitUntil([&] { return Daemon->Requests.count("SERVER STARTINFORM") == 2 && !Window->JobRunning(); }));
    QCOMPARE(Daemon->Requests.count("SERVER VERSION"), 2);
    QCOMPARE(ServerModel->Version, QString("1.1.2"));  // the reload's own answer
    QVERIFY(Window->disconnectButton->isEnabled());
  }

  void TwoStartedLinesReloadTwice() {
    Connect();
    Daemon->SendLine("INFO SERVER Started");
    Daemon->SendLine("INFO SERVER Started");
    QVERIFY(WaitUntil([&] { return Daemon->Requests.count("SERVER STARTINFORM") == 3 && !Window->JobRunning(); }));
    QTest::qWait(300);
    QCOMPARE(Daemon->Requests.count("SERVER STARTINFORM"), 3);
    QVERIFY(Window->disconnectButton->isEnabled());
  }

  void CancelDuringTheDownloadDisconnectsAndSendsNothingMore() {
    // The daemon goes silent on one request, as one that serves another console would.
    Daemon->OnRequest = [&](const QString& request) {
      if (request != "SOPT GET Port") return false;
      QTimer::singleShot(50, Window.get(), [&] {
        QVERIFY(Window->progressDialog->isVisible());
        QVERIFY(Window->progressDialog->cancelButton->isEnabled());
        QTest::mouseClick(Window->progressDialog->cancelButton, Qt::LeftButton);
      });
      return true;
    };
    Window->connectToDaemon();
    QVERIFY(WaitUntil([&] { return Daemon->Requests.contains("SOPT GET Port"); }));
    VerifyDisconnected();
    QVERIFY(WaitUntil([&] { return !Daemon->Connected(); }));
    QCOMPARE(Daemon->Requests.back(), QString("SOPT GET Port"));
    QVERIFY(Prompts->Shown.empty());
  }

  void TheProgressDialogsCloseBoxLeavesTheJobRunning() {
    Daemon->OnRequest = [&](const QString& request) {
      if (request != "SOPT GET IP") return false;
      QTimer::singleShot(20, Window.get(), [&] {
        Window->progressDialog->close();
        QTest::keyClick(Window->progressDialog, Qt::Key_Escape);
        QVERIFY(Window->progressDialog->isVisible());
        Daemon->SendLine("POSITIVE 127.0.0.1");
      });
      return true;
    };
    Connect();
    QCOMPARE(ServerModel->IP, QString("127.0.0.1"));
    QVERIFY(!Window->progressDialog->isVisible());
  }

  // The job ends without a box of its own; the lost connection is told, whether the daemon
  // closed it in order (it stopped) or it broke.
  void TheDaemonClosingDuringAWaitEndsTheJobAndSaysTheConnectionIsLost() {
    for (const bool reset : {false, true}) {
      Daemon->OnRequest = [&](const QString& request) {
        if (request != "SOPT GET LogFile") return false;
        reset ? Daemon->Reset() : Daemon->Close();
        return true;
      };
      Window->connectToDaemon();
      QVERIFY(WaitUntil([&] { return Daemon->Requests.contains("SOPT GET LogFile"); }));
      VerifyDisconnected();
      QCOMPARE(Daemon->Requests.back(), QString("SOPT GET LogFile"));
      QCOMPARE(Prompts->Texts(), QStringList{"Błąd połączenia: Nastąpiło rozłączenie z vezudiem."});
      QCOMPARE(Prompts->Shown[0].Icon, PromptIcon::Error);
      Prompts->Shown.clear();
      Daemon->Requests.clear();
    }
  }

  void TheDaemonClosingWhileAJobsBoxIsOpenEndsEverything() {
    Prompts->HoldMessages = true;
    Daemon->Answer("SOPT GET IP", {"NEGATIVE Incorrect value."});
    Daemon->OnRequest = [&](const QString& request) {
      if (request == "SOPT GET IP") {
        QTimer::singleShot(100, Daemon.get(), [&] {
          QVERIFY(Prompts->Holds());  // the job's box is open and the job waits on it
          Prompts->HoldMessages = false;  // the box that tells of the lost connection
          Daemon->Close();
        });
      }
      return false;
    };
    Window->connectToDaemon();
    QVERIFY(WaitUntil([&] { return Daemon->Requests.contains("SOPT GET IP"); }));
    VerifyDisconnected();
    QVERIFY(!Prompts->Holds());
    QCOMPARE(Prompts->Texts(), (QStringList{"Błąd danych: Wystąpił błąd danych.\nOdpowiedź vezudia: Incorrect value.",
                                            "Błąd połączenia: Nastąpiło rozłączenie z vezudiem."}));
    QCOMPARE(Prompts->Shown[0].Icon, PromptIcon::Error);
    QCOMPARE(Daemon->Requests.back(), QString("SOPT GET IP"));
  }

  void ARefusedRequestIsShownAndTheDownloadGoesOn() {
    Daemon->Answer("SOPT GET IP", {"NEGATIVE Incorrect value."});
    Daemon->Answer("SERVER STARTINFORM", {"BADCMD", "INFO SERVER Online"});
    Connect();
    QCOMPARE(Prompts->Texts(), (QStringList{"Błąd danych: Wystąpił błąd danych.\nOdpowiedź vezudia: Incorrect value.",
                                            "Błąd danych: Wystąpił błąd danych.\nOdpowiedź vezudia: "}));
    QCOMPARE(ServerModel->IP, QString());
    QCOMPARE(ServerModel->Port, 21);  // read after the refusal
    QVERIFY(Window->disconnectButton->isEnabled());
  }

  void AReplyThatIsNoNumberEndsTheDownloadAndDisconnects() {
    const QList<std::pair<QString, QString>> cases{
        {"SOPT GET Port", "POSITIVE 21x"},       {"SOPT GET Port", "POSITIVE 70000"},
        {"SOPT GET AutoStart", "POSITIVE yes"},  {"GROUP COUNT", "POSITIVE many"},
        {"SOPT GET Link COUNT", "POSITIVE 1"},   // its entry below is empty
    };
    Daemon->Answer("SOPT GET Link 1", {"POSITIVE "});
    for (const auto& testCase : cases) {
      // Named copies: lambdas below capture them (clang 14 cannot capture structured bindings).
      const QString request = testCase.first;
      const QString reply = testCase.second;
      Daemon->AnswerEmptyConfiguration();
      Daemon->Answer(request, {reply});
      if (request == "GROUP COUNT") Daemon->Answer("GROUP COUNT", {"POSITIVE 0"});  // the status-bar count
      Prompts->Shown.clear();
      Daemon->Requests.clear();
      Daemon->OnRequest = [&, request, reply](const QString& line) {
        // The groups' count is asked twice; only the second one is read as a number.
        if (request != "GROUP COUNT" || line != "GROUP COUNT" || Daemon->Requests.count("GROUP COUNT") < 2) return false;
        Daemon->SendLine(reply);
        return true;
      };
      Window->connectToDaemon();
      QVERIFY(WaitUntil([&] { return !Daemon->Requests.empty(); }));
      VerifyDisconnected();
      const QString last = request == "SOPT GET Link COUNT" ? "SOPT GET Link 1" : request;
      QCOMPARE(Daemon->Requests.back(), last);
      QCOMPARE(Prompts->Shown.size(), size_t(1));
      QCOMPARE(Prompts->Shown[0].Caption, QString("Błąd danych"));
      QVERIFY2(Prompts->Shown[0].Text.startsWith("Wystąpił błąd danych.\nOdpowiedź vezudia: "),
               qPrintable(Prompts->Shown[0].Text));
      const QString named = last == "SOPT GET Link 1" ? QString() : QString(reply).mid(9);
      QCOMPARE(Prompts->Shown[0].Text.mid(QString("Wystąpił błąd danych.\nOdpowiedź vezudia: ").size()), named);
      QVERIFY(WaitUntil([&] { return !Daemon->Connected(); }));
    }
  }

  void NoListenerShowsTheConnectError() {
    QTcpServer taken;
    taken.listen(QHostAddress::LocalHost, 0);
    const uint16_t port = taken.serverPort();
    taken.close();  // a port that nothing listens on
    MainWindow window(port);
    window.connectToDaemon();
    QVERIFY(WaitUntil([&] { return !Prompts->Shown.empty(); }));
    // The cause and the address are named.
    QCOMPARE(Prompts->Texts(),
             QStringList{QString("Błąd połączenia: Wystąpił błąd podczas podłączania.\nSesja z vezudiem nie została "
                                 "nawiązana.\nPod adresem 127.0.0.1:%1 nikt nie przyjmuje połączeń: czy vezudio "
                                 "(VortanDaemon) działa?").arg(port)});
    QVERIFY(window.connectButton->isEnabled());
    QVERIFY(!window.disconnectButton->isEnabled());
  }

  void AForeignListenerGetsNoRequest() {
    Window->PortOwnerCheck = [](uint16_t) { return false; };
    Window->connectToDaemon();
    QVERIFY(WaitUntil([&] { return !Prompts->Shown.empty(); }));
    QCOMPARE(Prompts->Texts(), QStringList{"Błąd połączenia: Port administracyjny jest zajęty przez inny program."});
    QCOMPARE(Prompts->Shown[0].Icon, PromptIcon::Error);
    VerifyDisconnected();
    QVERIFY(WaitUntil([&] { return !Daemon->Connected(); }));
    QVERIFY(Daemon->Requests.empty());
  }

  void TheTrayEntryHidesAndShowsTheIcon() {
    QAction* entry = Action(*Window, "trayIconAction");
    QVERIFY(entry->isChecked());
    entry->trigger();
    QVERIFY(!entry->isChecked());
    QVERIFY(!Window->trayIcon->isVisible());
    entry->trigger();
    QVERIFY(entry->isChecked());
    QCOMPARE(Window->trayIcon->isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
  }

  // A screen reader sees the window through its accessibility tree. Whatever tab it picks, the
  // window shows a page of the section on top, and the only tabs it is offered as shown are
  // that section's.
  void AScreenReaderPicksOnlyTheShownSectionsTabs() {
    Connect();
    struct Case {
      QString Button;
      QStringList Tabs;
      QStringList Pages;
    };
    const Case cases[] = {
        {"Aktywność", {"Aktywność"}, {"4"}},
        {"Ustawienia", {"Główne", "Ustawienia", "Linki i katalogi wirtualne", "Dostęp IP"}, {"0", "1", "2", "3"}},
        {"Użytkownicy", {"Główne", "Dostęp IP", "Prawa do katalogów"}, {"8", "9", "10"}},
        {"Grupy", {"Główne", "Dostęp IP", "Prawa do katalogów"}, {"5", "6", "7"}},
    };
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Window.get());
    QVERIFY(window);
    for (const Case& c : cases) {
      QAccessibleInterface* button = nullptr;
      for (QAccessibleInterface* node : AccessibleNodes(window)) {
        if (qobject_cast<QToolButton*>(node->object()) && node->text(QAccessible::Name) == c.Button) button = node;
      }
      QVERIFY2(button && button->actionInterface(), qPrintable(c.Button));
      // A press is an animated click: its end comes from the event loop.
      button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      QVERIFY2(WaitUntil([&] { return VisibleTabs(*Window) == c.Pages; }), qPrintable(c.Button));

      QStringList shown;
      std::vector<QAccessibleInterface*> tabs;
      for (QAccessibleInterface* node : AccessibleNodes(window)) {
        if (node->role() != QAccessible::PageTab) continue;
        tabs.push_back(node);
        if (!node->state().invisible) shown << node->text(QAccessible::Name);
      }
      QCOMPARE(shown, c.Tabs);
      QCOMPARE(tabs.size(), size_t(11));  // every page has its tab, shown or not
      // Pressing any tab, a hidden section's too, leaves a page of this section shown.
      for (QAccessibleInterface* tab : tabs) {
        QVERIFY(tab->actionInterface());
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY2(c.Pages.contains(QString::number(Window->CurrentPage())), qPrintable(tab->text(QAccessible::Name)));
        QCOMPARE(VisibleTabs(*Window), c.Pages);
        QWidget* page = Window->SectionTabs(Window->sectionStack->currentIndex() + 1)->currentWidget();
        QVERIFY(page->isVisibleTo(Window.get()));
      }
      // Each shown tab shows its own page.
      for (QAccessibleInterface* tab : tabs) {
        if (tab->state().invisible) continue;
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(QString::number(Window->CurrentPage()), c.Pages.value(shown.indexOf(tab->text(QAccessible::Name))));
      }
    }
  }

  void TheAboutLinkOpensTheDocumentation() {
    Window->aboutDialog->show();
    QTest::mouseClick(Window->aboutDialog->documentationLink, Qt::LeftButton);
    QCOMPARE(Prompts->Shown.size(), size_t(1));
    QCOMPARE(Prompts->Shown[0].Kind, QString("url"));
    QVERIFY2(Prompts->Shown[0].Text.endsWith("README.md"), qPrintable(Prompts->Shown[0].Text));
    Window->aboutDialog->hide();
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
