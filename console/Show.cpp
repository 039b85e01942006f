#include "Show.h"

#include "ImageLists.h"
#include "MainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

// Each item of the server's IP list keeps its own copy of its entry.
constexpr int EntryRole = Qt::UserRole;

void FillPathMappings(QTreeWidget* list, const auto& entries) {
  list->clear();
  for (const auto& entry : entries) {
    auto* item = new QTreeWidgetItem(list, {entry->Name, entry->Location, entry->Destination});
    item->setIcon(0, ImageLists::View(entry->Active ? 1 : 0));
    item->setData(0, EntryRole, QVariant::fromValue(static_cast<void*>(entry.get())));
  }
}

}  // namespace

QString NumberText(int32_t n) { return QString::number(n); }

void ShowServer(TFMainForm& form, const Server& server) {
  form.StatusPanel[0]->setText(QStringLiteral("Wersja usługi: ") + server.Version);

  form.ESServerName->setText(server.ServerName);
  form.ESIP->setText(server.IP);
  form.ESPort->setText(QString::number(server.Port));
  form.CBSAutoStart->setChecked(server.AutoStart);
  form.CBSDataLocation->setCurrentIndex(server.DataLocation);
  form.CBSLogEnabled->setChecked(server.Log.EnableLogging);
  form.ESLogFile->setText(server.Log.LogFile);
  QCheckBox* const logInfo[] = {form.CBSLogInfo0, form.CBSLogInfo1, form.CBSLogInfo2, form.CBSLogInfo3};
  for (int bit = 0; bit < 4; ++bit) logInfo[bit]->setChecked(server.Log.LogInfo & (1 << bit));
  form.CBSLogRotation->setCurrentIndex(server.Log.LogRotation);

  form.CBOProtectPasswords->setChecked(server.ProtectPasswords);
  form.CBOAllowPasv->setChecked(server.AllowPasv);
  form.CBOAllowAnonymous->setChecked(server.AllowAnonymous);
  form.EOMaxUsers->setText(NumberText(server.MaxUsers));
  form.EOMaxDownSpeed->setText(NumberText(server.MaxDownSpeed));
  form.EOMaxUpSpeed->setText(NumberText(server.MaxUpSpeed));
  form.EOSessionTimeOut->setText(NumberText(server.SessionTimeOut));
  form.EOLowPasvPort->setText(QString::number(server.LowPasvPort));
  form.EOHighPasvPort->setText(QString::number(server.HighPasvPort));
  form.EOPasvIP->setText(server.PasvIP);
  form.EOListingMask->setText(server.ListingMask);
  form.EOSystReply->setText(server.SystReply);

  form.LVOIPAccess->clear();
  for (const IPAccessNode& entry : server.IPAccess) {
    auto* item = new QTreeWidgetItem(form.LVOIPAccess, {entry.Mask});
    item->setIcon(0, ImageLists::View(entry.Allow ? 1 : 0));
    item->setData(0, EntryRole, entry.Allow);
  }
  FillPathMappings(form.LVLinks, server.Links);
  FillPathMappings(form.LVVirtPaths, server.VirtPaths);
}
