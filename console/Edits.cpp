// The window's edit handlers: they change the model or the pages, never the daemon, and leave
// the marks that tell the upload what to send.
#include "FolderPaths.h"
#include "FormGroupsSelect.h"
#include "FormLinkVirtPath.h"
#include "ImageLists.h"
#include "Main.h"
#include "Prompts.h"
#include "Show.h"
#include "TreeRecords.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// These captions are also state: BBOIPZmienClick compares the button's text with ChangeCaption to
// tell whether a press starts a change or finishes it.
const QString ChangeCaption = QStringLiteral("Zmień");
const QString UpdateCaption = QStringLiteral("Zaktualizuj");
// 145 is 128 + 16 + 1, so bits 7, 4 and 0, which stand in columns 8, 5 and 1 of the rule list.
constexpr uint16_t NewRuleRights = 145;  // read, list, inherit

// The controls of one of the three IP mask pages.
struct MaskPage {
  QTreeWidget* List;
  QLineEdit* Edit;
  QRadioButton* Allow;
  QRadioButton* Deny;
  QPushButton* Change;
  int Page;
};

// The page of the control that fired, by its name's page letter (O server, G group, U user).
std::optional<MaskPage> MaskPageOf(TFMainForm& f, const QObject* sender) {
  const QString name = sender ? sender->objectName() : QString();
  const QList<MaskPage> pages{
      {f.LVOIPAccess, f.EONewMask, f.RBOPrzyznaj, f.RBOOdmow, f.BBOIPZmien, TFMainForm::PageServerIPAccess},
      {f.LVGIPAccess, f.EGNewMask, f.RBGPrzyznaj, f.RBGOdmow, f.BBGIPZmien, TFMainForm::PageGroupIPAccess},
      {f.LVUIPAccess, f.EUNewMask, f.RBUPrzyznaj, f.RBUOdmow, f.BBUIPZmien, TFMainForm::PageUserIPAccess}};
  // Row i must name the controls of pages[i], in the order server, group, user. A null sender
  // yields an empty name, which is in no row, so the caller gets nothing.
  const QList<QStringList> names{{"BBOIPDodaj", "BBOIPZmien", "BBOIPUp", "BBOIPDown", "BBOIPUsun", "LVOIPAccess"},
                                 {"BBGIPDodaj", "BBGIPZmien", "BBGIPUp", "BBGIPDown", "BBGIPUsun", "LVGIPAccess"},
                                 {"BBUIPDodaj", "BBUIPZmien", "BBUIPUp", "BBUIPDown", "BBUIPUsun", "LVUIPAccess"}};
  for (int i = 0; i < pages.size(); ++i) {
    if (names[i].contains(name)) return pages[i];
  }
  return std::nullopt;
}

// While a page shows its masks, the tick image is what records whether a mask admits; the handlers
// here keep no other flag for it.
bool Admits(const QTreeWidgetItem* item) { return item->data(0, ImageIndexRole).toInt() == ImageLists::ViewTick; }

QTreeWidgetItem* OnlySelected(QTreeWidget* list) {
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  return selected.size() == 1 ? selected.front() : nullptr;
}

bool InvalidMask(QWidget* parent, const QString& mask) {
  if (IsValidIPMask(mask)) return false;
  CurrentPrompts().Message(parent, QStringLiteral("Maska IP"), QStringLiteral("Niepoprawny format maski IP."),
                           PromptIcon::Error);
  return true;
}

// Removes a link or virtual path in the console: one the daemon never had goes at once, any
// other stays, marked, until the upload's DEL is confirmed.
template <typename Mapping>
void DeleteMapping(std::vector<std::unique_ptr<Mapping>>& list, Mapping* node) {
  // IsNew together with IsDeleted is a replacement made by TakeMappingEdit: the daemon still holds
  // the old entry, so it may not simply vanish here.
  if (node->IsNew && !node->IsDeleted) {
    // This frees the mapping, so node dangles afterwards, and so does the pointer in its list
    // item, which the caller deletes next.
    std::erase_if(list, [&](const std::unique_ptr<Mapping>& entry) { return entry.get() == node; });
    return;
  }
  node->IsDeleted = true;
  node->IsNew = false;
  node->IsModified = false;
}

