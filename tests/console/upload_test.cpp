// The upload against a scripted daemon: the exact requests for what was edited, the model after
// the daemon's replies, the boxes, and what the next upload still has to send.
#include "ui/page_fill.h"
#include "ui/record_items.h"
#include "window_fixture.h"

#include <QComboBox>

namespace {

// Reads column 0 of the top-level items only, in the order the widget shows them; child items do
// not appear in the result.
QStringList Texts(const QTreeWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(0);
  return texts;
}

// IP entries in their wire form, "<0|1>|<mask>".
QStringList Wire(const std::vector<IPAccessNode>& entries) {
  QStringList texts;
  for (const IPAccessNode& entry : entries) texts << (entry.Allow ? "1|" : "0|") + entry.Mask;
  return texts;
}

void ShowIPList(QTreeWidget* list, const QStringList& entries) {
  list->clear();
  for (const QString& entry : entries) {
    // Passing the list as parent appends the item and gives the list ownership, so nothing here
    // has to delete it.
    auto* item = new QTreeWidgetItem(list, {entry.mid(2)});
    item->setData(0, ImageIndexRole, entry.startsWith('1') ? 1 : 0);
  }
}

// Positioned entries written "<name>@<Index>[:<marks>]", the marks N(ew), D(eleted), M(odified).
template <typename Entry>
void SetEntryFromText(Entry& entry, const QString& text, QString& name) {
  // "b@2:ND" splits into place "b@2" and marks "ND". A name must therefore hold neither ':' nor
  // '@'. Without a colon the marks are empty and the three flags end up false.
  const QString place = text.section(':', 0, 0);
  const QString marks = text.section(':', 1);
  name = place.section('@', 0, 0);
  // Index is the daemon's position, counted from 1. The tables write 0 for an entry the daemon
  // does not have yet, as in "n@0:N".
  entry.Index = place.section('@', 1).toInt();
  entry.IsNew = marks.contains('N');
  entry.IsDeleted = marks.contains('D');
  entry.IsModified = marks.contains('M');
}

// The reverse of SetEntryFromText, with the marks in the fixed order N, D, M. Expected texts must
// keep that order: "b@2:ND" can match, "b@2:DN" cannot.
template <typename Entry>
QString EntryText(const Entry& entry, const QString& name) {
  QString marks = QString(entry.IsNew ? "N" : "") + (entry.IsDeleted ? "D" : "") + (entry.IsModified ? "M" : "");
  return name + '@' + QString::number(entry.Index) + (marks.isEmpty() ? QString() : ':' + marks);
}

// A link or virtual path "n" lives in c:/n and leads to d:/n.
template <typename Mapping>
void FillMappings(std::vector<std::unique_ptr<Mapping>>& list, const QStringList& texts) {
  // Whatever the download put into the list is dropped, so a test row starts from exactly the
  // entries and marks it names.
  list.clear();
  for (const QString& text : texts) {
    auto entry = std::make_unique<Mapping>();
    // The name goes in as an output parameter and has to be set before the two paths below are
    // built from it.
    SetEntryFromText(*entry, text, entry->Name);
    entry->Location = "c:/" + entry->Name;
    entry->Destination = "d:/" + entry->Name;
    entry->Active = true;
    list.push_back(std::move(entry));
  }
}

// The vector's order is kept and not sorted by Index, so a moved entry shows up as a changed
// number at its old place in the result.
template <typename Mapping>
QStringList EntryTexts(const std::vector<std::unique_ptr<Mapping>>& list) {
  QStringList texts;
  for (const auto& entry : list) texts << EntryText(*entry, entry->Name);
  return texts;
}

// Directory rules are held by value and named by their path. The colon in a path such as "c:/b"
// does no harm, because these texts are only compared and not parsed back.
QStringList EntryTexts(const DirAccessList& rules) {
  QStringList texts;
  for (const DirAccessNode& rule : rules) texts << EntryText(rule, rule.Path);
  return texts;
}

// Begins with a space so that it can follow a command directly: "SOPT SET Link 2" + Mapping("b")
// gives SOPT SET Link 2 "1|b|c:/b|d:/b". One arg() call fills all three %1, and the paths must
// agree with those of FillMappings.
QString Mapping(const QString& name) { return QString(" \"1|%1|c:/%1|d:/%1\"").arg(name); }

// The options that the upload sends, as the model holds them, in the order it sends them.
QStringList ModelOptions(const Server& s) {
  // A generic lambda lets each field choose the QString::number overload for its own type; flags
  // come out as 0 or 1.
  const auto n = [](auto value) { return QString::number(value); };
  // ServerName must stay first, since one test reads element 0 of this list by position.
  return {"ServerName=" + s.ServerName,       "IP=" + s.IP,
          "Port=" + n(s.Port),                "AutoStart=" + n(s.AutoStart),
          "DataLocation=" + n(s.DataLocation), "AllowAnonymous=" + n(s.AllowAnonymous),
          "MaxUsers=" + n(s.MaxUsers),        "MaxDownSpeed=" + n(s.MaxDownSpeed),
          "MaxUpSpeed=" + n(s.MaxUpSpeed),    "SessionTimeOut=" + n(s.SessionTimeOut),
          "AllowPasv=" + n(s.AllowPasv),      "PasvIP=" + s.PasvIP,
          "LowPasvPort=" + n(s.LowPasvPort),  "HighPasvPort=" + n(s.HighPasvPort),
          "ListingMask=" + s.ListingMask,     "SystReply=" + s.SystReply,
          "LogFile=" + s.Log.LogFile,         "EnableLogging=" + n(s.Log.EnableLogging),
          "LogInfo=" + n(s.Log.LogInfo),      "LogRotation=" + n(s.Log.LogRotation)};
}

// The entries differ in mask and are mixed in flag, so a shifted or swapped position shows in a
// comparison.
const QString A = "1|10.0.0.1", B = "1|10.0.0.2", C = "0|10.0.0.3", D = "1|10.0.0.4", E = "0|10.0.0.5";

// The reason is the daemon's text after "NEGATIVE ": the reply "NEGATIVE Incorrect value." must
// appear in the box as "Incorrect value.".
QString Refusal(const QString& reason) { return "Błąd danych: Wystąpił błąd danych.\nOdpowiedź vezudia: " + reason; }
// A request is one line, so a line break inside a value would end it early and turn the rest into
// another command. Such a value has to be stopped before sending, with this box.
QString Unsendable(const QString& field) {
  return "Błąd danych: Wartość pola \"" + field +
         "\" zawiera znak końca wiersza lub znak NUL i nie została wysłana.";
}
// The same box covers text that is no number ("21abc"), an empty field and a number outside the
// field's range (port 70000).
QString NotANumber(const QString& field) {
  return "Błąd danych: Wartość pola \"" + field + "\" nie jest liczbą całkowitą z dozwolonego zakresu i nie została "
                                                  "wysłana.";
}

}  // namespace

