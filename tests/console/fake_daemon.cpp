/*
 * Serves one client at a time over a loopback socket, inside the test's own event loop. Accept
 * keeps the socket as Peer; Read cuts the incoming bytes into lines, records each in Requests,
 * offers it to OnRequest and, unless that takes it over, writes the lines found in Answers. The
 * Answer helpers just fill that table, so a later answer to the same request replaces the earlier
 * one. Stream and Pump are a second way out, writing pieces as the send buffer drains.
 */
#include "fake_daemon.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <sys/socket.h>

FakeDaemon::FakeDaemon() : Listener(new QTcpServer(this)) {
  // Port 0 lets the system choose a free port, which Port then reports.
  Listener->listen(QHostAddress::LocalHost, 0);
  connect(Listener, &QTcpServer::newConnection, this, &FakeDaemon::Accept);
}

FakeDaemon::~FakeDaemon() = default;

uint16_t FakeDaemon::Port() const { return Listener->serverPort(); }

void FakeDaemon::Answer(const QString& request, const QStringList& lines) { Answers[request] = lines; }

void FakeDaemon::AnswerEmptyConfiguration() {
  Answer("SERVER VERSION", {"POSITIVE 1.1.2"});
  for (const char* count : {"GROUP COUNT", "USER COUNT", "SOPT GET IPAccess COUNT", "SOPT GET Link COUNT",
                            "SOPT GET VirtPath COUNT"}) {
    Answer(count, {"POSITIVE 0"});
  }
  const QList<std::pair<QString, QString>> options{
      {"ServerName", "Vortan FTP Vezudi"}, {"IP", "0.0.0.0"},  {"Port", "21"},          {"AutoStart", "1"},
      {"DataLocation", "0"},               {"StopAfterTransfers", "0"}, {"StopAfterLogoff", "0"},
      {"LogFile", "C:/srv/logs/def_log.txt"}, {"LogInfo", "3"}, {"LogRotation", "0"},  {"EnableLogging", "1"},
      {"ProtectPasswords", "0"},           {"AllowPasv", "1"},  {"AllowAnonymous", "0"}, {"MaxUsers", "0"},
      {"MaxDownSpeed", "0"},               {"MaxUpSpeed", "0"}, {"SessionTimeOut", "0"}, {"LowPasvPort", "1"},
      {"HighPasvPort", "65535"},           {"PasvIP", ""},      {"ListingMask", "rwxr--r--"},
      {"SystReply", "UNIX Type: L8"}};
  for (const auto& [name, value] : options) Answer("SOPT GET " + name, {"POSITIVE " + value});
  Answer("SERVER STARTINFORM", {"POSITIVE", "INFO SERVER Online"});
}

const QStringList FakeDaemon::UserFields{"Login",      "Password",   "StartPath",      "LockInStartPath",
                                         "Groups",     "Disabled",   "HideHidden",     "LoginCaseSensitive",
                                         "MaxUsers",   "MaxUsersPerIP", "MaxDownSpeed", "MaxUpSpeed",
                                         "SessionTimeOut", "IdleTimeOut"};

void FakeDaemon::AnswerList(const QString& prefix, const QStringList& entries) {
  Answer(prefix + "COUNT", {"POSITIVE " + QString::number(entries.size())});
  for (int i = 0; i < entries.size(); ++i) Answer(prefix + QString::number(i + 1), {"POSITIVE " + entries[i]});
}

void FakeDaemon::AnswerGroup(int index, const QString& name, const QStringList& ipAccess,
                             const QStringList& dirAccess) {
  const QString prefix = QString("GROUP GET %1 ").arg(index);
  Answer(prefix + "Name", {"POSITIVE " + name});
  AnswerList(prefix + "IPAccess ", ipAccess);
  AnswerList(prefix + "DirAccess ", dirAccess);
}

