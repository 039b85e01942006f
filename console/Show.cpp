/*
 * Copies model records into the window's controls and edited pages back into the records, and
 * turns reported states and connection events into captions, pictures and rows. List items carry
 * more than they draw: a picture index under ImageIndexRole, from which IP lists are read back,
 * and for links, virtual paths and directory rules a pointer under EntryRole to an entry the model
 * goes on owning. Showing a record overwrites its page, so edits have to pass through StoreGroup
 * or StoreUser first. The widgets belong to the GUI thread; the upload job comes in through
 * GuiStep.
 */
#include "Show.h"

#include "ImageLists.h"
#include "MainForm.h"
#include "WireValues.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Columns of the activity list.
enum ActivityColumn : int { ColumnId = 0, ColumnLogin, ColumnAddress, ColumnCommand, ColumnTransfer, ColumnDirectory };

int MarkImage(bool granted) { return granted ? ImageLists::ViewTick : ImageLists::ViewCross; }

template <typename Mapping>
void ShowMapping(QTreeWidgetItem* item, const Mapping& node) {
  item->setText(0, node.Name);
  item->setText(1, node.Location);
  item->setText(2, node.Destination);
  SetViewImage(item, 0, MarkImage(node.Active));
}

// Mask items get no EntryRole pointer: the list on the page is itself the edited copy until
// ListedIPAccess reads it back.
void FillIPList(QTreeWidget* list, const std::vector<IPAccessNode>& entries) {
  list->clear();
  for (const IPAccessNode& entry : entries) ShowMaskItem(new QTreeWidgetItem(list), entry.Mask, entry.Allow);
}

// The list as its items show it: the caption is the mask, a picture other than the cross admits.
std::vector<IPAccessNode> ListedIPAccess(const QTreeWidget* list) {
  std::vector<IPAccessNode> entries;
  // Item order must be kept, because UploadIPList compares the wanted and the confirmed list
  // position by position.
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    entries.push_back({item->text(0), item->data(0, ImageIndexRole).toInt() != ImageLists::ViewCross});
  }
  return entries;
}

// The items point at the objects the unique_ptrs own, so they outlive a reallocation of the vector
// but not the removal of their entry.
template <typename Mapping>
void FillPathMappings(QTreeWidget* list, const std::vector<std::unique_ptr<Mapping>>& entries) {
  list->clear();
  for (const auto& entry : entries) {
    auto* item = new QTreeWidgetItem(list);
    ShowMappingItem(item, *entry);
    item->setData(0, EntryRole, QVariant::fromValue(static_cast<void*>(entry.get())));
  }
}

// One column per right, bits 1 (read) to 128 (inherit), after the path.
void FillDirList(QTreeWidget* list, DirAccessList& rules) {
  list->clear();
  for (DirAccessNode& rule : rules) {
    // A rule marked as deleted stays in the record so that UploadMarkedEntries can still send its
    // DEL; only the page leaves it out.
    if (rule.IsDeleted) continue;
    auto* item = new QTreeWidgetItem(list, {rule.Path});
    // The pointer leads into the record's own list. Once an upload erases rules the items must be
    // rebuilt, which UploadGroups and UploadUsers do by showing the record again.
    item->setData(0, EntryRole, QVariant::fromValue(static_cast<void*>(&rule)));
    ShowRightsItem(item, rule.Rights);
  }
}

void ShowState(TFMainForm& form, const QString& text, int image) {
  form.LSOpis->setText(text);
  form.ISState->setPixmap(ImageLists::State(image));
}

// The button's caption is state as well: StartStop and GoOnlineOffline read it back to choose
// their request. "Start" sends SERVER START and other text SERVER STOPNOW, so a caption reworded
// here must be reworded there.
void SetCaption(QPushButton* button, QAction* twin, const QString& caption, bool enabled) {
  button->setText(caption);
  button->setEnabled(enabled);
  twin->setText(caption);
  twin->setEnabled(enabled);
}