// A test prepares the daemon's download answers, connects, scripts replies, edits the window or
// the model, and compares the requests of one upload. Many tests then upload again: an accepted
// edit must send nothing more, a refused one must be sent again.
class UploadTest : public ConsoleTestBase {
  Q_OBJECT

  // Replies by request, each used once, in turn; once used up the daemon accepts, with a
  // position for an ADD of a link, virtual path or directory rule.
  QHash<QString, QStringList> Script;

  // Connects with the daemon's prepared answers first and installs the scripted handler only
  // afterwards. Answers for the download must therefore be set before this call, while replies to
  // the upload can be scripted after it.
  void ConnectScripted() {
    Connect();
    QVERIFY(Prompts->Shown.empty());
    Daemon->OnRequest = [this](const QString& request) {
      // operator[] inserts an empty list for a request nobody scripted, which leads to the default
      // acceptance below. The reference is needed so that takeFirst uses up the stored reply; the
      // same request then gets the next one.
      QStringList& replies = Script[request];
      if (!replies.isEmpty()) {
        Daemon->SendLine(replies.takeFirst());
      } else {
        // The ".*" lets the pattern match both "SOPT ADD Link \"" and "GROUP ADD 1 DirAccess \"",
        // where an index stands in between. An ADD of IPAccess does not match and gets a plain
        // POSITIVE. A test that cares where an entry lands scripts its own position.
        static const QRegularExpression positioned(" ADD .*(Link|VirtPath|DirAccess) \"");
        Daemon->SendLine(request.contains(positioned) ? "POSITIVE 1" : "POSITIVE");
      }
      return true;
    };
  }

  // "<request> => <reply>" lines.
  void ScriptReplies(const QStringList& lines) {
    // Splits at the first " => " and keeps everything after it as the reply. Lines with the same
    // request queue up in the order given.
    for (const QString& line : lines) Script[line.section(" => ", 0, 0)] << line.section(" => ", 1);
  }

  // Returns only what this upload sent: the number of requests recorded so far, including those of
  // the connection, is taken first and skipped afterwards. It relies on uploadChanges returning
  // after its last request was recorded.
  QStringList Upload() {
    const qsizetype before = Daemon->Requests.size();
    Window->uploadChanges();
    return Daemon->Requests.mid(before);
  }

private slots:
  // Qt Test calls this before each test and before each row of a data table. One UploadTest object
  // serves them all, so replies left over from the previous run must be dropped.
  void init() {
    Start();
    Script.clear();
  }
  // Runs after each test or row, also when a comparison failed and left the test early.
  void cleanup() { Stop(); }

  void NothingEditedSendsNothing() {
    Daemon->AnswerList("SOPT GET IPAccess ", {A, C});
    Daemon->AnswerList("SOPT GET Link ", {"1|Docs|c:/data/docs|D:/Docs"});
    Daemon->AnswerList("SOPT GET VirtPath ", {"0|pub|c:/ftp|e:/pub"});
    Daemon->AnswerOneGroupAndUser("web", {{"Login", "alice"}, {"Groups", "web|"}, {"MaxUsers", "3"}}, {B},
                                  {"145|c:/ftp/pub"}, {C}, {"1|c:/ftp"});
    ConnectScripted();
    // The shown pages are stored too, and store what the download showed.
    Window->showGroupsSection();
    Select(Window->groupTree, "web");
    // The mark is set although no field was changed. It makes the upload store the page, and the
    // result must still equal what the daemon sent, so no GROUP request may follow.
    Record<GroupNode>(Window->groupTree, "web")->Modified = true;
    Window->showUsersSection();
    Select(Window->userTree, "alice");
    // The same for the mask list: marked as edited, but with the downloaded entries in it.
    Record<UserNode>(Window->userTree, "alice")->IPAccessModified = true;
    QCOMPARE(Upload(), QStringList());
    QCOMPARE(Prompts->Texts(), QStringList());
  }

