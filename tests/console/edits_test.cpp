// The edit handlers: what each edit changes in the model or on its page, and the marks it
// leaves for the upload.
#include "FormGroupsSelect.h"
#include "FormLinkVirtPath.h"
#include "ImageLists.h"
#include "Show.h"
#include "TreeRecords.h"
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
  // Has to be called before the click that opens the dialog, because that click returns only once
  // the dialog is closed. The zero timer fires in the next event loop to run, and WaitUntil keeps
  // that loop going until the dialog is the active modal widget. QVERIFY returns from the lambda
  // alone, so answer is not called when no dialog appears in time.
  QTimer::singleShot(0, [answer] {
    QVERIFY(WaitUntil([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr; }));
    answer(qobject_cast<QDialog*>(QApplication::activeModalWidget()));
  });
}

}  // namespace

// Every test starts from the same downloaded model: three server masks, two links, one group "web"
// and one user "alice". Group() and User() take the first child under the root of each tree, which
// is the right record only while there is a single group and a single user.
class EditsTest : public ConsoleTestBase {
  Q_OBJECT

  GroupNode* Group() { return RecordOf<GroupNode>(Window->GNames->topLevelItem(0)->child(0)); }
  // Looked up again at each call instead of being kept, so it gives whatever record the tree item
  // carries at that moment.
  UserNode* User() { return RecordOf<UserNode>(Window->UNames->topLevelItem(0)->child(0)); }

private slots:
  void init() {
    // Start comes first because it provides the Daemon used below. Connect comes last because the
    // download runs in it, and a request that has no entry in the table by then gets silence.
    Start();
    Daemon->AnswerList("SOPT GET IPAccess ", {"1|1.1.1.1", "0|2.2.2.2", "1|3.3.3.3"});
    Daemon->AnswerList("SOPT GET Link ", {"1|Docs|c:/data|D:/Docs", "0|Old|c:/x|c:/y"});
    Daemon->Answer("GROUP COUNT", {"POSITIVE 1"});
    // The rights 145 are 128 + 16 + 1. The directory test toggles single bits of this number, so
    // changing it here changes the results expected there.
    Daemon->AnswerGroup(1, "web", {"1|10.0.0.*"}, {"145|c:/ftp/pub"});
    Daemon->Answer("USER COUNT", {"POSITIVE 1"});
    Daemon->AnswerUser(1, {{"Login", "alice"}, {"Groups", "web|"}}, {"1|10.0.0.*", "0|10.0.0.5"}, {"31|c:/ftp"});
    Connect();
  }
  void cleanup() { Stop(); }

