#include "ui/prompts.h"

#include "ui/widget_kit.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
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

  UnsentChoice AskUnsent(QWidget* parent, const QString& caption, const QString& text) override {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                    parent);
    // The words of the question itself, whatever Qt's translation calls these buttons.
    box.button(QMessageBox::Save)->setText(QStringLiteral("Zapisz"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Odrzuć"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Anuluj"));
    box.setDefaultButton(QMessageBox::Save);
    switch (Run(box)) {
      case QMessageBox::Save:
        return UnsentChoice::Send;
      case QMessageBox::Discard:
        return UnsentChoice::Discard;
      default:
        return UnsentChoice::Stay;
    }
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

  std::optional<QString> ChooseFolder(QWidget* parent, const QString& caption,
                                      const QString& startFolder) override {
    QFileDialog dialog(parent, caption, startFolder);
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
    FitTitle(dialog);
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
