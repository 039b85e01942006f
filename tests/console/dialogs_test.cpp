// Every dialog of the console, Qt's own included, opened for real as the administrator meets it:
// each speaks Polish (with Qt's translations as the console loads them) and is wide enough for
// its title. With VORTAN_SCREENSHOTS set, each is saved as a picture under its title bar.
#include "ui/about_dialog.h"
#include "ui/group_picker.h"
#include "ui/link_dialog.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "ui/prompts.h"
#include "ui/qt_translations.h"
#include "ui/widget_kit.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScopeGuard>

namespace {

// Words of Qt's dialogs as they read untranslated.
const QStringList EnglishWords{"Cancel", "Yes", "No", "Save", "Discard", "Open", "Choose", "Look in:",
                               "Directory:", "File name:", "Files of type:", "Back", "Forward", "Parent Directory",
                               "Create New Folder", "List View", "Detail View", "Name", "Size", "Type",
                               "Date Modified", "Directories"};

// What a person reads in a dialog: its title, labels, buttons, and the names of its controls.
QStringList ShownTexts(QWidget* dialog) {
  QStringList texts{dialog->windowTitle()};
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->isVisible()) texts << label->text();
  }
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    if (button->isVisible()) texts << button->text().remove('&') << button->toolTip() << button->accessibleName();
  }
  return texts;
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<MainWindow> Window;

  // Opens a dialog with `open`, which returns once it is closed, and looks at it while it is up.
  void LookAt(const QString& picture, const std::function<void()>& open) {
    bool looked = false;
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, this, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (looked || !dialog || !dialog->isVisible()) return;
      looked = true;
      look.stop();
      // Closed whatever the checks find, so that a failure ends the test instead of hanging it.
      const auto close = qScopeGuard([dialog] {
        if (auto* box = qobject_cast<QDialog*>(dialog)) box->reject();
      });
      QTest::qWait(50);  // laid out
      for (const QString& text : ShownTexts(dialog)) {
        QVERIFY2(!EnglishWords.contains(text), qPrintable(picture + ": " + text));
      }
      QFont bold = dialog->font();
      bold.setBold(true);
      const int title = QFontMetrics(bold).horizontalAdvance(dialog->windowTitle());
      QVERIFY2(dialog->width() >= title + 100,
               qPrintable(QString("%1: %2 px for a title of %3 px").arg(picture).arg(dialog->width()).arg(title)));
      Screenshot(*dialog, picture);
    });
    look.start();
    open();
    QVERIFY2(looked, qPrintable(picture));
  }

private slots:
  void initTestCase() {
    QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
    SetPrompts(nullptr);  // Qt's own dialogs
    Window = std::make_unique<MainWindow>();
    Window->show();
  }
  void cleanupTestCase() { Window.reset(); }

  void EveryDialogSpeaksPolishAndFitsItsTitle() {
    Prompts& prompts = CurrentPrompts();
    MainWindow* w = Window.get();
    LookAt("dialog-lost-connection", [&] {
      prompts.Message(w, "Błąd połączenia", "Nastąpiło rozłączenie z vezudiem.", PromptIcon::Error);
    });
    LookAt("dialog-connect-failed", [&] {
      prompts.Message(w, "Błąd połączenia",
                      "Wystąpił błąd podczas podłączania.\nSesja z vezudiem nie została nawiązana.\nPod adresem "
                      "127.0.0.1:44406 nikt nie przyjmuje połączeń: czy vezudio (VortanDaemon) działa?",
                      PromptIcon::Error);
    });
    LookAt("dialog-delete-user", [&] {
      prompts.Ask(w, "Usuwanie użytkownika", "Czy usunąć użytkownika \"alice\"?", PromptIcon::Question);
    });
    LookAt("dialog-unsent-edits", [&] {
      prompts.AskUnsent(w, "Niewysłane zmiany", "Zmiany nie zostały jeszcze wysłane do vezudia.\nCzy wysłać je teraz?");
    });
    LookAt("dialog-add-user", [&] {
      prompts.InputText(w, "Tworzenie użytkownika", "Wpisz nazwę nowego użytkownika", "Nowy użytkownik");
    });
    LookAt("dialog-add-group", [&] { prompts.InputText(w, "Tworzenie grupy", "Wpisz nazwę nowej grupy", "Nowa grupa"); });
    LookAt("dialog-choose-folder", [&] { prompts.ChooseFolder(w, "Wybierz katalog", QDir::tempPath()); });
    LookAt("dialog-group-picker", [&] { w->groupPicker->exec(); });
    for (const QString& caption : {QString("Dodaj link"), QString("Dodaj katalog wirtualny (mapowany)"),
                                   QString("Edycja linka"), QString("Edycja katalogu wirtualnego (mapowanego)")}) {
      LookAt("dialog-" + caption.section(' ', 0, 1).toLower().replace(' ', '-'), [&] {
        w->linkDialog->setWindowTitle(caption);
        w->linkDialog->destinationLabel->setText(caption.contains("link") ? "Katalog docelowy:" : "Katalog mapowany:");
        FitTitle(*w->linkDialog);
        w->linkDialog->exec();
      });
    }
    LookAt("dialog-about", [&] { w->aboutDialog->exec(); });
    LookAt("dialog-progress", [&] { w->progressDialog->exec(); });
  }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
