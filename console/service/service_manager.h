#pragma once
// The console's door to systemd: the unit folder and the systemctl program. Installing and
// removing the daemon's service talk to it only through this seam, so that tests put a fake in
// its place and never touch the machine's services.
#include <QString>
#include <QStringList>
#include <utility>

// The outcomes of a systemd step that the console's boxes tell apart; every other failure is
// ServiceFailed.
enum ServiceError : int {
  ServiceOk = 0,
  ServiceFailed = 1,
  ServiceAccessDenied = 5,
  ServiceDoesNotExist = 1060,
};

struct ServiceResult {
  int Error = ServiceOk;
  QString Reason;  // the system's own words, shown to the administrator after a failure
  bool Ok() const { return Error == ServiceOk; }
};

class ServiceManager {
public:
  virtual ~ServiceManager() = default;
  // Why the file cannot be the executable of a service run as root; empty when it can.
  virtual QString ExecutableFault(const QString& path) = 0;
  // Whether systemd runs here and this process may change the unit folder: ServiceAccessDenied
  // without the rights.
  virtual ServiceResult Open() = 0;
  // ServiceOk when the unit's file is in the unit folder, ServiceDoesNotExist when it is not,
  // ServiceAccessDenied when the folder cannot be searched.
  virtual ServiceResult UnitExists(const QString& unit) = 0;
  // The unit's file as a package installed it (in a unit folder of the installed programs, which
  // one in the unit folder above takes the place of), or empty when there is none.
  virtual QString PackagedUnit(const QString& unit) = 0;
  virtual ServiceResult WriteUnit(const QString& unit, const QString& text) = 0;
  // A unit whose file is already gone counts as removed.
  virtual ServiceResult RemoveUnit(const QString& unit) = 0;
  virtual ServiceResult Reload() = 0;  // systemd reads the unit folder again
  virtual ServiceResult Enable(const QString& unit) = 0;
  virtual ServiceResult Disable(const QString& unit) = 0;
  // running: the unit's process is up or coming up.
  virtual ServiceResult IsActive(const QString& unit, bool& running) = 0;
  // Asks for the stop and returns at once; the daemon's orderly stop may take a while.
  virtual ServiceResult StopNoWait(const QString& unit) = 0;
};

// Where the real implementation looks; tests point it at a temporary folder and a stand-in
// program.
struct SystemdPlaces {
  QString UnitFolder = QStringLiteral("/etc/systemd/system");
  QString Systemctl;  // empty: the first systemctl in the system's program folders
  QString RunningMark = QStringLiteral("/run/systemd/system");  // present while systemd is PID 1
  int WaitMilliseconds = 30000;  // for one systemctl call
  // Where packages put their units, for /usr and /usr/local; /lib/systemd/system is where Debian
  // put them before /usr was merged.
  QStringList PackageUnitFolders = {QStringLiteral("/usr/lib/systemd/system"), QStringLiteral("/lib/systemd/system"),
                                    QStringLiteral("/usr/local/lib/systemd/system")};
};

class SystemdServices : public ServiceManager {
public:
  explicit SystemdServices(SystemdPlaces places = {}) : Places(std::move(places)) {}

  QString ExecutableFault(const QString& path) override;
  ServiceResult Open() override;
  ServiceResult UnitExists(const QString& unit) override;
  QString PackagedUnit(const QString& unit) override;
  ServiceResult WriteUnit(const QString& unit, const QString& text) override;
  ServiceResult RemoveUnit(const QString& unit) override;
  ServiceResult Reload() override;
  ServiceResult Enable(const QString& unit) override;
  ServiceResult Disable(const QString& unit) override;
  ServiceResult IsActive(const QString& unit, bool& running) override;
  ServiceResult StopNoWait(const QString& unit) override;

private:
  QString UnitPath(const QString& unit) const;
  QString SystemctlProgram() const;
  // Runs systemctl with the arguments; output gets what it printed on its standard output.
  ServiceResult Systemctl(const QStringList& arguments, QString* output = nullptr, bool anyExitCode = false);

  SystemdPlaces Places;
};

// The process-wide seam; the real systemd unless a test put its own in place.
ServiceManager& CurrentServiceManager();
void SetServiceManager(ServiceManager* manager);  // nullptr restores the real one
