/*
 * Feeds full executable paths to admin::LayoutOf and compares the three fields of each returned
 * layout with a table of expected values.
 */
#include "admin/install_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LayoutCase {
  std::string executable;
  bool installed;
  std::string mainFolder;
  // Empty where `installed` is false: such a layout names no registry.
  std::string registry;
};

TEST(InstallLayout, AnExecutableInSbinKeepsItsDataUnderVarLibOfItsRoot) {
  // A usr or usr/local in front of sbin is not part of the root: /tmp/stage/usr/sbin gives
  // /tmp/stage, while /opt/vortan/sbin gives /opt/vortan. The xsbin and sbin/tools rows require
  // the executable's own folder to be named exactly sbin.
  const LayoutCase cases[] = {
      {"/usr/sbin/VortanDaemon", true, "/var/lib/vortan", "/var/lib/vortan/registry.db"},
      {"/usr/local/sbin/VortanDaemon", true, "/var/lib/vortan", "/var/lib/vortan/registry.db"},
      {"/sbin/VortanDaemon", true, "/var/lib/vortan", "/var/lib/vortan/registry.db"},
      {"/tmp/stage/usr/sbin/VortanDaemon", true, "/tmp/stage/var/lib/vortan",
       "/tmp/stage/var/lib/vortan/registry.db"},
      {"/opt/vortan/sbin/VortanDaemon", true, "/opt/vortan/var/lib/vortan",
       "/opt/vortan/var/lib/vortan/registry.db"},
      // Anywhere else the executable's own folder, as a build folder's daemon has it.
      {"/home/ann/vortan/build/daemon/VortanDaemon", false, "/home/ann/vortan/build/daemon", ""},
      {"/usr/bin/VortanDaemon", false, "/usr/bin", ""},
      {"/srv/xsbin/VortanDaemon", false, "/srv/xsbin", ""},
      {"/srv/sbin/tools/VortanDaemon", false, "/srv/sbin/tools", ""},
      {"/VortanDaemon", false, "/", ""},
  };
  for (const LayoutCase& c : cases) {
    admin::InstallLayout layout = admin::LayoutOf(c.executable);
    EXPECT_EQ(layout.Installed, c.installed) << c.executable;
    EXPECT_EQ(layout.MainFolder, c.mainFolder) << c.executable;
    EXPECT_EQ(layout.Registry, c.registry) << c.executable;
  }
}

}  // namespace
