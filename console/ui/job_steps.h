/*
 * Declares the adapter between the jobs and the main window: JobSteps implements JobWindow, and
 * TreeHolders implements HolderView for groups and for users. A job reaches the records through
 * Groups() and Users(). MainWindow::RunJob creates a JobSteps for each job and waits for the
 * thread to end before letting it go.
 */
#pragma once
// The window as the jobs see it: what their GUI steps read from the controls and show in them.
#include "jobs/job_window.h"

class MainWindow;
class QTreeWidget;

// The group or user tree of the window, with the pages of its selected record.
template <typename Node>
class TreeHolders final : public HolderView<Node> {
public:
  TreeHolders(MainWindow& window, QTreeWidget* tree) : Window(window), Tree(tree) {}

  std::vector<Node*> Records() const override;
  Node* Selected() const override;
  // The tree takes ownership; the returned pointer is only borrowed.
  Node* Add(std::unique_ptr<Node> record, const QString& text) override;
  void Sort() override;
  void SetSorting(bool enabled) override;
  // Hands ownership back to the caller, or returns null when no node holds the record.
  std::unique_ptr<Node> Remove(const Node* record) override;
  void Rename(const Node& record, const QString& text) override;
  QString StorePage(Node& record) override;
  void ShowPage(Node& record) override;

private:
  MainWindow& Window;
  // Not owned. Its first top-level item is the root under which the record nodes hang.
  QTreeWidget* Tree;
};

class JobSteps final : public JobWindow {
public:
  explicit JobSteps(MainWindow& window);

  void Message(const QString& caption, const QString& text, PromptIcon icon) override;
  bool Ask(const QString& caption, const QString& text, PromptIcon icon) override;
  void SendRequest(const QString& line) override;
  void ShowProgress(int position) override;
  void SetCancelEnabled(bool enabled) override;
  void ShowStatus(int panel, const QString& text) override;
  // The reference is to a member, so it must not be kept beyond this object's life.
  HolderView<GroupNode>& Groups() override { return GroupTree; }
  HolderView<UserNode>& Users() override { return UserTree; }
  QString UserPageGroups() const override;
  void SetUserPageGroups(const QString& groups) override;
  QString ShownOption(const QString& name) const override;
  std::vector<IPAccessNode> ShownServerIPAccess() const override;
  QString Caption(JobButton button) const override;
  void SetCaption(JobButton button, const QString& caption) override;
  bool IsPressed(JobButton button) const override;
  void SetPressed(JobButton button, bool pressed) override;
  QString SelectedConnection() const override;

private:
  MainWindow& Window;
  TreeHolders<GroupNode> GroupTree;
  TreeHolders<UserNode> UserTree;
};
