#pragma once
// The console's modal questions and notices go through this one seam, so tests can script the
// answers and read back every caption, text and icon. The real one uses Qt's standard dialogs.
#include "jobs/window_prompts.h"

#include <QString>
#include <optional>

class QWidget;

// The answers to edits not yet sent: send them first, drop them, or stay where one is.
enum class UnsentChoice { Send, Discard, Stay };

class Prompts {
public:
  virtual ~Prompts() = default;
  // A modal message box with an OK button.
  virtual void Message(QWidget* parent, const QString& caption, const QString& text, PromptIcon icon) = 0;
  // A yes/no question; true for yes.
  virtual bool Ask(QWidget* parent, const QString& caption, const QString& text, PromptIcon icon) = 0;
  // "Zapisz", "Odrzuć" or "Anuluj" for edits not yet sent.
  virtual UnsentChoice AskUnsent(QWidget* parent, const QString& caption, const QString& text) = 0;
  // An input box; nullopt when cancelled.
  virtual std::optional<QString> InputText(QWidget* parent, const QString& caption, const QString& prompt,
                                           const QString& initial) = 0;
  // A folder picker, open at startFolder (a Linux path; empty: wherever Qt starts); nullopt when
  // cancelled. The answer is a Linux path.
  virtual std::optional<QString> ChooseFolder(QWidget* parent, const QString& caption,
                                              const QString& startFolder) = 0;
  virtual void OpenUrl(const QString& url) = 0;
  // Closes every box this seam has open (the connection dropped under it).
  virtual void CloseOpen() = 0;
};

// The process-wide seam; the real dialogs unless a test put its own in place.
Prompts& CurrentPrompts();
void SetPrompts(Prompts* prompts);  // nullptr restores the real dialogs
