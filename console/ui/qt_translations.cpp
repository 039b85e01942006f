#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(QCoreApplication& application) {
  // Dates and numbers of Qt's dialogs (the folder chooser's listing) the Polish way too.
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  // Owned by the application, which uses it for as long as it runs.
  auto* translator = new QTranslator(&application);
  if (!translator->load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