  void EveryUserEditMarksItsRecordAndShowingMarksNothing() {
    struct Case {
      int Section;
      int Page;
      // Works on the window passed in and not on a captured one, so the table can be built from
      // lambdas without captures.
      std::function<void(TFMain&)> Edit;
      bool Modified;
      bool IPAccessModified;
    };
    // Keys, clicks and insert stand for the user, setText and setChecked for the program filling a
    // page, which must leave both marks alone. Selecting a mask row is enough to set
    // IPAccessModified, even though no mask changes. The last case types into a user edit while
    // page 5 is current and expects no mark, so the mark depends on the page as well as on the
    // edit.
    const Case cases[] = {
        {3, 5, [](TFMain& w) { QTest::keyClick(w.EGName, Qt::Key_X); }, true, false},
        {3, 5, [](TFMain& w) { w.EGName->selectAll(); QTest::keyClick(w.EGName, Qt::Key_Delete); }, true, false},
        {3, 5, [](TFMain& w) { w.EGName->setText("shown, not typed"); }, false, false},
        {3, 6, [](TFMain& w) { SelectRow(w.LVGIPAccess, 0); }, false, true},
        {4, 8, [](TFMain& w) { w.EUPassword->insert("pasted"); }, true, false},  // what a paste does
        {4, 8, [](TFMain& w) { QTest::keyClicks(w.EUPassword, "abc"); }, true, false},
        {4, 8, [](TFMain& w) { QTest::keyClick(w.EUMaxUsers, Qt::Key_Backspace); }, true, false},
        {4, 8, [](TFMain& w) { QTest::mouseClick(w.CBUDisabled, Qt::LeftButton, {}, QPoint(8, w.CBUDisabled->height() / 2)); }, true, false},
        {4, 8, [](TFMain& w) { QTest::keyClick(w.CBUHideHidden, Qt::Key_Space); }, true, false},
        {4, 8, [](TFMain& w) { w.CBULockInStartPath->setChecked(false); }, false, false},
        {4, 9, [](TFMain& w) { SelectRow(w.LVUIPAccess, 1); }, false, true},
        {4, 5, [](TFMain& w) { QTest::keyClick(w.EULogin, Qt::Key_X); }, false, false},  // not its page
    };
    for (const Case& c : cases) {
      // The cases share one group and one user, so the marks of the case before have to go.
      // Clearing them ahead of the section, node and page changes means that a mark set by merely
      // showing the record fails the case too.
      Group()->Modified = Group()->IPAccessModified = User()->Modified = User()->IPAccessModified = false;
      c.Section == 3 ? Window->TBGrupyClick() : Window->TBUzytkownicyClick();
      Select(c.Section == 3 ? Window->GNames : Window->UNames, c.Section == 3 ? "web" : "alice");
      Window->PCMain->setCurrentIndex(c.Page);
      c.Edit(*Window);
      const bool modified = c.Section == 3 ? Group()->Modified : User()->Modified;
      const bool ipModified = c.Section == 3 ? Group()->IPAccessModified : User()->IPAccessModified;
      // The position in the table, used as the failure message: 3 is the group mask selection. The
      // subtraction works only because c is a reference into the array; a copy would have an
      // unrelated address.
      const QByteArray which = QByteArray::number(&c - cases);
      QVERIFY2(modified == c.Modified, which);
      // Both marks are compared in every case, so an edit that sets the other mark as well is
      // caught.
      QVERIFY2(ipModified == c.IPAccessModified, which);
    }
  }

