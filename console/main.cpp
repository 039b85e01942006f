// VortanMon: the administration console of the daemon.
#include "ui/main_window.h"
#include "ui/qt_translations.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("Vortan FTP Vezudi Monitor"));
  InstallQtTranslations(application);
  try {
    MainWindow window;
    window.show();
    return application.exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, application.applicationName(), QString::fromLocal8Bit(error.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, application.applicationName(), QString());
  }
  return 1;
}