  void EveryChangedOptionIsSentInItsOrderAndThenHeld() {
    ConnectScripted();
    MainWindow& w = *Window;
    // Only differences are sent, so each value from here on has to differ from the downloaded one,
    // or its request would be absent from the list below.
    w.serverNameEdit->setText("Nowy");
    w.serverIpEdit->setText("127.0.0.1");
    w.serverPortEdit->setText("2121");
    w.autoStartCheck->setChecked(false);
    w.dataLocationCombo->setCurrentIndex(1);
    w.allowAnonymousCheck->setChecked(true);
    w.maxUsersEdit->setText("10");
    w.maxDownSpeedEdit->setText("100");
    w.maxUpSpeedEdit->setText("50");
    w.sessionTimeOutEdit->setText("30");
    w.allowPasvCheck->setChecked(false);
    w.pasvIpEdit->setText("10.0.0.1");
    w.lowPasvPortEdit->setText("1024");
    w.highPasvPortEdit->setText("2048");
    w.listingMaskEdit->setText("rw-r--r--");
    w.systReplyEdit->setText("Windows_NT");
    w.logFileEdit->setText("C:/logs/%d.txt");
    w.logEnabledCheck->setChecked(false);
    w.logGeneralCheck->setChecked(false);  // 3 becomes 2 + 4 + 8
    w.logCommandsCheck->setChecked(true);
    w.logRepliesCheck->setChecked(true);
    w.logRotationCombo->setCurrentIndex(4);
    w.protectPasswordsCheck->setChecked(true);  // never sent

    QCOMPARE(Upload(), (QStringList{"SOPT SET ServerName \"Nowy\"", "SOPT SET IP \"127.0.0.1\"",
                                    "SOPT SET Port \"2121\"", "SOPT SET AutoStart \"0\"",
                                    "SOPT SET DataLocation \"1\"", "SOPT SET AllowAnonymous \"1\"",
                                    "SOPT SET MaxUsers \"10\"", "SOPT SET MaxDownSpeed \"100\"",
                                    "SOPT SET MaxUpSpeed \"50\"", "SOPT SET SessionTimeOut \"30\"",
                                    "SOPT SET AllowPasv \"0\"", "SOPT SET PasvIP \"10.0.0.1\"",
                                    "SOPT SET LowPasvPort \"1024\"", "SOPT SET HighPasvPort \"2048\"",
                                    "SOPT SET ListingMask \"rw-r--r--\"", "SOPT SET SystReply \"Windows_NT\"",
                                    "SOPT SET LogFile \"C:/logs/%d.txt\"", "SOPT SET EnableLogging \"0\"",
                                    "SOPT SET LogInfo \"14\"", "SOPT SET LogRotation \"4\""}));
    // The model takes over a value once the daemon has accepted it. That is why the second upload
    // at the end of this test finds page and model equal.
    QCOMPARE(ModelOptions(*ServerModel),
             (QStringList{"ServerName=Nowy", "IP=127.0.0.1", "Port=2121", "AutoStart=0", "DataLocation=1",
                          "AllowAnonymous=1", "MaxUsers=10", "MaxDownSpeed=100", "MaxUpSpeed=50",
                          "SessionTimeOut=30", "AllowPasv=0", "PasvIP=10.0.0.1", "LowPasvPort=1024",
                          "HighPasvPort=2048", "ListingMask=rw-r--r--", "SystReply=Windows_NT",
                          "LogFile=C:/logs/%d.txt", "EnableLogging=0", "LogInfo=14", "LogRotation=4"}));
    // The ticked box is neither sent nor taken into the model, which stands for what the daemon
    // holds.
    QVERIFY(!ServerModel->ProtectPasswords);
    QCOMPARE(Prompts->Texts(), QStringList());
    QCOMPARE(Upload(), QStringList());
  }

  void APortWithALeadingZeroIsSentAtEveryUpload() {
    ConnectScripted();
    // The model holds the number 21 while the field keeps the text "021". Compared as text the two
    // still differ after the daemon accepted, so the second upload sends the same request again.
    Window->serverPortEdit->setText("021");
    QCOMPARE(Upload(), QStringList{"SOPT SET Port \"021\""});
    QCOMPARE(ServerModel->Port, 21);
    QCOMPARE(Upload(), QStringList{"SOPT SET Port \"021\""});
  }

  void ARefusedOptionStaysPendingForTheNextUpload() {
    Daemon->Answer("SOPT GET LowPasvPort", {"POSITIVE 1024"});
    Daemon->Answer("SOPT GET HighPasvPort", {"POSITIVE 2000"});
    ConnectScripted();
    // The daemon checks the low port against the high port it still has.
    ScriptReplies({"SOPT SET LowPasvPort \"3000\" => NEGATIVE Incorrect value."});
    Window->lowPasvPortEdit->setText("3000");
    Window->highPasvPortEdit->setText("4000");
    // A refusal does not stop the upload: the high port still goes out after the low one was
    // turned down. With 4000 accepted, 3000 has become valid for the daemon by the next upload.
    QCOMPARE(Upload(), (QStringList{"SOPT SET LowPasvPort \"3000\"", "SOPT SET HighPasvPort \"4000\""}));
    QCOMPARE(Prompts->Texts(), QStringList{Refusal("Incorrect value.")});
    QCOMPARE(ServerModel->LowPasvPort, 1024);
    QCOMPARE(ServerModel->HighPasvPort, 4000);
    // The scripted refusal is used up, so this time the default POSITIVE answers and the low port
    // reaches the model.
    QCOMPARE(Upload(), QStringList{"SOPT SET LowPasvPort \"3000\""});
    QCOMPARE(ServerModel->LowPasvPort, 3000);
    QCOMPARE(Upload(), QStringList());
  }