  void MasksAreAddedChangedMovedAndRemoved() {
    Window->PCMain->setCurrentIndex(TFMainForm::PageServerIPAccess);
    Window->EONewMask->setText("192.168.1.*");
    Window->RBOPrzyznaj->setChecked(true);
    // The new mask goes to the end of the list, its image 1 coming from the grant button, and the
    // edit is emptied for the next one.
    QTest::mouseClick(Window->BBOIPDodaj, Qt::LeftButton);
    QCOMPARE(Masks(Window->LVOIPAccess), (QStringList{"1|1.1.1.1", "0|2.2.2.2", "1|3.3.3.3", "1|192.168.1.*"}));
    QCOMPARE(Window->EONewMask->text(), QString());
    // Three parts instead of four: the mask is refused with a prompt, the list keeps its four rows
    // and the text stays in the edit to be corrected.
    Window->EONewMask->setText("1.2.3");
    QTest::mouseClick(Window->BBOIPDodaj, Qt::LeftButton);
    QCOMPARE(Prompts->Texts(), QStringList{"Maska IP: Niepoprawny format maski IP."});
    QCOMPARE(Window->EONewMask->text(), QString("1.2.3"));
    QCOMPARE(Window->LVOIPAccess->topLevelItemCount(), 4);

    // Two steps; another selection in between abandons the first.
    SelectRow(Window->LVOIPAccess, 1);
    QTest::mouseClick(Window->BBOIPZmien, Qt::LeftButton);
    QCOMPARE(Window->BBOIPZmien->text(), QString("Zaktualizuj"));
    QCOMPARE(Window->EONewMask->text(), QString("2.2.2.2"));
    QVERIFY(Window->RBOOdmow->isChecked());
    SelectRow(Window->LVOIPAccess, 0);
    QCOMPARE(Window->BBOIPZmien->text(), QString("Zmień"));
    QTest::mouseClick(Window->BBOIPZmien, Qt::LeftButton);
    Window->EONewMask->setText("9.9.9.*");
    Window->RBOOdmow->setChecked(true);
    QTest::mouseClick(Window->BBOIPZmien, Qt::LeftButton);
    QCOMPARE(Masks(Window->LVOIPAccess).front(), QString("0|9.9.9.*"));
    QCOMPARE(Window->BBOIPZmien->text(), QString("Zmień"));

    // Moves: not past either end; the moved mask stays selected.
    SelectRow(Window->LVOIPAccess, 0);
    QTest::mouseClick(Window->BBOIPUp, Qt::LeftButton);
    QCOMPARE(Masks(Window->LVOIPAccess).front(), QString("0|9.9.9.*"));
    // Rows 0 and 1 change places. The selection has to follow the mask and not the position, so
    // that repeated clicks carry the same mask on.
    QTest::mouseClick(Window->BBOIPDown, Qt::LeftButton);
    QCOMPARE(Masks(Window->LVOIPAccess).mid(0, 2), (QStringList{"0|2.2.2.2", "0|9.9.9.*"}));
    QCOMPARE(Window->LVOIPAccess->selectedItems().front()->text(0), QString("9.9.9.*"));
    // Row 3 is the last of four, so the move down must leave it there.
    SelectRow(Window->LVOIPAccess, 3);
    QTest::mouseClick(Window->BBOIPDown, Qt::LeftButton);
    QCOMPARE(Masks(Window->LVOIPAccess).back(), QString("1|192.168.1.*"));

    // A server mask goes for good; a group's goes back into its edit.
    QTest::mouseClick(Window->BBOIPUsun, Qt::LeftButton);
    // The row removed is 192.168.1.*, still selected from the move above.
    QCOMPARE(Window->LVOIPAccess->topLevelItemCount(), 3);
    QCOMPARE(Window->EONewMask->text(), QString());
    // The list and the model both hold three masks, but for different reasons: the list grew to
    // four and lost one, while the model still has the three that were downloaded.
    QVERIFY(ServerModel->IPAccess.size() == 3);  // the model waits for the upload

    Window->TBGrupyClick();
    Select(Window->GNames, "web");
    Window->PCMain->setCurrentIndex(TFMainForm::PageGroupIPAccess);
    SelectRow(Window->LVGIPAccess, 0);
    // Cleared after the row is selected, because the selection alone sets this mark. Only then
    // does the check at the end show that the removal sets it.
    Group()->IPAccessModified = false;
    QTest::mouseClick(Window->BBGIPUsun, Qt::LeftButton);
    QCOMPARE(Window->EGNewMask->text(), QString("10.0.0.*"));
    QVERIFY(Window->RBGPrzyznaj->isChecked());
    QCOMPARE(Window->LVGIPAccess->topLevelItemCount(), 0);
    QVERIFY(Group()->IPAccessModified);
  }

