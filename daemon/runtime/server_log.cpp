#include "runtime/server_log.h"

#include <cstdio>

#include "model/helpers.h"
#include "platform/console_output.h"
#include "platform/errors.h"

namespace runtime {

namespace {

// Log files are created readable by the daemon's group only: they name users and paths.
constexpr unsigned kLogFileMode = 0640;
// Bounds the loop in WriteLine, so a file that accepts nothing cannot hold LogLock forever.
constexpr int kWriteCalls = 5;

// An existing file is kept and continued at its end; a missing one is created.
bool OpenForAppend(platform::File& file, const std::string& path) {
  if (!file.Open(path, platform::AccessWrite, platform::ShareRead, platform::Disposition::OpenAlways,
                 kLogFileMode)) {
    return false;
  }
  return file.SeekToEnd();
}

// The width is a minimum: 7 at width 2 gives "07", while 123 stays whole.
std::string Padded(unsigned value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*u", width, value);
  return text;
}

// A CR or LF in a client's text would start a line of its own, so it is written as the two
// characters "\r" or "\n". In the file a CR LF pair stays as it is; standard error has no CR LF
// convention, so there every line break is written out.
std::string EscapedLineBreaks(const std::string& text, bool keepPairs) {
  std::string out;
  out.reserve(text.size());
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (keepPairs && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string WithoutLoneLineBreaks(const std::string& text) { return EscapedLineBreaks(text, true); }
std::string OnOneLine(const std::string& text) { return EscapedLineBreaks(text, false); }

}  // namespace

// Only chooses the template; the file is not opened before Open. When the logs folder is neither
// there nor can be created, the file goes directly into the main folder.
ServerLog::ServerLog(const std::string& mainFolder) {
  PathTemplate = mainFolder + "\\logs\\def_log.txt";
  std::string logsFolder = mainFolder + "\\logs";
  if (!model::DirectoryExists(logsFolder) && !platform::CreateDirectory(logsFolder, 0750)) {
    PathTemplate = mainFolder + "\\def_log.txt";
  }
}

ServerLog::~ServerLog() { Close(); }

void ServerLog::SetClock(std::function<platform::LocalTime()> clock) {
  std::lock_guard<std::recursive_mutex> lock(LogLock);
  Clock = std::move(clock);
}

void ServerLog::SetStateOutput(std::function<void(const std::string&)> output) {
  std::lock_guard<std::recursive_mutex> lock(LogLock);
  StateOutput = std::move(output);
}

bool ServerLog::WriteServerState(const std::string& text) { return WriteServerState(text, text); }

bool ServerLog::WriteServerState(const std::string& text, const std::string& shown) {
  ShowServerState(shown);
  return Write(0, LogGeneral, text);
}

void ServerLog::ShowServerState(const std::string& text) {
  // Works on a copy, so SetStateOutput may replace the function while this call is still using it.
  std::function<void(const std::string&)> output;
  {
    std::lock_guard<std::recursive_mutex> lock(LogLock);
    output = StateOutput;
  }
  // Outside LogLock: a standard error that nobody drains must not hold up every other line.
  std::string line = OnOneLine(text);
  if (output) {
    output(line);
  } else {
    platform::WriteStandardErrorLine(line);
  }
}

bool ServerLog::ExpandLogFileName(std::string& path) const { return ExpandLogFileName(path, Clock()); }

// Only the last component is expanded, and the whole path is lowered: "C:/Logs/FTP%Y%M%D.txt" on 5
// March 2024 becomes "c:\logs\ftp20240305.txt". An unknown code stays in the name with its '%'; an
// empty path or a '%' at the very end fails.
bool ServerLog::ExpandLogFileName(std::string& path, const platform::LocalTime& date) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  while (!path.empty() && path.back() == '\\') path.pop_back();
  if (path.empty()) return false;

  std::string::size_type slash = path.rfind('\\');
  std::string::size_type nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string expanded;
  for (std::string::size_type i = nameStart; i < path.size(); ++i) {
    if (path[i] != '%') {
      expanded += path[i];
      continue;
    }
    if (i + 1 == path.size()) return false;
    char code = path[++i];
    switch (code) {
      case 'D': expanded += Padded(date.Day, 2); break;
      case 'W':
        expanded += Padded(WeekOfYear(date.Day, date.Month, date.Year, date.DayOfWeek), 2);
        break;
      case 'M': expanded += Padded(date.Month, 2); break;
      case 'Y': expanded += Padded(date.Year, 4); break;
      default:
        expanded += '%';
        expanded += code;
    }
  }
  path.replace(nameStart, std::string::npos, expanded);
  path = model::LoweredKey(path);
  return true;
}

uint16_t ServerLog::WeekOfYear(uint16_t day, uint16_t month, uint16_t year, uint16_t dayOfWeek) {
  // Keeps the loop below inside the twelve entries of the month table.
  if (month > 12) return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int dayOfYear = day;
  for (int m = 1; m < month; ++m) dayOfYear += (m == 2 && leap) ? 29 : kMonthDays[m - 1];
  // Weekday of 1 January, with Sunday as 0. The remainder can be negative in C++, hence the second
  // step: Sunday 7 January gives -6, then 1, a Monday.
  int firstWeekday = ((dayOfWeek - dayOfYear + 1) % 7 + 7) % 7;
  // A year that starts on a Sunday has no week 0: with 7 here, 1 January gives (1 - 0 + 7 - 1) / 7
  // = 1.
  if (firstWeekday == 0) firstWeekday = 7;
  return static_cast<uint16_t>((dayOfYear - dayOfWeek + firstWeekday - 1) / 7);
}

// RotationDue compares against these values. Callers hold LogLock and call this only after the new
// path has been accepted.
void ServerLog::NoteOpenDate(const platform::LocalTime& now) {
  OpenDay = now.Day;
  OpenWeek = WeekOfYear(now.Day, now.Month, now.Year, now.DayOfWeek);
  OpenMonth = now.Month;
  OpenYear = now.Year;
}

bool ServerLog::Open() {
  std::lock_guard<std::recursive_mutex> lock(LogLock);
  if (IsOpen) return true;
  CurrentPath = PathTemplate;
  if (!ExpandLogFileName(CurrentPath)) return false;
  if (!OpenForAppend(FileHandle, CurrentPath)) return false;
  NoteOpenDate(Clock());
  IsOpen = true;
  return true;
}

bool ServerLog::Close() {
  std::lock_guard<std::recursive_mutex> lock(LogLock);
  if (!IsOpen) return true;
  // Cleared before the close, so later lines are refused even when closing reports a failure.
  IsOpen = false;
  return FileHandle.Close();
}

bool ServerLog::SetPath(const std::string& pathTemplate) {
  std::lock_guard<std::recursive_mutex> lock(LogLock);
  InSetPath = true;
  std::string expanded = pathTemplate;
  bool result = false;
  if (!ExpandLogFileName(expanded)) {
    Write(0, LogGeneral, "Invalid log file path given from administrator. Please, check the file name.");
  } else if (expanded != CurrentPath && IsOpen) {
    // The new file is opened before the old one is closed, so a failure leaves the old file, path
    // and dates in use and can be logged there.
    platform::File next;
    if (!OpenForAppend(next, expanded)) {
      // Fetched before Write, whose own system calls could replace the error.
      long error = platform::LastError();
      Write(0, LogGeneral, "The log file (" + expanded + ") cannot be opened for writing. Error " +
                               model::IntToStr(error));
    } else {
      FileHandle.Close();
      FileHandle = std::move(next);
      result = true;
    }
  } else {
    // The log is closed or the name is unchanged, so nothing is opened here. Open expands the
    // template again later.
    result = true;
  }
  if (result) {
    CurrentPath = expanded;
    PathTemplate = pathTemplate;
    // Also needed when the name stayed the same: a template without date codes keeps its file, and
    // the renewed date stops RotationDue from firing on each line.
    NoteOpenDate(Clock());
  }
  InSetPath = false;
  return result;
}

std::string ServerLog::GetPath() {
  std::lock_guard<std::recursive_mutex> lock(LogLock);
  return PathTemplate;
}

// Compares calendar fields, not elapsed time, so a file opened at 23:59 is due for daily rotation
// a minute later. The year is part of each test because days, weeks and months repeat.
bool ServerLog::RotationDue(const platform::LocalTime& now) const {
  switch (LogRotation.load()) {
    case RotationYearly: return now.Year != OpenYear;
    case RotationMonthly: return now.Year != OpenYear || now.Month != OpenMonth;
    case RotationWeekly:
      return now.Year != OpenYear ||
             WeekOfYear(now.Day, now.Month, now.Year, now.DayOfWeek) != OpenWeek;
    case RotationDaily:
      return now.Year != OpenYear || now.Month != OpenMonth || now.Day != OpenDay;
    default: return false;
  }
}

bool ServerLog::Write(int connectionId, uint8_t level, const std::string& text) {
  // Tested before the lock, so filtered lines never wait for another thread's write.
  if ((level & LogInfo.load()) == 0) return false;
  std::lock_guard<std::recursive_mutex> lock(LogLock);
  if (!EnableLogging || !IsOpen) return false;

  platform::LocalTime now = Clock();
  char stamp[64];
  // The level and the nine-digit connection id run together: level 1 for connection 12 gives
  // "[1000000012]".
  std::snprintf(stamp, sizeof stamp, "%02u/%02u/%04u %02u:%02u:%02u [%01u%09d]", now.Day, now.Month,
                now.Year, now.Hour, now.Minute, now.Second, static_cast<unsigned>(level), connectionId);
  std::string line = std::string(stamp) + " -::- " + WithoutLoneLineBreaks(text) + "\r\n";

  // A rotation that fails has logged why into the file still open; this line goes there too
  // rather than being lost, and the next line tries the rotation again.
  if (!InSetPath && RotationDue(now)) SetPath(PathTemplate);
  return WriteLine(line);
}

bool ServerLog::WriteLine(const std::string& line) {
  std::string::size_type written = 0;
  for (int call = 0; call < kWriteCalls && written < line.size(); ++call) {
    // A write may take only part of the line, so each call continues after the bytes already
    // written. After the last call an incomplete line returns false, and what was written stays in
    // the file.
    long n = FileHandle.Write(line.data() + written, line.size() - written);
    if (n > 0) written += static_cast<std::string::size_type>(n);
  }
  return written == line.size();
}

}  // namespace runtime
