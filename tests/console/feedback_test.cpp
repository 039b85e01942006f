// The window keeps its administrator informed and loses nothing without asking: edits not yet
// sent are asked about, deletions confirmed by name, uploads and permanent saves reported in
// the status bar; and what it shows is what it should (no stored hash as a password, names in
// the daemon's order, paths with '/', every right of a rule, a name for a screen reader on
// every control).
#include "screen_reader.h"
#include "ui/group_picker.h"
#include "ui/page_fill.h"
#include "ui/qt_translations.h"
#include "ui/sent_fields.h"
#include "ui/widget_kit.h"
#include "ui/window_states.h"
#include "window_fixture.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>

namespace {

enum class Leave { Close, Quit, Disconnect };

QString LeaveName(Leave leave) {
  switch (leave) {
    case Leave::Close:
      return "close";
    case Leave::Quit:
      return "quit";
    case Leave::Disconnect:
      return "disconnect";
  }
  return {};
}

// Texts gives a prompt as its title, a colon and its text, so the expected question is written the
// same way.
const QString UnsentQuestion =
    "Niewysłane zmiany: Zmiany nie zostały jeszcze wysłane do vezudia.\nCzy wysłać je teraz?";

}  // namespace

// Each test gets its window from init but connects by itself, because the daemon's answers have to
// be in the table before the download asks for them. Prompts replies from the queues a test fills
// and records what was asked in Shown.
class FeedbackTest : public ConsoleTestBase {
  Q_OBJECT

  void Leaving(Leave leave) {
    switch (leave) {
      case Leave::Close:
        Window->close();
        break;
      case Leave::Quit:
        Window->quitConsole();
        break;
      case Leave::Disconnect:
        Window->disconnectFromDaemon();
        break;
    }
  }

private slots:
  void init() { Start(); }
  void cleanup() { Stop(); }

  void EditsNotSentAreAskedAboutOnCloseQuitAndDisconnect() {
    // Three ways of leaving times three answers give nine runs. The question comes once in each;
    // the edit is uploaded for Send alone, and the connection survives for Stay alone.
    const QList<UnsentChoice> choices{UnsentChoice::Send, UnsentChoice::Discard, UnsentChoice::Stay};
    for (const Leave leave : {Leave::Close, Leave::Quit, Leave::Disconnect}) {
      for (const UnsentChoice choice : choices) {
        const QString name = LeaveName(leave) + QString(" %1").arg(int(choice));
        // A run may end with the window closed or the connection gone, so the next one starts
        // anew. The check for the sent request also needs a daemon with no requests left from the
        // run before.
        Stop();
        Start();
        Daemon->Answer("SOPT SET MaxDownSpeed \"7\"", {"POSITIVE"});
        Connect();
        // setText is enough here: an option counts as edited when its shown value differs from the
        // model's, without a mark set by typing.
        Window->maxDownSpeedEdit->setText("7");
        Prompts->UnsentAnswers = {choice};
        Leaving(leave);
        QCOMPARE(Prompts->Texts(), QStringList{UnsentQuestion});
        const bool sent = Daemon->Requests.contains("SOPT SET MaxDownSpeed \"7\"");
        QVERIFY2(sent == (choice == UnsentChoice::Send), qPrintable(name));
        const bool stays = choice == UnsentChoice::Stay;
        QVERIFY2(Window->disconnectButton->isEnabled() == stays, qPrintable(name));
        if (leave != Leave::Disconnect) QVERIFY2(Window->isVisible() == stays, qPrintable(name));
      }
    }
    // Nothing to send: nothing is asked.
    Stop();
    Start();
    Connect();
    Window->disconnectFromDaemon();
    QVERIFY(Prompts->Shown.empty());
    VerifyDisconnected();
  }

