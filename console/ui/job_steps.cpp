/*
 * Carries out the jobs' GUI steps on the main window's controls. TreeHolders works on a tree whose
 * nodes below the root own their records: Add moves a record into a node, Remove moves it out
 * again, and the lookups lend plain pointers. JobSteps has one for groups and one for users and
 * passes the other steps to the prompts, the progress dialog, the status panels and the buttons.
 * Nothing here switches threads, so the calls must arrive on the GUI thread, as Qt requires for
 * widgets.
 */
#include "ui/job_steps.h"

#include "ui/main_window.h"
#include "ui/page_fill.h"
#include "ui/progress_dialog.h"
#include "ui/prompts.h"
#include "ui/record_items.h"
#include "ui/sent_fields.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

template <typename Node>
std::vector<Node*> TreeHolders<Node>::Records() const {
  // The pointers are borrowed and last only as long as their nodes.
  std::vector<Node*> records;
  ForEachRecord<Node>(Tree, [&](Node& node) { records.push_back(&node); });
  return records;
}

template <typename Node>
Node* TreeHolders<Node>::Selected() const {
  return SelectedRecord<Node>(Tree);
}

template <typename Node>
Node* TreeHolders<Node>::Add(std::unique_ptr<Node> record, const QString& text) {
  // Taken before the move below, which leaves the unique_ptr empty.
  Node* added = record.get();
  // Built with the root as its parent, the item belongs to the tree, so the bare new does not
  // leak. The root must already exist.
  new RecordItem<Node>(Tree->topLevelItem(0), text, std::move(record));
  return added;
}

template <typename Node>
void TreeHolders<Node>::Sort() {
  Tree->sortItems(0, Qt::AscendingOrder);
}

template <typename Node>
void TreeHolders<Node>::SetSorting(bool enabled) {
  // A job that turns sorting off has to turn it on again; MainWindow::DropModel does so for a
  // download that was cut short.
  Tree->setSortingEnabled(enabled);
}

template <typename Node>
std::unique_ptr<Node> TreeHolders<Node>::Remove(const Node* record) {
  QTreeWidgetItem* node = ItemOf(Tree, record);
  if (!node) return nullptr;
  // This must come before the node is taken out. Removing a selected node changes the selection,
  // and TreeChange would then store the page into the record being removed.
  Window.ForgetShown(record);
  QTreeWidgetItem* root = Tree->topLevelItem(0);
  auto* item = static_cast<RecordItem<Node>*>(root->takeChild(root->indexOfChild(node)));
  // The record leaves the item first, or deleting the item would free it too. The caller now owns
  // it.
  std::unique_ptr<Node> removed = std::move(item->Record);
  delete item;
  return removed;
}

// A renamed group or user is shown under the name the daemon now has, as the group picker reads it.
template <typename Node>
void TreeHolders<Node>::Rename(const Node& record, const QString& text) {
  if (QTreeWidgetItem* node = ItemOf(Tree, &record)) node->setText(0, text);
}

template <typename Node>
QString TreeHolders<Node>::StorePage(Node& record) {
  // An empty result means the page was stored; otherwise it names the field with a bad number.
  return StoreHolder(Window, record);
}

template <typename Node>
void TreeHolders<Node>::ShowPage(Node& record) {
  ShowHolder(Window, record);
}

// The member bodies are in this source file, so both node types are instantiated here for use from
// other files; a further type would need its own line.
template class TreeHolders<GroupNode>;
template class TreeHolders<UserNode>;

// The tree pointers are copied here, so the window must have built both trees before.
JobSteps::JobSteps(MainWindow& window)
    : Window(window), GroupTree(window, window.groupTree), UserTree(window, window.userTree) {}

void JobSteps::Message(const QString& caption, const QString& text, PromptIcon icon) {
  CurrentPrompts().Message(&Window, caption, text, icon);
}

bool JobSteps::Ask(const QString& caption, const QString& text, PromptIcon icon) {
  return CurrentPrompts().Ask(&Window, caption, text, icon);
}

void JobSteps::SendRequest(const QString& line) { Window.SendRequest(line); }

void JobSteps::ShowProgress(int position) { Window.progressDialog->progressBar->setValue(position); }

void JobSteps::SetCancelEnabled(bool enabled) { Window.progressDialog->cancelButton->setEnabled(enabled); }

void JobSteps::ShowStatus(int panel, const QString& text) { Window.statusPanels[panel]->setText(text); }

QString JobSteps::UserPageGroups() const { return Window.userGroupsEdit->text(); }

void JobSteps::SetUserPageGroups(const QString& groups) { Window.userGroupsEdit->setText(groups); }

// The leading :: reaches the free function; without it the name would find this member, which
// takes no window.
QString JobSteps::ShownOption(const QString& name) const { return ::ShownOption(Window, name); }

std::vector<IPAccessNode> JobSteps::ShownServerIPAccess() const { return ::ShownServerIPAccess(Window); }

namespace {

// The four functions below use the result at once, so every button a job names needs a case here.
QAbstractButton* ButtonOf(const MainWindow& window, JobButton button) {
  switch (button) {
    case JobButton::StartStop:
      return window.startStopButton;
    case JobButton::OnlineOffline:
      return window.onlineOfflineButton;
    case JobButton::StopAfterLogoff:
      return window.stopAfterLogoffButton;
    case JobButton::StopAfterTransfers:
      return window.stopAfterTransfersButton;
    case JobButton::ConnectionEvents:
      return window.connectionEventsButton;
  }
  return nullptr;
}

}  // namespace

QString JobSteps::Caption(JobButton button) const { return ButtonOf(Window, button)->text(); }

void JobSteps::SetCaption(JobButton button, const QString& caption) { ButtonOf(Window, button)->setText(caption); }

bool JobSteps::IsPressed(JobButton button) const { return ButtonOf(Window, button)->isChecked(); }

// setChecked does not emit clicked, the signal MainWindow listens to, so a job can set a button
// without starting another job.
void JobSteps::SetPressed(JobButton button, bool pressed) { ButtonOf(Window, button)->setChecked(pressed); }

QString JobSteps::SelectedConnection() const {
  const QList<QTreeWidgetItem*> rows = Window.activityList->selectedItems();
  // Column 0 holds the connection id; with no row selected the result is an empty string.
  return rows.isEmpty() ? QString() : rows.front()->text(0);
}
