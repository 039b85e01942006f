// The window's edit handlers: they change the model or the pages, never the daemon, and leave
// the marks that tell the upload what to send.
#include "model/drive_paths.h"
#include "ui/group_picker.h"
#include "ui/link_dialog.h"
#include "ui/main_window.h"
#include "ui/page_fill.h"
#include "ui/pictures.h"
#include "ui/prompts.h"
#include "ui/widget_kit.h"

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

const QString ChangeCaption = QStringLiteral("Zmień");
const QString UpdateCaption = QStringLiteral("Zaktualizuj");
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

// The page of the control that fired, by its name (server, group or user page).
std::optional<MaskPage> MaskPageOf(MainWindowForm& f, const QObject* sender) {
  const QString name = sender ? sender->objectName() : QString();
  const QList<MaskPage> pages{
      {f.serverIpAccessList, f.serverNewMaskEdit, f.serverAllowRadio, f.serverDenyRadio, f.serverChangeMaskButton, MainWindowForm::PageServerIPAccess},
      {f.groupIpAccessList, f.groupNewMaskEdit, f.groupAllowRadio, f.groupDenyRadio, f.groupChangeMaskButton, MainWindowForm::PageGroupIPAccess},
      {f.userIpAccessList, f.userNewMaskEdit, f.userAllowRadio, f.userDenyRadio, f.userChangeMaskButton, MainWindowForm::PageUserIPAccess}};
  const QList<QStringList> names{{"serverAddMaskButton", "serverChangeMaskButton", "serverMaskUpButton", "serverMaskDownButton", "serverDeleteMaskButton", "serverIpAccessList"},
                                 {"groupAddMaskButton", "groupChangeMaskButton", "groupMaskUpButton", "groupMaskDownButton", "groupDeleteMaskButton", "groupIpAccessList"},
                                 {"userAddMaskButton", "userChangeMaskButton", "userMaskUpButton", "userMaskDownButton", "userDeleteMaskButton", "userIpAccessList"}};
  for (int i = 0; i < pages.size(); ++i) {
    if (names[i].contains(name)) return pages[i];
  }
  return std::nullopt;
}

bool Admits(const QTreeWidgetItem* item) { return item->data(0, ImageIndexRole).toInt() == Pictures::ViewTick; }

QTreeWidgetItem* OnlySelected(QTreeWidget* list) {
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  return selected.size() == 1 ? selected.front() : nullptr;
}

