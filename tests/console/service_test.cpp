// Installing and removing the daemon's systemd service: every box of both, against a scripted
// daemon and a scripted systemd; then the real systemd side, on a temporary unit folder with a
// stand-in systemctl, so that no test touches the machine's services.
#include "service/service_install.h"
#include "service/service_manager.h"
#include "window_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

// Drives the console's install and uninstall actions through tables of scripted outcomes, then
// runs the systemd code itself against files in temporary folders. In the table tests a row sets
// up the fake manager and the scripted answers, the menu action is triggered, and the boxes shown
// and the calls made are compared as whole lists, so a changed order or an extra call fails as
// much as a missing one. The fake registers itself as the service manager in init and must be gone
// again before the next one is made. The tests whose names begin with Real build SystemdServices
// directly and leave the fake unused. Texts are defined above the tables built from them, because
// constants in one source file are initialised in the order they are written.
const QString Unit = "Vortan_FTP_Vezudi_Service.service";
// The blank in the path is deliberate test data: it makes the quotes in ExecStart matter. The same
// path is written out again inside Question and UnitText, so all three have to change together.
const QString DaemonPath = "/opt/vortan ftp/VortanDaemon";

// systemd as a test scripts it: one unit folder, the unit's state, and a result per kind of
// call ("open", "exists", "write", "reload", "enable", "is-active", "stop", "disable",
// "remove"); a call without one succeeds. The job thread calls it while the test waits.
class FakeServices : public ServiceManager {
public:
  // Registration holds a bare pointer to this object, and the destructor clears it whichever
  // manager is registered by then. Two fakes therefore must not overlap in lifetime.
  FakeServices() { SetServiceManager(this); }
  ~FakeServices() override { SetServiceManager(nullptr); }

  // The path is logged with the call, so a test can tell a file that was looked at from one
  // refused by its text alone. A path missing from Faults gives an empty string, which means no
  // fault.
  QString ExecutableFault(const QString& path) override {
    Record("executable " + path);
    return Faults.value(path);
  }
  ServiceResult Open() override { return Record("open"); }
  // A scripted result for "exists" wins over Installed, which lets a row have a unit in place that
  // cannot be looked at. Without one, Installed alone decides between success and
  // ServiceDoesNotExist.
  ServiceResult UnitExists(const QString& unit) override {
    if (Results.contains("exists")) return Record("exists " + unit);
    Record("exists " + unit);
    return Installed ? ServiceResult{} : ServiceResult{ServiceDoesNotExist, "no unit"};
  }
  // Leaves no entry in Calls, so the rows with a packaged unit expect an empty call list on
  // installation although this was asked.
  QString PackagedUnit(const QString&) override { return Packaged; }
  // The fake's state changes only when the scripted result is a success, so after a failed write
  // there is no unit and no text, and the row can check that nothing was left behind.
  ServiceResult WriteUnit(const QString& unit, const QString& text) override {
    const ServiceResult result = Record("write " + unit);
    if (result.Ok()) {
      Installed = true;
      Text = text;
    }
    return result;
  }
  // Undoes what WriteUnit set. The installation rows that fail at reload or enable rely on this:
  // Installed goes true at the write and is back to false once the job has taken the unit away.
  ServiceResult RemoveUnit(const QString& unit) override {
    const ServiceResult result = Record("remove " + unit);
    if (result.Ok()) {
      Installed = false;
      Text.clear();
    }
    return result;
  }
  ServiceResult Reload() override { return Record("reload"); }
  ServiceResult Enable(const QString& unit) override { return Record("enable " + unit); }
  ServiceResult Disable(const QString& unit) override { return Record("disable " + unit); }
  // The running flag is filled in even when the scripted result is a failure. The "state unknown"
  // row uses that: Active is true, the query fails, and the expected calls hold no stop, so the
  // flag must not be acted on after an error.
  ServiceResult IsActive(const QString& unit, bool& running) override {
    running = Active;
    return Record("is-active " + unit);
  }
  ServiceResult StopNoWait(const QString& unit) override { return Record("stop " + unit); }

  // Keyed by the first word of the call, so one entry applies to each call of that kind in a run,
  // a repeated "reload" included.
  QHash<QString, ServiceResult> Results;
  QHash<QString, QString> Faults;  // executable path -> why it cannot be one
  bool Installed = false;
  QString Packaged;  // the package's unit file, if any
  bool Active = false;
  QString Text;
  QStringList Calls;
  // Runs on the thread that made the call, after the call is logged and before its result is
  // returned. A hook that wants to read a widget has to pass over to the window's thread first.
  std::function<void(const QString& call)> OnCall;

private:
  // Logs the whole call but looks the result up by its first word: "write
  // Vortan_FTP_Vezudi_Service.service" is found under "write". A kind with no entry yields a
  // default ServiceResult, which counts as success.
  ServiceResult Record(const QString& call) {
    Calls << call;
    if (OnCall) OnCall(call);
    return Results.value(call.section(' ', 0, 0));
  }
};

// The words returned here are part of the expected texts below, which begin with them, so renaming
// one breaks those comparisons.
QString IconName(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::Information:
      return "information";
    case PromptIcon::Warning:
      return "warning";
    case PromptIcon::Error:
      return "error";
    case PromptIcon::Question:
      return "question";
  }
  return "?";
}

