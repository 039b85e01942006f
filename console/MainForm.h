#pragma once
// The main window's form: every control of the console's one window, built in code. Each
// control is a public member named like its object name, so the handlers (in TFMain) and the
// tests reach it by the one name it has everywhere. Nothing here is connected to anything.
#include <QMainWindow>

class QAction;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;

class TFMainForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TFMainForm(QWidget* parent = nullptr);

  // Pages of PCMain, by index; the sections show them in these runs.
  enum Page : int {
    PageServerMain = 0,
    PageServerOptions = 1,
    PageServerLinks = 2,
    PageServerIPAccess = 3,
    PageActivity = 4,
    PageGroupMain = 5,
    PageGroupIPAccess = 6,
    PageGroupDirAccess = 7,
    PageUserMain = 8,
    PageUserIPAccess = 9,
    PageUserDirAccess = 10,
    PageCount = 11
  };

  // Main menu "Administracja", "Widok", "Grupa/Użytkownik", "Pomoc".
  QMenuBar* MMMain;
  QMenu* MIAdministracja;
  QAction* MIPolacz;
  QAction* MIRozlacz;
  QAction* MIZapiszdopamieci;
  QAction* MIZapisztrwale;
  QAction* MIInstalujusluge;
  QAction* MIOdinstalujusluge;
  QAction* MIZakoncz;
  QMenu* MIWidok;
  QAction* MIUstawienia;
  QAction* MIAktywnosc;
  QAction* MIGrupy;
  QAction* MIUzytkownicy;
  QAction* MIIkonawtrayu;
  QMenu* MIGrupaUzytkownik;
  QAction* MIDodajgrupe;
  QAction* MIUsungrupe;
  QAction* MIDodajuzytkownika;
  QAction* MIUsunuzytkownika;
  QMenu* MIPomoc;
  QAction* MIPlikpomocy;  // always disabled: there is no help file
  QAction* MIOprogramie;

  // Section buttons; their ids in TBMainGroup are the section numbers 1 to 4.
  QToolBar* TBMain;
  QButtonGroup* TBMainGroup;
  QToolButton* TBUstawienia;
  QToolButton* TBAktywnosc;
  QToolButton* TBGrupy;
  QToolButton* TBUzytkownicy;

  // Command buttons.
  QToolBar* TBSecond;
  QToolButton* TBPolacz;
  QToolButton* TBRozlacz;
  QToolButton* TBZapiszdopamieci;
  QToolButton* TBZapisztrwale;
  QToolButton* TBAddGroup;
  QToolButton* TBDelGroup;
  QToolButton* TBAddUser;
  QToolButton* TBDelUser;
  QToolButton* TBPomoc;  // always disabled, like MIPlikpomocy
  QToolButton* TBOprogramie;

  // The tree panel, its splitter and the right panel.
  QSplitter* SMain;
  QWidget* PLeft;
  QTreeWidget* GNames;  // top-level item 0 is the fixed root "Grupy"
  QTreeWidget* UNames;  // top-level item 0 is the fixed root "Użytkownicy"
  QWidget* PRight;
  QTabWidget* PCMain;
  QWidget* PBottom;
  QPushButton* BBZapiszdopamieci;
  QPushButton* BBZapisztrwale;

  // Page 0, "Główne" of the server.
  QWidget* TSGlowne;
  QGroupBox* GBSZarzadzanie;
  QLineEdit* ESServerName;
  QLineEdit* ESIP;
  QLineEdit* ESPort;
  QCheckBox* CBSAutoStart;
  QComboBox* CBSDataLocation;
  QPushButton* BBSStart;
  QPushButton* BBSOnline;
  QToolButton* SBSStopAfterTransfers;
  QToolButton* SBSStopAfterLogoff;
  QLabel* ISState;
  QLabel* LSOpis;
  QGroupBox* GBSLog;
  QCheckBox* CBSLogEnabled;
  QLineEdit* ESLogFile;
  QToolButton* SBSLogDir;
  QCheckBox* CBSLogInfo0;
  QCheckBox* CBSLogInfo1;
  QCheckBox* CBSLogInfo2;
  QCheckBox* CBSLogInfo3;
  QComboBox* CBSLogRotation;

  // Page 1, "Ustawienia".
  QWidget* TSUstawienia;
  QCheckBox* CBOAllowAnonymous;
  QCheckBox* CBOProtectPasswords;  // hidden and disabled
  QLineEdit* EOMaxUsers;
  QLineEdit* EOMaxDownSpeed;
  QLineEdit* EOMaxUpSpeed;
  QLineEdit* EOSessionTimeOut;
  QCheckBox* CBOAllowPasv;
  QLineEdit* EOPasvIP;
  QLineEdit* EOLowPasvPort;
  QLineEdit* EOHighPasvPort;
  QLineEdit* EOListingMask;
  QLineEdit* EOSystReply;

  // Page 2, "Linki i katalogi wirtualne".
  QWidget* TSLinki;
  QSplitter* SLinks;
  QTreeWidget* LVLinks;
  QPushButton* BBAddLink;
  QPushButton* BBEditLink;
  QPushButton* BBDeleteLink;
  QTreeWidget* LVVirtPaths;
  QPushButton* BBAddVirtPath;
  QPushButton* BBEditVirtPath;
  QPushButton* BBDeleteVirtPath;

  // Page 3, "Dostęp IP" of the server.
  QWidget* TSDostepIP;
  QTreeWidget* LVOIPAccess;
  QGroupBox* GBOIPMask;
  QLineEdit* EONewMask;
  QRadioButton* RBOPrzyznaj;
  QRadioButton* RBOOdmow;
  QPushButton* BBOIPDodaj;
  QPushButton* BBOIPZmien;
  QPushButton* BBOIPUsun;
  QPushButton* BBOIPUp;
  QPushButton* BBOIPDown;

  // Page 4, "Aktywność".
  QWidget* TSAktywnosc;
  QToolButton* SBConnsInform;
  QTreeWidget* LVActivity;

  // Page 5, "Główne" of a group.
  QWidget* TSGGlowne;
  QLineEdit* EGName;

  // Page 6, "Dostęp IP" of a group.
  QWidget* TSGDostepIP;
  QTreeWidget* LVGIPAccess;
  QGroupBox* GBGIPMask;
  QLineEdit* EGNewMask;
  QRadioButton* RBGPrzyznaj;
  QRadioButton* RBGOdmow;
  QPushButton* BBGIPDodaj;
  QPushButton* BBGIPZmien;
  QPushButton* BBGIPUsun;
  QPushButton* BBGIPUp;
  QPushButton* BBGIPDown;

  // Page 7, "Prawa do katalogów" of a group.
  QWidget* TSGPrawa;
  QLineEdit* EGNewDir;
  QToolButton* SBGSelectDir;
  QPushButton* BBGDirDodaj;
  QPushButton* BBGDirUsun;
  QTreeWidget* LVGDirAccess;

  // Page 8, "Główne" of a user.
  QWidget* TSUGlowne;
  QLineEdit* EULogin;
  QLineEdit* EUPassword;
  QLineEdit* EUStartPath;
  QPushButton* BBUSelectStartPath;
  QCheckBox* CBULockInStartPath;
  QLineEdit* EUGroups;
  QPushButton* BBUSelectGroups;
  QCheckBox* CBUDisabled;
  QCheckBox* CBUHideHidden;
  QCheckBox* CBULoginCaseSensitive;
  QLineEdit* EUMaxUsers;
  QLineEdit* EUMaxUsersPerIP;
  QLineEdit* EUMaxDownSpeed;
  QLineEdit* EUMaxUpSpeed;
  QLineEdit* EUSessionTimeOut;
  QLineEdit* EUIdleTimeOut;

  // Page 9, "Dostęp IP" of a user.
  QWidget* TSUDostepIP;
  QTreeWidget* LVUIPAccess;
  QGroupBox* GBUIPMask;
  QLineEdit* EUNewMask;
  QRadioButton* RBUPrzyznaj;
  QRadioButton* RBUOdmow;
  QPushButton* BBUIPDodaj;
  QPushButton* BBUIPZmien;
  QPushButton* BBUIPUsun;
  QPushButton* BBUIPUp;
  QPushButton* BBUIPDown;

  // Page 10, "Prawa do katalogów" of a user.
  QWidget* TSUPrawa;
  QLineEdit* EUNewDir;
  QToolButton* SBUSelectDir;
  QPushButton* BBUDirDodaj;
  QPushButton* BBUDirUsun;
  QTreeWidget* LVUDirAccess;

  // Status bar: 0 the daemon's version, 1 the number of groups, 2 the number of users,
  // 3 stays empty.
  QStatusBar* SBMain;
  QLabel* StatusPanel[4];

  // Tray icon and its menu; the two stop-after entries exclude each other but may both be off.
  QSystemTrayIcon* TIMain;
  QMenu* PMTray;
  QAction* MIPokazokno;
  QAction* MIStart;
  QAction* MIOnline;
  QActionGroup* AGStopAfter;
  QAction* MIStopAfterTransfers;
  QAction* MIStopAfterLogoff;
  QAction* MIZakoncz2;

  // Popup menu of the activity list.
  QMenu* PMActivity;
  QAction* MIOdlaczklienta;

  // 200 ms, not started here.
  QTimer* TAdditionalJobs;

private:
  void BuildMenus();
  void BuildToolBars();
  void BuildPanels();
  void BuildStatusBar();
  void BuildTray();
  QWidget* BuildServerMainPage();
  QWidget* BuildServerOptionsPage();
  QWidget* BuildServerLinksPage();
  QWidget* BuildActivityPage();
  QWidget* BuildGroupMainPage();
  QWidget* BuildUserMainPage();
};
