// The edit handlers: what each edit changes in the model or on its page, and the marks it
// leaves for the upload.
#include "ui/group_picker.h"
#include "ui/link_dialog.h"
#include "ui/page_fill.h"
#include "ui/pictures.h"
#include "ui/record_items.h"
#include "window_fixture.h"

#include <QListWidget>
#include <QRadioButton>

namespace {

QStringList Masks(const QTreeWidget* list) {
  QStringList masks;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    masks << QString("%1|%2").arg(item->data(0, ImageIndexRole).toInt()).arg(item->text(0));
  }
  return masks;
}

// Answers the next modal dialog from inside its own event loop.
void WhenModal(std::function<void(QDialog*)> answer) {
  // The timer has to be armed before the click that opens the dialog, because that click does not
  // return until the dialog is closed. The lambda copies answer, since it runs after WhenModal has
  // returned.
  QTimer::singleShot(0, [answer] {
    // The timer may fire before the dialog is up, so this pumps events until one is active. A
    // failed QVERIFY leaves just this lambda, and answer is then not called with a null pointer.
    QVERIFY(WaitUntil([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr; }));
    answer(qobject_cast<QDialog*>(QApplication::activeModalWidget()));
  });
}

}  // namespace

// Runs each test against a freshly downloaded model with one group and one user, working the
// window's widgets and then reading the records behind them. Group and User look their record up
// through the first child of the tree's root on every call, so they need a connected window.
class EditsTest : public ConsoleTestBase {
  Q_OBJECT

  GroupNode* Group() { return RecordOf<GroupNode>(Window->groupTree->topLevelItem(0)->child(0)); }
  UserNode* User() { return RecordOf<UserNode>(Window->userTree->topLevelItem(0)->child(0)); }

private slots:
  void init() {
    Start();
    // The table has to be filled before Connect, as a request without an answer gets silence.
    // AnswerList turns these entries into replies to COUNT and to positions 1 to 3.
    Daemon->AnswerList("SOPT GET IPAccess ", {"1|1.1.1.1", "0|2.2.2.2", "1|3.3.3.3"});
    Daemon->AnswerList("SOPT GET Link ", {"1|Docs|c:/data|D:/Docs", "0|Old|c:/x|c:/y"});
    Daemon->AnswerOneGroupAndUser("web", {{"Login", "alice"}, {"Groups", "web|"}}, {"1|10.0.0.*"}, {"145|c:/ftp/pub"},
                                  {"1|10.0.0.*", "0|10.0.0.5"}, {"31|c:/ftp"});
    Connect();
  }
  void cleanup() { Stop(); }

  void EveryUserEditMarksItsRecordAndShowingMarksNothing() {
    struct Case {
      // 3 is the groups section and 4 the users section; this decides which tree and whose marks
      // the loop uses.
      int Section;
      int Page;
      std::function<void(MainWindow&)> Edit;
      bool Modified;
      bool IPAccessModified;
    };
    // In the field rows, keys, clicks and insert stand for the user, setText and setChecked for
    // the program filling a page. Qt emits textEdited or clicked for the first kind and not for
    // the second, which is the difference these rows pin down.
    const Case cases[] = {
        {3, 5, [](MainWindow& w) { QTest::keyClick(w.groupNameEdit, Qt::Key_X); }, true, false},
        {3, 5, [](MainWindow& w) { w.groupNameEdit->selectAll(); QTest::keyClick(w.groupNameEdit, Qt::Key_Delete); }, true, false},
        {3, 5, [](MainWindow& w) { w.groupNameEdit->setText("shown, not typed"); }, false, false},
        {3, 6, [](MainWindow& w) { SelectRow(w.groupIpAccessList, 0); }, false, true},
        {4, 8, [](MainWindow& w) { w.passwordEdit->insert("pasted"); }, true, false},  // what a paste does
        {4, 8, [](MainWindow& w) { QTest::keyClicks(w.passwordEdit, "abc"); }, true, false},
        {4, 8, [](MainWindow& w) { QTest::keyClick(w.userMaxUsersEdit, Qt::Key_Backspace); }, true, false},
        {4, 8, [](MainWindow& w) { QTest::mouseClick(w.userDisabledCheck, Qt::LeftButton, {}, QPoint(8, w.userDisabledCheck->height() / 2)); }, true, false},
        {4, 8, [](MainWindow& w) { QTest::keyClick(w.hideHiddenCheck, Qt::Key_Space); }, true, false},
        {4, 8, [](MainWindow& w) { w.lockInStartPathCheck->setChecked(false); }, false, false},
        {4, 9, [](MainWindow& w) { SelectRow(w.userIpAccessList, 1); }, false, true},
        {4, 5, [](MainWindow& w) { QTest::keyClick(w.loginEdit, Qt::Key_X); }, false, false},  // not its page
    };
    for (const Case& c : cases) {
      // The rows share two records, so the marks are cleared first. This comes before the
      // selection and ShowPage, so that a mark set by merely showing a page would fail the rows
      // that expect none.
      Group()->Modified = Group()->IPAccessModified = User()->Modified = User()->IPAccessModified = false;
      c.Section == 3 ? Window->showGroupsSection() : Window->showUsersSection();
      Select(c.Section == 3 ? Window->groupTree : Window->userTree, c.Section == 3 ? "web" : "alice");
      Window->ShowPage(c.Page);
      c.Edit(*Window);
      const bool modified = c.Section == 3 ? Group()->Modified : User()->Modified;
      const bool ipModified = c.Section == 3 ? Group()->IPAccessModified : User()->IPAccessModified;
      const QByteArray which = QByteArray::number(&c - cases);
      QVERIFY2(modified == c.Modified, which);
      QVERIFY2(ipModified == c.IPAccessModified, which);
    }
  }