// Each box as "[ask ]<icon> <caption>: <text>".
QStringList Boxes(const ScriptedPrompts& prompts) {
  // Only the "ask" kind is marked. A box of another kind, such as "input", would read like a plain
  // message here, so a test that expects one has to look at Shown itself.
  QStringList boxes;
  for (const ShownPrompt& shown : prompts.Shown) {
    boxes << (shown.Kind == "ask" ? "ask " : "") + IconName(shown.Icon) + " " + shown.Caption + ": " + shown.Text;
  }
  return boxes;
}

// These texts are compared character for character with what the console shows, icon word and
// caption included. A change of wording in the console needs the same change here.
const QString TalkFailed = "error Błąd: Wystąpiły problemy podczas komunikacji z vezudiem.\nUsługi nie zainstalowano.";
const QString NoRightsToInstall =
    "error Brak uprawnień: Nie posiadasz wystarczających uprawnień, żeby instalować usługi.\n"
    "Zaloguj sie jako administrator i ponów operację.";
const QString NoSystemdToInstall =
    "error Błąd: Wystąpił błąd podczas podłączania do systemd. Żadne działania nie zostały podjęte.";
const QString AlreadyInstalled =
    "warning Usługa zainstalowana: Usługa jest obecnie zainstalowana w systemie.\nŻadne działania nie zostały podjęte.";
const QString Question =
    "ask question Instalacja usługi: Usługa systemd będzie uruchamiać program:\n/opt/vortan ftp/VortanDaemon\n"
    "Czy chcesz kontynuować?";
const QString Installed =
    "information Usługa zainstalowana: Pomyślnie zainstalowano usługę systemd.\n"
    "Żeby uaktywnić usługę uruchom ją poleceniem systemctl start Vortan_FTP_Vezudi_Service, wcześniej zamykając "
    "program konsolowy.\n"
    "Jeśli nie chcesz to usługa będzie uruchamiać się sama od następnego włączenia komputera.";
// A beginning only: the rows append the Reason of the step that failed, which shows that the first
// failure's text reaches the person unchanged.
const QString InstallFailed = "error Błąd: Nie udało się zainstalować usługi: ";
// Has to stay above PackagedInstall and PackagedRemoval, which join it into their texts while they
// are being initialised.
const QString PackagedFile = "/usr/lib/systemd/system/Vortan_FTP_Vezudi_Service.service";
const QString PackagedInstall =
    "information Usługa zainstalowana: Usługa jest zainstalowana z pakietem systemowym:\n" + PackagedFile +
    "\nŻeby uaktywnić usługę uruchom ją poleceniem systemctl enable --now Vortan_FTP_Vezudi_Service, wcześniej "
    "zamykając program konsolowy.\nŻadne działania nie zostały podjęte.";
const QString PackagedRemoval =
    "information Usługa z pakietu: Usługa jest zainstalowana z pakietem systemowym:\n" + PackagedFile +
    "\nUsuwa się ją razem z pakietem: apt-get remove vortan-ftp-vezudi.\nŻadne działania nie zostały podjęte.";

// The first box in each removal row. It comes before systemd is touched: the row that declines it
// expects no calls.
const QString RemovalQuestion =
    "ask warning Odinstalowanie usługi: Przed odinstalowaniem usługi zostanie ona zatrzymana.\n"
    "Wszyscy aktualnie podłączeni klienci zostaną rozłączeni.\nCzy chcesz kontynuować?";
const QString NoRightsToRemove =
    "error Brak uprawnień: Nie posiadasz wystarczających uprawnień, żeby odinstalować usługę.\n"
    "Zaloguj się jako administrator i ponów operację.";
const QString NoSystemdToRemove =
    "error Błąd: Wystapił błąd podczas podłączania do systemd. Żadne działania nie zostały podjęte.";
const QString NotInstalled = "error Brak usługi: Usługa nie jest obecnie zainstalowana w systemie.";
const QString SearchFailed =
    "error Błąd: Wystapił błąd podczas wyszukiwania usługi. Żadne działania nie zostały podjęte.";
const QString Removed = "information Usługa odinstalowana: Usługa odinstalowana pomyślnie.";
const QString RemovalFailed = "error Błąd: Nie udało się odinstalować usługi: ";

// The exact file expected from an installation for DaemonPath, down to the final line end. The
// quotes around the program keep a path with a blank as one word.
const QString UnitText =
    "[Unit]\n"
    "Description=Vortan FTP Vezudi\n"
    "\n"
    "[Service]\n"
    "Type=notify\n"
    "ExecStart=\"/opt/vortan ftp/VortanDaemon\"\n"
    "TimeoutStopSec=300\n"
    "Restart=no\n"
    "\n"
    "[Install]\n"
    "WantedBy=multi-user.target\n";

// This and the four below are calls spelled as FakeServices logs them, so the tables can list a
// run step by step.
const QString Checked = "executable " + DaemonPath;
const QString Exists = "exists " + Unit;
const QString Write = "write " + Unit;
const QString Enable = "enable " + Unit;
const QString Remove = "remove " + Unit;

// One installation run: what the daemon replies, how systemd behaves, and what must come of it.
// Packaged stands last with a default so that rows without a packaged unit can leave it out.
struct InstallCase {
  const char* Name;
  QStringList Reply;  // to "SOPT GET ProcessPath"
  QHash<QString, ServiceResult> Results;
  // Inside the struct this name hides the box text Installed defined above; in the test functions
  // the bare name means the text again.
  bool Installed;  // before
  // The answer to the question box. Rows that end before the question carry a value that is not
  // used.
  bool Confirm;
  QStringList Boxes;
  QStringList Calls;
  QString Packaged = {};  // the package's unit file
};

