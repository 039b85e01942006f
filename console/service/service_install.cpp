#include "service/service_install.h"

#include "jobs/job_thread.h"
#include "service/service_manager.h"
#include "service_unit_template.h"

#include <QDir>

namespace {

const QString Unit = QStringLiteral("Vortan_FTP_Vezudi_Service.service");

struct ServiceBox {
  QString Caption;
  QString Text;
  PromptIcon Icon;
};

const QString ErrorCaption = QStringLiteral("Błąd");
const QString NoRightsCaption = QStringLiteral("Brak uprawnień");
const QString InstalledCaption = QStringLiteral("Usługa zainstalowana");

const ServiceBox TalkFailed{ErrorCaption,
                            QStringLiteral("Wystąpiły problemy podczas komunikacji z vezudiem.\nUsługi nie zainstalowano."),
                            PromptIcon::Error};
const ServiceBox NoRightsToInstall{NoRightsCaption,
                                   QStringLiteral("Nie posiadasz wystarczających uprawnień, żeby instalować usługi.\n"
                                                  "Zaloguj sie jako administrator i ponów operację."),
                                   PromptIcon::Error};
const ServiceBox NoSystemdToInstall{
    ErrorCaption, QStringLiteral("Wystąpił błąd podczas podłączania do systemd. Żadne działania nie zostały podjęte."),
    PromptIcon::Error};
const ServiceBox AlreadyInstalled{
    InstalledCaption,
    QStringLiteral("Usługa jest obecnie zainstalowana w systemie.\nŻadne działania nie zostały podjęte."),
    PromptIcon::Warning};
const ServiceBox Installed{InstalledCaption,
                           QStringLiteral("Pomyślnie zainstalowano usługę systemd.\n"
                                          "Żeby uaktywnić usługę uruchom ją poleceniem systemctl start "
                                          "Vortan_FTP_Vezudi_Service, wcześniej zamykając program konsolowy.\n"
                                          "Jeśli nie chcesz to usługa będzie uruchamiać się sama od następnego "
                                          "włączenia komputera."),
                           PromptIcon::Information};

const ServiceBox RemovalQuestion{QStringLiteral("Odinstalowanie usługi"),
                                 QStringLiteral("Przed odinstalowaniem usługi zostanie ona zatrzymana.\n"
                                                "Wszyscy aktualnie podłączeni klienci zostaną rozłączeni.\n"
                                                "Czy chcesz kontynuować?"),
                                 PromptIcon::Warning};
const ServiceBox NoRightsToRemove{NoRightsCaption,
                                  QStringLiteral("Nie posiadasz wystarczających uprawnień, żeby odinstalować usługę.\n"
                                                 "Zaloguj się jako administrator i ponów operację."),
                                  PromptIcon::Error};
const ServiceBox NoSystemdToRemove{
    ErrorCaption, QStringLiteral("Wystapił błąd podczas podłączania do systemd. Żadne działania nie zostały podjęte."),
    PromptIcon::Error};
const ServiceBox NotInstalled{QStringLiteral("Brak usługi"),
                              QStringLiteral("Usługa nie jest obecnie zainstalowana w systemie."), PromptIcon::Error};
const ServiceBox SearchFailed{
    ErrorCaption, QStringLiteral("Wystapił błąd podczas wyszukiwania usługi. Żadne działania nie zostały podjęte."),
    PromptIcon::Error};
const ServiceBox Removed{QStringLiteral("Usługa odinstalowana"), QStringLiteral("Usługa odinstalowana pomyślnie."),
                         PromptIcon::Information};

ServiceBox UnusablePath(const QString& path, const QString& reason) {
  return {ErrorCaption,
          QStringLiteral("Ścieżki programu vezudia nie można użyć w usłudze:\n%1\nPowód: %2.\nUsługi nie zainstalowano.")
              .arg(path, reason),
          PromptIcon::Error};
}

// The package's own unit runs the installed daemon: a second one in /etc/systemd/system would
// silently take its place, and outlive the package's removal.
ServiceBox PackagedUnitBox(const QString& caption, const QString& advice, const QString& unitFile) {
  return {caption,
          QStringLiteral("Usługa jest zainstalowana z pakietem systemowym:\n%1\n%2\nŻadne działania nie zostały podjęte.")
              .arg(unitFile, advice),
          PromptIcon::Information};
}

ServiceBox PackagedInstall(const QString& unitFile) {
  return PackagedUnitBox(InstalledCaption,
                         QStringLiteral("Żeby uaktywnić usługę uruchom ją poleceniem systemctl enable --now "
                                        "Vortan_FTP_Vezudi_Service, wcześniej zamykając program konsolowy."),
                         unitFile);
}

ServiceBox PackagedRemoval(const QString& unitFile) {
  return PackagedUnitBox(QStringLiteral("Usługa z pakietu"),
                         QStringLiteral("Usuwa się ją razem z pakietem: apt-get remove vortan-ftp-vezudi."), unitFile);
}

ServiceBox InstallQuestion(const QString& path) {
  return {QStringLiteral("Instalacja usługi"),
          QStringLiteral("Usługa systemd będzie uruchamiać program:\n%1\nCzy chcesz kontynuować?").arg(path),
          PromptIcon::Question};
}

ServiceBox InstallFailed(const QString& reason) {
  return {ErrorCaption, QStringLiteral("Nie udało się zainstalować usługi: ") + reason, PromptIcon::Error};
}

ServiceBox RemovalFailed(const QString& reason) {
  return {ErrorCaption, QStringLiteral("Nie udało się odinstalować usługi: ") + reason, PromptIcon::Error};
}

void Show(WindowPrompts& prompts, const ServiceBox& box) { prompts.Message(box.Caption, box.Text, box.Icon); }

// What the unit's text cannot carry. Between quotes systemd still reads '%' as a specifier, '$'
// as a variable and '\' as an escape; they could be escaped, but a refusal cannot be got wrong,
// and the daemon's own path has none of them. Format characters would let the path shown for
// confirmation read differently from the one written, and U+FFFD stands for bytes that were
// not UTF-8, so the file it names is not the daemon's.
QString PathFault(const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return QStringLiteral("ścieżka nie jest bezwzględna");
  for (const char32_t c : path.toUcs4()) {
    const QChar::Category category = QChar::category(c);
    if (c == U'"' || category == QChar::Other_Control || category == QChar::Other_Format) {
      return QStringLiteral("ścieżka zawiera cudzysłów albo znak sterujący");
    }
    if (c == U'%' || c == U'$' || c == U'\\') {
      return QStringLiteral("ścieżka zawiera znak %, $ albo \\, który systemd odczytałby po swojemu");
    }
    if (c == 0xFFFD) return QStringLiteral("ścieżka nie jest poprawnym tekstem UTF-8");
  }
  if (QDir::cleanPath(path) != path) return QStringLiteral("ścieżka zawiera „.”, „..” albo podwójny ukośnik");
  return {};
}

// Write, reload, enable; a later step's failure takes the unit away again, so that a failed
// installation leaves systemd as it found it.
ServiceResult CreateService(ServiceManager& services, const QString& executable) {
  ServiceResult result = services.WriteUnit(Unit, ServiceUnitText(executable));
  if (!result.Ok()) return result;
  result = services.Reload();
  if (result.Ok()) result = services.Enable(Unit);
  if (!result.Ok()) {
    services.RemoveUnit(Unit);
    services.Reload();
  }
  return result;
}

// Stop without waiting, disable, remove, reload: each step needs the one before, so the first
// failure ends the removal with systemd holding what is left.
ServiceResult DeleteService(ServiceManager& services) {
  bool running = false;
  // A state that cannot be read is taken for a stopped service: the disabling that follows
  // talks to the same systemd and reports what went wrong.
  if (!services.IsActive(Unit, running).Ok()) running = false;
  ServiceResult result;
  if (running) result = services.StopNoWait(Unit);
  if (result.Ok()) result = services.Disable(Unit);
  if (result.Ok()) result = services.RemoveUnit(Unit);
  if (result.Ok()) result = services.Reload();
  return result;
}

}  // namespace

