#include "service/service_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <atomic>

namespace {

ServiceResult Failure(const QString& reason) { return {ServiceFailed, reason}; }

// Read by the job thread, set by tests on the GUI thread before a job starts.
std::atomic<ServiceManager*> Current{nullptr};

}  // namespace

// The service runs as root: whoever may change its executable, or any folder on the way to it,
// could run a program of their own as root. Symbolic links are refused rather than followed,
// since the daemon reports the path it was started from in its resolved form.
QString SystemdServices::ExecutableFault(const QString& path) {
  const QFileInfo file(path);
  if (!file.exists()) return QStringLiteral("plik nie istnieje");
  if (file.canonicalFilePath() != path) return QStringLiteral("ścieżka prowadzi przez dowiązanie symboliczne");
  if (!file.isFile()) return QStringLiteral("to nie jest zwykły plik");
  if (!file.isExecutable()) return QStringLiteral("plik nie jest wykonywalny");
  for (QFileInfo step = file;; step = QFileInfo(step.absolutePath())) {
    const QString what = step == file ? QStringLiteral("plik") : QStringLiteral("katalog ") + step.filePath();
    if (step.ownerId() != 0) return what + QStringLiteral(" nie należy do roota");
    if (step.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)) {
      return what + QStringLiteral(" może zmieniać grupa lub inni użytkownicy");
    }
    if (step.isRoot()) return {};
  }
}

ServiceResult SystemdServices::Open() {
  if (!QFileInfo(Places.RunningMark).isDir()) return Failure(QStringLiteral("systemd nie działa w tym systemie"));
  if (SystemctlProgram().isEmpty()) return Failure(QStringLiteral("nie znaleziono programu systemctl"));
  const QFileInfo folder(Places.UnitFolder);
  if (!folder.isDir()) return Failure(QStringLiteral("brak katalogu ") + Places.UnitFolder);
  if (!folder.isWritable()) return {ServiceAccessDenied, QStringLiteral("brak prawa zapisu do ") + Places.UnitFolder};
  return {};
}

ServiceResult SystemdServices::UnitExists(const QString& unit) {
  const QFileInfo folder(Places.UnitFolder);
  if (!folder.isDir()) return Failure(QStringLiteral("brak katalogu ") + Places.UnitFolder);
  if (!folder.isExecutable()) {
    return {ServiceAccessDenied, QStringLiteral("brak prawa przeszukiwania ") + Places.UnitFolder};
  }
  // A masked unit is a link to /dev/null, and a dangling link still holds the name.
  const QFileInfo file(UnitPath(unit));
  if (file.exists() || file.isSymLink()) return {};
  return {ServiceDoesNotExist, QStringLiteral("brak pliku ") + file.filePath()};
}

QString SystemdServices::PackagedUnit(const QString& unit) {
  for (const QString& folder : Places.PackageUnitFolders) {
    const QFileInfo file(folder + QLatin1Char('/') + unit);
    if (file.isFile()) return file.filePath();
  }
  return {};
}

// The unit appears whole or not at all: systemd may read the folder at any moment.
ServiceResult SystemdServices::WriteUnit(const QString& unit, const QString& text) {
  QSaveFile file(UnitPath(unit));
  const QByteArray bytes = text.toUtf8();
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ReadOther) &&
                       file.write(bytes) == bytes.size() && file.commit();
  if (!written) return Failure(file.fileName() + QStringLiteral(": ") + file.errorString());
  return {};
}

ServiceResult SystemdServices::RemoveUnit(const QString& unit) {
  QFile file(UnitPath(unit));
  const QFileInfo info(file.fileName());
  if (!info.exists() && !info.isSymLink()) return {};
  if (!file.remove()) return Failure(file.fileName() + QStringLiteral(": ") + file.errorString());
  return {};
}

ServiceResult SystemdServices::Reload() { return Systemctl({QStringLiteral("daemon-reload")}); }

ServiceResult SystemdServices::Enable(const QString& unit) { return Systemctl({QStringLiteral("enable"), unit}); }

ServiceResult SystemdServices::Disable(const QString& unit) { return Systemctl({QStringLiteral("disable"), unit}); }

// is-active ends with a non-zero code for every state but active, so the printed state decides.
ServiceResult SystemdServices::IsActive(const QString& unit, bool& running) {
  running = false;
  QString state;
  const ServiceResult result = Systemctl({QStringLiteral("is-active"), unit}, &state, true);
  if (!result.Ok()) return result;
  state = state.trimmed();
  running = state == QStringLiteral("active") || state == QStringLiteral("reloading") ||
            state == QStringLiteral("activating");
  return {};
}

ServiceResult SystemdServices::StopNoWait(const QString& unit) {
  return Systemctl({QStringLiteral("stop"), QStringLiteral("--no-block"), unit});
}

QString SystemdServices::UnitPath(const QString& unit) const { return Places.UnitFolder + QLatin1Char('/') + unit; }

// Only the system's own program folders: the console runs as root here, and the caller's PATH
// is not to be trusted with that.
QString SystemdServices::SystemctlProgram() const {
  if (!Places.Systemctl.isEmpty()) return QFileInfo(Places.Systemctl).isExecutable() ? Places.Systemctl : QString();
  return QStandardPaths::findExecutable(QStringLiteral("systemctl"),
                                        {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"),
                                         QStringLiteral("/sbin")});
}

// The console has no terminal for a password prompt, so systemctl is told not to ask.
ServiceResult SystemdServices::Systemctl(const QStringList& arguments, QString* output, bool anyExitCode) {
  const QString command = QStringLiteral("systemctl ") + arguments.join(QLatin1Char(' '));
  const QString program = SystemctlProgram();
  if (program.isEmpty()) return Failure(QStringLiteral("nie znaleziono programu systemctl"));
  QProcess process;
  process.start(program, QStringList{QStringLiteral("--no-ask-password")} + arguments);
  if (!process.waitForStarted(Places.WaitMilliseconds)) return Failure(command + QStringLiteral(": ") + process.errorString());
  if (!process.waitForFinished(Places.WaitMilliseconds)) {
    process.kill();
    process.waitForFinished(Places.WaitMilliseconds);
    return Failure(command + QStringLiteral(": brak odpowiedzi w ciągu %1 ms").arg(Places.WaitMilliseconds));
  }
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
  if (process.exitStatus() != QProcess::NormalExit) return Failure(command + QStringLiteral(": przerwany"));
  if (process.exitCode() != 0 && !anyExitCode) {
    QString said = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (said.isEmpty()) said = QStringLiteral("kod wyjścia %1").arg(process.exitCode());
    return Failure(command + QStringLiteral(": ") + said);
  }
  return {};
}

ServiceManager& CurrentServiceManager() {
  static SystemdServices real;
  ServiceManager* current = Current.load();
  return current ? *current : real;
}

void SetServiceManager(ServiceManager* manager) { Current = manager; }
