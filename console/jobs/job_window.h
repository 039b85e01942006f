#pragma once
// What a job needs of the window it runs for: the boxes it shows, the progress dialog, the
// status bar, the group and user trees with their pages, and the few controls whose state a
// job reads or sets. The window implements it with its widgets, so a job calls it only inside
// a GUI step, on the GUI thread (Groups and Users only name a tree, and may be called anywhere).
#include "jobs/window_prompts.h"
#include "model/config_records.h"

#include <QString>
#include <memory>
#include <vector>

// The window's tree of groups or of users, whose nodes own the records, and the pages that
// show the selected record.
template <typename Node>
class HolderView {
public:
  // Every record, in the tree's order.
  virtual std::vector<Node*> Records() const = 0;
  // The selected record, when exactly one is selected; null otherwise.
  virtual Node* Selected() const = 0;
  // A new node showing text takes the record; the record's address.
  virtual Node* Add(std::unique_ptr<Node> record, const QString& text) = 0;
  virtual void Sort() = 0;
  // While off, nodes stay where they were added.
  virtual void SetSorting(bool enabled) = 0;
  // Takes the record's node out of the tree, and the record off the pages; null when the
  // record is not in the tree.
  virtual std::unique_ptr<Node> Remove(const Node* record) = 0;
  virtual void Rename(const Node& record, const QString& text) = 0;
  // Copies the pages back into the record; the label of a field that did not read as a whole
  // number, in which case nothing was stored (empty when stored).
  virtual QString StorePage(Node& record) = 0;
  virtual void ShowPage(Node& record) = 0;

protected:
  ~HolderView() = default;
};

// The buttons whose caption or pressed state a job reads or sets.
enum class JobButton { StartStop, OnlineOffline, StopAfterLogoff, StopAfterTransfers, ConnectionEvents };

class JobWindow : public WindowPrompts {
public:
  // Writes one request line to the daemon.
  virtual void SendRequest(const QString& line) = 0;
  // The progress dialog's bar and its Cancel button.
  virtual void ShowProgress(int position) = 0;
  virtual void SetCancelEnabled(bool enabled) = 0;
  // A panel of the status bar: 0 the version, 1 the groups, 2 the users.
  virtual void ShowStatus(int panel, const QString& text) = 0;

  virtual HolderView<GroupNode>& Groups() = 0;
  virtual HolderView<UserNode>& Users() = 0;
  // The memberships field of the user page.
  virtual QString UserPageGroups() const = 0;
  virtual void SetUserPageGroups(const QString& groups) = 0;

  // A server option, named as "SOPT SET" names it, as its control reads for sending.
  virtual QString ShownOption(const QString& name) const = 0;
  // The server's IP masks as the list shows them.
  virtual std::vector<IPAccessNode> ShownServerIPAccess() const = 0;

  virtual QString Caption(JobButton button) const = 0;
  virtual void SetCaption(JobButton button, const QString& caption) = 0;
  virtual bool IsPressed(JobButton button) const = 0;
  virtual void SetPressed(JobButton button, bool pressed) = 0;
  // The id of the connection selected in the activity list; empty when none is.
  virtual QString SelectedConnection() const = 0;

protected:
  ~JobWindow() = default;
};