// Takes the dialog's values into a link or virtual path; a changed location on the daemon's
// entry makes it a replacement: deleted where it is, added anew.
template <typename Mapping>
void TakeMappingEdit(TFLinkVirtPath& dialog, Mapping& node, bool added) {
  // An entry that is already new, a replacement included, needs no further mark: it is to be added
  // with whatever values it holds by then.
  if (!added && !node.IsNew) {
    // The old location has to be compared before the assignments below overwrite it. Index is left
    // alone, so the entry's position on the daemon stays known.
    if (dialog.ELocation->text() != node.Location) {
      node.IsDeleted = true;
      node.IsNew = true;
      node.IsModified = false;
    } else {
      node.IsModified = true;
    }
  }
  node.Active = dialog.CBActive->isChecked();
  node.Name = dialog.EName->text();
  node.Location = dialog.ELocation->text();
  node.Destination = dialog.EDestination->text();
}

}  // namespace

// A click handler may serve buttons on several pages and tells from the sender's object name which
// one fired, so a control that is renamed must be renamed in the handlers and in MaskPageOf too.
void TFMain::ConnectEdits() {
  for (QPushButton* button : {BBOIPDodaj, BBGIPDodaj, BBUIPDodaj})
    connect(button, &QPushButton::clicked, this, &TFMain::BBOIPDodajClick);
  for (QPushButton* button : {BBOIPZmien, BBGIPZmien, BBUIPZmien})
    connect(button, &QPushButton::clicked, this, &TFMain::BBOIPZmienClick);
  for (QPushButton* button : {BBOIPUp, BBGIPUp, BBUIPUp})
    connect(button, &QPushButton::clicked, this, &TFMain::BBOIPUpClick);
  for (QPushButton* button : {BBOIPDown, BBGIPDown, BBUIPDown})
    connect(button, &QPushButton::clicked, this, &TFMain::BBOIPDownClick);
  for (QPushButton* button : {BBOIPUsun, BBDeleteLink, BBDeleteVirtPath, BBGIPUsun, BBUIPUsun, BBGDirUsun, BBUDirUsun})
    connect(button, &QPushButton::clicked, this, &TFMain::BBOIPUsunClick);
  for (QTreeWidget* list : {LVOIPAccess, LVGIPAccess, LVUIPAccess}) {
    connect(list, &QTreeWidget::itemSelectionChanged, this, &TFMain::LVOIPAccessChange);
    list->installEventFilter(this);
  }
  for (QPushButton* button : {BBGDirDodaj, BBUDirDodaj})
    connect(button, &QPushButton::clicked, this, &TFMain::BBGDirDodajClick);
  for (QTreeWidget* list : {LVGDirAccess, LVUDirAccess})
    connect(list, &QTreeWidget::itemDoubleClicked, this, &TFMain::LVGDirAccessDblClick);
  for (QPushButton* button : {BBAddLink, BBAddVirtPath, BBEditLink, BBEditVirtPath})
    connect(button, &QPushButton::clicked, this, &TFMain::BBAddLinkClick);
  for (QToolButton* button : {SBSLogDir, SBGSelectDir, SBUSelectDir})
    connect(button, &QToolButton::clicked, this, &TFMain::SBGSelectDirClick);
  connect(BBUSelectStartPath, &QPushButton::clicked, this, &TFMain::SBGSelectDirClick);
  connect(BBUSelectGroups, &QPushButton::clicked, this, &TFMain::BBUSelectGroupsClick);
  // Marks follow every edit the administrator makes, typed, pasted or cut, but none that the
  // console makes itself while it shows a record.
  for (QLineEdit* edit : {EGName, EULogin, EUPassword, EUMaxUsers, EUMaxUsersPerIP, EUMaxDownSpeed, EUMaxUpSpeed,
                          EUSessionTimeOut, EUIdleTimeOut})
    connect(edit, &QLineEdit::textEdited, this, &TFMain::ESServerNameKeyPress);
  // Like textEdited above, clicked is not emitted when code sets the value, for example through
  // setChecked.
  for (QCheckBox* box : {CBULockInStartPath, CBUHideHidden, CBUDisabled, CBULoginCaseSensitive})
    connect(box, &QCheckBox::clicked, this, &TFMain::CBSAutoStartMouseUp);
  FGroupsSelect->GroupNames = [this] {
    QStringList names;
    QTreeWidgetItem* root = GNames->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
    return names;
  };
}

// Gives the shown group only while Open is set and the given page is in front, so an edit can mark
// a record just from the page it belongs to. The result may be null even then, when no group is
// shown.
GroupNode* TFMain::EditedGroup(int page) const {
  if (!Open || PCMain->currentIndex() != page) return nullptr;
  return ShownGroup;
}

UserNode* TFMain::EditedUser(int page) const {
  if (!Open || PCMain->currentIndex() != page) return nullptr;
  return ShownUser;
}

