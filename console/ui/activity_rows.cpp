/*
 * Turns connection events into rows of the activity list and keeps a hash from connection id to
 * rows in step with it. Apply adds a row, deletes an id's rows or writes one cell. Rows leave the
 * hash only through the model's signals, so a removal made elsewhere, such as MainWindow clearing
 * the list, is covered too.
 */
#include "ui/activity_rows.h"

#include "model/wire_values.h"
#include "ui/page_fill.h"
#include "ui/pictures.h"

#include <QAbstractItemModel>
#include <QTreeWidget>
#include <algorithm>

namespace {

// Columns of the activity list.
enum ActivityColumn : int { ColumnId = 0, ColumnLogin, ColumnAddress, ColumnCommand, ColumnTransfer, ColumnDirectory };

void SetCell(QTreeWidgetItem* row, int column, const QString& text) {
  row->setText(column, text.left(ActivityRows::MaxCellText));
}

}  // namespace

ActivityRows::ActivityRows(QTreeWidget* list) : QObject(list), List(list) {
  QAbstractItemModel* model = list->model();
  // The signal sent before the removal is needed: Forget still has to read the ids from the rows.
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex& parent, int first, int last) {
            if (!parent.isValid()) Forget(first, last);
          });
  // Clearing the list resets its model without reporting single rows; the hash would otherwise
  // keep pointers to deleted items.
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { ById.clear(); });
}

void ActivityRows::Forget(int first, int last) {
  for (int i = first; i <= last; ++i) {
    QTreeWidgetItem* row = List->topLevelItem(i);
    if (!row) continue;
    const auto found = ById.find(row->text(ColumnId));
    if (found == ById.end()) continue;
    // Rows may share an id, so only this pointer goes. The key goes with its last row, which lets
    // Apply call front() on whatever it finds.
    std::erase(found.value(), row);
    if (found.value().empty()) ById.erase(found);
  }
}

void ActivityRows::Apply(const ConnectionEvent& event, QChar decimalPoint) {
  if (event.Event == "New") {
    // Later events of a connection dropped here find no row and are ignored.
    if (List->topLevelItemCount() >= MaxRows) return;
    auto* row = new QTreeWidgetItem(List);
    SetCell(row, ColumnId, event.Id);
    // The key is read back from the cell because Forget looks the row up by that same text.
    ById[row->text(ColumnId)].push_back(row);
    return;
  }
  const auto found = ById.constFind(event.Id);
  if (found == ById.constEnd()) return;
  if (event.Event == "Del") {
    // Each deletion leaves the index through Forget, so the rows are copied first.
    const std::vector<QTreeWidgetItem*> rows = found.value();
    for (QTreeWidgetItem* row : rows) delete row;
    return;
  }
  QTreeWidgetItem* row = found.value().front();
  if (event.Event == "Login") {
    SetCell(row, ColumnLogin, event.Value);
  } else if (event.Event == "IPAddress") {
    SetCell(row, ColumnAddress, event.Value);
  } else if (event.Event == "LastCmd") {
    SetCell(row, ColumnCommand, event.Value);
  } else if (event.Event == "LastParam") {
    // The parameter joins the command already shown: "RETR" and then "a.txt" give "RETR a.txt".
    // SetCell cuts the result, so repeated parameters cannot grow it past MaxCellText.
    SetCell(row, ColumnCommand, row->text(ColumnCommand) + ' ' + event.Value);
  } else if (event.Event == "Percent") {
    SetCell(row, ColumnTransfer, event.Value + '%');
  } else if (event.Event == "Bytes") {
    if (const auto text = BytesText(event.Value, decimalPoint)) row->setText(ColumnTransfer, *text);
  } else if (event.Event == "Transfer") {
    const auto state = ReadWireNumber(event.Value, 0, 2);
    if (!state) return;
    if (*state == 0) {
      SetViewImage(row, ColumnTransfer, Pictures::ViewCross);
      row->setText(ColumnTransfer, {});
    } else {
      // State 1 takes picture 2 and state 2 picture 3; the cell's text stays, unlike for state 0.
      SetViewImage(row, ColumnTransfer, static_cast<int>(*state) + 1);
    }
  } else if (event.Event == "WorkingDir") {
    SetCell(row, ColumnDirectory, event.Value);
  }
}
