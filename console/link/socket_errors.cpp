#include "link/socket_errors.h"

SocketErrorKind ClassifySocketError(QAbstractSocket::SocketError error, bool wasOpen) {
  if (!wasOpen) return SocketErrorKind::Connect;
  switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
      return SocketErrorKind::Disconnect;
    case QAbstractSocket::NetworkError:
      return SocketErrorKind::Receive;
    case QAbstractSocket::DatagramTooLargeError:
    case QAbstractSocket::OperationError:
      return SocketErrorKind::Send;
    default:
      return SocketErrorKind::General;
  }
}

QString SocketErrorText(SocketErrorKind kind) {
  switch (kind) {
    case SocketErrorKind::General:
      return QStringLiteral("Wystąpił nieznany błąd połączenia.\nSesja z vezudiem została zamknięta.");
    case SocketErrorKind::Send:
      return QStringLiteral("Wystąpił błąd podczas wysyłania danych.\nSesja z vezudiem zostanie zamknięta.");
    case SocketErrorKind::Receive:
      return QStringLiteral("Wystąpił błąd podczas odbierania danych.\nSesja z vezudiem zostanie zamknięta.");
    case SocketErrorKind::Connect:
      return QStringLiteral("Wystąpił błąd podczas podłączania.\nSesja z vezudiem nie została nawiązana.");
    case SocketErrorKind::Disconnect:
      return QStringLiteral("Nastąpiło rozłączenie z vezudiem.");
  }
  return {};
}

QString ConnectFailureCause(QAbstractSocket::SocketError error, const QString& address, const QString& systemText) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return QStringLiteral("Pod adresem %1 nikt nie przyjmuje połączeń: czy vezudio (VortanDaemon) działa?")
          .arg(address);
    case QAbstractSocket::SocketTimeoutError:
      return QStringLiteral("Vezudio pod adresem %1 nie odpowiedziało na czas.").arg(address);
    default:
      return QStringLiteral("Adres: %1. Przyczyna: %2").arg(address, systemText);
  }
}
