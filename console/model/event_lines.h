#pragma once
// Reading the daemon's event lines ("INFO SERVER <state>", "INFO CONNS <id> <event> [<value>]")
// and the texts the activity list shows for them.
#include <QChar>
#include <QString>
#include <optional>

enum class ServerState { Started, Online, Offline, Stopped };

struct ConnectionEvent {
  QString Id;
  QString Event;  // "New", "Del", or the word of an event with a value
  QString Value;
};

struct InfoLine {
  std::optional<ServerState> Server;
  std::optional<ConnectionEvent> Connection;
};

// One line as received, CR LF included; neither part is set for a line of no known form.
InfoLine ParseInfoLine(const QString& line);

// An upload's byte count for the "Transfer" column: 1536 gives "1,50 kB" under a decimal
// comma; nothing for a value that is not a decimal number.
std::optional<QString> BytesText(const QString& value, QChar decimalPoint);