// With release false the checked state is left alone, so an armed stop condition still shows after
// the server goes offline.
void SetStopAfterControls(TFMainForm& form, bool enabled, bool release) {
  for (QToolButton* button : {form.SBSStopAfterLogoff, form.SBSStopAfterTransfers}) {
    button->setEnabled(enabled);
    if (release) button->setChecked(false);
  }
  for (QAction* entry : {form.MIStopAfterLogoff, form.MIStopAfterTransfers}) {
    entry->setEnabled(enabled);
    if (release) entry->setChecked(false);
  }
}

// The label an edit stands beside, as the administrator reads the field's name.
QString LimitLabel(TFMainForm& form, QLineEdit* edit) {
  for (const QLabel* label : form.findChildren<QLabel*>()) {
    if (label->buddy() == edit) return label->text();
  }
  return edit->objectName();
}

QTreeWidgetItem* ConnectionRow(QTreeWidget* list, const QString& id) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->text(ColumnId) == id) return list->topLevelItem(i);
  }
  return nullptr;
}

}  // namespace

QString NumberText(int32_t n) { return QString::number(n); }

// The index is kept beside the icon because a QIcon does not give its number back. ListedIPAccess
// relies on it, so a mask item's picture has to be set through here.
void SetViewImage(QTreeWidgetItem* item, int column, int image) {
  item->setIcon(column, ImageLists::View(image));
  item->setData(column, ImageIndexRole, image);
}

void ShowMaskItem(QTreeWidgetItem* item, const QString& mask, bool allow) {
  item->setText(0, mask);
  SetViewImage(item, 0, MarkImage(allow));
}

void ShowRightsItem(QTreeWidgetItem* item, uint16_t rights) {
  // Column 0 holds the path, so bit 0 lands in column 1: rights 5 (1 + 4) tick columns 1 and 3 and
  // put a cross in the other six.
  for (int bit = 0; bit < 8; ++bit) SetViewImage(item, bit + 1, MarkImage(rights & (1 << bit)));
}

void ShowMappingItem(QTreeWidgetItem* item, const LinkNode& node) { ShowMapping(item, node); }
void ShowMappingItem(QTreeWidgetItem* item, const VirtPathNode& node) { ShowMapping(item, node); }

// UploadOptions later compares each control's text with the field's wire text, so values must be
// shown just as WireText writes them; a number formatted otherwise would count as an edit and be
// sent.
void ShowServer(TFMainForm& form, const Server& server) {
  form.StatusPanel[0]->setText(QStringLiteral("Wersja usługi: ") + server.Version);

  form.ESServerName->setText(server.ServerName);
  form.ESIP->setText(server.IP);
  form.ESPort->setText(QString::number(server.Port));
  form.CBSAutoStart->setChecked(server.AutoStart);
  form.CBSDataLocation->setCurrentIndex(server.DataLocation);
  form.CBSLogEnabled->setChecked(server.Log.EnableLogging);
  form.ESLogFile->setText(server.Log.LogFile);
  QCheckBox* const logInfo[] = {form.CBSLogInfo0, form.CBSLogInfo1, form.CBSLogInfo2, form.CBSLogInfo3};
  // One box per bit: LogInfo 5 checks the first and the third. UploadLogOptions adds the boxes up
  // again in the same order.
  for (int bit = 0; bit < 4; ++bit) logInfo[bit]->setChecked(server.Log.LogInfo & (1 << bit));
  form.CBSLogRotation->setCurrentIndex(server.Log.LogRotation);

  form.CBOProtectPasswords->setChecked(server.ProtectPasswords);
  form.CBOAllowPasv->setChecked(server.AllowPasv);
  form.CBOAllowAnonymous->setChecked(server.AllowAnonymous);
  form.EOMaxUsers->setText(NumberText(server.MaxUsers));
  form.EOMaxDownSpeed->setText(NumberText(server.MaxDownSpeed));
  form.EOMaxUpSpeed->setText(NumberText(server.MaxUpSpeed));
  form.EOSessionTimeOut->setText(NumberText(server.SessionTimeOut));
  form.EOLowPasvPort->setText(QString::number(server.LowPasvPort));
  form.EOHighPasvPort->setText(QString::number(server.HighPasvPort));
  form.EOPasvIP->setText(server.PasvIP);
  form.EOListingMask->setText(server.ListingMask);
  form.EOSystReply->setText(server.SystReply);

  FillIPList(form.LVOIPAccess, server.IPAccess);
  FillPathMappings(form.LVLinks, server.Links);
  FillPathMappings(form.LVVirtPaths, server.VirtPaths);
}