  // Switches each kind of edit on and off again. HasUnsentEdits has to follow both ways, so it may
  // not latch, and the off step leaves a clean state for the next kind.
  void EveryKindOfUnsentEditCounts() {
    Daemon->AnswerOneGroupAndUser("staff", {{"Login", "alice"}}, {"1|10.*.*.*"}, {"145|C:/srv"});
    Connect();
    QVERIFY(!HasUnsentEdits(*Window));
    GroupNode* staff = Record<GroupNode>(Window->groupTree, "staff");
    UserNode* alice = Record<UserNode>(Window->userTree, "alice");
    const QList<std::pair<const char*, std::function<void(bool)>>> edits{
        {"an option", [&](bool on) { Window->serverNameEdit->setText(on ? "Inny" : "Vortan FTP Vezudi"); }},
        {"a server mask", [&](bool on) {
           if (on) {
             // Constructing the item with the list as its parent appends it, so the shown list is
             // now longer than the model's.
             ShowMaskItem(new QTreeWidgetItem(Window->serverIpAccessList), "1.2.3.4", true);
           } else {
             // takeTopLevelItem gives up ownership of the item, so it has to be deleted here.
             delete Window->serverIpAccessList->takeTopLevelItem(0);
           }
         }},
        {"a group's rule", [&](bool on) { staff->DirAccess.front().IsModified = on; }},
        {"a group's page", [&](bool on) { staff->Modified = on; }},
        {"a user's field", [&](bool on) { alice->MaxUsers = on ? 3 : alice->Shadow->MaxUsers; }},
        {"a user's masks", [&](bool on) { alice->IPAccessModified = on; }},
    };
    for (const auto& [what, edit] : edits) {
      edit(true);
      QVERIFY2(HasUnsentEdits(*Window), what);
      edit(false);
      QVERIFY2(!HasUnsentEdits(*Window), what);
    }
  }

  void ADeletionIsAskedForByNameAndNoKeepsIt() {
    Daemon->AnswerOneGroupAndUser("Staff", {{"Login", "Alice"}});
    Daemon->Answer("GROUP DEL 1 Group", {"POSITIVE"});
    Daemon->Answer("USER DEL 1 User", {"POSITIVE"});
    Connect();
    const struct {
      QTreeWidget* Tree;
      QString Node;
      std::function<void()> Delete;
      QString Question;
      QString Request;
    } cases[] = {
        {Window->groupTree, "Staff", [&] { Window->deleteGroup(); }, "Usuwanie grupy: Czy usunąć grupę \"Staff\"?",
         "GROUP DEL 1 Group"},
        {Window->userTree, "Alice", [&] { Window->deleteUser(); }, "Usuwanie użytkownika: Czy usunąć użytkownika \"Alice\"?",
         "USER DEL 1 User"},
    };
    for (const auto& c : cases) {
      Select(c.Tree, c.Node);
      // No comes first: it must leave the node in place, and that node is what the second round
      // deletes. Requests is not cleared in between, so in the other order the deletion already
      // sent would still be found.
      for (const bool yes : {false, true}) {
        Prompts->Shown.clear();
        Prompts->Answers = {yes};
        c.Delete();
        QCOMPARE(Prompts->Texts(), QStringList{c.Question});
        QCOMPARE(Daemon->Requests.contains(c.Request), yes);
        QCOMPARE(Children(c.Tree).size(), yes ? 0 : 1);
      }
    }
  }

  void ANewGroupOrUserIsSelectedInItsSection() {
    // The daemon answers an ADD with the position of the new entry, here 1. The entry's fields are
    // answered at that position too, since a read of them would otherwise get silence.
    Daemon->Answer("GROUP ADD 0 Group \"Zespół\"", {"POSITIVE 1"});
    Daemon->AnswerGroup(1, "Zespół");
    Daemon->Answer("USER ADD 0 User \"Ewa\"", {"POSITIVE 1"});
    Daemon->AnswerUser(1, {{"Login", "Ewa"}});
    Connect();
    Prompts->Inputs << "Zespół";
    Window->addGroup();
    QCOMPARE(Window->groupTree->currentItem()->text(0), QString("zespół"));
    QVERIFY(Window->groupsSectionButton->isChecked() && Window->pagesPanel->isEnabled());
    QCOMPARE(Window->groupNameEdit->text(), QString("Zespół"));
    // Moves away from the groups section, so that addUser has to switch to the users section on
    // its own.
    Window->showSettingsSection();
    Prompts->Inputs << "Ewa";
    Window->addUser();
    QCOMPARE(Window->userTree->currentItem()->text(0), QString("ewa"));
    QVERIFY(Window->usersSectionButton->isChecked() && Window->pagesPanel->isEnabled());
    QCOMPARE(Window->loginEdit->text(), QString("Ewa"));
  }

