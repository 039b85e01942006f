#include "model/drive_paths.h"

QString DriveFormOfFolder(const QString& linuxPath) {
  QString path = linuxPath;
  path.replace('\\', '/');
  if (path.endsWith('/')) path.chop(1);
  return QStringLiteral("C:") + path;
}

QString LinuxFormOfPath(const QString& drivePath) {
  QString path = drivePath;
  path.replace('\\', '/');
  if (!path.startsWith(QStringLiteral("C:"), Qt::CaseInsensitive)) return {};
  path.remove(0, 2);
  return path.isEmpty() ? QStringLiteral("/") : path;
}