void ShowGroup(TFMainForm& form, GroupNode& node) {
  form.EGName->setText(node.Name);
  FillIPList(form.LVGIPAccess, node.IPAccess);
  FillDirList(form.LVGDirAccess, node.DirAccess);
}

// The page gets the console's own values, not those in Shadow, so edits the daemon has refused
// stay visible.
void ShowUser(TFMainForm& form, UserNode& node) {
  form.EULogin->setText(node.Login);
  form.EUPassword->setText(node.Password);
  form.EUStartPath->setText(node.StartPath);
  form.CBULockInStartPath->setChecked(node.LockInStartPath);
  form.EUGroups->setText(node.Groups);
  form.CBUDisabled->setChecked(node.Disabled);
  form.CBUHideHidden->setChecked(node.HideHidden);
  form.CBULoginCaseSensitive->setChecked(node.LoginCaseSensitive);
  form.EUMaxUsers->setText(NumberText(node.MaxUsers));
  form.EUMaxUsersPerIP->setText(NumberText(node.MaxUsersPerIP));
  form.EUMaxDownSpeed->setText(NumberText(node.MaxDownSpeed));
  form.EUMaxUpSpeed->setText(NumberText(node.MaxUpSpeed));
  form.EUSessionTimeOut->setText(NumberText(node.SessionTimeOut));
  form.EUIdleTimeOut->setText(NumberText(node.IdleTimeOut));
  FillIPList(form.LVUIPAccess, node.IPAccess);
  FillDirList(form.LVUDirAccess, node.DirAccess);
}

// Each mark guards its own part, and an unmarked part is not read from the page. Directory rules
// need no copying, since their items point at the rules in the record.
void StoreGroup(TFMainForm& form, GroupNode& node) {
  if (node.Modified) {
    node.Name = form.EGName->text();
    node.Modified = false;
  }
  if (node.IPAccessModified) {
    node.IPAccess = ListedIPAccess(form.LVGIPAccess);
    node.IPAccessModified = false;
  }
}

// A bad limit ends the call at once: the marks stay as they were and the IP list is not copied
// either, so the next call reads the page again.
QString StoreUser(TFMainForm& form, UserNode& node) {
  if (node.Modified) {
    // Every limit is read before anything is stored, so a bad one leaves the record whole.
    const std::pair<QLineEdit*, int32_t*> limits[] = {
        {form.EUMaxUsers, &node.MaxUsers},         {form.EUMaxUsersPerIP, &node.MaxUsersPerIP},
        {form.EUMaxDownSpeed, &node.MaxDownSpeed}, {form.EUMaxUpSpeed, &node.MaxUpSpeed},
        {form.EUSessionTimeOut, &node.SessionTimeOut}, {form.EUIdleTimeOut, &node.IdleTimeOut}};
    int32_t values[std::size(limits)];
    for (size_t i = 0; i < std::size(limits); ++i) {
      const auto value = ReadWireNumber(limits[i].first->text().trimmed(), INT32_MIN, INT32_MAX);
      if (!value) return LimitLabel(form, limits[i].first);
      values[i] = static_cast<int32_t>(*value);
    }
    node.Login = form.EULogin->text();
    node.Password = form.EUPassword->text();
    node.StartPath = form.EUStartPath->text();
    node.LockInStartPath = form.CBULockInStartPath->isChecked();
    node.Groups = form.EUGroups->text();
    node.Disabled = form.CBUDisabled->isChecked();
    node.HideHidden = form.CBUHideHidden->isChecked();
    node.LoginCaseSensitive = form.CBULoginCaseSensitive->isChecked();
    for (size_t i = 0; i < std::size(limits); ++i) *limits[i].second = values[i];
    node.Modified = false;
  }
  if (node.IPAccessModified) {
    node.IPAccess = ListedIPAccess(form.LVUIPAccess);
    node.IPAccessModified = false;
  }
  return {};
}