  void TheStatusBarSaysWhatAnUploadOrAPermanentSaveDid() {
    const struct {
      const char* Name;
      QString Reply;  // to the one request; empty: nothing changed
      bool Save;
      QString Said;
    } cases[] = {
        {"nothing changed", "", false, "Nie było zmian do wysłania."},
        {"taken", "POSITIVE", false, "Zmiany zapisane w pamięci vezudia."},
        {"refused", "NEGATIVE Incorrect value.", false, "Vezudio odrzuciło zmian: 1; przyjęło: 0."},
        {"saved", "POSITIVE", true, "Ustawienia zapisane trwale."},
        {"not saved", "NEGATIVE Some problems occured while saving data.", true, "Vezudio nie zapisało ustawień trwale."},
    };
    Connect();
    int n = 0;
    for (const auto& c : cases) {
      // Emptied first, so that a text left by the row before cannot pass for this row's.
      Window->statusPanels[3]->clear();
      if (c.Save) {
        Daemon->Answer("SERVER SAVEDATA", {c.Reply});
        Window->saveData();
      } else {
        // The counter gives each upload row its own name, so "taken" sends "Nowa 2" and "refused"
        // sends "Nowa 3", each with its own reply. The row without a reply edits nothing and
        // uploads with nothing to send.
        const QString name = QString("Nowa %1").arg(++n);
        if (!c.Reply.isEmpty()) {
          Daemon->Answer(QString("SOPT SET ServerName \"%1\"").arg(name), {c.Reply});
          Window->serverNameEdit->setText(name);
        }
        Window->uploadChanges();
        // After a refusal the edit still differs from the model and would count as a change again;
        // showing the model's name ends the row with nothing unsent.
        Window->serverNameEdit->setText(ServerModel->ServerName);
      }
      QCOMPARE(Window->statusPanels[3]->text(), c.Said);
      Screenshot(*Window, QString("status-%1").arg(c.Name).replace(' ', '-'));
    }
  }

  void TheConsolesOwnDisconnectIsSilent() {
    Connect();
    Window->disconnectFromDaemon();
    VerifyDisconnected();
    QTest::qWait(100);  // any box of the socket's own signals would be up by now
    QVERIFY2(Prompts->Shown.empty(), qPrintable(Prompts->Texts().join('\n')));
  }

  void ThePasswordFieldNeverShowsTheStoredHash() {
    Daemon->Answer("USER COUNT", {"POSITIVE 2"});
    // alice has a stored hash and bob an empty password. The page may tell them apart by the
    // placeholder but must keep the hash out of the text.
    Daemon->AnswerUser(1, {{"Login", "alice"}, {"Password", "$6$salt$c2VjcmV0aGFzaA"}});
    Daemon->AnswerUser(2, {{"Login", "bob"}, {"Password", ""}});
    // Accepts any USER SET without a table entry, so a needless password request would be answered
    // and show up in Requests instead of meeting silence. Other requests return false and go to
    // the table.
    Daemon->OnRequest = [&](const QString& request) {
      if (!request.startsWith("USER SET")) return false;
      Daemon->SendLine("POSITIVE");
      return true;
    };
    Connect();
    Window->showUsersSection();
    Select(Window->userTree, "bob");
    QCOMPARE(Window->passwordEdit->placeholderText(), QString());
    Select(Window->userTree, "alice");
    QCOMPARE(Window->passwordEdit->text(), QString());
    QCOMPARE(Window->passwordEdit->placeholderText(), QString("hasło jest ustawione"));
    Screenshot(*Window, "user-page-password-set");
    // Another edit of the page sends no password.
    QTest::keyClicks(Window->userMaxUsersEdit, "2");
    Window->uploadChanges();
    // Typing into one field sends one request. If the empty password edit counted as a change,
    // there would be a second one.
    QCOMPARE(Daemon->Requests.filter("USER SET").size(), 1);
    QVERIFY(Daemon->Requests.filter("SET 1 Password").isEmpty());
    QTest::keyClicks(Window->passwordEdit, "nowe");
    Window->uploadChanges();
    QCOMPARE(Daemon->Requests.filter("SET 1 Password"), QStringList{"USER SET 1 Password \"nowe\""});
    QCOMPARE(Window->passwordEdit->text(), QString());
  }