  // The steps build on one another: a fourth row is added, the first rewritten and moved to second
  // place, the last deleted. Each expectation depends on the rows the steps before it left.
  void MasksAreAddedChangedMovedAndRemoved() {
    Window->ShowPage(MainWindowForm::PageServerIPAccess);
    Window->serverNewMaskEdit->setText("192.168.1.*");
    Window->serverAllowRadio->setChecked(true);
    QTest::mouseClick(Window->serverAddMaskButton, Qt::LeftButton);
    QCOMPARE(Masks(Window->serverIpAccessList), (QStringList{"1|1.1.1.1", "0|2.2.2.2", "1|3.3.3.3", "1|192.168.1.*"}));
    QCOMPARE(Window->serverNewMaskEdit->text(), QString());
    Window->serverNewMaskEdit->setText("1.2.3");
    QTest::mouseClick(Window->serverAddMaskButton, Qt::LeftButton);
    // Three parts are no mask, so nothing is added and the text stays to be corrected, whereas the
    // accepted mask above emptied the edit.
    QCOMPARE(Prompts->Texts(), QStringList{"Maska IP: Niepoprawny format maski IP."});
    QCOMPARE(Window->serverNewMaskEdit->text(), QString("1.2.3"));
    QCOMPARE(Window->serverIpAccessList->topLevelItemCount(), 4);

    // Two steps; another selection in between abandons the first.
    SelectRow(Window->serverIpAccessList, 1);
    // The first press loads the selected mask into the edit and the radio buttons and changes the
    // caption; a second press would write it back to the row.
    QTest::mouseClick(Window->serverChangeMaskButton, Qt::LeftButton);
    QCOMPARE(Window->serverChangeMaskButton->text(), QString("Zaktualizuj"));
    QCOMPARE(Window->serverNewMaskEdit->text(), QString("2.2.2.2"));
    QVERIFY(Window->serverDenyRadio->isChecked());
    SelectRow(Window->serverIpAccessList, 0);
    QCOMPARE(Window->serverChangeMaskButton->text(), QString("Zmień"));
    QTest::mouseClick(Window->serverChangeMaskButton, Qt::LeftButton);
    Window->serverNewMaskEdit->setText("9.9.9.*");
    Window->serverDenyRadio->setChecked(true);
    QTest::mouseClick(Window->serverChangeMaskButton, Qt::LeftButton);
    QCOMPARE(Masks(Window->serverIpAccessList).front(), QString("0|9.9.9.*"));
    QCOMPARE(Window->serverChangeMaskButton->text(), QString("Zmień"));

    // Moves: not past either end; the moved mask stays selected.
    SelectRow(Window->serverIpAccessList, 0);
    QTest::mouseClick(Window->serverMaskUpButton, Qt::LeftButton);
    QCOMPARE(Masks(Window->serverIpAccessList).front(), QString("0|9.9.9.*"));
    QTest::mouseClick(Window->serverMaskDownButton, Qt::LeftButton);
    QCOMPARE(Masks(Window->serverIpAccessList).mid(0, 2), (QStringList{"0|2.2.2.2", "0|9.9.9.*"}));
    QCOMPARE(Window->serverIpAccessList->selectedItems().front()->text(0), QString("9.9.9.*"));
    SelectRow(Window->serverIpAccessList, 3);
    QTest::mouseClick(Window->serverMaskDownButton, Qt::LeftButton);
    QCOMPARE(Masks(Window->serverIpAccessList).back(), QString("1|192.168.1.*"));

    // A server mask goes for good; a group's goes back into its edit.
    QTest::mouseClick(Window->serverDeleteMaskButton, Qt::LeftButton);
    // The last row was still selected after the move that had nowhere to go, so 192.168.1.* is the
    // mask that went.
    QCOMPARE(Window->serverIpAccessList->topLevelItemCount(), 3);
    QCOMPARE(Window->serverNewMaskEdit->text(), QString());
    QVERIFY(ServerModel->IPAccess.size() == 3);  // the model waits for the upload

    Window->showGroupsSection();
    Select(Window->groupTree, "web");
    Window->ShowPage(MainWindowForm::PageGroupIPAccess);
    SelectRow(Window->groupIpAccessList, 0);
    // Selecting a mask row already sets this mark, as the table in the first test shows. It is
    // cleared here to prove that the deletion sets it too.
    Group()->IPAccessModified = false;
    QTest::mouseClick(Window->groupDeleteMaskButton, Qt::LeftButton);
    QCOMPARE(Window->groupNewMaskEdit->text(), QString("10.0.0.*"));
    QVERIFY(Window->groupAllowRadio->isChecked());
    QCOMPARE(Window->groupIpAccessList->topLevelItemCount(), 0);
    QVERIFY(Group()->IPAccessModified);
  }