// The directory rules of the group or user whose pages are shown; null when none is.
template <typename Node>
DirAccessList* RulesOf(Node* shown) {
  return shown ? &shown->DirAccess : nullptr;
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
  if (node->IsNew && !node->IsDeleted) {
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
void TakeMappingEdit(LinkDialog& dialog, Mapping& node, bool added) {
  if (!added && !node.IsNew) {
    if (dialog.locationEdit->text() != node.Location) {
      node.IsDeleted = true;
      node.IsNew = true;
      node.IsModified = false;
    } else {
      node.IsModified = true;
    }
  }
  node.Active = dialog.activeCheck->isChecked();
  node.Name = dialog.nameEdit->text();
  node.Location = dialog.locationEdit->text();
  node.Destination = dialog.destinationEdit->text();
}

}  // namespace

void MainWindow::ConnectEdits() {
  for (QPushButton* button : {serverAddMaskButton, groupAddMaskButton, userAddMaskButton})
    connect(button, &QPushButton::clicked, this, &MainWindow::addMask);
  for (QPushButton* button : {serverChangeMaskButton, groupChangeMaskButton, userChangeMaskButton})
    connect(button, &QPushButton::clicked, this, &MainWindow::changeMask);
  for (QPushButton* button : {serverMaskUpButton, groupMaskUpButton, userMaskUpButton})
    connect(button, &QPushButton::clicked, this, &MainWindow::moveMaskUp);
  for (QPushButton* button : {serverMaskDownButton, groupMaskDownButton, userMaskDownButton})
    connect(button, &QPushButton::clicked, this, &MainWindow::moveMaskDown);
  for (QPushButton* button : {serverDeleteMaskButton, deleteLinkButton, deleteVirtPathButton, groupDeleteMaskButton, userDeleteMaskButton, groupDeleteDirButton, userDeleteDirButton})
    connect(button, &QPushButton::clicked, this, &MainWindow::deleteSelectedEntry);
  for (QTreeWidget* list : {serverIpAccessList, groupIpAccessList, userIpAccessList}) {
    connect(list, &QTreeWidget::itemSelectionChanged, this, &MainWindow::maskSelectionChanged);
    list->installEventFilter(this);
  }
  for (QPushButton* button : {groupAddDirButton, userAddDirButton})
    connect(button, &QPushButton::clicked, this, &MainWindow::addDirRule);
  for (QTreeWidget* list : {groupDirAccessList, userDirAccessList})
    connect(list, &QTreeWidget::itemDoubleClicked, this, &MainWindow::toggleDirRight);
  for (QPushButton* button : {addLinkButton, addVirtPathButton, editLinkButton, editVirtPathButton})
    connect(button, &QPushButton::clicked, this, &MainWindow::editPathMapping);
  for (QToolButton* button : {logFolderButton, groupSelectDirButton, userSelectDirButton})
    connect(button, &QToolButton::clicked, this, &MainWindow::pickFolder);
  connect(selectStartPathButton, &QPushButton::clicked, this, &MainWindow::pickFolder);
  connect(selectGroupsButton, &QPushButton::clicked, this, &MainWindow::pickGroups);
  // Marks follow every edit the administrator makes, typed, pasted or cut, but none that the
  // console makes itself while it shows a record.
  for (QLineEdit* edit : {groupNameEdit, loginEdit, passwordEdit, userMaxUsersEdit, userMaxUsersPerIpEdit, userMaxDownSpeedEdit, userMaxUpSpeedEdit,
                          userSessionTimeOutEdit, userIdleTimeOutEdit})
    connect(edit, &QLineEdit::textEdited, this, &MainWindow::serverNameKeyPressed);
  for (QCheckBox* box : {lockInStartPathCheck, hideHiddenCheck, userDisabledCheck, loginCaseSensitiveCheck})
    connect(box, &QCheckBox::clicked, this, &MainWindow::autoStartClicked);
  groupPicker->GroupNames = [this] {
    QStringList names;
    QTreeWidgetItem* root = groupTree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
    return names;
  };
}

GroupNode* MainWindow::EditedGroup(int page) const {
  if (!Open || CurrentPage() != page) return nullptr;
  return ShownGroup;
}

UserNode* MainWindow::EditedUser(int page) const {
  if (!Open || CurrentPage() != page) return nullptr;
  return ShownUser;
}

void MainWindow::serverNameKeyPressed() {
  if (GroupNode* group = EditedGroup(PageGroupMain)) group->Modified = true;
  if (UserNode* user = EditedUser(PageUserMain)) user->Modified = true;
}

void MainWindow::autoStartClicked() { serverNameKeyPressed(); }

void MainWindow::addMask() {
  const auto page = MaskPageOf(*this, sender());
  if (!page) return;
  const QString mask = page->Edit->text();
  if (InvalidMask(this, mask)) return;
  ShowMaskItem(new QTreeWidgetItem(page->List), mask, page->Allow->isChecked());
  page->Edit->clear();
  maskSelectionChanged();
}

void MainWindow::changeMask() {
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
  maskSelectionChanged();
}

void MainWindow::moveMaskUp() { MoveMask(-1); }
void MainWindow::moveMaskDown() { MoveMask(+1); }

void MainWindow::MoveMask(int step) {
  const auto page = MaskPageOf(*this, sender());
  if (!page) return;
  QTreeWidgetItem* item = OnlySelected(page->List);
  if (!item) return;
  const int from = page->List->indexOfTopLevelItem(item);
  const int to = from + step;
  if (to < 0 || to >= page->List->topLevelItemCount()) return;
  page->List->takeTopLevelItem(from);
  page->List->insertTopLevelItem(to, item);
  page->List->clearSelection();
  item->setSelected(true);
  page->List->setCurrentItem(item);
  maskSelectionChanged();
}

void MainWindow::deleteSelectedEntry() {
  const QString name = sender() ? sender()->objectName() : QString();
  if (name == "serverDeleteMaskButton") {
    delete OnlySelected(serverIpAccessList);
  } else if (name == "groupDeleteMaskButton" || name == "userDeleteMaskButton") {
    // A removed mask goes back into the edit, to be corrected and added again.
    const auto page = MaskPageOf(*this, sender());
    QTreeWidgetItem* item = OnlySelected(page->List);
    if (!item) return;
    page->Edit->setText(item->text(0));
    page->Allow->setChecked(Admits(item));
    page->Deny->setChecked(!Admits(item));
    delete item;
    maskSelectionChanged();
  } else if (name == "deleteLinkButton" || name == "deleteVirtPathButton") {
    QTreeWidget* list = name == "deleteLinkButton" ? linkList : virtPathList;
    QTreeWidgetItem* item = OnlySelected(list);
    if (!item || !ServerModel) return;
    if (name == "deleteLinkButton") {
      DeleteMapping(ServerModel->Links, EntryOf<LinkNode>(item));
    } else {
      DeleteMapping(ServerModel->VirtPaths, EntryOf<VirtPathNode>(item));
    }
    delete item;
  } else if (name == "groupDeleteDirButton" || name == "userDeleteDirButton") {
    const bool group = name == "groupDeleteDirButton";
    QTreeWidget* list = group ? groupDirAccessList : userDirAccessList;
    DirAccessList* rules = group ? RulesOf(ShownGroup) : RulesOf(ShownUser);
    QTreeWidgetItem* item = OnlySelected(list);
    if (!item || !rules) return;
    DirAccessNode* rule = EntryOf<DirAccessNode>(item);
    (group ? groupNewDirEdit : userNewDirEdit)->setText(item->text(0));
    delete item;
    if (rule->IsNew) {
      rules->remove_if([&](const DirAccessNode& entry) { return &entry == rule; });
    } else {
      rule->IsDeleted = true;
      rule->IsModified = false;
    }
  }
}

// Any change of a page's IP list, its selection included, ends a half-done change and, on a
// group's or user's page, marks the list edited.
void MainWindow::maskSelectionChanged() {
  if (!Open) return;
  const int page = CurrentPage();
  for (QPushButton* change : {serverChangeMaskButton, groupChangeMaskButton, userChangeMaskButton}) {
    const auto mask = MaskPageOf(*this, change);
    if (mask && mask->Page == page) change->setText(ChangeCaption);
  }
  if (GroupNode* group = EditedGroup(PageGroupIPAccess)) group->IPAccessModified = true;
  if (UserNode* user = EditedUser(PageUserIPAccess)) user->IPAccessModified = true;
}

void MainWindow::maskListEntered(QObject* list) {
  const auto page = MaskPageOf(*this, list);
  if (Open && page && page->Page == CurrentPage()) page->Change->setText(ChangeCaption);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) maskListEntered(watched);
  return MainWindowForm::eventFilter(watched, event);
}