// The steps run in this order: path, file check, open, exists, question, write, reload, enable.
// From open, error 5 gives the box about rights and error 1 the one about systemd; from exists,
// either one counts as installed, so nothing is overwritten on a doubtful answer. A failed write
// needs no undoing, while a failed reload or enable is followed by remove and another reload. In
// the "reload fails" row that second reload fails too, as results are scripted per kind, and still
// only one failure box is expected.
const std::vector<InstallCase> InstallCases{
    {"path refused", {"NEGATIVE Unknown option."}, {}, false, true, {TalkFailed}, {}},
    {"path not understood", {"BADCMD"}, {}, false, true, {TalkFailed}, {}},
    {"no rights", {"POSITIVE " + DaemonPath}, {{"open", {5, "brak prawa zapisu"}}}, false, true, {NoRightsToInstall},
     {Checked, "open"}},
    {"no systemd", {"POSITIVE " + DaemonPath}, {{"open", {1, "systemd nie działa"}}}, false, true, {NoSystemdToInstall},
     {Checked, "open"}},
    {"unit there", {"POSITIVE " + DaemonPath}, {}, true, true, {AlreadyInstalled}, {Checked, "open", Exists}},
    {"unit cannot be looked at", {"POSITIVE " + DaemonPath}, {{"exists", {5, "brak prawa przeszukiwania"}}}, false, true,
     {AlreadyInstalled}, {Checked, "open", Exists}},
    {"unit folder unreadable otherwise", {"POSITIVE " + DaemonPath}, {{"exists", {1, "brak katalogu"}}}, false, true,
     {AlreadyInstalled}, {Checked, "open", Exists}},
    {"not confirmed", {"POSITIVE " + DaemonPath}, {}, false, false, {Question}, {Checked, "open", Exists}},
    {"installed", {"POSITIVE " + DaemonPath}, {}, false, true, {Question, Installed},
     {Checked, "open", Exists, Write, "reload", Enable}},
    {"write fails", {"POSITIVE " + DaemonPath}, {{"write", {1, "/etc/systemd/system/x: No space left on device"}}}, false,
     true, {Question, InstallFailed + "/etc/systemd/system/x: No space left on device"},
     {Checked, "open", Exists, Write}},
    {"reload fails", {"POSITIVE " + DaemonPath}, {{"reload", {1, "systemctl daemon-reload: Access denied"}}}, false, true,
     {Question, InstallFailed + "systemctl daemon-reload: Access denied"},
     {Checked, "open", Exists, Write, "reload", Remove, "reload"}},
    {"enable fails", {"POSITIVE " + DaemonPath}, {{"enable", {1, "systemctl enable: Unit file is masked."}}}, false, true,
     {Question, InstallFailed + "systemctl enable: Unit file is masked."},
     {Checked, "open", Exists, Write, "reload", Enable, Remove, "reload"}},
    // The package's unit is told of, whichever daemon the console is connected to.
    {"packaged unit", {"POSITIVE " + DaemonPath}, {}, false, true, {PackagedInstall}, {}, PackagedFile},
    {"packaged unit, unusable path", {"POSITIVE VortanDaemon"}, {}, false, true, {PackagedInstall}, {},
     PackagedFile},
};

// A path the daemon might report, with the reason the person must be given for refusing it.
struct PathCase {
  QString Path;
  QString Reason;
  bool AskedOfSystem;  // the text passed, the file was looked at
};

// The first thirteen are refused by their text and the file system is not asked; the last two pass
// that check and are refused by the fake's Faults, so their reasons must match the ones set in the
// test. U+FFFD is what decoding leaves in place of bytes that are not UTF-8, hence its own reason.
// A slash at the end falls under the same reason as a double one.
const std::vector<PathCase> PathCases{
    {"VortanDaemon", "ścieżka nie jest bezwzględna", false},
    {"", "ścieżka nie jest bezwzględna", false},
    {"C:/vortan/VortanDaemon", "ścieżka nie jest bezwzględna", false},
    {"/opt/a\"b/VortanDaemon", "ścieżka zawiera cudzysłów albo znak sterujący", false},
    {"/opt/a\tb/VortanDaemon", "ścieżka zawiera cudzysłów albo znak sterujący", false},
    {"/opt/\u202Eevil/VortanDaemon", "ścieżka zawiera cudzysłów albo znak sterujący", false},
    {"/opt/100%/VortanDaemon", "ścieżka zawiera znak %, $ albo \\, który systemd odczytałby po swojemu", false},
    {"/opt/$HOME/VortanDaemon", "ścieżka zawiera znak %, $ albo \\, który systemd odczytałby po swojemu", false},
    {"/opt/a\\x20b/VortanDaemon", "ścieżka zawiera znak %, $ albo \\, który systemd odczytałby po swojemu", false},
    {"/opt/\uFFFD/VortanDaemon", "ścieżka nie jest poprawnym tekstem UTF-8", false},
    {"/opt/vortan/../bin/VortanDaemon", "ścieżka zawiera „.”, „..” albo podwójny ukośnik", false},
    {"/opt//vortan/VortanDaemon", "ścieżka zawiera „.”, „..” albo podwójny ukośnik", false},
    {"/opt/vortan/", "ścieżka zawiera „.”, „..” albo podwójny ukośnik", false},
    {"/home/ewa/VortanDaemon", "plik nie należy do roota", true},
    {"/opt/zażółć/VortanDaemon", "katalog /opt/zażółć może zmieniać grupa lub inni użytkownicy", true},
};

