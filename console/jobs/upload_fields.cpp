#include "jobs/upload_fields.h"

std::vector<SoptOption> GeneralOptions(Server& server) {
  return {
      {"ServerName", &server.ServerName},
      {"IP", &server.IP},
      {"Port", &server.Port},
      {"AutoStart", &server.AutoStart},
      {"DataLocation", &server.DataLocation},
      {"AllowAnonymous", &server.AllowAnonymous},
      {"MaxUsers", &server.MaxUsers},
      {"MaxDownSpeed", &server.MaxDownSpeed},
      {"MaxUpSpeed", &server.MaxUpSpeed},
      {"SessionTimeOut", &server.SessionTimeOut},
      {"AllowPasv", &server.AllowPasv},
      {"PasvIP", &server.PasvIP},
      {"LowPasvPort", &server.LowPasvPort},
      {"HighPasvPort", &server.HighPasvPort},
      {"ListingMask", &server.ListingMask},
      {"SystReply", &server.SystReply},
  };
}

std::vector<SoptOption> LogOptions(ServerLog& log) {
  return {
      {"LogFile", &log.LogFile},
      {"EnableLogging", &log.EnableLogging},
      {"LogInfo", &log.LogInfo},
      {"LogRotation", &log.LogRotation},
  };
}

bool OptionDiffers(const SoptOption& option, const QString& shown) {
  return std::visit([&](auto* field) { return shown != WireText(*field); }, option.Field);
}

std::span<const std::pair<const char*, UserField>> UserFields() {
  static const std::pair<const char*, UserField> fields[] = {
      {"Login", &UserNode::Login},
      {"Password", &UserNode::Password},
      {"StartPath", &UserNode::StartPath},
      {"LockInStartPath", &UserNode::LockInStartPath},
      {"Groups", &UserNode::Groups},
      {"Disabled", &UserNode::Disabled},
      {"HideHidden", &UserNode::HideHidden},
      {"LoginCaseSensitive", &UserNode::LoginCaseSensitive},
      {"MaxUsers", &UserNode::MaxUsers},
      {"MaxUsersPerIP", &UserNode::MaxUsersPerIP},
      {"MaxDownSpeed", &UserNode::MaxDownSpeed},
      {"MaxUpSpeed", &UserNode::MaxUpSpeed},
      {"SessionTimeOut", &UserNode::SessionTimeOut},
      {"IdleTimeOut", &UserNode::IdleTimeOut},
  };
  return fields;
}