void TFMain::ESServerNameKeyPress() {
  if (GroupNode* group = EditedGroup(PageGroupMain)) group->Modified = true;
  if (UserNode* user = EditedUser(PageUserMain)) user->Modified = true;
}

void TFMain::CBSAutoStartMouseUp() { ESServerNameKeyPress(); }

// Puts the mask into the page's list and not into the model; on a group's or user's page,
// IPAccessModified is what reports the edit.
void TFMain::BBOIPDodajClick() {
  const auto page = MaskPageOf(*this, sender());
  if (!page) return;
  const QString mask = page->Edit->text();
  if (InvalidMask(this, mask)) return;
  ShowMaskItem(new QTreeWidgetItem(page->List), mask, page->Allow->isChecked());
  page->Edit->clear();
  LVOIPAccessChange();
}

// Works in two presses. The first copies the selected mask into the edit and sets the caption to
// UpdateCaption; the second checks the text and writes it into the selected row. A selection
// change or a return to the list in between resets the caption, and the next press starts over.
void TFMain::BBOIPZmienClick() {
  const auto page = MaskPageOf(*this, sender());
  if (!page) return;
  QTreeWidgetItem* item = OnlySelected(page->List);
  if (!item) return;
  if (page->Change->text() == ChangeCaption) {
    page->Edit->setText(item->text(0));
    (Admits(item) ? page->Allow : page->Deny)->setChecked(true);
    page->Change->setText(UpdateCaption);
    page->Edit->setFocus();
    return;
  }
  const QString mask = page->Edit->text();
  if (InvalidMask(this, mask)) return;
  ShowMaskItem(item, mask, page->Allow->isChecked());
  page->Edit->clear();
  page->List->setFocus();
  page->Change->setText(ChangeCaption);
  LVOIPAccessChange();
}

void TFMain::BBOIPUpClick() { MoveMask(-1); }
void TFMain::BBOIPDownClick() { MoveMask(+1); }

void TFMain::MoveMask(int step) {
  const auto page = MaskPageOf(*this, sender());
  if (!page) return;
  QTreeWidgetItem* item = OnlySelected(page->List);
  if (!item) return;
  const int from = page->List->indexOfTopLevelItem(item);
  const int to = from + step;
  // The first row cannot go up nor the last one down: with 3 rows, moving row 2 by +1 gives 3 and
  // returns.
  if (to < 0 || to >= page->List->topLevelItemCount()) return;
  // The row is taken out first, so the target counts in the shortened list: A B C with A moved to
  // 1 becomes B C, then B A C.
  page->List->takeTopLevelItem(from);
  page->List->insertTopLevelItem(to, item);
  // Selecting the moved row again lets the next press of the button move the same mask further.
  page->List->clearSelection();
  item->setSelected(true);
  page->List->setCurrentItem(item);
  LVOIPAccessChange();
}

void TFMain::BBOIPUsunClick() {
  const QString name = sender() ? sender()->objectName() : QString();
  if (name == "BBOIPUsun") {
    // Deleting a QTreeWidgetItem also removes it from its list, and deleting null does nothing, so
    // a missing selection needs no test.
    delete OnlySelected(LVOIPAccess);
  } else if (name == "BBGIPUsun" || name == "BBUIPUsun") {
    // A removed mask goes back into the edit, to be corrected and added again.
    const auto page = MaskPageOf(*this, sender());
    QTreeWidgetItem* item = OnlySelected(page->List);
    if (!item) return;
    page->Edit->setText(item->text(0));
    page->Allow->setChecked(Admits(item));
    page->Deny->setChecked(!Admits(item));
    delete item;
    LVOIPAccessChange();
  } else if (name == "BBDeleteLink" || name == "BBDeleteVirtPath") {
    QTreeWidget* list = name == "BBDeleteLink" ? LVLinks : LVVirtPaths;
    QTreeWidgetItem* item = OnlySelected(list);
    if (!item || !ServerModel) return;
    if (name == "BBDeleteLink") {
      DeleteMapping(ServerModel->Links, EntryOf<LinkNode>(item));
    } else {
      DeleteMapping(ServerModel->VirtPaths, EntryOf<VirtPathNode>(item));
    }
    // The row goes in either case: DeleteMapping may have freed the mapping it points to, while a
    // marked one stays in the model out of sight.
    delete item;
  } else if (name == "BBGDirUsun" || name == "BBUDirUsun") {
    const bool group = name == "BBGDirUsun";
    QTreeWidget* list = group ? LVGDirAccess : LVUDirAccess;
    DirAccessList* rules = group ? (ShownGroup ? &ShownGroup->DirAccess : nullptr)
                                 : (ShownUser ? &ShownUser->DirAccess : nullptr);
    QTreeWidgetItem* item = OnlySelected(list);
    if (!item || !rules) return;
    DirAccessNode* rule = EntryOf<DirAccessNode>(item);
    (group ? EGNewDir : EUNewDir)->setText(item->text(0));
    delete item;
    if (rule->IsNew) {
      // Compared by address, since two rules may hold the same path and rights. A rule that is not
      // new is marked below instead, as the daemon still has it.
      rules->remove_if([&](const DirAccessNode& entry) { return &entry == rule; });
    } else {
      rule->IsDeleted = true;
      rule->IsModified = false;
    }
  }
}

