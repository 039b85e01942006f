/*
 * Decides which tabs, panels, buttons and menu entries the main window offers, given a connection
 * flag or a section number. A table maps each section to its button and page range; SelectSection
 * applies it, then sets the names panel and save buttons, while SetConnectedState first returns to
 * section 1 and then switches the controls. No state is kept here: the form passed in holds it
 * all.
 */
#include "Vclconnected.h"

#include "MainForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <initializer_list>

namespace {

struct Section {
  // A pointer to member, so the table can be constant and is bound to a form only when used.
  QToolButton* TFMainForm::*Button;
  int FirstPage;
  int LastPage;
  bool SetsActivePage;  // the activity page becomes active by being the only one shown
};

// Ordered by section number, since the lookup is Sections[section - 1]: section 3 reads entry 2,
// the groups. Page ranges include both ends.
constexpr Section Sections[] = {
    {&TFMainForm::TBUstawienia, TFMainForm::PageServerMain, TFMainForm::PageServerIPAccess, true},
    {&TFMainForm::TBAktywnosc, TFMainForm::PageActivity, TFMainForm::PageActivity, false},
    {&TFMainForm::TBGrupy, TFMainForm::PageGroupMain, TFMainForm::PageGroupDirAccess, true},
    {&TFMainForm::TBUzytkownicy, TFMainForm::PageUserMain, TFMainForm::PageUserDirAccess, true},
};

// The group and user pages show one node's record; the root or no node leaves nothing to show.
bool OneRecordSelected(const QTreeWidget* tree) {
  const QList<QTreeWidgetItem*> selected = tree->selectedItems();
  // The size test comes first because front() must not be called on an empty list.
  return selected.size() == 1 && selected.front() != tree->topLevelItem(0);
}

void ClearGroupPage(TFMainForm& f) { f.EGName->clear(); }

void ClearUserPage(TFMainForm& f) {
  for (QLineEdit* edit : {f.EULogin, f.EUPassword, f.EUStartPath, f.EUGroups, f.EUMaxUsers, f.EUMaxUsersPerIP,
                          f.EUMaxDownSpeed, f.EUMaxUpSpeed, f.EUSessionTimeOut, f.EUIdleTimeOut})
    edit->clear();
  for (QCheckBox* box : {f.CBULockInStartPath, f.CBUDisabled, f.CBUHideHidden, f.CBULoginCaseSensitive})
    box->setChecked(false);
}

}  // namespace

void ShowNamesPanel(TFMainForm& f, bool visible) {
  // The splitter's handle follows the panel: QSplitter hides the handle of its first visible child.
  f.PLeft->setVisible(visible);
}

void ShowSaveButtons(TFMainForm& f, bool visible) { f.PBottom->setVisible(visible); }

void ShowSectionPages(TFMainForm& f, short section) {
  if (section < 1 || section > 4) return;
  const Section& s = Sections[section - 1];
  (f.*s.Button)->setChecked(true);
  // In page order, so that hiding the active page hands the selection on to a page of the section.
  for (int page = 0; page < f.PCMain->count(); ++page)
    f.PCMain->setTabVisible(page, page >= s.FirstPage && page <= s.LastPage);
  // Entering the section lands on its first page, even if another of its pages was already active.
  if (s.SetsActivePage) f.PCMain->setCurrentIndex(s.FirstPage);

  switch (section) {
    case 3: {
      const bool shown = OneRecordSelected(f.GNames);
      // Without exactly one record the page is emptied and locked, so no values of an earlier
      // selection remain to be edited.
      f.PRight->setEnabled(shown);
      if (!shown) ClearGroupPage(f);
      f.GNames->show();
      f.UNames->hide();
      break;
    }
    case 4: {
      const bool shown = OneRecordSelected(f.UNames);
      f.PRight->setEnabled(shown);
      if (!shown) ClearUserPage(f);
      f.UNames->show();
      f.GNames->hide();
      break;
    }
    default:
      // Undoes the lock that a group or user section without a selected record may have left.
      f.PRight->setEnabled(true);
  }
}

// Section 2 hides both the names panel and the save buttons, section 1 hides only the panel, and 3
// and 4 show both.
void SelectSection(TFMainForm& f, int section) {
  ShowSectionPages(f, short(section));
  ShowNamesPanel(f, section > 2);
  ShowSaveButtons(f, section != 2);
}

void SetConnectedState(TFMainForm& f, bool connected) {
  // The same layout as SelectSection(f, 1), applied on connecting and disconnecting alike.
  ShowNamesPanel(f, false);
  ShowSectionPages(f, 1);
  ShowSaveButtons(f, true);

  // The list type is spelled out because the controls are of different classes, from which no
  // common element type can be deduced.
  for (QWidget* control : std::initializer_list<QWidget*>{
           f.TBUstawienia, f.TBAktywnosc, f.TBGrupy, f.TBUzytkownicy, f.TBRozlacz, f.TBZapiszdopamieci,
           f.TBZapisztrwale, f.TBAddGroup, f.TBDelGroup, f.TBAddUser, f.TBDelUser, f.PCMain, f.BBZapiszdopamieci,
           f.BBZapisztrwale, f.ESServerName, f.ESIP, f.ESPort, f.CBSAutoStart, f.CBSLogEnabled, f.CBSLogInfo0,
           f.CBSLogInfo1, f.CBSLogInfo2, f.CBSLogInfo3, f.CBSLogRotation})
    control->setEnabled(connected);
  for (QAction* entry : {f.MIRozlacz, f.MIZapiszdopamieci, f.MIZapisztrwale, f.MIInstalujusluge, f.MIUstawienia,
                         f.MIAktywnosc, f.MIGrupy, f.MIUzytkownicy, f.MIDodajgrupe, f.MIUsungrupe,
                         f.MIDodajuzytkownika, f.MIUsunuzytkownika})
    entry->setEnabled(connected);
  // Connecting is the one action offered the other way round, only while disconnected.
  f.TBPolacz->setEnabled(!connected);
  f.MIPolacz->setEnabled(!connected);
  f.ISState->setVisible(connected);

  // Connected, the server-state controls wait for the daemon's first report of its state.
  if (connected) return;
  for (int panel = 0; panel < 3; ++panel) f.StatusPanel[panel]->clear();
  // These are missing from the lists above, so this function only ever disables them.
  for (QWidget* control : std::initializer_list<QWidget*>{f.BBSStart, f.BBSOnline, f.SBSStopAfterLogoff,
                                                          f.SBSStopAfterTransfers})
    control->setEnabled(false);
  for (QAction* entry : {f.MIStart, f.MIOnline, f.MIStopAfterLogoff, f.MIStopAfterTransfers}) entry->setEnabled(false);
  f.ESServerName->clear();
  f.ESIP->clear();
  f.ESPort->clear();
  f.LSOpis->clear();
  f.CBSAutoStart->setChecked(false);
  f.SBConnsInform->setText(QStringLiteral("Informuj"));
}
