#pragma once
// The modal boxes shown over the window on behalf of code that knows no widget: the jobs, and
// the service's removal, which runs on the GUI thread without a job.
#include <QString>

enum class PromptIcon { Information, Warning, Error, Question };

class WindowPrompts {
public:
  // A message box with an OK button.
  virtual void Message(const QString& caption, const QString& text, PromptIcon icon) = 0;
  // A yes/no question; true for yes.
  virtual bool Ask(const QString& caption, const QString& text, PromptIcon icon) = 0;

protected:
  ~WindowPrompts() = default;
};