  void ValuesThatCannotBeSentAreHeldBackWithABox() {
    Daemon->AnswerList("SOPT GET Link ", {"1|a|c:/a|d:/a", "1|b|c:/b|d:/b"});
    Daemon->AnswerOneGroupAndUser("web", {{"Login", "alice"}});
    ConnectScripted();
    // Sent as it stands, this value would reach the daemon as two lines, the second of them a
    // command that sets the port.
    Window->serverNameEdit->setText("Nowy\r\nSOPT SET Port \"1\"");
    Window->serverPortEdit->setText("21abc");
    Window->maxUsersEdit->setText("");
    // Above 65535, the highest port number.
    Window->lowPasvPortEdit->setText("70000");
    // One more than 2147483647, the largest 32-bit signed integer, so it must be reported and not
    // wrap to a negative number.
    Window->sessionTimeOutEdit->setText("2147483648");
    ServerModel->Links[0]->Name = "x\ny";
    ServerModel->Links[0]->IsModified = true;
    // A replacement that cannot be added keeps its old entry.
    ServerModel->Links[1]->Destination = QString("d:/b") + QChar(0);
    // Deleted and new together mean a replacement: delete the old entry, then add the changed one.
    // The new text has to be checked before the deletion goes out, or the daemon would lose the
    // entry with nothing to put in its place.
    ServerModel->Links[1]->IsDeleted = ServerModel->Links[1]->IsNew = true;
    Record<GroupNode>(Window->groupTree, "web")->Name = "w\neb";
    // The NUL is appended as a QChar because a "\0" inside a plain literal would end the text
    // there.
    Record<UserNode>(Window->userTree, "alice")->Password = QString("p") + QChar(0);
    // The boxes come in sending order, not in the order of the edits above: SessionTimeOut before
    // LowPasvPort, then links, groups and users.
    const QStringList boxes{Unsendable("ServerName"),    NotANumber("Port"),  NotANumber("MaxUsers"),
                            NotANumber("SessionTimeOut"), NotANumber("LowPasvPort"), Unsendable("Link"),
                            Unsendable("Link"),           Unsendable("Name"),  Unsendable("Password")};

    QCOMPARE(Upload(), QStringList());
    QCOMPARE(Prompts->Texts(), boxes);
    for (const ShownPrompt& box : Prompts->Shown) QCOMPARE(box.Icon, PromptIcon::Error);
    QCOMPARE(ModelOptions(*ServerModel)[0], QString("ServerName=Vortan FTP Vezudi"));
    QCOMPARE(ServerModel->Port, 21);
    QCOMPARE(ServerModel->LowPasvPort, 1);
    // Both entries keep marks and positions, so they are still pending; the second upload below
    // must show the same boxes again.
    QCOMPARE(EntryTexts(ServerModel->Links), (QStringList{"x\ny@1:M", "b@2:ND"}));
    // Shadow keeps the values the daemon is known to hold. It must not take over a name that was
    // not sent.
    QCOMPARE(Record<GroupNode>(Window->groupTree, "web")->Shadow->Name, QString("web"));
    QCOMPARE(Record<UserNode>(Window->userTree, "alice")->Shadow->Password, QString("0"));

    Prompts->Shown.clear();
    QCOMPARE(Upload(), QStringList());
    QCOMPARE(Prompts->Texts(), boxes);
  }

  void TheServerIPListIsSentByPosition_data() {
    QTest::addColumn<QStringList>("model");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("next");  // the requests of the next upload, all accepted
    const QString set = "SOPT SET IPAccess %1 \"%2\"", add = "SOPT ADD IPAccess \"%1\"";

    // Columns in order: what the daemon lists, what the widget shows, scripted replies, expected
    // requests, the model afterwards, and the requests of a second upload.
    QTest::newRow("unchanged") << QStringList{A, B} << QStringList{A, B} << QStringList() << QStringList()
                               << QStringList{A, B} << QStringList();
    QTest::newRow("flag changed") << QStringList{A} << QStringList{"0|10.0.0.1"} << QStringList()
                                  << QStringList{set.arg(1).arg("0|10.0.0.1")} << QStringList{"0|10.0.0.1"}
                                  << QStringList();
    // Lists are compared place by place. Place 2 held B and now shows C, so it is overwritten;
    // place 3 has nothing shown any more and is deleted.
    QTest::newRow("middle removed") << QStringList{A, B, C} << QStringList{A, C} << QStringList()
                                    << QStringList{set.arg(2).arg(C), "SOPT DEL IPAccess 3"} << QStringList{A, C}
                                    << QStringList();
    // Each deletion moves the later entries up by one, so D and then E arrive at place 3 and the
    // same number is sent three times. Sending 3, 4, 5 would miss them.
    QTest::newRow("three removed from the end of five")
        << QStringList{A, B, C, D, E} << QStringList{A, B} << QStringList()
        << QStringList{"SOPT DEL IPAccess 3", "SOPT DEL IPAccess 3", "SOPT DEL IPAccess 3"} << QStringList{A, B}
        << QStringList();
    // With A refused, B becomes the only entry, at place 1. The next upload compares again: place
    // 1 holds B but shows A, so it is overwritten, and B is added behind it.
    QTest::newRow("two added, the first refused")
        << QStringList() << QStringList{A, B} << QStringList{add.arg(A) + " => NEGATIVE IP syntax error."}
        << QStringList{add.arg(A), add.arg(B)} << QStringList{B} << QStringList{set.arg(1).arg(A), add.arg(B)};
    // Two entries are surplus, so two deletions are sent. The first is refused and B stays at
    // place 2; the second, with the same number, removes B and leaves C for the next upload.
    QTest::newRow("a refused deletion keeps its entry")
        << QStringList{A, B, C} << QStringList{A} << QStringList{"SOPT DEL IPAccess 2 => NEGATIVE Incorrect index."}
        << QStringList{"SOPT DEL IPAccess 2", "SOPT DEL IPAccess 2"} << QStringList{A, C}
        << QStringList{"SOPT DEL IPAccess 2"};
    QTest::newRow("a refused change keeps the old entry")
        << QStringList{A} << QStringList{B} << QStringList{set.arg(1).arg(B) + " => NEGATIVE IP syntax error."}
        << QStringList{set.arg(1).arg(B)} << QStringList{A} << QStringList{set.arg(1).arg(B)};
  }