  void DirectoryRulesAreAddedToggledAndRemoved() {
    Window->TBGrupyClick();
    Select(Window->GNames, "web");
    Window->PCMain->setCurrentIndex(TFMainForm::PageGroupDirAccess);
    // With no directory in the edit nothing is added, and the prompt asks for one.
    QTest::mouseClick(Window->BBGDirDodaj, Qt::LeftButton);
    QCOMPARE(Prompts->Texts(), QStringList{"Katalog: Musisz wybrać katalog."});

    Prompts->Folders << "/srv/ftp/new/";
    QTest::mouseClick(Window->SBGSelectDir, Qt::LeftButton);
    // The chosen path gets the drive in front and loses its trailing slash: "/srv/ftp/new/"
    // becomes "C:/srv/ftp/new".
    QCOMPARE(Window->EGNewDir->text(), QString("C:/srv/ftp/new"));
    QTest::mouseClick(Window->BBGDirDodaj, Qt::LeftButton);
    QCOMPARE(Group()->DirAccess.size(), size_t(2));
    // A reference into the group's own list, good only until the rule is removed below. It is not
    // used after that.
    DirAccessNode& added = Group()->DirAccess.back();
    QVERIFY(added.IsNew && !added.IsModified);
    QCOMPARE(added.Rights, 145);
    QCOMPARE(added.Path, QString("C:/srv/ftp/new"));
    QCOMPARE(Window->EGNewDir->text(), QString());

    // Toggling: the read right of the new rule, then a right of the stored one.
    QTreeWidgetItem* newRow = Window->LVGDirAccess->topLevelItem(1);
    // Column n toggles bit n - 1. Column 1 is bit 0, so 145 becomes 144. The rule is new, and a
    // changed right does not add IsModified to IsNew.
    Window->LVGDirAccessDblClick(newRow, 1);
    QCOMPARE(added.Rights, 144);
    QVERIFY(!added.IsModified);
    // Only columns 1 to 8 hold rights. Column 0 and column 9 lie just outside and must change
    // nothing.
    Window->LVGDirAccessDblClick(newRow, 0);  // the path column
    Window->LVGDirAccessDblClick(newRow, 9);  // right of the last right
    QCOMPARE(added.Rights, 144);
    DirAccessNode& stored = Group()->DirAccess.front();
    // Column 2 is bit 1, so 145 becomes 147. This rule came from the daemon, so the change has to
    // be marked.
    Window->LVGDirAccessDblClick(Window->LVGDirAccess->topLevelItem(0), 2);
    QCOMPARE(stored.Rights, 147);
    QVERIFY(stored.IsModified);

    // "Popraw/Usuń": a new rule goes entirely, a stored one stays marked; the path comes back.
    SelectRow(Window->LVGDirAccess, 1);
    // The new rule leaves the model at once. The stored one, removed next, stays in it with
    // IsDeleted, and its IsModified is dropped because the deletion replaces the change.
    QTest::mouseClick(Window->BBGDirUsun, Qt::LeftButton);
    QCOMPARE(Group()->DirAccess.size(), size_t(1));
    QCOMPARE(Window->EGNewDir->text(), QString("C:/srv/ftp/new"));
    // Row 0 is the stored rule, the only row left. The reference stored is still good, since only
    // the last element was taken out of the list.
    SelectRow(Window->LVGDirAccess, 0);
    QTest::mouseClick(Window->BBGDirUsun, Qt::LeftButton);
    QCOMPARE(Group()->DirAccess.size(), size_t(1));
    QVERIFY(stored.IsDeleted && !stored.IsModified);
    QCOMPARE(Window->LVGDirAccess->topLevelItemCount(), 0);
    // Shown again, a rule marked deleted stays hidden.
    Select(Window->GNames, "Grupy");
    // Going through the root makes the page fill again from the record, which still holds the
    // deleted rule.
    Select(Window->GNames, "web");
    QCOMPARE(Window->LVGDirAccess->topLevelItemCount(), 0);
  }

