#include "link/port_owner.h"

#include <QFile>
#include <QStringList>
#include <optional>

namespace {

constexpr const char* ListenState = "0A";

// Local addresses through which a connection to 127.0.0.1 can reach a listener, as the
// kernel's tables write them (each 32-bit word in host byte order).
bool ReachesLoopback(const QString& address) {
  static const QStringList reaching{
      "0100007F", "00000000",                                           // tcp
      "0000000000000000FFFF00000100007F", "0000000000000000FFFF000000000000",  // tcp6, mapped
      "00000000000000000000000000000000"};                                // tcp6, any
  return reaching.contains(address.toUpper());
}

// Scans one table; every matching listener must be admitted. Counts the matches.
bool ScanTable(const QString& table, uint16_t port, uint32_t ownUid, int& listeners) {
  const QStringList rows = table.split('\n', Qt::SkipEmptyParts);
  for (qsizetype i = 1; i < rows.size(); ++i) {  // row 0 is the heading
    const QStringList fields = rows[i].simplified().split(' ');
    if (fields.size() < 8 || fields[3] != ListenState) continue;
    const QStringList local = fields[1].split(':');
    if (local.size() != 2) continue;
    bool portOk = false;
    if (local[1].toUInt(&portOk, 16) != port || !portOk || !ReachesLoopback(local[0])) continue;
    ++listeners;
    bool uidOk = false;
    const uint32_t uid = fields[7].toUInt(&uidOk);
    if (!uidOk || (uid != 0 && uid != ownUid)) return false;
  }
  return true;
}

QString ReadProcText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  return QString::fromLatin1(file.readAll());
}

// The effective uid from /proc/self/status ("Uid:" real, effective, saved, file system).
std::optional<uint32_t> OwnUid() {
  for (const QString& row : ReadProcText("/proc/self/status").split('\n')) {
    if (!row.startsWith("Uid:")) continue;
    const QStringList fields = row.simplified().split(' ');
    bool ok = false;
    const uint32_t uid = fields.value(2).toUInt(&ok);
    if (ok) return uid;
  }
  return std::nullopt;
}

}  // namespace

bool ListenerOwnerAdmitted(const QString& tcp, const QString& tcp6, uint16_t port, uint32_t ownUid) {
  int listeners = 0;
  return ScanTable(tcp, port, ownUid, listeners) && ScanTable(tcp6, port, ownUid, listeners) && listeners > 0;
}

bool AdminPortOwnerAdmitted(uint16_t port) {
  const auto uid = OwnUid();
  return uid && ListenerOwnerAdmitted(ReadProcText("/proc/net/tcp"), ReadProcText("/proc/net/tcp6"), port, *uid);
}
