#include "model/drive_paths.h"

QString DriveFormOfFolder(const QString& linuxPath) {
  QString path = linuxPath;
  path.replace('\\', '/');
  if (path.endsWith('/')) path.chop(1);
  return QStringLiteral("C:") + path;
}
