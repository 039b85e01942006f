#pragma once
// Moving values between the model and the window's pages, and showing the server state that the
// daemon's event lines report.
#include "model/config_records.h"
#include "model/event_lines.h"

#include <QString>
#include <QTreeWidgetItem>

class MainWindowForm;
class QTreeWidget;

// The decimal text of a limit.
QString NumberText(int32_t n);

// Fills the server's pages from the model's server.
void ShowServer(MainWindowForm& form, const Server& server);
// Fill the group's or user's pages from its record. Rules deleted in the console are not shown.
void ShowGroup(MainWindowForm& form, GroupNode& node);
void ShowUser(MainWindowForm& form, UserNode& node);
// Copy an edited page back into its record, as far as its marks say it was edited. StoreUser
// stores nothing when a limit is not a whole number, and returns that field's label (empty
// when it stored).
void StoreGroup(MainWindowForm& form, GroupNode& node);
QString StoreUser(MainWindowForm& form, UserNode& node);
// Either kind of holder; storing a group always stores.
QString StoreHolder(MainWindowForm& form, GroupNode& node);
QString StoreHolder(MainWindowForm& form, UserNode& node);
void ShowHolder(MainWindowForm& form, GroupNode& node);
void ShowHolder(MainWindowForm& form, UserNode& node);

// The state controls of page 0 and of the tray menu for a reported server state.
void ShowServerState(MainWindowForm& form, ServerState state);

// The list views' item data: the picture index of an item (IP masks, rights), and the entry
// an item shows (links, virtual paths, directory rules).
constexpr int ImageIndexRole = Qt::UserRole;
constexpr int EntryRole = Qt::UserRole + 1;
// One item of a list view as it shows its entry: a mask with its admit tick or refuse cross,
// a rule's eight rights after its path, a link's or virtual path's texts and active mark.
void SetViewImage(QTreeWidgetItem* item, int column, int image);
void ShowMaskItem(QTreeWidgetItem* item, const QString& mask, bool allow);
void ShowRightsItem(QTreeWidgetItem* item, uint16_t rights);
void ShowMappingItem(QTreeWidgetItem* item, const LinkNode& node);
void ShowMappingItem(QTreeWidgetItem* item, const VirtPathNode& node);
// The IP masks a list shows.
std::vector<IPAccessNode> ListedIPAccess(const QTreeWidget* list);

template <typename Entry>
Entry* EntryOf(const QTreeWidgetItem* item) {
  return static_cast<Entry*>(item->data(0, EntryRole).value<void*>());
}
template <typename Entry>
void SetEntry(QTreeWidgetItem* item, Entry* entry) {
  item->setData(0, EntryRole, QVariant::fromValue(static_cast<void*>(entry)));
}
// A new last item of a directory rules list, showing the rule.
void AddRuleItem(QTreeWidget* list, DirAccessNode& rule);
