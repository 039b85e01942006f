#pragma once
// The console's reading of a failure of its connection to the daemon.
#include <QAbstractSocket>
#include <QString>

enum class SocketErrorKind { General = 0, Send = 1, Receive = 2, Connect = 3, Disconnect = 4, Silent = -1 };

// wasOpen: the connection had been established. The daemon closing its end is no error to
// report: the disconnect handling alone runs. Qt reports a reset as such a close too, so a reset
// shows no box either.
SocketErrorKind ClassifySocketError(QAbstractSocket::SocketError error, bool wasOpen);

// The text of the "Błąd połączenia" box for a kind; empty for kinds that show none.
QString SocketErrorText(SocketErrorKind kind);
