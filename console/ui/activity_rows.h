#pragma once
// The activity list's rows, one per live connection of the daemon, found by connection id
// without a walk through the list: a flood of event lines about many connections costs each
// line the same, however long the list.
#include "model/event_lines.h"

#include <QChar>
#include <QHash>
#include <QObject>
#include <QString>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class ActivityRows : public QObject {
public:
  // The daemon holds at least two descriptors per connection, and as its systemd service it
  // gets systemd's hard limit of 524288 descriptors (it raises its own limit to that): it never
  // has more connections than this, so a "New" past it is about no real connection.
  static constexpr int MaxRows = 262144;
  // The longest text of a cell: no value the daemon reports is longer than an FTP command line.
  static constexpr int MaxCellText = 8192;

  // Rows removed by anyone (a "Del", the list emptied) leave the index through the list's model.
  explicit ActivityRows(QTreeWidget* list);

  // One connection event; only the first row of an id changes, except for "Del".
  void Apply(const ConnectionEvent& event, QChar decimalPoint);

private:
  void Forget(int first, int last);

  QTreeWidget* List;
  QHash<QString, std::vector<QTreeWidgetItem*>> ById;  // each id's rows in list order
};