void ShowServerState(TFMainForm& form, ServerState state) {
  switch (state) {
    case ServerState::Started:
    case ServerState::Online:
      ShowState(form, QStringLiteral("Aktywny online"), ImageLists::StateGreen);
      SetCaption(form.BBSStart, form.MIStart, QStringLiteral("Stop"), true);
      SetCaption(form.BBSOnline, form.MIOnline, QStringLiteral("Offline"), true);
      SetStopAfterControls(form, true, true);
      break;
    case ServerState::Offline:
      ShowState(form, QStringLiteral("Aktywny offline"), ImageLists::StateOrange);
      SetCaption(form.BBSStart, form.MIStart, QStringLiteral("Stop"), true);
      SetCaption(form.BBSOnline, form.MIOnline, QStringLiteral("Online"), true);
      SetStopAfterControls(form, true, false);
      break;
    case ServerState::Stopped:
      ShowState(form, QStringLiteral("Zatrzymany"), ImageLists::StateRed);
      SetCaption(form.BBSStart, form.MIStart, QStringLiteral("Start"), true);
      // The online button keeps its last caption while disabled; passing it on gives the menu
      // entry the same text.
      SetCaption(form.BBSOnline, form.MIOnline, form.BBSOnline->text(), false);
      SetStopAfterControls(form, false, true);
      break;
  }
}

// New adds a row without looking for the id, so a repeated New gives two rows; later updates reach
// only the first, while Del removes both.
void ShowConnectionEvent(TFMainForm& form, const ConnectionEvent& event, QChar decimalPoint) {
  QTreeWidget* list = form.LVActivity;
  if (event.Event == "New") {
    auto* row = new QTreeWidgetItem(list);
    row->setText(ColumnId, event.Id);
    return;
  }
  // Deleting an item takes it out of the tree, so the search starts afresh until no row has the
  // id.
  if (event.Event == "Del") {
    while (QTreeWidgetItem* row = ConnectionRow(list, event.Id)) delete row;
    return;
  }
  QTreeWidgetItem* row = ConnectionRow(list, event.Id);
  if (!row) return;
  if (event.Event == "Login") {
    row->setText(ColumnLogin, event.Value);
  } else if (event.Event == "IPAddress") {
    row->setText(ColumnAddress, event.Value);
  } else if (event.Event == "LastCmd") {
    row->setText(ColumnCommand, event.Value);
  } else if (event.Event == "LastParam") {
    // Appends to what LastCmd wrote: RETR followed by the parameter a.txt reads "RETR a.txt". The
    // next LastCmd replaces it all.
    row->setText(ColumnCommand, row->text(ColumnCommand) + ' ' + event.Value);
  } else if (event.Event == "Percent") {
    row->setText(ColumnTransfer, event.Value + '%');
  } else if (event.Event == "Bytes") {
    // When BytesText yields no text, the previous figure stays in the column.
    if (const auto text = BytesText(event.Value, decimalPoint)) row->setText(ColumnTransfer, *text);
  } else if (event.Event == "Transfer") {
    const auto state = ReadWireNumber(event.Value, 0, 2);
    if (!state) return;
    // State 0 puts up the cross and clears the text. States 1 and 2 change only the picture, to
    // indexes 2 and 3, and leave the text to Percent and Bytes.
    if (*state == 0) {
      SetViewImage(row, ColumnTransfer, ImageLists::ViewCross);
      row->setText(ColumnTransfer, {});
    } else {
      SetViewImage(row, ColumnTransfer, static_cast<int>(*state) + 1);
    }
  } else if (event.Event == "WorkingDir") {
    row->setText(ColumnDirectory, event.Value);
  }
}
