#pragma once
// A scripted stand-in for the daemon's administration port on loopback: it records every
// request line and answers from a table, and can also push event lines, split its writes, stay
// silent, close cleanly or reset the connection. It runs on the test's (GUI) thread, so it is
// served by every event loop the console runs, the modal ones included.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QTcpServer;
class QTcpSocket;

class FakeDaemon : public QObject {
  Q_OBJECT
public:
  FakeDaemon();
  ~FakeDaemon() override;

  uint16_t Port() const;

  // The reply lines (without CR LF) to a request; several lines may be given, event lines
  // among them. A request with no answer gets silence.
  void Answer(const QString& request, const QStringList& lines);
  // Called for a request before its table answer; returns true when it took the request over.
  std::function<bool(const QString& request)> OnRequest;
  // The answers of a daemon with nothing configured, every option at its default.
  void AnswerEmptyConfiguration();
  // A list read by count and position: "<prefix>COUNT" and "<prefix><i>" for each entry.
  void AnswerList(const QString& prefix, const QStringList& entries);
  // One group or user at a position, every field answered (users: defaults unless given).
  void AnswerGroup(int index, const QString& name, const QStringList& ipAccess = {},
                   const QStringList& dirAccess = {});
  void AnswerUser(int index, const QHash<QString, QString>& fields, const QStringList& ipAccess = {},
                  const QStringList& dirAccess = {});
  // A daemon with one group and one user: the group's masks and rules, the user's fields
  // (defaults unless given), masks and rules.
  void AnswerOneGroupAndUser(const QString& group, const QHash<QString, QString>& user,
                             const QStringList& groupMasks = {}, const QStringList& groupRules = {},
                             const QStringList& userMasks = {}, const QStringList& userRules = {});
  static const QStringList UserFields;  // in the order the download asks for them

  void Send(const QByteArray& bytes);  // raw, as given
  // Writes what next gives, one piece after another as fast as the console takes them, until
  // next gives nothing or the connection ends; only about a megabyte is ever held here, so the
  // console's memory alone grows with what it keeps.
  void Stream(std::function<QByteArray()> next);
  void SendLine(const QString& line);  // adds CR LF
  void Close();                        // an orderly close
  void Reset();                        // the connection breaks (RST)
  bool Connected() const;

  QStringList Requests;  // every request line received, in order

private:
  void Accept();
  void Read();
  void Pump();

  QTcpServer* Listener;
  QPointer<QTcpSocket> Peer;
  QByteArray Pending;
  QHash<QString, QStringList> Answers;
  std::function<QByteArray()> Next;  // of the running stream
};

// Runs the event loop until the condition holds or the time is up; true when it holds.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 5000);
