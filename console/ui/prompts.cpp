#include "ui/prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <vector>

namespace {

QMessageBox::Icon BoxIcon(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::Information:
      return QMessageBox::Information;
    case PromptIcon::Warning:
      return QMessageBox::Warning;
    case PromptIcon::Error:
      return QMessageBox::Critical;
    case PromptIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// Qt's own dialogs. Every open one is remembered, so that a dropped connection can close the
// box a job is waiting on.
class QtPrompts : public Prompts {
public:
  void Message(QWidget* parent, const QString& caption, const QString& text, PromptIcon icon) override {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, parent);
    Run(box);
  }

  bool Ask(QWidget* parent, const QString& caption, const QString& text, PromptIcon icon) override {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    return Run(box) == QMessageBox::Yes;
  }

  std::optional<QString> InputText(QWidget* parent, const QString& caption, const QString& prompt,
                                   const QString& initial) override {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    if (Run(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
  }

  std::optional<QString> ChooseFolder(QWidget* parent, const QString& caption) override {
    QFileDialog dialog(parent, caption);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
  }

  void OpenUrl(const QString& url) override { QDesktopServices::openUrl(QUrl(url)); }

  void CloseOpen() override {
    for (const QPointer<QDialog>& dialog : Open) {
      if (dialog) dialog->done(QDialog::Rejected);
    }
  }

private:
  int Run(QDialog& dialog) {
    Open.emplace_back(&dialog);
    const int result = dialog.exec();
    std::erase_if(Open, [&](const QPointer<QDialog>& open) { return open == &dialog || !open; });
    return result;
  }

  std::vector<QPointer<QDialog>> Open;
};

QtPrompts RealPrompts;
Prompts* Current = &RealPrompts;

}  // namespace

Prompts& CurrentPrompts() { return *Current; }
void SetPrompts(Prompts* prompts) { Current = prompts ? prompts : &RealPrompts; }
