// Drives the console's real window against whatever listens on the administration port:
// connects, lets the download run, and prints what the window and its model hold as one JSON
// object on standard output, for the end-to-end tests of the real daemon.
#include "Defines.h"
#include "Main.h"
#include "TreeRecords.h"
#include "fake_daemon.h"
#include "scripted_prompts.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>

namespace {

QJsonArray IPList(const std::vector<IPAccessNode>& list) {
  QJsonArray out;
  for (const IPAccessNode& entry : list) out.append(QString(entry.Allow ? "1|" : "0|") + entry.Mask);
  return out;
}

QJsonArray DirList(const DirAccessList& list) {
  QJsonArray out;
  for (const DirAccessNode& rule : list) out.append(QString("%1|%2|%3").arg(rule.Index).arg(rule.Rights).arg(rule.Path));
  return out;
}

template <typename Mapping>
QJsonArray Mappings(const std::vector<std::unique_ptr<Mapping>>& list) {
  QJsonArray out;
  for (const auto& entry : list) {
    out.append(QString("%1|%2|%3|%4|%5")
                   .arg(entry->Index)
                   .arg(entry->Active ? 1 : 0)
                   .arg(entry->Name, entry->Location, entry->Destination));
  }
  return out;
}

QJsonObject ServerJson(const Server& s) {
  return {{"Version", s.Version},
          {"ServerName", s.ServerName},
          {"IP", s.IP},
          {"Port", s.Port},
          {"AutoStart", s.AutoStart},
          {"DataLocation", s.DataLocation},
          {"LogFile", s.Log.LogFile},
          {"LogInfo", s.Log.LogInfo},
          {"LogRotation", s.Log.LogRotation},
          {"EnableLogging", s.Log.EnableLogging},
          {"AllowPasv", s.AllowPasv},
          {"AllowAnonymous", s.AllowAnonymous},
          {"MaxUsers", s.MaxUsers},
          {"MaxDownSpeed", s.MaxDownSpeed},
          {"MaxUpSpeed", s.MaxUpSpeed},
          {"SessionTimeOut", s.SessionTimeOut},
          {"LowPasvPort", s.LowPasvPort},
          {"HighPasvPort", s.HighPasvPort},
          {"PasvIP", s.PasvIP},
          {"ListingMask", s.ListingMask},
          {"SystReply", s.SystReply},
          {"IPAccess", IPList(s.IPAccess)},
          {"Links", Mappings(s.Links)},
          {"VirtPaths", Mappings(s.VirtPaths)}};
}

QJsonArray Groups(QTreeWidget* tree) {
  QJsonArray out;
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) {
    const GroupNode* g = RecordOf<GroupNode>(root->child(i));
    out.append(QJsonObject{{"Node", root->child(i)->text(0)},
                           {"Index", g->Index},
                           {"Name", g->Name},
                           {"ShadowName", g->Shadow->Name},
                           {"IPAccess", IPList(g->IPAccess)},
                           {"ShadowIPAccess", IPList(g->Shadow->IPAccess)},
                           {"DirAccess", DirList(g->DirAccess)}});
  }
  return out;
}

QJsonArray Users(QTreeWidget* tree) {
  QJsonArray out;
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) {
    const UserNode* u = RecordOf<UserNode>(root->child(i));
    out.append(QJsonObject{{"Node", root->child(i)->text(0)},
                           {"Index", u->Index},
                           {"Login", u->Login},
                           {"ShadowLogin", u->Shadow->Login},
                           {"Password", u->Password},
                           {"StartPath", u->StartPath},
                           {"Groups", u->Groups},
                           {"LockInStartPath", u->LockInStartPath},
                           {"Disabled", u->Disabled},
                           {"HideHidden", u->HideHidden},
                           {"LoginCaseSensitive", u->LoginCaseSensitive},
                           {"MaxUsers", u->MaxUsers},
                           {"MaxUsersPerIP", u->MaxUsersPerIP},
                           {"MaxDownSpeed", u->MaxDownSpeed},
                           {"MaxUpSpeed", u->MaxUpSpeed},
                           {"SessionTimeOut", u->SessionTimeOut},
                           {"IdleTimeOut", u->IdleTimeOut},
                           {"IPAccess", IPList(u->IPAccess)},
                           {"DirAccess", DirList(u->DirAccess)}});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ScriptedPrompts prompts;
  TFMain window;
  window.show();
  window.MIPolaczClick();
  const bool connected = WaitUntil([&] { return window.TBRozlacz->isEnabled() || !prompts.Shown.empty(); }, 60000) &&
                         window.TBRozlacz->isEnabled();
  QJsonObject out{{"connected", connected}, {"prompts", QJsonArray::fromStringList(prompts.Texts())}};
  QJsonArray status;
  for (QLabel* panel : window.StatusPanel) status.append(panel->text());
  out["status"] = status;
  out["ESServerName"] = window.ESServerName->text();
  if (ServerModel) {
    out["server"] = ServerJson(*ServerModel);
    out["groups"] = Groups(window.GNames);
    out["users"] = Users(window.UNames);
  }
  window.MIRozlaczClick();
  std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
  std::fputs("\n", stdout);
  return 0;
}