// One removal run. There is no daemon reply, as removal does not use the connection.
struct RemovalCase {
  const char* Name;
  bool Confirm;
  bool Installed;
  // Decides whether a stop is expected between is-active and disable.
  bool Active;
  QHash<QString, ServiceResult> Results;
  QStringList Boxes;
  QStringList Calls;
  // Written out per row because it does not follow from the last box: when the final reload fails,
  // the person is told of a failure although the unit is already gone.
  bool InstalledAfter;
  QString Packaged = {};  // the package's unit file
};

const QString IsActive = "is-active " + Unit;
const QString Stop = "stop " + Unit;
const QString Disable = "disable " + Unit;

// The order is open, exists, is-active, stop if running, disable, remove, reload. A failing stop,
// disable or remove ends the run with the unit still there, and earlier steps are not undone.
// Unlike on installation, error 5 from exists gives the box about rights, and a packaged unit
// matters only once the console's own has been found missing: with both present, the own one is
// removed.
const std::vector<RemovalCase> RemovalCases{
    {"not confirmed", false, true, true, {}, {RemovalQuestion}, {}, true},
    {"no rights", true, true, false, {{"open", {5, "brak prawa zapisu"}}}, {RemovalQuestion, NoRightsToRemove},
     {"open"}, true},
    {"no systemd", true, true, false, {{"open", {1, "systemd nie działa"}}}, {RemovalQuestion, NoSystemdToRemove},
     {"open"}, true},
    {"unit cannot be looked at", true, true, false, {{"exists", {5, "brak prawa przeszukiwania"}}},
     {RemovalQuestion, NoRightsToRemove}, {"open", Exists}, true},
    {"no unit", true, false, false, {}, {RemovalQuestion, NotInstalled}, {"open", Exists}, false},
    {"search fails", true, true, false, {{"exists", {1, "brak katalogu"}}}, {RemovalQuestion, SearchFailed},
     {"open", Exists}, true},
    {"running", true, true, true, {}, {RemovalQuestion, Removed},
     {"open", Exists, IsActive, Stop, Disable, Remove, "reload"}, false},
    {"stopped", true, true, false, {}, {RemovalQuestion, Removed}, {"open", Exists, IsActive, Disable, Remove, "reload"},
     false},
    {"state unknown", true, true, true, {{"is-active", {1, "systemctl is-active: timeout"}}},
     {RemovalQuestion, Removed}, {"open", Exists, IsActive, Disable, Remove, "reload"}, false},
    {"stop fails", true, true, true, {{"stop", {1, "systemctl stop: Access denied"}}},
     {RemovalQuestion, RemovalFailed + "systemctl stop: Access denied"}, {"open", Exists, IsActive, Stop}, true},
    {"disable fails", true, true, false, {{"disable", {1, "systemctl disable: Access denied"}}},
     {RemovalQuestion, RemovalFailed + "systemctl disable: Access denied"}, {"open", Exists, IsActive, Disable}, true},
    {"remove fails", true, true, false, {{"remove", {1, "/etc/systemd/system/x: Read-only file system"}}},
     {RemovalQuestion, RemovalFailed + "/etc/systemd/system/x: Read-only file system"},
     {"open", Exists, IsActive, Disable, Remove}, true},
    {"reload fails", true, true, false, {{"reload", {1, "systemctl daemon-reload: Access denied"}}},
     {RemovalQuestion, RemovalFailed + "systemctl daemon-reload: Access denied"},
     {"open", Exists, IsActive, Disable, Remove, "reload"}, false},
    // The package's unit is the package's to remove; the console's own goes as before.
    {"packaged unit only", true, false, false, {}, {RemovalQuestion, PackagedRemoval}, {"open", Exists}, false,
     PackagedFile},
    {"own unit beside the packaged", true, true, false, {}, {RemovalQuestion, Removed},
     {"open", Exists, IsActive, Disable, Remove, "reload"}, false, PackagedFile},
};

// A short write counts as a failure. The file is closed on return, which the callers need: Linux
// will not run a program that is still open for writing.
bool WriteExecutable(const QString& path, const QByteArray& text, QFile::Permissions permissions) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.setPermissions(permissions);
}

// QFile::copy does not overwrite, so an existing target makes this fail. The mode is set
// afterwards because the copy starts out with the permissions of its source.
bool CopyExecutable(const QString& from, const QString& to, QFile::Permissions permissions) {
  return QFile::copy(from, to) && QFile::setPermissions(to, permissions);
}

// Owner may do everything, others may read and run. The tests add a single write bit to this to
// make a file or folder that must be refused.
const QFile::Permissions Mode755 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// A stand-in systemctl: it logs its arguments, prints the state in the file "state" for
// is-active, fails a sub-command named in the file "fail" with the text in "said" (and the exit
// code in "code"), and hangs for one named in "hang".
const QByteArray StandInSystemctl = R"sh(#!/bin/sh
here=$(dirname "$0")
echo "$*" >> "$here/calls"
command=$2
if [ "$(cat "$here/hang" 2>/dev/null)" = "$command" ]; then exec sleep 10; fi
if [ "$(cat "$here/fail" 2>/dev/null)" = "$command" ]; then
  cat "$here/said" >&2 2>/dev/null
  exit "$(cat "$here/code")"
fi
if [ "$command" = is-active ]; then
  state=$(cat "$here/state")
  echo "$state"
  [ "$state" = active ] && exit 0
  exit 3