  void LinksAreAddedEditedAndDeletedThroughTheirDialog() {
    // The pointer can be kept through the whole test: the model holds its links by pointer, and a
    // link that came from the daemon is only marked when deleted, not removed.
    LinkNode* docs = ServerModel->Links[0].get();
    // An edit that keeps the location is a SET; one that moves it a replacement.
    SelectRow(Window->LVLinks, 0);
    WhenModal([](QDialog* dialog) {
      auto* editor = qobject_cast<TFLinkVirtPath*>(dialog);
      QCOMPARE(editor->windowTitle(), QString("Edycja linka"));
      QCOMPARE(editor->EName->text(), QString("Docs"));
      QCOMPARE(editor->LDestination->text(), QString("Katalog docelowy:"));
      editor->EName->setText("Dokumenty");
      editor->accept();
    });
    // Returns after the answer above has closed the dialog, so the results can be checked right
    // away.
    QTest::mouseClick(Window->BBEditLink, Qt::LeftButton);
    // Only the name changed, so the link keeps its identity and gets IsModified alone.
    QVERIFY(docs->IsModified && !docs->IsNew && !docs->IsDeleted);
    QCOMPARE(Window->LVLinks->topLevelItem(0)->text(0), QString("Dokumenty"));
    // The link is moved twice. The first move turns the change into a deletion plus a new link;
    // the second must keep that pair of marks and only replace the new location.
    for (const char* location : {"c:/elsewhere", "c:/again"}) {
      WhenModal([location](QDialog* dialog) {
        qobject_cast<TFLinkVirtPath*>(dialog)->ELocation->setText(location);
        dialog->accept();
      });
      QTest::mouseClick(Window->BBEditLink, Qt::LeftButton);
    }
    QVERIFY(docs->IsDeleted && docs->IsNew && !docs->IsModified);
    QCOMPARE(docs->Location, QString("c:/again"));
    // Deleting the replaced link takes back its new half. The old one still has to be deleted at
    // the daemon, so the entry stays in the model.
    QTest::mouseClick(Window->BBDeleteLink, Qt::LeftButton);
    QVERIFY(docs->IsDeleted && !docs->IsNew);  // only the deletion is left to send
    QCOMPARE(ServerModel->Links.size(), size_t(2));

    // Added with the folder buttons; deleted before any upload, it is simply gone.
    Prompts->Folders << "/" << "/srv/pub";
    // The two folders are handed out in the order the buttons are clicked, so the location gets
    // "/" and the destination "/srv/pub".
    WhenModal([](QDialog* dialog) {
      auto* editor = qobject_cast<TFLinkVirtPath*>(dialog);
      QCOMPARE(editor->windowTitle(), QString("Dodaj katalog wirtualny (mapowany)"));
      QCOMPARE(editor->LDestination->text(), QString("Katalog mapowany:"));
      QVERIFY(editor->CBActive->isChecked() && editor->EName->text().isEmpty());
      editor->EName->setText("pub");
      QTest::mouseClick(editor->BBSelectLocation, Qt::LeftButton);
      QTest::mouseClick(editor->BBSelectDestination, Qt::LeftButton);
      // The root folder is the shortest case: with the drive in front and the trailing slash gone,
      // "/" leaves just "C:".
      QCOMPARE(editor->ELocation->text(), QString("C:"));
      QCOMPARE(editor->EDestination->text(), QString("C:/srv/pub"));
      editor->accept();
    });
    QTest::mouseClick(Window->BBAddVirtPath, Qt::LeftButton);
    QCOMPARE(ServerModel->VirtPaths.size(), size_t(1));
    // Owned by the model and gone after the deletion below, so it is read only before it.
    VirtPathNode* pub = ServerModel->VirtPaths[0].get();
    QVERIFY(pub->IsNew && pub->Active);
    QCOMPARE(pub->Location, QString("C:"));
    QCOMPARE(Window->LVVirtPaths->topLevelItem(0)->text(2), QString("C:/srv/pub"));
    SelectRow(Window->LVVirtPaths, 0);
    QTest::mouseClick(Window->BBDeleteVirtPath, Qt::LeftButton);
    QVERIFY(ServerModel->VirtPaths.empty());
    QCOMPARE(Window->LVVirtPaths->topLevelItemCount(), 0);

    // Cancelled: nothing changes.
    WhenModal([](QDialog* dialog) { dialog->reject(); });
    // Still two links, the one marked deleted being counted too.
    QTest::mouseClick(Window->BBAddLink, Qt::LeftButton);
    QCOMPARE(ServerModel->Links.size(), size_t(2));
  }