void MainWindow::addDirRule() {
  const bool group = sender() && sender()->objectName() == "groupAddDirButton";
  QLineEdit* edit = group ? groupNewDirEdit : userNewDirEdit;
  if (edit->text().isEmpty()) {
    CurrentPrompts().Message(this, QStringLiteral("Katalog"), QStringLiteral("Musisz wybrać katalog."),
                             PromptIcon::Error);
    return;
  }
  DirAccessList* rules = group ? RulesOf(ShownGroup) : RulesOf(ShownUser);
  if (!rules) return;
  DirAccessNode& rule = rules->emplace_back();
  rule.Path = edit->text();
  rule.Rights = NewRuleRights;
  rule.IsNew = true;
  AddRuleItem(group ? groupDirAccessList : userDirAccessList, rule);
  edit->clear();
}

// The eight columns after the path are the rights, bit 0 (read) first.
void MainWindow::toggleDirRight(QTreeWidgetItem* item, int column) {
  if (!item || column < 1 || column > 8) return;
  DirAccessNode* rule = EntryOf<DirAccessNode>(item);
  const int image = item->data(column, ImageIndexRole).toInt() == Pictures::ViewTick ? Pictures::ViewCross
                                                                                       : Pictures::ViewTick;
  SetViewImage(item, column, image);
  uint16_t rights = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (item->data(bit + 1, ImageIndexRole).toInt() == Pictures::ViewTick) rights |= 1 << bit;
  }
  rule->Rights = rights;
  if (!rule->IsNew) rule->IsModified = true;
}

