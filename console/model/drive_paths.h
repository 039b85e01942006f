#pragma once
// The daemon speaks of folders in drive form, C: being the Linux root: a folder the
// administrator picks here is handed to it as C:/srv/ftp for /srv/ftp.
#include <QString>

// The drive form of a picked folder: one trailing separator removed (the root becomes "C:").
QString DriveFormOfFolder(const QString& linuxPath);

// The Linux path of a drive-form path on drive C:, '\' read as '/' ("C:" is "/"); empty for any
// other drive, whose folder only the daemon knows.
QString LinuxFormOfPath(const QString& drivePath);