  void NamesSortAsTheDaemonComparesThem() {
    Daemon->Answer("GROUP COUNT", {"POSITIVE 3"});
    Daemon->AnswerGroup(1, "Staff");
    Daemon->AnswerGroup(2, "alpha");
    Daemon->AnswerGroup(3, "Beta");
    Daemon->Answer("USER COUNT", {"POSITIVE 3"});
    Daemon->AnswerUser(1, {{"Login", "Zenon"}});
    Daemon->AnswerUser(2, {{"Login", "adam"}});
    // '_' has code 95, between 'Z' (90) and 'a' (97): with names lowered it sorts before the
    // letters, with names raised it would come after them.
    Daemon->AnswerUser(3, {{"Login", "_serwis"}});
    Connect();
    // By raw codes 'B' comes before 'a' and Beta would be first; lowering the letters puts alpha
    // there.
    QCOMPARE(Children(Window->groupTree), (QStringList{"alpha", "Beta", "Staff"}));
    // The daemon lowers 'A' to 'Z' only and compares by code: '_' comes before every letter.
    QCOMPARE(Children(Window->userTree), (QStringList{"_serwis", "adam", "Zenon"}));
    Window->groupPicker->Fill({"Staff", "alpha", "Beta"});
    QStringList picked;
    for (int i = 0; i < Window->groupPicker->groupList->count(); ++i) picked << Window->groupPicker->groupList->item(i)->text();
    QCOMPARE(picked, (QStringList{"alpha", "Beta", "Staff"}));
    // Names that differ just in the case of ASCII letters are equal, so neither is less. Ź and ź
    // are not lowered and compare by code, U+0179 before U+017A.
    QVERIFY(NameLess("ala", "Alb") && !NameLess("ALA", "ala") && !NameLess("ala", "ALA") && NameLess("Ź", "ź"));
  }

  void PathsShowWithSlashesAndFolderChoosersOpenWhereTheirFieldPoints() {
    Daemon->Answer("SOPT GET LogFile", {"POSITIVE C:\\srv\\vortan\\logs\\def_log.txt"});
    Daemon->Answer("USER COUNT", {"POSITIVE 1"});
    Daemon->AnswerUser(1, {{"Login", "alice"}, {"StartPath", "C:/srv/ftp"}});
    Connect();
    QCOMPARE(Window->logFileEdit->text(), QString("C:/srv/vortan/logs/def_log.txt"));
    QVERIFY(!HasUnsentEdits(*Window));  // the form of the path is no edit
    Prompts->Folders << QString() << QString();
    Window->logFolderButton->click();
    Window->showUsersSection();
    Select(Window->userTree, "alice");
    Window->selectStartPathButton->click();
    QCOMPARE(Prompts->Shown.size(), size_t(2));
    // For a folder chooser the recorded text is the folder it opens in, without the drive. The log
    // field names a file, so its parent is used: C:/srv/vortan/logs/def_log.txt gives
    // /srv/vortan/logs. The start path is a folder already and gives /srv/ftp.
    QCOMPARE(Prompts->Shown[0].Text, QString("/srv/vortan/logs"));
    QCOMPARE(Prompts->Shown[1].Text, QString("/srv/ftp"));
  }