fi
exit 0
)sh";

// Replaces the old content, which matters for the files a test rewrites in a loop: "failed" put
// over "deactivating" must leave no tail.
bool Put(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A file that cannot be opened reads as an empty string, so comparing with a text that is not
// empty also catches a missing file.
QString Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Root is not held back by permission bits, and files it creates belong to root, so two of the
// tests on real files expect something different under it.
bool Root() { return ::geteuid() == 0; }

}  // namespace

// Qt Test runs the private slots, with init and cleanup around each data row. A slot ending in
// _data supplies the rows of its namesake; here a row carries only an index into a table, so the
// structs need no registration with Qt's type system.
class ServiceTest : public ConsoleTestBase {
  Q_OBJECT

  std::unique_ptr<FakeServices> Services;

  // The request count is taken first so that only requests made by the action are compared, not
  // those from connecting. A failed comparison in here returns from this helper alone, and the
  // calling test goes on to its own checks.
  void Install() {
    const int before = Daemon->Requests.size();
    Action(*Window, "installServiceAction")->trigger();
    // After the path the job does not use the connection.
    QCOMPARE(Daemon->Requests.mid(before), QStringList{"SOPT GET ProcessPath"});
  }

public:
  // Called by name from the job thread: a functor would be made and freed there, ordered
  // against its run on the GUI thread only by Qt's own futexes, which ThreadSanitizer cannot see.
  Q_INVOKABLE void NoteCancelAtOpen() { CancelAtOpen = Window->progressDialog->cancelButton->isEnabled(); }
  // Optional, so that a hook that did not run is told apart from a button seen disabled.
  std::optional<bool> CancelAtOpen;

private slots:
  void init() {
    Start();
    // A new fake per row starts with empty Calls and Results, so nothing scripted for one row
    // reaches the next.
    Services = std::make_unique<FakeServices>();
  }
  void cleanup() {
    // Must happen before the next init. Assigning a new fake over an old one would build the new
    // one first and then destroy the old, whose destructor would clear the registration just made.
    Services.reset();
    Stop();
  }

