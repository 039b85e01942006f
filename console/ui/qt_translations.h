#pragma once
// Qt's own texts (the buttons of its message boxes, its folder chooser and input boxes) in
// Polish, as the rest of the console speaks, from the translations that Qt installs; and the
// Polish locale for the dates and numbers that Qt writes.
class QCoreApplication;

// False when the translations are not installed: Qt's texts then stay English.
bool InstallQtTranslations(QCoreApplication& application);