void MainWindow::editPathMapping() {
  if (!ServerModel) return;
  const QString name = sender() ? sender()->objectName() : QString();
  struct Mode {
    const char* Button;
    QString Caption;
    QString DestinationLabel;
    int DialogMode;
  };
  const Mode modes[] = {
      {"addLinkButton", QStringLiteral("Dodaj link"), QStringLiteral("Katalog docelowy:"), 0},
      {"addVirtPathButton", QStringLiteral("Dodaj katalog wirtualny (mapowany)"), QStringLiteral("Katalog mapowany:"), 1},
      {"editLinkButton", QStringLiteral("Edycja linka"), QStringLiteral("Katalog docelowy:"), 2},
      {"editVirtPathButton", QStringLiteral("Edycja katalogu wirtualnego (mapowanego)"), QStringLiteral("Katalog mapowany:"),
       3}};
  const Mode* mode = nullptr;
  for (const Mode& m : modes) {
    if (name == m.Button) mode = &m;
  }
  if (!mode) return;
  const bool links = mode->DialogMode % 2 == 0;
  const bool adding = mode->DialogMode < 2;
  QTreeWidget* list = links ? linkList : virtPathList;
  QTreeWidgetItem* item = adding ? nullptr : OnlySelected(list);
  if (!adding && !item) return;

  LinkDialog& dialog = *linkDialog;
  dialog.setWindowTitle(mode->Caption);
  FitTitle(dialog);
  dialog.destinationLabel->setText(mode->DestinationLabel);
  dialog.DialogMode = mode->DialogMode;
  const auto fill = [&](bool active, const QString& n, const QString& location, const QString& destination) {
    dialog.activeCheck->setChecked(active);
    dialog.nameEdit->setText(n);
    dialog.locationEdit->setText(location);
    dialog.destinationEdit->setText(destination);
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
  if (dialog.exec() != QDialog::Accepted || !ServerModel) return;

  if (adding) item = new QTreeWidgetItem(list, {QString(), QString(), QString()});
  const auto take = [&](auto& entries) {
    using Mapping = typename std::remove_reference_t<decltype(entries)>::value_type::element_type;
    Mapping* node = nullptr;
    if (adding) {
      node = entries.emplace_back(std::make_unique<Mapping>()).get();
      node->IsNew = true;
      SetEntry(item, node);
    } else {
      node = EntryOf<Mapping>(item);
    }
    TakeMappingEdit(dialog, *node, adding);
    ShowMappingItem(item, *node);
  };
  links ? take(ServerModel->Links) : take(ServerModel->VirtPaths);
}

void MainWindow::pickFolder() {
  const QString name = sender() ? sender()->objectName() : QString();
  const std::pair<const char*, QLineEdit*> fields[] = {{"logFolderButton", logFileEdit},
                                                       {"groupSelectDirButton", groupNewDirEdit},
                                                       {"userSelectDirButton", userNewDirEdit},
                                                       {"selectStartPathButton", startPathEdit}};
  QLineEdit* field = nullptr;
  for (const auto& [button, edit] : fields) {
    if (name == QLatin1String(button)) field = edit;
  }
  // The chooser opens where its field already points: the log file's folder, or the folder.
  QString start = field ? LinuxFormOfPath(field->text()) : QString();
  if (field == logFileEdit) start = start.section('/', 0, -2);
  const auto folder = CurrentPrompts().ChooseFolder(this, QStringLiteral("Wybierz katalog"), start);
  if (!folder || !field) return;
  field->setText(DriveFormOfFolder(*folder));
  if (field == startPathEdit && ShownUser) ShownUser->Modified = true;
}

void MainWindow::pickGroups() {
  if (groupPicker->exec() != QDialog::Accepted) return;
  QStringList chosen;
  for (int i = 0; i < groupPicker->groupList->count(); ++i) {
    if (groupPicker->groupList->item(i)->isSelected()) chosen << groupPicker->groupList->item(i)->text();
  }
  userGroupsEdit->setText(chosen.isEmpty() ? QString() : chosen.join('|') + '|');
  if (ShownUser) ShownUser->Modified = true;
}