// Any change of a page's IP list, its selection included, ends a half-done change and, on a
// group's or user's page, marks the list edited.
void TFMain::LVOIPAccessChange() {
  if (!Open) return;
  const int page = PCMain->currentIndex();
  for (QPushButton* change : {BBOIPZmien, BBGIPZmien, BBUIPZmien}) {
    const auto mask = MaskPageOf(*this, change);
    if (mask && mask->Page == page) change->setText(ChangeCaption);
  }
  if (GroupNode* group = EditedGroup(PageGroupIPAccess)) group->IPAccessModified = true;
  if (UserNode* user = EditedUser(PageUserIPAccess)) user->IPAccessModified = true;
}

// Going back to the list gives up a half-done change, but nothing has been edited by that, so
// IPAccessModified is not set as LVOIPAccessChange would.
void TFMain::LVOIPAccessEnter(QObject* list) {
  const auto page = MaskPageOf(*this, list);
  if (Open && page && page->Page == PCMain->currentIndex()) page->Change->setText(ChangeCaption);
}

bool TFMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) LVOIPAccessEnter(watched);
  return TFMainForm::eventFilter(watched, event);
}

void TFMain::BBGDirDodajClick() {
  const bool group = sender() && sender()->objectName() == "BBGDirDodaj";
  QLineEdit* edit = group ? EGNewDir : EUNewDir;
  if (edit->text().isEmpty()) {
    CurrentPrompts().Message(this, QStringLiteral("Katalog"), QStringLiteral("Musisz wybrać katalog."),
                             PromptIcon::Error);
    return;
  }
  DirAccessList* rules = group ? (ShownGroup ? &ShownGroup->DirAccess : nullptr)
                               : (ShownUser ? &ShownUser->DirAccess : nullptr);
  if (!rules) return;
  // A std::list never moves its elements, so the address stored in the item below stays valid as
  // more rules are added.
  DirAccessNode& rule = rules->emplace_back();
  rule.Path = edit->text();
  rule.Rights = NewRuleRights;
  rule.IsNew = true;
  auto* item = new QTreeWidgetItem(group ? LVGDirAccess : LVUDirAccess, {rule.Path});
  item->setData(0, EntryRole, QVariant::fromValue(static_cast<void*>(&rule)));
  ShowRightsItem(item, rule.Rights);
  edit->clear();
}

// The eight columns after the path are the rights, bit 0 (read) first.
void TFMain::LVGDirAccessDblClick(QTreeWidgetItem* item, int column) {
  if (!item || column < 1 || column > 8) return;
  DirAccessNode* rule = EntryOf<DirAccessNode>(item);
  const int image = item->data(column, ImageIndexRole).toInt() == ImageLists::ViewTick ? ImageLists::ViewCross
                                                                                       : ImageLists::ViewTick;
  SetViewImage(item, column, image);
  // The rights are rebuilt from the ticks on screen after the toggle, column bit + 1 for each bit:
  // ticks in columns 1, 5 and 8 give 1 + 16 + 128 = 145.
  uint16_t rights = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (item->data(bit + 1, ImageIndexRole).toInt() == ImageLists::ViewTick) rights |= 1 << bit;
  }
  rule->Rights = rights;
  // A new rule keeps IsNew alone, as it has no counterpart on the daemon to modify.
  if (!rule->IsNew) rule->IsModified = true;
}