  void InstallationShowsTheBoxOfEachOutcome_data() {
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < InstallCases.size(); ++i) QTest::newRow(InstallCases[i].Name) << int(i);
  }
  void InstallationShowsTheBoxOfEachOutcome() {
    QFETCH(int, row);
    const InstallCase& c = InstallCases[row];
    Connect();
    Daemon->Answer("SOPT GET ProcessPath", c.Reply);
    Services->Results = c.Results;
    Services->Installed = c.Installed;
    Services->Packaged = c.Packaged;
    // Set in each row, a refusal above all: with an empty script the box would be answered yes.
    Prompts->Answers = {c.Confirm};
    Install();
    QCOMPARE(Boxes(*Prompts), c.Boxes);
    QCOMPARE(Services->Calls, c.Calls);
    // Installed here is the text of the success box. Showing it is what marks a row as one that
    // must leave a unit behind.
    const bool installs = c.Boxes.contains(Installed);
    // For "enable fails" this is false or false: the fake did hold a unit after the write, so the
    // comparison passes only if the job took it away again.
    QCOMPARE(Services->Installed, c.Installed || installs);
    // A unit that was there beforehand has no text in the fake, so an empty text also shows that
    // it was not rewritten.
    QCOMPARE(Services->Text, installs ? UnitText : QString());
    QVERIFY(Window->disconnectButton->isEnabled());  // still connected
  }

  void APathThatCannotRunAsAServiceIsRefused_data() {
    QTest::addColumn<int>("row");
    // Rows are named by their index, as an empty path or one with a tab or a direction mark would
    // make a poor name in the test log.
    for (size_t i = 0; i < PathCases.size(); ++i) QTest::addRow("%d", int(i)) << int(i);
  }
  void APathThatCannotRunAsAServiceIsRefused() {
    QFETCH(int, row);
    const PathCase& c = PathCases[row];
    Connect();
    Daemon->Answer("SOPT GET ProcessPath", {"POSITIVE " + c.Path});
    // Set for each row, though only two paths match. For any other path the fake would find no
    // fault, so a missed text check shows up as extra calls and a different box.
    Services->Faults = {{"/home/ewa/VortanDaemon", "plik nie należy do roota"},
                        {"/opt/zażółć/VortanDaemon", "katalog /opt/zażółć może zmieniać grupa lub inni użytkownicy"}};
    Install();
    // The list holds this box alone, so the question must not have been asked.
    QCOMPARE(Boxes(*Prompts), QStringList{"error Błąd: Ścieżki programu vezudia nie można użyć w usłudze:\n" + c.Path +
                                          "\nPowód: " + c.Reason + ".\nUsługi nie zainstalowano."});
    // At most the file check is logged. No "open" may follow, as a refused path must end the job
    // before systemd is approached.
    QCOMPARE(Services->Calls, c.AskedOfSystem ? QStringList{"executable " + c.Path} : QStringList{});
  }

  // Reads the cancel button at two moments of one run: when the daemon receives the request for
  // the path, and when the job opens systemd. From then on cancelling must no longer be offered.
  void CancelHoldsUntilThePathHasArrived() {
    Connect();
    Daemon->Answer("SOPT GET ProcessPath", {"POSITIVE " + DaemonPath});
    std::optional<bool> cancelAtRequest;
    CancelAtOpen.reset();
    // Returning false lets the scripted reply go out as usual, so watching the request does not
    // alter the run.
    Daemon->OnRequest = [&](const QString& request) {
      if (request == "SOPT GET ProcessPath") cancelAtRequest = Window->progressDialog->cancelButton->isEnabled();
      return false;
    };
    // The job thread is held at "open" until the window's thread has read the button, so the value
    // belongs to that very moment. A blocking queued call deadlocks if made from the receiver's
    // own thread, so this depends on the job running on another one.
    Services->OnCall = [this](const QString& call) {
      if (call == "open") QMetaObject::invokeMethod(this, "NoteCancelAtOpen", Qt::BlockingQueuedConnection);
    };
    Install();
    QCOMPARE(cancelAtRequest, std::optional<bool>(true));
    QCOMPARE(CancelAtOpen, std::optional<bool>(false));
  }

  void CancelBeforeThePathInstallsNothing() {
    Connect();
    Daemon->OnRequest = [&](const QString& request) {
      if (request != "SOPT GET ProcessPath") return false;
      // The click is left to the event loop, so it comes after this handler has returned and while
      // the job still waits for a reply. QPushButton::click does nothing on a disabled button, so
      // the test also depends on cancelling being possible here.
      QTimer::singleShot(0, Window->progressDialog->cancelButton, &QPushButton::click);
      return true;  // no answer
    };
    Action(*Window, "installServiceAction")->trigger();
    // Cancelling gives up the connection along with the request that was left unanswered.
    VerifyDisconnected();
    // Cancelling is silent: neither a failure box nor the question may appear.
    QCOMPARE(Boxes(*Prompts), QStringList{});
    QCOMPARE(Services->Calls, QStringList{});
  }

  // Connect is left out on purpose. The action must then end without a box and without a call to
  // systemd.
  void InstallingNeedsTheConnection() {
    Action(*Window, "installServiceAction")->trigger();
    QCOMPARE(Boxes(*Prompts), QStringList{});
    QCOMPARE(Services->Calls, QStringList{});
  }

  void RemovalShowsTheBoxOfEachOutcome_data() {
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < RemovalCases.size(); ++i) QTest::newRow(RemovalCases[i].Name) << int(i);
  }
  // Checks the fake's final state as well as the boxes, since several rows show a failure at
  // different depths of the removal.
  void RemovalShowsTheBoxOfEachOutcome() {
    QFETCH(int, row);
    const RemovalCase& c = RemovalCases[row];
    Services->Results = c.Results;
    Services->Installed = c.Installed;
    Services->Active = c.Active;
    Services->Packaged = c.Packaged;
    Prompts->Answers = {c.Confirm};
    // Removal needs no connection.
    Action(*Window, "uninstallServiceAction")->trigger();
    QCOMPARE(Boxes(*Prompts), c.Boxes);
    QCOMPARE(Services->Calls, c.Calls);
    QCOMPARE(Services->Installed, c.InstalledAfter);
  }

  // The real side.

  void RealOpenTellsMissingRightsFromMissingSystemd() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // An ordinary folder stands in for the mark by which a running systemd is recognised, so the
    // test also works where systemd is not running.
    const QString units = folder.filePath("system"), mark = folder.filePath("run-systemd");
    const QString systemctl = folder.filePath("systemctl");
    QVERIFY(QDir().mkdir(units) && QDir().mkdir(mark));
    QVERIFY(WriteExecutable(systemctl, StandInSystemctl, Mode755));
    // In order: the unit folder, the systemctl program, the running mark, and the time limit for a
    // call in milliseconds.
    const SystemdPlaces places{units, systemctl, mark, 5000};
    struct Case {
      const char* Name;
      SystemdPlaces Places;
      int Error;
      QString Reason;
    };
    // Each copy has exactly one place pointing at nothing, so the reason returned can come from
    // that place alone.
    SystemdPlaces noMark = places, noProgram = places, noFolder = places;
    noMark.RunningMark = folder.filePath("absent");
    noProgram.Systemctl = folder.filePath("absent");
    noFolder.UnitFolder = folder.filePath("absent");
    const std::vector<Case> cases{
        {"all there", places, ServiceOk, ""},
        {"systemd not running", noMark, ServiceFailed, "systemd nie działa w tym systemie"},
        {"no systemctl", noProgram, ServiceFailed, "nie znaleziono programu systemctl"},
        {"no unit folder", noFolder, ServiceFailed, "brak katalogu " + folder.filePath("absent")},
    };
    for (const Case& c : cases) {
      const ServiceResult result = SystemdServices(c.Places).Open();
      QVERIFY2(result.Error == c.Error && result.Reason == c.Reason, c.Name);
    }
    if (Root()) return;  // root may write to every folder
    // Takes the write permission away and leaves reading and entering. The folder is empty and its
    // parent stays writable, so the temporary folder can still be removed at the end.
    QVERIFY(QFile::setPermissions(units, QFile::ReadOwner | QFile::ExeOwner));
    const ServiceResult result = SystemdServices(places).Open();
    QCOMPARE(result.Error, int(ServiceAccessDenied));
    QCOMPARE(result.Reason, "brak prawa zapisu do " + units);
  }

  void RealUnitFolderHoldsTheUnitWholeAndReadable() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // No systemctl and no running mark are given: looking for, writing and removing a unit are
    // plain file work and must succeed without them.
    SystemdServices services(SystemdPlaces{folder.path(), {}, {}, 5000});
    const QString path = folder.filePath(Unit);
    QCOMPARE(services.UnitExists(Unit).Error, int(ServiceDoesNotExist));
    QVERIFY(services.WriteUnit(Unit, UnitText).Ok());
    QCOMPARE(Read(path), UnitText);
    // Qt keeps four groups of bits: owner, current user, group, others. The mask 0x7077 drops the
    // second, which depends on who runs the test. What remains must be 0x6044, that is, mode 644.
    QCOMPARE(QFile::permissions(path) & 0x7077,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{Unit});  // no leftovers
    QCOMPARE(services.UnitExists(Unit).Error, int(ServiceOk));
    QVERIFY(services.RemoveUnit(Unit).Ok());
    QVERIFY(!QFile::exists(path));
    // Removing a unit that is not there counts as success, so a repeated removal does not fail.
    QVERIFY(services.RemoveUnit(Unit).Ok());  // already gone
    QCOMPARE(services.UnitExists(Unit).Error, int(ServiceDoesNotExist));

    // A masked unit, and a link to nowhere, still hold the name.
    for (const QString& target : {QString("/dev/null"), folder.filePath("nowhere")}) {
      // The second link has no target. A check that follows links would call the name free, so
      // UnitExists has to look at the link itself.
      QVERIFY(QFile::link(target, path));
      QCOMPARE(services.UnitExists(Unit).Error, int(ServiceOk));
      QVERIFY(services.RemoveUnit(Unit).Ok());
      // Asks about the link, because QFile::exists follows it and would report the dangling one as
      // gone even if it were still there.
      QVERIFY(!QFileInfo(path).isSymLink());
    }

    const ServiceResult missing = SystemdServices(SystemdPlaces{folder.filePath("absent"), {}, {}, 5000})
                                      .WriteUnit(Unit, UnitText);
    QCOMPARE(missing.Error, int(ServiceFailed));
    // Only the beginning is compared; what follows the colon is the cause of the failure, whose
    // wording is not fixed here.
    QVERIFY2(missing.Reason.startsWith(folder.filePath("absent") + "/" + Unit + ": "), qPrintable(missing.Reason));
  }

  void RealPackagedUnitIsFoundInThePackagesUnitFolders() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString usr = folder.filePath("usr"), lib = folder.filePath("lib"), local = folder.filePath("local");
    // The third place gets a folder bearing the unit's own name, to show that a matching name
    // alone is not enough.
    QVERIFY(QDir().mkpath(usr) && QDir().mkpath(lib) && QDir().mkpath(local + "/" + Unit));
    SystemdPlaces places{folder.filePath("etc"), {}, {}, 5000};
    places.PackageUnitFolders = {usr, lib, local};
    SystemdServices services(places);
    QCOMPARE(services.PackagedUnit(Unit), QString());  // a folder of that name is no unit
    QVERIFY(Put(lib + "/" + Unit, UnitText.toUtf8()));
    QCOMPARE(services.PackagedUnit(Unit), lib + "/" + Unit);
    QVERIFY(Put(usr + "/" + Unit, UnitText.toUtf8()));
    // The file in usr was written later but wins, because the folders are searched in the order
    // listed and the first hit is returned.
    QCOMPARE(services.PackagedUnit(Unit), usr + "/" + Unit);
    QCOMPARE(services.PackagedUnit("other.service"), QString());
    // The default list must begin with the folder that PackagedFile names in the expected boxes.
    QCOMPARE(SystemdPlaces{}.PackageUnitFolders.first(), QString("/usr/lib/systemd/system"));
  }

  void RealSystemctlCallsAreExactAndBounded() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString systemctl = folder.filePath("systemctl");
    QVERIFY(WriteExecutable(systemctl, StandInSystemctl, Mode755));
    SystemdServices services(SystemdPlaces{folder.path(), systemctl, {}, 5000});

    QVERIFY(services.Reload().Ok());
    QVERIFY(services.Enable(Unit).Ok());
    QVERIFY(services.Disable(Unit).Ok());
    QVERIFY(services.StopNoWait(Unit).Ok());
    QCOMPARE(Read(folder.filePath("calls")),
             "--no-ask-password daemon-reload\n--no-ask-password enable " + Unit + "\n--no-ask-password disable " +
                 Unit + "\n--no-ask-password stop --no-block " + Unit + "\n");

    const QList<std::pair<QByteArray, bool>> states{
        {"active", true}, {"reloading", true}, {"activating", true},
        {"inactive", false}, {"deactivating", false}, {"failed", false}, {"unknown", false}};
    for (const auto& [state, running] : states) {
      QVERIFY(Put(folder.filePath("state"), state));
      // Starts as the opposite of what is expected, so a call that leaves it untouched fails the
      // check.
      bool seen = !running;
      QVERIFY(services.IsActive(Unit, seen).Ok());
      QVERIFY2(seen == running, state.constData());
    }

    struct Failure {
      QByteArray Command, Said, Code;
      QString Reason;
    };
    const std::vector<Failure> failures{
        {"enable", "Failed to enable unit: Access denied\n", "1",
         "systemctl enable " + Unit + ": Failed to enable unit: Access denied"},
        {"disable", "", "4", "systemctl disable " + Unit + ": kod wyjścia 4"},
    };
    for (const Failure& f : failures) {
      QVERIFY(Put(folder.filePath("fail"), f.Command) && Put(folder.filePath("said"), f.Said) &&
              Put(folder.filePath("code"), f.Code));
      // Knows two commands only: anything but "enable" runs Disable, so a further row needs its
      // own branch here.
      const ServiceResult result = f.Command == "enable" ? services.Enable(Unit) : services.Disable(Unit);
      QCOMPARE(result.Error, int(ServiceFailed));
      QCOMPARE(result.Reason, f.Reason);
    }

    QVERIFY(Put(folder.filePath("hang"), "daemon-reload"));
    SystemdServices impatient(SystemdPlaces{folder.path(), systemctl, {}, 300});
    QElapsedTimer clock;
    clock.start();
    const ServiceResult hung = impatient.Reload();
    // Between the two times: roomy enough for a slow machine, yet well below the 10 seconds of a
    // call that was waited out.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(hung.Reason, QString("systemctl daemon-reload: brak odpowiedzi w ciągu 300 ms"));

    // Open was not called beforehand, so the call itself has to report that the program is
    // missing.
    const ServiceResult absent = SystemdServices(SystemdPlaces{folder.path(), folder.filePath("absent"), {}, 300}).Reload();
    QCOMPARE(absent.Reason, QString("nie znaleziono programu systemctl"));
  }

  void RealExecutableCheckWalksUpToTheRoot() {
    // The links in the path are resolved first, because the check refuses a path that leads
    // through one, and on many systems /bin is itself a link.
    const QString truePath = QFileInfo(QStandardPaths::findExecutable("true")).canonicalFilePath();
    QVERIFY(!truePath.isEmpty());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString shared = folder.filePath("shared");
    QVERIFY(QDir().mkpath(shared + "/bin"));
    QVERIFY(CopyExecutable(truePath, folder.filePath("open-program"), Mode755 | QFile::WriteOther));
    QVERIFY(CopyExecutable(truePath, shared + "/bin/program", Mode755));
    // The program and its own folder are in order; only the folder above them can be changed by
    // the group. The fault is found only if the check goes on past the nearest folder.
    QVERIFY(QFile::setPermissions(shared, Mode755 | QFile::WriteGroup));
    QVERIFY(QFile::link(truePath, folder.filePath("link")));

    // Files a test makes are its user's; only root's are root's.
    const QString notRoots = "plik nie należy do roota";
    // Without root, the owner is what gets reported for the files made here, so the two cases
    // about write permission give their own reasons only under root.
    const QList<std::pair<QString, QString>> cases{
        {truePath, ""},
        {"/nonexistent/VortanDaemon", "plik nie istnieje"},
        {"/usr/bin", "to nie jest zwykły plik"},
        {"/etc/passwd", "plik nie jest wykonywalny"},
        {folder.filePath("link"), "ścieżka prowadzi przez dowiązanie symboliczne"},
        {folder.filePath("open-program"), Root() ? "plik może zmieniać grupa lub inni użytkownicy" : notRoots},
        {shared + "/bin/program", Root() ? "katalog " + shared + " może zmieniać grupa lub inni użytkownicy" : notRoots},
    };
    SystemdServices services;
    for (const auto& [path, fault] : cases) QCOMPARE(services.ExecutableFault(path), fault);
  }

  void RealUnitPassesSystemdsOwnCheck() {
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    // Ends the test as skipped rather than passed, so the log shows that the unit was not checked.
    if (analyze.isEmpty()) QSKIP("systemd-analyze is not installed");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A blank in the path shows that ExecStart's quotes keep it one word; verify insists on an
    // executable that exists.
    const QString programFolder = folder.filePath("vortan ftp"), units = folder.filePath("units");
    QVERIFY(QDir().mkpath(programFolder) && QDir().mkpath(units));
    const QString program = programFolder + "/Vortan Daemon";
    QVERIFY(CopyExecutable(QStandardPaths::findExecutable("true"), program, Mode755));
    // Uses the text the console generates for this path rather than the fixed UnitText, so it is
    // the generator that is put before systemd.
    QVERIFY(SystemdServices(SystemdPlaces{units, {}, {}, 5000}).WriteUnit(Unit, ServiceUnitText(program)).Ok());

    QProcess verify;
    // Complaints on standard error are read together with the normal output, so they appear in the
    // failure text.
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(analyze, {"verify", units + "/" + Unit});
    QVERIFY(verify.waitForFinished(60000));
    const QString said = QString::fromUtf8(verify.readAll());
    // The exit code means something only after a normal exit, so both are checked.
    QVERIFY2(verify.exitStatus() == QProcess::NormalExit && verify.exitCode() == 0, qPrintable(said));
    // A warning can come with exit code 0. The unit's file name and its program path both contain
    // this word, so complaints about this unit are caught while remarks about other units on the
    // machine are let pass.
    QVERIFY2(!said.contains("Vortan"), qPrintable(said));

    // The check does see a broken path.
    QVERIFY(SystemdServices(SystemdPlaces{units, {}, {}, 5000}).RemoveUnit(Unit).Ok());
    // One letter added to the program's name makes a path that does not exist; everything else
    // about the unit stays as it was.
    QVERIFY(SystemdServices(SystemdPlaces{units, {}, {}, 5000}).WriteUnit(Unit, ServiceUnitText(program + "x")).Ok());
    verify.start(analyze, {"verify", units + "/" + Unit});
    QVERIFY(verify.waitForFinished(60000));
    QVERIFY(verify.exitCode() != 0);
    // A non-zero exit could have another cause, so the message must name the altered path.
    QVERIFY2(QString::fromUtf8(verify.readAll()).contains(program + "x"), "the unit's own path is reported");
  }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included here, after the class.
QTEST_MAIN(ServiceTest)
#include "service_test.moc"