  void PickersFillTheirEditsAndMarkTheUser() {
    // Two answers for two clicks; the null string stands for a cancelled picker, which must leave
    // the edit as it was.
    Prompts->Folders << "/var/log/vortan" << QString();
    QTest::mouseClick(Window->SBSLogDir, Qt::LeftButton);
    QCOMPARE(Window->ESLogFile->text(), QString("C:/var/log/vortan"));
    QTest::mouseClick(Window->SBSLogDir, Qt::LeftButton);  // cancelled
    QCOMPARE(Window->ESLogFile->text(), QString("C:/var/log/vortan"));

    Window->TBUzytkownicyClick();
    Select(Window->UNames, "alice");
    Prompts->Folders << "/srv/ftp/alice";
    QTest::mouseClick(Window->BBUSelectStartPath, Qt::LeftButton);
    QCOMPARE(Window->EUStartPath->text(), QString("C:/srv/ftp/alice"));
    // The path was put in by the picker and not typed, so the picker has to set the mark itself.
    QVERIFY(User()->Modified);

    // The group picker lists every group, none preselected, and replaces the whole list.
    for (const bool pick : {true, false}) {
      // The first round chooses "web", the second chooses nothing. In the second the user already
      // belongs to "web", yet the list must open with nothing selected, and accepting it empties
      // the membership. The mark is cleared each time because the round before has set it.
      User()->Modified = false;
      WhenModal([pick](QDialog* dialog) {
        auto* picker = qobject_cast<TFGroupsSelect*>(dialog);
        QCOMPARE(picker->UGroups->count(), 1);
        QCOMPARE(picker->UGroups->item(0)->text(), QString("web"));
        QVERIFY(picker->UGroups->selectedItems().isEmpty());
        if (pick) picker->UGroups->item(0)->setSelected(true);
        dialog->accept();
      });
      QTest::mouseClick(Window->BBUSelectGroups, Qt::LeftButton);
      // Each chosen name is followed by a '|', the last one included, so one group gives "web|".
      QCOMPARE(Window->EUGroups->text(), pick ? QString("web|") : QString());
      QVERIFY(User()->Modified);
    }
  }

  void AUserPageWithABadLimitKeepsItsNodeSelected() {
    Window->TBUzytkownicyClick();
    Select(Window->UNames, "alice");
    // Typed, so that the user is marked; setText left the cursor at the end, so the login becomes
    // "alice2".
    QTest::keyClicks(Window->EULogin, "2");
    Window->EUMaxUsers->setText("12x");
    // Leaving the page tries to store it. "12x" is not a number, so the whole page is held back,
    // the valid login included, and the selection returns to alice with the typed text intact.
    Select(Window->UNames, "Użytkownicy");
    QCOMPARE(User()->Login, QString("alice"));  // nothing stored
    QVERIFY(User()->Modified);
    QCOMPARE(Window->UNames->selectedItems().size(), 1);
    QCOMPARE(Window->UNames->selectedItems().front()->text(0), QString("alice"));
    QCOMPARE(Window->EULogin->text(), QString("alice2"));
    // Exactly one prompt: putting the selection back must not start a second attempt to store the
    // page.
    QCOMPARE(Prompts->Shown.size(), size_t(1));
    QVERIFY2(Prompts->Shown[0].Text.contains("Maksymalna ilość połączeń użytkownika"), qPrintable(Prompts->Shown[0].Text));
    Window->EUMaxUsers->setText("12");
    Select(Window->UNames, "Użytkownicy");
    QCOMPARE(User()->Login, QString("alice2"));
    QCOMPARE(User()->MaxUsers, 12);
    // Modified covers what is on the page and not yet in the record, so it is cleared once login
    // and limit are both stored.
    QVERIFY(!User()->Modified);
  }
};

// Supplies main with the application object the widgets need. The include after it belongs at the
// end, since the generated code needs the complete class.
QTEST_MAIN(EditsTest)
#include "edits_test.moc"