void FakeDaemon::AnswerOneGroupAndUser(const QString& group, const QHash<QString, QString>& user,
                                       const QStringList& groupMasks, const QStringList& groupRules,
                                       const QStringList& userMasks, const QStringList& userRules) {
  Answer("GROUP COUNT", {"POSITIVE 1"});
  AnswerGroup(1, group, groupMasks, groupRules);
  Answer("USER COUNT", {"POSITIVE 1"});
  AnswerUser(1, user, userMasks, userRules);
}

void FakeDaemon::AnswerUser(int index, const QHash<QString, QString>& fields, const QStringList& ipAccess,
                            const QStringList& dirAccess) {
  const QHash<QString, QString> defaults{{"StartPath", "C:/srv/ftp"}, {"LockInStartPath", "1"}, {"Groups", ""},
                                         {"Disabled", "0"}, {"HideHidden", "1"}, {"LoginCaseSensitive", "0"}};
  const QString prefix = QString("USER GET %1 ").arg(index);
  for (const QString& field : UserFields) {
    // A value given by the test wins, then the default above, then "0"; MaxUsers left out is
    // answered with "POSITIVE 0".
    Answer(prefix + field, {"POSITIVE " + fields.value(field, defaults.value(field, "0"))});
  }
  AnswerList(prefix + "IPAccess ", ipAccess);
  AnswerList(prefix + "DirAccess ", dirAccess);
}

void FakeDaemon::Accept() {
  while (QTcpSocket* socket = Listener->nextPendingConnection()) {
    if (Connected()) {  // one console at a time
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // An ended connection may have left its socket here. Pending is cleared as well, or half a
    // line from the old connection would begin the first request of the new one.
    if (Peer) Peer->deleteLater();
    Peer = socket;
    Pending.clear();
    connect(socket, &QTcpSocket::readyRead, this, &FakeDaemon::Read);
    connect(socket, &QTcpSocket::bytesWritten, this, &FakeDaemon::Pump);
    // The socket deletes itself after disconnecting, and Peer, a QPointer, then turns null, which
    // is why the code tests it before use.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void FakeDaemon::Read() {
  if (!Peer) return;
  Pending += Peer->readAll();
  // One readyRead may bring several requests or part of one: from "A\r\nB", A is handled and B
  // stays in Pending until its line end arrives.
  for (qsizetype end; (end = Pending.indexOf("\r\n")) >= 0;) {
    const QString request = QString::fromUtf8(Pending.left(end));
    Pending.remove(0, end + 2);
    Requests << request;
    if (OnRequest && OnRequest(request)) continue;
    for (const QString& line : Answers.value(request)) SendLine(line);
  }
}

void FakeDaemon::Send(const QByteArray& bytes) {
  if (!Peer) return;
  Peer->write(bytes);
  Peer->flush();
}

void FakeDaemon::Stream(std::function<QByteArray()> next) {
  Next = std::move(next);
  Pump();
}

void FakeDaemon::Pump() {
  // Runs again whenever bytesWritten reports progress. The limit is tested before a piece is
  // taken, so the buffer may exceed a megabyte by the last piece.
  while (Next && Connected() && Peer->bytesToWrite() < 1024 * 1024) {
    const QByteArray piece = Next();
    if (piece.isEmpty()) {
      Next = nullptr;
      break;
    }
    Peer->write(piece);
  }
  // A stream must not carry on into the next connection.
  if (!Connected()) Next = nullptr;
}

void FakeDaemon::SendLine(const QString& line) { Send(line.toUtf8() + "\r\n"); }

void FakeDaemon::Close() {
  if (Peer) Peer->disconnectFromHost();
}

void FakeDaemon::Reset() {
  if (!Peer) return;
  // A zero linger time makes the close a reset.
  const struct linger immediate{1, 0};
  // Has to be set on the live descriptor, before abort closes it.
  setsockopt(static_cast<int>(Peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
  Peer->abort();
}

bool FakeDaemon::Connected() const { return Peer && Peer->state() == QAbstractSocket::ConnectedState; }

bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // limit of 0.
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    // This overload returns when no events are left instead of waiting for more, so the short
    // sleep keeps the loop from taking a whole core.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}