  void TheServerIPListIsSentByPosition() {
    QFETCH(QStringList, model);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, after);
    QFETCH(QStringList, next);
    Daemon->AnswerList("SOPT GET IPAccess ", model);
    ConnectScripted();
    ScriptReplies(replies);
    ShowIPList(Window->serverIpAccessList, shown);
    QCOMPARE(Upload(), requests);
    QCOMPARE(Wire(ServerModel->IPAccess), after);
    // Every scripted reply in this table is a refusal, so there must be one box for each. The cast
    // gives QCOMPARE two operands of the same type.
    QCOMPARE(Prompts->Shown.size(), size_t(replies.size()));
    QCOMPARE(Upload(), next);
  }

  void LinksAndVirtualPathsFollowTheirMarks_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("next");  // the requests of the next upload, all accepted
    const QString set = "SOPT SET Link %1", del = "SOPT DEL Link %1", add = "SOPT ADD Link";

    // Once b is gone, e has moved from 5 to 4, so the second deletion must use 4. c and d close up
    // to 2 and 3.
    QTest::newRow("two deleted") << "Link" << QStringList{"a@1", "b@2:D", "c@3", "d@4", "e@5:D"} << QStringList()
                                 << QStringList{del.arg(2), del.arg(4)} << QStringList{"a@1", "c@2", "d@3"}
                                 << QStringList();
    // The change goes out while b is still at 2. After a is deleted b moves to 1, and its mark is
    // cleared because the change was accepted.
    QTest::newRow("changes go before deletions")
        << "Link" << QStringList{"a@1:D", "b@2:M"} << QStringList() << QStringList{set.arg(2) + Mapping("b"), del.arg(1)}
        << QStringList{"b@1"} << QStringList();
    // The daemon answers with place 2, so b and c move from 2 and 3 to 3 and 4. The new entry
    // takes Index 2 but stays last in the model's vector.
    QTest::newRow("added where the daemon puts it")
        << "Link" << QStringList{"a@1", "b@2", "c@3", "n@0:N"} << QStringList{add + Mapping("n") + " => POSITIVE 2"}
        << QStringList{add + Mapping("n")} << QStringList{"a@1", "b@3", "c@4", "n@2"} << QStringList();
    // A POSITIVE reply without a number leaves the position as it was.
    QTest::newRow("changed in place")
        << "Link" << QStringList{"a@1", "b@2:M"}
        << QStringList{set.arg(2) + Mapping("b") + " => POSITIVE Link changed successfully."}
        << QStringList{set.arg(2) + Mapping("b")} << QStringList{"a@1", "b@2"} << QStringList();
    // b goes from 2 to 4. The entries it passes, c and d, each move down by one, while a and e lie
    // outside that range and keep their places.
    QTest::newRow("moved back by its change")
        << "Link" << QStringList{"a@1", "b@2:M", "c@3", "d@4", "e@5"}
        << QStringList{set.arg(2) + Mapping("b") + " => POSITIVE 4"} << QStringList{set.arg(2) + Mapping("b")}
        << QStringList{"a@1", "b@4", "c@2", "d@3", "e@5"} << QStringList();
    // The opposite direction: c goes from 3 to 1, so a and b each move up by one.
    QTest::newRow("moved to the front by its change")
        << "Link" << QStringList{"a@1", "b@2", "c@3:M"} << QStringList{set.arg(3) + Mapping("c") + " => POSITIVE 1"}
        << QStringList{set.arg(3) + Mapping("c")} << QStringList{"a@2", "b@3", "c@1"} << QStringList();
    QTest::newRow("a refused change")
        << "Link" << QStringList{"a@1:M"}
        << QStringList{set.arg(1) + Mapping("a") + " => NEGATIVE Incorrect index or Link syntax error."}
        << QStringList{set.arg(1) + Mapping("a")} << QStringList{"a@1:M"} << QStringList{set.arg(1) + Mapping("a")};
    // a stays at 1 after its refusal, so b is still at 2 and is deleted there. Had the model taken
    // a out as well, b would have been sent as 1.
    QTest::newRow("a refused deletion keeps its place")
        << "Link" << QStringList{"a@1:D", "b@2:D"} << QStringList{del.arg(1) + " => NEGATIVE Incorrect index."}
        << QStringList{del.arg(1), del.arg(2)} << QStringList{"a@1:D"} << QStringList{del.arg(1)};
    QTest::newRow("replaced") << "Link" << QStringList{"a@1", "b@2:ND"}
                              << QStringList{add + Mapping("b") + " => POSITIVE 2"}
                              << QStringList{del.arg(2), add + Mapping("b")} << QStringList{"a@1", "b@2"}
                              << QStringList();
    // The deletion has already happened, so the entry loses D and its position and remains as
    // purely new. The next upload sends only the addition; another DEL 2 would address a place b
    // no longer has.
    QTest::newRow("replaced, the addition refused")
        << "Link" << QStringList{"a@1", "b@2:ND"}
        << QStringList{add + Mapping("b") + " => NEGATIVE Could not add new Link."}
        << QStringList{del.arg(2), add + Mapping("b")} << QStringList{"a@1", "b@0:N"} << QStringList{add + Mapping("b")};
    // The addition must not be tried after a refused deletion, or the daemon would hold the old
    // and the new entry side by side. Both marks stay, and the next upload starts over with the
    // deletion.
    QTest::newRow("replaced, the deletion refused")
        << "Link" << QStringList{"a@1", "b@2:ND"}
        << QStringList{del.arg(2) + " => NEGATIVE Could not delete specified Link."} << QStringList{del.arg(2)}
        << QStringList{"a@1", "b@2:ND"} << QStringList{del.arg(2), add + Mapping("b")};
    QTest::newRow("virtual paths") << "VirtPath" << QStringList{"a@1:M", "b@2:D", "n@0:N"}
                                   << QStringList{"SOPT ADD VirtPath" + Mapping("n") + " => POSITIVE 2"}
                                   << QStringList{"SOPT SET VirtPath 1" + Mapping("a"), "SOPT DEL VirtPath 2",
                                                  "SOPT ADD VirtPath" + Mapping("n")}
                                   << QStringList{"a@1", "n@2"} << QStringList();
  }

  void LinksAndVirtualPathsFollowTheirMarks() {
    QFETCH(QString, list);
    QFETCH(QStringList, before);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, after);
    QFETCH(QStringList, next);
    // The connection has to come first, because the lists filled below replace what the download
    // stored in the model.
    ConnectScripted();
    ScriptReplies(replies);
    const bool links = list == "Link";
    links ? FillMappings(ServerModel->Links, before) : FillMappings(ServerModel->VirtPaths, before);
    QCOMPARE(Upload(), requests);
    QCOMPARE(links ? EntryTexts(ServerModel->Links) : EntryTexts(ServerModel->VirtPaths), after);
    // Replies here are a mix of positions and refusals, and only the refusals open a box.
    QCOMPARE(Prompts->Shown.size(), size_t(replies.filter(" => NEGATIVE").size()));
    QCOMPARE(Upload(), next);
  }

  void AShownGroupPageIsStoredAndSentUnderTheGroupsIndex() {
    Daemon->Answer("GROUP COUNT", {"POSITIVE 2"});
    Daemon->AnswerGroup(1, "alpha", {A, B, C});
    Daemon->AnswerGroup(2, "beta");
    ConnectScripted();
    Window->showGroupsSection();
    Select(Window->groupTree, "alpha");
    GroupNode* group = Record<GroupNode>(Window->groupTree, "alpha");
    Window->groupNameEdit->setText("omega");
    group->Modified = true;
    // Destroying an item takes it out of its tree. Place by place, A, B, C against B, C gives two
    // overwrites and one deletion at place 3.
    delete Window->groupIpAccessList->topLevelItem(0);  // the first of three masks
    group->IPAccessModified = true;

    QCOMPARE(Upload(), (QStringList{"GROUP SET 1 Name \"omega\"", "GROUP SET 1 IPAccess 1 \"" + B + '"',
                                    "GROUP SET 1 IPAccess 2 \"" + C + '"', "GROUP DEL 1 IPAccess 3"}));
    QCOMPARE(group->Shadow->Name, QString("omega"));
    QCOMPARE(Wire(group->Shadow->IPAccess), (QStringList{B, C}));
    // The accepted name also reaches the tree, which is sorted again, so the renamed group moves
    // behind beta. The selection must follow the group and not stay on the first row.
    QCOMPARE(Children(Window->groupTree), (QStringList{"beta", "omega"}));
    QCOMPARE(Window->groupTree->currentItem()->text(0), QString("omega"));
    QCOMPARE(Upload(), QStringList());
  }

  void ARefusedRenameOrLoginIsSentAgain() {
    Daemon->AnswerOneGroupAndUser("alpha", {{"Login", "alice"}});
    ConnectScripted();
    GroupNode* group = Record<GroupNode>(Window->groupTree, "alpha");
    UserNode* user = Record<UserNode>(Window->userTree, "alice");
    // The records are changed directly, with no group or user page opened, so this covers the
    // sending apart from the storing of a page.
    group->Name = "Alfa";
    user->Login = "Alicja";
    ScriptReplies({"GROUP SET 1 Name \"Alfa\" => NEGATIVE Incorrect value.",
                   "USER SET 1 Login \"Alicja\" => NEGATIVE Incorrect value."});
    const QStringList requests{"GROUP SET 1 Name \"Alfa\"", "USER SET 1 Login \"Alicja\""};

    QCOMPARE(Upload(), requests);
    QCOMPARE(Prompts->Texts(), (QStringList{Refusal("Incorrect value."), Refusal("Incorrect value.")}));
    // The record keeps the wanted name and the shadow the refused-to-change old one. This
    // difference is what makes the next upload send the request again, and the trees go on showing
    // the old names.
    QCOMPARE(group->Shadow->Name, QString("alpha"));
    QCOMPARE(user->Shadow->Login, QString("alice"));
    QCOMPARE(Children(Window->groupTree), QStringList{"alpha"});
    QCOMPARE(Children(Window->userTree), QStringList{"alice"});

    // Accepted now: the trees show the daemon's names, which the group picker offers.
    QCOMPARE(Upload(), requests);
    QCOMPARE(group->Shadow->Name, QString("Alfa"));
    QCOMPARE(user->Shadow->Login, QString("Alicja"));
    QCOMPARE(Children(Window->groupTree), QStringList{"Alfa"});
    QCOMPARE(Children(Window->userTree), QStringList{"Alicja"});
    QCOMPARE(Upload(), QStringList());
  }

  void EveryChangedUserFieldIsSentInItsOrder() {
    // The daemon orders users by their lower-case logins, the tree by text: Bob (2) comes first.
    Daemon->Answer("USER COUNT", {"POSITIVE 2"});
    Daemon->AnswerUser(1, {{"Login", "alice"}}, {A, B, C});
    Daemon->AnswerUser(2, {{"Login", "Bob"}});
    ConnectScripted();
    // Bob is edited in his record while alice is edited on the page, so the upload has to cover
    // both the shown user and one that is not shown.
    Record<UserNode>(Window->userTree, "Bob")->Password = "nowe";
    Window->showUsersSection();
    Select(Window->userTree, "alice");
    UserNode* alice = Record<UserNode>(Window->userTree, "alice");
    MainWindow& w = *Window;
    w.loginEdit->setText("Alicja");
    w.passwordEdit->setText("tajne hasło");
    w.startPathEdit->setText("C:/srv/pub");
    w.lockInStartPathCheck->setChecked(false);
    w.userGroupsEdit->setText("web|Staff|");
    w.userDisabledCheck->setChecked(true);
    w.hideHiddenCheck->setChecked(false);
    w.loginCaseSensitiveCheck->setChecked(true);
    w.userMaxUsersEdit->setText("2");
    w.userMaxUsersPerIpEdit->setText("3");
    w.userMaxDownSpeedEdit->setText("64");
    w.userMaxUpSpeedEdit->setText("32");
    w.userSessionTimeOutEdit->setText("15");
    w.userIdleTimeOutEdit->setText("5");
    alice->Modified = true;
    // Only the second of three masks changes, in text and in flag. One SET for place 2 must
    // result, with places 1 and 3 left out.
    QTreeWidgetItem* second = w.userIpAccessList->topLevelItem(1);
    second->setText(0, "10.0.0.9");
    second->setData(0, ImageIndexRole, 0);
    alice->IPAccessModified = true;

    // In the tree's order, which is the daemon's: alice before Bob.
    QCOMPARE(Upload(), (QStringList{"USER SET 1 Login \"Alicja\"",
                                    "USER SET 1 Password \"tajne hasło\"", "USER SET 1 StartPath \"C:/srv/pub\"",
                                    "USER SET 1 LockInStartPath \"0\"", "USER SET 1 Groups \"web|Staff|\"",
                                    "USER SET 1 Disabled \"1\"", "USER SET 1 HideHidden \"0\"",
                                    "USER SET 1 LoginCaseSensitive \"1\"", "USER SET 1 MaxUsers \"2\"",
                                    "USER SET 1 MaxUsersPerIP \"3\"", "USER SET 1 MaxDownSpeed \"64\"",
                                    "USER SET 1 MaxUpSpeed \"32\"", "USER SET 1 SessionTimeOut \"15\"",
                                    "USER SET 1 IdleTimeOut \"5\"", "USER SET 1 IPAccess 2 \"0|10.0.0.9\"",
                                    "USER SET 2 Password \"nowe\""}));
    // The shadow is read after the upload and must hold each accepted value, which is also why the
    // last upload of this test is empty.
    const UserNode& shadow = *alice->Shadow;
    QCOMPARE(shadow.Login, QString("Alicja"));
    QCOMPARE(shadow.Password, QString("tajne hasło"));
    QCOMPARE(shadow.Groups, QString("web|Staff|"));
    QVERIFY(!shadow.LockInStartPath && shadow.Disabled && !shadow.HideHidden && shadow.LoginCaseSensitive);
    QCOMPARE((QList<int>{shadow.MaxUsers, shadow.MaxUsersPerIP, shadow.MaxDownSpeed, shadow.MaxUpSpeed,
                         shadow.SessionTimeOut, shadow.IdleTimeOut}),
             (QList<int>{2, 3, 64, 32, 15, 5}));
    QCOMPARE(Wire(shadow.IPAccess), (QStringList{A, "0|10.0.0.9", C}));
    QCOMPARE(Record<UserNode>(Window->userTree, "Bob")->Shadow->Password, QString("nowe"));
    QCOMPARE(Children(Window->userTree), (QStringList{"Alicja", "Bob"}));
    QCOMPARE(w.loginEdit->text(), QString("Alicja"));
    QCOMPARE(Upload(), QStringList());
  }

  void DirectoryRulesFollowTheirMarksAndTheDaemonsMoves() {
    Daemon->AnswerOneGroupAndUser("web", {{"Login", "alice"}}, {}, {"145|c:/a", "145|c:/b", "145|c:/c"}, {},
                                  {"145|c:/f", "145|c:/g"});
    ConnectScripted();
    Window->showGroupsSection();
    Select(Window->groupTree, "web");
    DirAccessList& rules = Record<GroupNode>(Window->groupTree, "web")->DirAccess;
    rules.front().IsDeleted = true;
    rules.back().Rights = 147;
    rules.back().IsModified = true;
    // A rule the daemon does not have yet: Index 0 and the first of the three marks, IsNew, set.
    rules.push_back({"c:/n", 145, 0, true, false, false});
    // A rule whose path the daemon holds in another form: changing its rights moves it.
    DirAccessList& own = Record<UserNode>(Window->userTree, "alice")->DirAccess;
    own.front().Path = "C:\\F";
    own.front().Rights = 144;
    own.front().IsModified = true;
    // The first reply puts the new group rule at 2. The second says the user's rule moved from 1
    // to 2, which must push c:/g to 1.
    ScriptReplies({"GROUP ADD 1 DirAccess \"145|c:/n\" => POSITIVE 2",
                   "USER SET 1 DirAccess 1 \"144|C:\\F\" => POSITIVE 2"});

    QCOMPARE(Upload(), (QStringList{"GROUP SET 1 DirAccess 3 \"147|c:/c\"", "GROUP DEL 1 DirAccess 1",
                                    "GROUP ADD 1 DirAccess \"145|c:/n\"", "USER SET 1 DirAccess 1 \"144|C:\\F\""}));
    // Traced: c is changed at 3, deleting a moves b to 1 and c to 2, and adding n at 2 moves c
    // back to 3. The vector keeps b, c, n although the daemon's order is now b, n, c.
    QCOMPARE(EntryTexts(rules), (QStringList{"c:/b@1", "c:/c@3", "c:/n@2"}));
    QCOMPARE(EntryTexts(own), (QStringList{"C:\\F@2", "c:/g@1"}));
    QCOMPARE(Texts(Window->groupDirAccessList), (QStringList{"c:/b", "c:/c", "c:/n"}));  // shown again
    QCOMPARE(Upload(), QStringList());
  }

  void ABadLimitOnTheUserPageHoldsBackEveryUser() {
    Daemon->Answer("GROUP COUNT", {"POSITIVE 1"});
    Daemon->AnswerGroup(1, "web");
    Daemon->Answer("USER COUNT", {"POSITIVE 2"});
    Daemon->AnswerUser(1, {{"Login", "alice"}});
    Daemon->AnswerUser(2, {{"Login", "bob"}});
    ConnectScripted();
    Window->serverNameEdit->setText("Nowy");
    Record<GroupNode>(Window->groupTree, "web")->Name = "www";
    Record<UserNode>(Window->userTree, "bob")->Password = "nowe";
    Window->showUsersSection();
    Select(Window->userTree, "alice");
    UserNode* alice = Record<UserNode>(Window->userTree, "alice");
    Window->loginEdit->setText("ala");
    Window->userMaxUsersEdit->setText("12x");
    alice->Modified = true;

    // Server options and groups are still sent. Bob's valid new password is not, because one
    // unreadable number on the shown page stops the users as a whole.
    QCOMPARE(Upload(), (QStringList{"SOPT SET ServerName \"Nowy\"", "GROUP SET 1 Name \"www\""}));
    QCOMPARE(Prompts->Texts(), QStringList{"Błąd danych: Wystąpił błąd danych.\nNiepoprawna liczba w polu: "
                                           "Maksymalna ilość połączeń użytkownika; 0 - bez limitu\nUżytkownicy nie zostali wysłani."});
    QCOMPARE(Prompts->Shown.front().Icon, PromptIcon::Error);
    // The page is stored completely or not at all: the valid new login must not reach the record
    // while the limit beside it is unreadable.
    QCOMPARE(alice->Login, QString("alice"));
    QVERIFY(alice->Modified);
    QCOMPARE(Window->loginEdit->text(), QString("ala"));  // what was typed stays to be corrected
    QCOMPARE(Window->userMaxUsersEdit->text(), QString("12x"));

    // No mark has to be set again. Modified survived the failed upload, so correcting the number
    // is enough to send alice's edits and bob's password.
    Window->userMaxUsersEdit->setText("12");
    QCOMPARE(Upload(), (QStringList{"USER SET 1 Login \"ala\"", "USER SET 1 MaxUsers \"12\"",
                                    "USER SET 2 Password \"nowe\""}));
  }

  void ListsTheDownloadCouldNotReadAreLeftAloneAndNamedOnce() {
    Daemon->AnswerList("SOPT GET IPAccess ", {A});
    Daemon->AnswerList("SOPT GET Link ", {"1|a|c:/a|d:/a"});
    Daemon->AnswerList("SOPT GET VirtPath ", {"1|v|c:/v|d:/v"});
    Daemon->AnswerOneGroupAndUser("web", {{"Login", "alice"}}, {A}, {"145|c:/a"}, {A}, {"145|c:/a"});
    ConnectScripted();
    Server& server = *ServerModel;
    GroupNode* web = Record<GroupNode>(Window->groupTree, "web");
    UserNode* alice = Record<UserNode>(Window->userTree, "alice");
    // The flags are set by hand, as if the download had missed entries. Requests address entries
    // by position, and positions in a list with gaps could hit the wrong entry on the daemon.
    server.IPAccessIncomplete = server.LinksIncomplete = server.VirtPathsIncomplete = true;
    web->IPAccessIncomplete = web->DirAccessIncomplete = true;
    alice->DirAccessIncomplete = true;
    // An edit in every list.
    ShowIPList(Window->serverIpAccessList, {});
    server.Links[0]->IsModified = true;
    server.VirtPaths[0]->IsDeleted = true;
    web->IPAccess.clear();
    web->DirAccess.front().IsModified = true;
    // The one edited list not marked incomplete. It shows that the block applies to each list by
    // itself and not to the whole user.
    alice->IPAccess.clear();
    alice->DirAccess.front().IsDeleted = true;

    QCOMPARE(Upload(), QStringList{"USER DEL 1 IPAccess 1"});
    // One box names all the lists held back, in sending order: server, then groups, then users. A
    // box for each list would be the failure here.
    QCOMPARE(Prompts->Texts(),
             QStringList{"Błąd danych: Tych list nie wczytano w całości z vezudia, więc nie zostały wysłane:\n"
                         "Dostęp IP serwera\nLinki\nKatalogi wirtualne\nDostęp IP grupy web\n"
                         "Prawa do katalogów grupy web\nPrawa do katalogów użytkownika alice\n"
                         "Połącz się ponownie, aby je wczytać."});
    QCOMPARE(Prompts->Shown.front().Icon, PromptIcon::Warning);
    // The edits were held back, so the lists that stand for the daemon's state must still have
    // their entry.
    QCOMPARE(server.IPAccess.size(), size_t(1));
    QCOMPARE(server.VirtPaths.size(), size_t(1));
    QCOMPARE(web->Shadow->IPAccess.size(), size_t(1));
    QCOMPARE(alice->DirAccess.size(), size_t(1));
  }
};

// Supplies main(), which creates the application object and runs the private slots as tests. The
// moc include after it is needed because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(UploadTest)
#include "upload_test.moc"
