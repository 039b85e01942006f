#include "model/event_lines.h"

#include "model/wire_values.h"

#include <QHash>

namespace {

const QHash<QString, ServerState>& ServerStates() {
  static const QHash<QString, ServerState> states{{"Started", ServerState::Started},
                                                  {"Online", ServerState::Online},
                                                  {"Offline", ServerState::Offline},
                                                  {"Stopped", ServerState::Stopped}};
  return states;
}

}  // namespace

InfoLine ParseInfoLine(const QString& line) {
  InfoLine parsed;
  const qsizetype afterInfo = line.indexOf(' ');
  if (afterInfo < 0) return parsed;
  const QString body = line.mid(afterInfo + 1);
  const qsizetype afterKind = body.indexOf(' ');
  if (afterKind < 0) return parsed;
  const QString kind = body.left(afterKind);
  const QString rest = body.mid(afterKind + 1).chopped(qMin<qsizetype>(2, body.size() - afterKind - 1));
  if (kind == "SERVER") {
    const auto state = ServerStates().constFind(rest);
    if (state != ServerStates().constEnd()) parsed.Server = *state;
  } else if (kind == "CONNS") {
    const qsizetype afterId = rest.indexOf(' ');
    if (afterId < 0) return parsed;
    const QString id = rest.left(afterId);
    const QString event = rest.mid(afterId + 1);
    if (event == "New" || event == "Del") {
      parsed.Connection = ConnectionEvent{id, event, {}};
    } else if (const qsizetype afterWord = event.indexOf(' '); afterWord >= 0) {
      parsed.Connection = ConnectionEvent{id, event.left(afterWord), event.mid(afterWord + 1)};
    }
  }
  return parsed;
}

std::optional<QString> BytesText(const QString& value, QChar decimalPoint) {
  const auto bytes = ReadWireNumber(value, 0, std::numeric_limits<int64_t>::max());
  if (!bytes) return std::nullopt;
  double x = static_cast<double>(*bytes);
  static const char* const units[] = {" B", " kB", " MB", " GB"};
  int n = 0;
  while (x > 1024 && n < 3) {
    x /= 1024;
    ++n;
  }
  QString text = QString::number(x, 'f', 2);
  text.replace('.', decimalPoint);
  return text + QLatin1String(units[n]);
}