  // Takes one new and one downloaded rule through the same handlers, because their marks differ: a
  // change leaves the new rule just IsNew, while the downloaded one becomes IsModified and later
  // IsDeleted.
  void DirectoryRulesAreAddedToggledAndRemoved() {
    Window->showGroupsSection();
    Select(Window->groupTree, "web");
    Window->ShowPage(MainWindowForm::PageGroupDirAccess);
    QTest::mouseClick(Window->groupAddDirButton, Qt::LeftButton);
    QCOMPARE(Prompts->Texts(), QStringList{"Katalog: Musisz wybrać katalog."});

    // The chooser hands out the next entry of Folders. The picked path gains the drive and loses
    // its closing slash, so "/srv/ftp/new/" becomes "C:/srv/ftp/new".
    Prompts->Folders << "/srv/ftp/new/";
    QTest::mouseClick(Window->groupSelectDirButton, Qt::LeftButton);
    QCOMPARE(Window->groupNewDirEdit->text(), QString("C:/srv/ftp/new"));
    QTest::mouseClick(Window->groupAddDirButton, Qt::LeftButton);
    QCOMPARE(Group()->DirAccess.size(), size_t(2));
    // added and stored refer into the rule list itself. Deleting row 1 below ends the life of
    // added, which is not used after that; stored is the first element, which that removal leaves
    // in place.
    DirAccessNode& added = Group()->DirAccess.back();
    QVERIFY(added.IsNew && !added.IsModified);
    QCOMPARE(added.Rights, 145);
    QCOMPARE(added.Path, QString("C:/srv/ftp/new"));
    QCOMPARE(Window->groupNewDirEdit->text(), QString());

    // Toggling: the read right of the new rule, then a right of the stored one.
    QTreeWidgetItem* newRow = Window->groupDirAccessList->topLevelItem(1);
    // A new rule starts at 145, that is 128 + 16 + 1, and column 1 flips the bit of value 1,
    // giving 144. The whole rule still has to be added, so IsModified stays off.
    Window->toggleDirRight(newRow, 1);
    QCOMPARE(added.Rights, 144);
    QVERIFY(!added.IsModified);
    Window->toggleDirRight(newRow, 0);  // the path column
    Window->toggleDirRight(newRow, 9);  // right of the last right
    QCOMPARE(added.Rights, 144);
    DirAccessNode& stored = Group()->DirAccess.front();
    // Column 2 flips the bit of value 2: 145 + 2 = 147. The daemon already has this rule, so the
    // change is marked.
    Window->toggleDirRight(Window->groupDirAccessList->topLevelItem(0), 2);
    QCOMPARE(stored.Rights, 147);
    QVERIFY(stored.IsModified);

    // "Popraw/Usuń": a new rule goes entirely, a stored one stays marked; the path comes back.
    SelectRow(Window->groupDirAccessList, 1);
    QTest::mouseClick(Window->groupDeleteDirButton, Qt::LeftButton);
    QCOMPARE(Group()->DirAccess.size(), size_t(1));
    QCOMPARE(Window->groupNewDirEdit->text(), QString("C:/srv/ftp/new"));
    SelectRow(Window->groupDirAccessList, 0);
    QTest::mouseClick(Window->groupDeleteDirButton, Qt::LeftButton);
    QCOMPARE(Group()->DirAccess.size(), size_t(1));
    // The node stays in the model so that the deletion can be uploaded, while its row leaves the
    // list. IsModified is cleared, because a changed right no longer matters for a rule that goes.
    QVERIFY(stored.IsDeleted && !stored.IsModified);
    QCOMPARE(Window->groupDirAccessList->topLevelItemCount(), 0);
    // Shown again, a rule marked deleted stays hidden.
    Select(Window->groupTree, "Grupy");
    Select(Window->groupTree, "web");
    QCOMPARE(Window->groupDirAccessList->topLevelItemCount(), 0);
  }