// The button's name picks a mode, the dialog is filled with blanks or from the selected entry, and
// only an accepted dialog reaches the model and then the row.
void TFMain::BBAddLinkClick() {
  if (!ServerModel) return;
  const QString name = sender() ? sender()->objectName() : QString();
  struct Mode {
    const char* Button;
    QString Caption;
    QString DestinationLabel;
    int DialogMode;
  };
  const Mode modes[] = {
      {"BBAddLink", QStringLiteral("Dodaj link"), QStringLiteral("Katalog docelowy:"), 0},
      {"BBAddVirtPath", QStringLiteral("Dodaj katalog wirtualny (mapowany)"), QStringLiteral("Katalog mapowany:"), 1},
      {"BBEditLink", QStringLiteral("Edycja linka"), QStringLiteral("Katalog docelowy:"), 2},
      {"BBEditVirtPath", QStringLiteral("Edycja katalogu wirtualnego (mapowanego)"), QStringLiteral("Katalog mapowany:"),
       3}};
  const Mode* mode = nullptr;
  for (const Mode& m : modes) {
    if (name == m.Button) mode = &m;
  }
  if (!mode) return;
  // Even modes are links and modes below 2 add: 2 is an edited link, 1 an added virtual path. A
  // new mode would have to keep to this numbering.
  const bool links = mode->DialogMode % 2 == 0;
  const bool adding = mode->DialogMode < 2;
  QTreeWidget* list = links ? LVLinks : LVVirtPaths;
  QTreeWidgetItem* item = adding ? nullptr : OnlySelected(list);
  if (!adding && !item) return;

  TFLinkVirtPath& dialog = *FLinkVirtPath;
  dialog.setWindowTitle(mode->Caption);
  dialog.LDestination->setText(mode->DestinationLabel);
  dialog.DialogMode = mode->DialogMode;
  const auto fill = [&](bool active, const QString& n, const QString& location, const QString& destination) {
    dialog.CBActive->setChecked(active);
    dialog.EName->setText(n);
    dialog.ELocation->setText(location);
    dialog.EDestination->setText(destination);
  };
  if (adding) {
    fill(true, {}, {}, {});
  } else if (links) {
    const LinkNode& node = *EntryOf<LinkNode>(item);
    fill(node.Active, node.Name, node.Location, node.Destination);
  } else {
    const VirtPathNode& node = *EntryOf<VirtPathNode>(item);
    fill(node.Active, node.Name, node.Location, node.Destination);
  }
  // exec runs its own event loop, during which the model can go away, so ServerModel is tested
  // once more.
  if (dialog.exec() != QDialog::Accepted || !ServerModel) return;

  if (adding) item = new QTreeWidgetItem(list, {QString(), QString(), QString()});
  const auto take = [&](auto& entries) {
    using Mapping = typename std::remove_reference_t<decltype(entries)>::value_type::element_type;
    Mapping* node = nullptr;
    if (adding) {
      // The mapping lives on the heap behind its unique_ptr, so the pointer kept in the item
      // survives a growing vector.
      node = entries.emplace_back(std::make_unique<Mapping>()).get();
      node->IsNew = true;
      item->setData(0, EntryRole, QVariant::fromValue(static_cast<void*>(node)));
    } else {
      node = EntryOf<Mapping>(item);
    }
    TakeMappingEdit(dialog, *node, adding);
    ShowMappingItem(item, *node);
  };
  links ? take(ServerModel->Links) : take(ServerModel->VirtPaths);
}

void TFMain::SBGSelectDirClick() {
  const QString name = sender() ? sender()->objectName() : QString();
  const auto folder = CurrentPrompts().ChooseFolder(this, QStringLiteral("Wybierz katalog"));
  if (!folder) return;
  const QString path = DriveFormOfFolder(*folder);
  if (name == "SBSLogDir") {
    ESLogFile->setText(path);
  } else if (name == "SBGSelectDir") {
    EGNewDir->setText(path);
  } else if (name == "SBUSelectDir") {
    EUNewDir->setText(path);
  } else if (name == "BBUSelectStartPath") {
    EUStartPath->setText(path);
    // No edit signal marks the user for a start path set here, so it is done by hand. The two
    // directory edits above need no mark: their path waits for the add button.
    if (ShownUser) ShownUser->Modified = true;
  }
}

void TFMain::BBUSelectGroupsClick() {
  if (FGroupsSelect->exec() != QDialog::Accepted) return;
  QStringList chosen;
  for (int i = 0; i < FGroupsSelect->UGroups->count(); ++i) {
    if (FGroupsSelect->UGroups->item(i)->isSelected()) chosen << FGroupsSelect->UGroups->item(i)->text();
  }
  // Each name is followed by '|', the last one too: "admins" and "staff" give "admins|staff|". No
  // choice gives an empty text and not a lone '|'.
  EUGroups->setText(chosen.isEmpty() ? QString() : chosen.join('|') + '|');
  if (ShownUser) ShownUser->Modified = true;
}
