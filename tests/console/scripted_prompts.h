#pragma once
// The console's boxes, scripted: every box is recorded with its caption, text and icon and
// answered from the script; a box can also be held open until the console closes it.
#include "ui/prompts.h"

#include <QEventLoop>
#include <QStringList>
#include <deque>
#include <vector>

struct ShownPrompt {
  QString Kind;  // "message", "ask", "unsent", "input", "folder" (Text: its start folder), "url"
  QString Caption;
  QString Text;
  PromptIcon Icon = PromptIcon::Information;
};

class ScriptedPrompts : public Prompts {
public:
  ScriptedPrompts() { SetPrompts(this); }
  ~ScriptedPrompts() override { SetPrompts(nullptr); }

  void Message(QWidget*, const QString& caption, const QString& text, PromptIcon icon) override {
    Shown.push_back({"message", caption, text, icon});
    if (HoldMessages) Hold();
  }
  bool Ask(QWidget*, const QString& caption, const QString& text, PromptIcon icon) override {
    Shown.push_back({"ask", caption, text, icon});
    return Take(Answers, true);
  }
  std::optional<QString> InputText(QWidget*, const QString& caption, const QString& prompt,
                                   const QString& initial) override {
    Shown.push_back({"input", caption, prompt + "|" + initial, PromptIcon::Question});
    return Answer(Inputs);
  }
  UnsentChoice AskUnsent(QWidget*, const QString& caption, const QString& text) override {
    Shown.push_back({"unsent", caption, text, PromptIcon::Question});
    return UnsentAnswers.empty() ? UnsentChoice::Stay : Take(UnsentAnswers, UnsentChoice::Stay);
  }
  std::optional<QString> ChooseFolder(QWidget*, const QString& caption, const QString& startFolder) override {
    Shown.push_back({"folder", caption, startFolder, PromptIcon::Question});
    return Answer(Folders);
  }
  void OpenUrl(const QString& url) override { Shown.push_back({"url", {}, url, PromptIcon::Information}); }
  void CloseOpen() override {
    ++CloseOpenCalls;
    for (QEventLoop* loop : Holding) loop->quit();
  }

  QStringList Texts() const {
    QStringList texts;
    for (const ShownPrompt& shown : Shown) texts << shown.Caption + ": " + shown.Text;
    return texts;
  }

  std::vector<ShownPrompt> Shown;
  bool HoldMessages = false;  // a message box stays open until CloseOpen
  bool Holds() const { return !Holding.empty(); }
  std::deque<bool> Answers;
  std::deque<UnsentChoice> UnsentAnswers;
  // Answers of input boxes and folder pickers; a null text (QString()) cancels.
  QStringList Inputs;
  QStringList Folders;
  int CloseOpenCalls = 0;

private:
  template <typename T>
  static T Take(std::deque<T>& script, T fallback) {
    if (script.empty()) return fallback;
    T value = script.front();
    script.pop_front();
    return value;
  }
  static std::optional<QString> Answer(QStringList& script) {
    if (script.isEmpty()) return std::nullopt;
    const QString answer = script.takeFirst();
    if (answer.isNull()) return std::nullopt;
    return answer;
  }
  void Hold() {
    QEventLoop loop;
    Holding.push_back(&loop);
    loop.exec();
    std::erase(Holding, &loop);
  }
  std::vector<QEventLoop*> Holding;
};
