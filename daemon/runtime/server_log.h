#pragma once
// The daemon's log file. Every thread logs through one ServerLog with a connection id (0 for
// server-level messages), one level bit and a text; lines are filtered by level, stamped with
// the local date and time, and the file switches when its rotation period has passed. The
// file name comes from a template whose last component may hold the date codes %D %W %M %Y.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace runtime {

enum LogLevel : uint8_t {
  LogGeneral = 1,    // server and settings messages, client connect and disconnect
  LogTransfers = 2,  // transfer messages
  LogCommands = 4,   // commands received from FTP clients
  LogReplies = 8,    // replies sent to FTP clients
};

enum LogRotationPeriod : int32_t {
  RotationNone = 0,
  RotationYearly = 1,
  RotationMonthly = 2,
  RotationWeekly = 3,
  RotationDaily = 4,
};

class ServerLog {
 public:
  explicit ServerLog(const std::string& mainFolder);
  ~ServerLog();
  ServerLog(const ServerLog&) = delete;
  ServerLog& operator=(const ServerLog&) = delete;

  bool Open();
  bool Close();
  bool SetPath(const std::string& pathTemplate);
  std::string GetPath();
  bool Write(int connectionId, uint8_t level, const std::string& text);

  // The lines about the server's own state: started, stopped, the listening socket, a load or
  // a save of the settings that failed as a whole. Written into the file as Write writes a
  // server-level general line, and also to standard error whatever EnableLogging, LogInfo or
  // the file say, so that a terminal or the journal sees why the server is not serving.
  bool WriteServerState(const std::string& text);
  // The same line with more for the person reading standard error than the file has always
  // held (where the server listens, say).
  bool WriteServerState(const std::string& text, const std::string& shown);
  // A state line for standard error only: the file keeps the lines it always had.
  void ShowServerState(const std::string& text);

  // Expands the date codes of the last component with the current local date.
  bool ExpandLogFileName(std::string& path) const;
  static bool ExpandLogFileName(std::string& path, const platform::LocalTime& date);
  // Sundays counted from 1 January: the days before the year's first Sunday are week 0.
  static uint16_t WeekOfYear(uint16_t day, uint16_t month, uint16_t year, uint16_t dayOfWeek);

  // Set directly by the settings code and the administration commands; read by Write.
  std::atomic<bool> EnableLogging{false};
  std::atomic<int32_t> LogRotation{RotationNone};
  std::atomic<uint8_t> LogInfo{LogGeneral | LogTransfers};

  // Where the local date and time come from; tests drive rotation through it.
  void SetClock(std::function<platform::LocalTime()> clock);
  // Where the state lines go besides the file (standard error unless a test says otherwise).
  void SetStateOutput(std::function<void(const std::string&)> output);

 private:
  bool RotationDue(const platform::LocalTime& now) const;
  void NoteOpenDate(const platform::LocalTime& now);
  bool WriteLine(const std::string& line);

  platform::File FileHandle;
  std::string CurrentPath;
  std::string PathTemplate;
  std::recursive_mutex LogLock;
  bool IsOpen = false;
  uint16_t OpenDay = 0;
  uint16_t OpenWeek = 0;
  uint16_t OpenMonth = 0;
  uint16_t OpenYear = 0;
  // Set while SetPath runs, so that its own failure lines never start another rotation.
  bool InSetPath = false;
  std::function<platform::LocalTime()> Clock = platform::LocalNow;
  std::function<void(const std::string&)> StateOutput;
};

}  // namespace runtime