  void LinksAreAddedEditedAndDeletedThroughTheirDialog() {
    LinkNode* docs = ServerModel->Links[0].get();
    // An edit that keeps the location is a SET; one that moves it a replacement.
    SelectRow(Window->linkList, 0);
    WhenModal([](QDialog* dialog) {
      auto* editor = qobject_cast<LinkDialog*>(dialog);
      QCOMPARE(editor->windowTitle(), QString("Edycja linka"));
      QCOMPARE(editor->nameEdit->text(), QString("Docs"));
      QCOMPARE(editor->destinationLabel->text(), QString("Katalog docelowy:"));
      editor->nameEdit->setText("Dokumenty");
      editor->accept();
    });
    QTest::mouseClick(Window->editLinkButton, Qt::LeftButton);
    QVERIFY(docs->IsModified && !docs->IsNew && !docs->IsDeleted);
    QCOMPARE(Window->linkList->topLevelItem(0)->text(0), QString("Dokumenty"));
    // The first move marks the downloaded link both deleted and new, for its old place and its new
    // one. The second has to keep that pair and just replace the location, since c:/elsewhere was
    // never uploaded.
    for (const char* location : {"c:/elsewhere", "c:/again"}) {
      WhenModal([location](QDialog* dialog) {
        qobject_cast<LinkDialog*>(dialog)->locationEdit->setText(location);
        dialog->accept();
      });
      QTest::mouseClick(Window->editLinkButton, Qt::LeftButton);
    }
    QVERIFY(docs->IsDeleted && docs->IsNew && !docs->IsModified);
    QCOMPARE(docs->Location, QString("c:/again"));
    QTest::mouseClick(Window->deleteLinkButton, Qt::LeftButton);
    QVERIFY(docs->IsDeleted && !docs->IsNew);  // only the deletion is left to send
    QCOMPARE(ServerModel->Links.size(), size_t(2));

    // Added with the folder buttons; deleted before any upload, it is simply gone.
    Prompts->Folders << "/" << "/srv/pub";
    // The choosers take the folders in the order of the clicks. "/" goes to the location and, with
    // the drive added and the closing slash dropped, becomes "C:"; "/srv/pub" goes to the
    // destination.
    WhenModal([](QDialog* dialog) {
      auto* editor = qobject_cast<LinkDialog*>(dialog);
      QCOMPARE(editor->windowTitle(), QString("Dodaj katalog wirtualny (mapowany)"));
      QCOMPARE(editor->destinationLabel->text(), QString("Katalog mapowany:"));
      QVERIFY(editor->activeCheck->isChecked() && editor->nameEdit->text().isEmpty());
      editor->nameEdit->setText("pub");
      QTest::mouseClick(editor->selectLocationButton, Qt::LeftButton);
      QTest::mouseClick(editor->selectDestinationButton, Qt::LeftButton);
      QCOMPARE(editor->locationEdit->text(), QString("C:"));
      QCOMPARE(editor->destinationEdit->text(), QString("C:/srv/pub"));
      editor->accept();
    });
    QTest::mouseClick(Window->addVirtPathButton, Qt::LeftButton);
    QCOMPARE(ServerModel->VirtPaths.size(), size_t(1));
    // Borrowed from the model and not used after the delete click below, which removes the entry
    // from VirtPaths.
    VirtPathNode* pub = ServerModel->VirtPaths[0].get();
    QVERIFY(pub->IsNew && pub->Active);
    QCOMPARE(pub->Location, QString("C:"));
    QCOMPARE(Window->virtPathList->topLevelItem(0)->text(2), QString("C:/srv/pub"));
    SelectRow(Window->virtPathList, 0);
    QTest::mouseClick(Window->deleteVirtPathButton, Qt::LeftButton);
    QVERIFY(ServerModel->VirtPaths.empty());
    QCOMPARE(Window->virtPathList->topLevelItemCount(), 0);

    // Cancelled: nothing changes.
    WhenModal([](QDialog* dialog) { dialog->reject(); });
    QTest::mouseClick(Window->addLinkButton, Qt::LeftButton);
    QCOMPARE(ServerModel->Links.size(), size_t(2));
  }