// The text of packaging/Vortan_FTP_Vezudi_Service.service.in, which the package installs with
// its limits and hardening added: not here, where the daemon's main folder may lie below /usr
// or /etc, which ProtectSystem makes read-only, or in the /tmp that PrivateTmp hides.
// Type=notify: the daemon reports READY=1 once it is up. A stop saves every setting, which
// may take longer than systemd's default stop time; the daemon also extends the time while it
// works. Restart=no: the daemon ends only when told to, and must then stay stopped. No User=:
// the service runs as root.
QString ServiceUnitText(const QString& executable) {
  return QString::fromUtf8(kServiceUnitTemplate).replace(QStringLiteral("@VORTAN_DAEMON@"), executable);
}

// Once the path has arrived the job no longer needs the connection, and its steps with systemd
// run to their end; a box is skipped only when the connection closed meanwhile.
void JobThread::InstallService() {
  const auto show = [this](const ServiceBox& box) { GuiStep([&] { Show(Window, box); }); };
  QString path;
  if (Request(QStringLiteral("SOPT GET ProcessPath"), path) != ReplyPositive) return show(TalkFailed);
  SetCancelEnabled(false);

  ServiceManager& services = CurrentServiceManager();
  const QString packaged = services.PackagedUnit(Unit);
  if (!packaged.isEmpty()) return show(PackagedInstall(packaged));
  QString fault = PathFault(path);
  if (fault.isEmpty()) fault = services.ExecutableFault(path);
  if (!fault.isEmpty()) return show(UnusablePath(path, fault));

  const ServiceResult open = services.Open();
  if (!open.Ok()) return show(open.Error == ServiceAccessDenied ? NoRightsToInstall : NoSystemdToInstall);
  // Only a unit known to be absent may be written: one that cannot be looked at may be there.
  if (services.UnitExists(Unit).Error != ServiceDoesNotExist) return show(AlreadyInstalled);

  bool confirmed = false;
  const ServiceBox question = InstallQuestion(path);
  GuiStep([&] { confirmed = Window.Ask(question.Caption, question.Text, question.Icon); });
  if (!confirmed) return;

  const ServiceResult created = CreateService(services, path);
  show(created.Ok() ? Installed : InstallFailed(created.Reason));
}

void UninstallService(WindowPrompts& prompts) {
  if (!prompts.Ask(RemovalQuestion.Caption, RemovalQuestion.Text, RemovalQuestion.Icon)) return;
  ServiceManager& services = CurrentServiceManager();
  const ServiceResult open = services.Open();
  if (!open.Ok()) return Show(prompts, open.Error == ServiceAccessDenied ? NoRightsToRemove : NoSystemdToRemove);
  const ServiceResult found = services.UnitExists(Unit);
  if (!found.Ok()) {
    if (found.Error == ServiceAccessDenied) return Show(prompts, NoRightsToRemove);
    if (found.Error != ServiceDoesNotExist) return Show(prompts, SearchFailed);
    const QString packaged = services.PackagedUnit(Unit);
    return Show(prompts, packaged.isEmpty() ? NotInstalled : PackagedRemoval(packaged));
  }
  const ServiceResult deleted = DeleteService(services);
  Show(prompts, deleted.Ok() ? Removed : RemovalFailed(deleted.Reason));
}