  void TheRightsListShowsTheFolderAndEveryRightAtTheFirstSize() {
    Daemon->AnswerOneGroupAndUser("staff", {{"Login", "alice"}}, {}, {"147|C:/srv/ftp"}, {}, {"147|C:/srv/ftp"});
    Connect();
    QCOMPARE(Window->size(), QSize(810, 640));
    // Pointers to members let one loop drive both sections; they are applied to Window when their
    // row runs.
    const struct {
      void (MainWindow::*Section)();
      QTreeWidget* MainWindow::*Tree;
      const char* Node;
      int Page;
      QTreeWidget* MainWindow::*List;
      const char* Picture;
    } pages[] = {
        {&MainWindow::showGroupsSection, &MainWindow::groupTree, "staff", MainWindowForm::PageGroupDirAccess,
         &MainWindow::groupDirAccessList, "group-rights"},
        {&MainWindow::showUsersSection, &MainWindow::userTree, "alice", MainWindowForm::PageUserDirAccess,
         &MainWindow::userDirAccessList, "user-rights"},
    };
    for (const auto& p : pages) {
      (Window.get()->*p.Section)();
      Select((*Window).*p.Tree, p.Node);
      Window->ShowPage(p.Page);
      QTreeWidget* list = (*Window).*p.List;
      QTest::qWait(50);  // the layout settles
      // The header's length is the sum of its column widths. While it fits the viewport, no column
      // is pushed out of sight behind a horizontal scroll bar.
      QVERIFY2(list->header()->length() <= list->viewport()->width(),
               qPrintable(QString("%1 of %2 px shown").arg(list->viewport()->width()).arg(list->header()->length())));
      Screenshot(*Window, p.Picture);
    }
  }

  // Every control of every page is named for a screen reader, and an edit by its own label,
  // not by the box around it.
  void EveryControlHasANameAndEveryEditItsLabel() {
    Daemon->AnswerOneGroupAndUser("staff", {{"Login", "alice"}});
    Connect();
    QStringList boxTitles;
    for (QGroupBox* box : Window->findChildren<QGroupBox*>()) boxTitles << box->title();
    using namespace screen_reader;
    Roles named = Buttons;
    named.insert(named.end(), {QAccessible::EditableText, QAccessible::CheckBox, QAccessible::RadioButton,
                               QAccessible::ComboBox});
    // The group and user pages show the record of a selected node, so both nodes are chosen before
    // the walk through the pages.
    Select(Window->groupTree, "staff");
    Select(Window->userTree, "alice");
    for (int page = 0; page < MainWindowForm::PageCount; ++page) {
      // Finds the section whose page range, both ends included, holds this page and switches to it
      // first, so that ShowPage acts within the page's own section.
      for (int section = 1; section <= 4; ++section) {
        if (page >= MainWindowForm::FirstPageOf(section) && page <= MainWindowForm::LastPageOf(section)) {
          SelectSection(*Window, section);
        }
      }
      Window->ShowPage(page);
      Screenshot(*Window, QString("page-%1").arg(page, 2, 10, QChar('0')));
      WalkRoles(Window.get(), named, [&](QAccessibleInterface* node) {
        const QString what = QString("page %1: %2").arg(page).arg(node->object()->objectName());
        // QVERIFY2 returns from the lambda and not from the test, so a nameless control is
        // recorded as a failure without ending the loop over the pages here.
        QVERIFY2(!Name(node).isEmpty(), qPrintable(what));
        if (node->role() == QAccessible::EditableText) QVERIFY2(!boxTitles.contains(Name(node)), qPrintable(what));
      });
    }
  }

  void QtsOwnTextsAndEveryDialogTitleFit() {
    // Has to come before the button box is built, because the standard buttons take their texts
    // when they are created.
    QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString("Anuluj"));
    QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text().remove('&'), QString("Tak"));
    QFont bold = Window->font();
    // Titles are measured in bold, so the width also covers a title bar that draws them that way.
    bold.setBold(true);
    for (const QString& title : {QString("Tworzenie użytkownika"), QString("Tworzenie grupy"),
                                 QString("Edycja katalogu wirtualnego (mapowanego)")}) {
      QDialog dialog(Window.get());
      dialog.setWindowTitle(title);
      // Starts the dialog small, so that its final width is the work of FitTitle, which is called
      // before show.
      dialog.resize(100, 50);
      FitTitle(dialog);
      dialog.show();
      QVERIFY2(dialog.width() > QFontMetrics(bold).horizontalAdvance(title), qPrintable(title));
    }
    Window->groupPicker->show();
    QVERIFY(Window->groupPicker->width() > QFontMetrics(bold).horizontalAdvance(Window->groupPicker->windowTitle()));
    Window->groupPicker->hide();
  }
};

// Runs the private slots in the order of their declaration, with init and cleanup around each
// test.
QTEST_MAIN(FeedbackTest)
#include "feedback_test.moc"