  void PickersFillTheirEditsAndMarkTheUser() {
    // An empty entry stands for a cancelled chooser.
    Prompts->Folders << "/var/log/vortan" << QString();
    QTest::mouseClick(Window->logFolderButton, Qt::LeftButton);
    QCOMPARE(Window->logFileEdit->text(), QString("C:/var/log/vortan"));
    QTest::mouseClick(Window->logFolderButton, Qt::LeftButton);  // cancelled
    QCOMPARE(Window->logFileEdit->text(), QString("C:/var/log/vortan"));

    Window->showUsersSection();
    Select(Window->userTree, "alice");
    Prompts->Folders << "/srv/ftp/alice";
    QTest::mouseClick(Window->selectStartPathButton, Qt::LeftButton);
    QCOMPARE(Window->startPathEdit->text(), QString("C:/srv/ftp/alice"));
    QVERIFY(User()->Modified);

    // The group picker lists every group, none preselected, and replaces the whole list.
    for (const bool pick : {true, false}) {
      // Choosing the start path, and then the first round, set the mark, so it is cleared to show
      // that accepting the picker sets it.
      User()->Modified = false;
      WhenModal([pick](QDialog* dialog) {
        auto* picker = qobject_cast<GroupPicker*>(dialog);
        QCOMPARE(picker->groupList->count(), 1);
        QCOMPARE(picker->groupList->item(0)->text(), QString("web"));
        QVERIFY(picker->groupList->selectedItems().isEmpty());
        if (pick) picker->groupList->item(0)->setSelected(true);
        dialog->accept();
      });
      QTest::mouseClick(Window->selectGroupsButton, Qt::LeftButton);
      // A '|' follows each chosen name. The second round accepts with nothing chosen, which
      // empties the list that the first one filled.
      QCOMPARE(Window->userGroupsEdit->text(), pick ? QString("web|") : QString());
      QVERIFY(User()->Modified);
    }
  }

  // Leaving a node stores its page in the record as a whole or not at all. The test leaves twice,
  // first with a limit that is not a number and then with a valid one.
  void AUserPageWithABadLimitKeepsItsNodeSelected() {
    Window->showUsersSection();
    Select(Window->userTree, "alice");
    QTest::keyClicks(Window->loginEdit, "2");
    Window->userMaxUsersEdit->setText("12x");
    Select(Window->userTree, "Użytkownicy");
    QCOMPARE(User()->Login, QString("alice"));  // nothing stored
    QVERIFY(User()->Modified);
    QCOMPARE(Window->userTree->selectedItems().size(), 1);
    QCOMPARE(Window->userTree->selectedItems().front()->text(0), QString("alice"));
    QCOMPARE(Window->loginEdit->text(), QString("alice2"));
    // One message: putting the selection back on alice must not try to store the page, and
    // complain, a second time.
    QCOMPARE(Prompts->Shown.size(), size_t(1));
    QVERIFY2(Prompts->Shown[0].Text.contains("Maksymalna ilość połączeń użytkownika"), qPrintable(Prompts->Shown[0].Text));
    Window->userMaxUsersEdit->setText("12");
    Select(Window->userTree, "Użytkownicy");
    QCOMPARE(User()->Login, QString("alice2"));
    QCOMPARE(User()->MaxUsers, 12);
    // Modified covers edits that are still on the page, so it goes off once the record holds them,
    // although nothing has been uploaded yet.
    QVERIFY(!User()->Modified);
  }
};

// Supplies main with a QApplication. The class is declared in a .cpp, so the moc output has to be
// included after it for Q_OBJECT to link.
QTEST_MAIN(EditsTest)
#include "edits_test.moc"
