#pragma once
// The console's reading of a failure of its connection to the daemon.
#include <QAbstractSocket>
#include <QString>

enum class SocketErrorKind { General = 0, Send = 1, Receive = 2, Connect = 3, Disconnect = 4 };

// wasOpen: the connection had been established. The daemon closing its end, whether in order
// (it stopped) or by a reset, is a lost connection to tell the administrator of; the console's
// own disconnect raises no error at all and stays silent.
SocketErrorKind ClassifySocketError(QAbstractSocket::SocketError error, bool wasOpen);

// The text of the "Błąd połączenia" box for a kind; empty for kinds that show none.
QString SocketErrorText(SocketErrorKind kind);

// Why a connect failed, and where it went: the line that follows the connect kind's text.
// systemText is the socket's own description, used for causes without a text of their own.
QString ConnectFailureCause(QAbstractSocket::SocketError error, const QString& address, const QString& systemText);
