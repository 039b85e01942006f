/*
 * Checks the server's log writer: date codes in file names, week numbers, line format, filters,
 * rotation, path changes and the separate output for state lines. The file tests share a fixture
 * with a temporary folder and a clock that returns its field now, so assigning that field moves
 * the log to another day. The log has to be opened before Write puts lines into the file, and with
 * rotation on a Write may first switch to another file. Results are judged by reading the files
 * back.
 */
#include "runtime/server_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using runtime::ServerLog;

// Copies the date from the arguments and takes just the weekday from timegm, computed at noon
// whatever hour is asked for. The date has to be a real one: timegm would shift an impossible day
// into the next month, while the result kept it as given.
platform::LocalTime Date(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 12,
                         uint16_t minute = 0, uint16_t second = 0) {
  struct tm tm {};
  // struct tm counts years from 1900 and months from 0, so October 2006 becomes 106 and 9.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  timegm(&tm);  // fills in the weekday
  platform::LocalTime t;
  t.Year = year;
  t.Month = month;
  t.Day = day;
  t.DayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.Hour = hour;
  t.Minute = minute;
  t.Second = second;
  return t;
}

// The codes are upper case, and unknown ones such as %x stay as they are. Accepted paths come out
// in lower case with backslashes and without trailing separators. In "%%D" the second percent sign
// does not start a code, so the D is merely lowered. A percent sign at the very end is refused, as
// is a path without a last component.
TEST(ExpandLogFileName, ExpandsDateCodesOfTheLastComponentOnly) {
  struct Case {
    std::string in;
    bool ok;
    std::string out;
  };
  const Case cases[] = {
      {"C:/Logs/ftp_%Y-%M-%D.txt", true, "c:\\logs\\ftp_2006-10-05.txt"},
      {"C:/Logs/%Y/log.txt", true, "c:\\logs\\%y\\log.txt"},
      {"log%x.txt", true, "log%x.txt"},
      {"%d", true, "%d"},
      {"week%W", true, "week40"},
      {"log%", false, ""},
      {"C:/logs///", true, "c:\\logs"},
      {"a", true, "a"},
      {"/", false, ""},
      {"", false, ""},
      {"C:\\A\\%%D", true, "c:\\a\\%%d"},
  };
  // A Thursday, the 278th day of its year, which falls into week 40.
  const platform::LocalTime date = Date(2006, 10, 5);
  for (const Case& c : cases) {
    std::string path = c.in;
    EXPECT_EQ(ServerLog::ExpandLogFileName(path, date), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(path, c.out) << c.in;
    }
  }
}

// The week is (days since 1 January + 7 - weekday) / 7, rounded down, with Sunday as 0. Saturday 1
// January 2005 gives (0 + 7 - 6) / 7 = 0, the Sunday after it (1 + 7 - 0) / 7 = 1. An impossible
// month gives 0.
TEST(WeekOfYear, CountsSundaysFromTheFirstOfJanuary) {
  struct Case {
    uint16_t day, month, year, dayOfWeek, week;
  };
  const Case cases[] = {
      {1, 1, 2006, 0, 1}, {7, 1, 2006, 6, 1}, {8, 1, 2006, 0, 2},
      {1, 1, 2005, 6, 0}, {2, 1, 2005, 0, 1}, {31, 12, 2006, 0, 53},
      {29, 2, 2008, 5, 8}, {5, 13, 2006, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServerLog::WeekOfYear(c.day, c.month, c.year, c.dayOfWeek), c.week)
        << c.day << "." << c.month << "." << c.year;
  }
}

TEST(WeekOfYear, AgreesWithTheSundayWeekNumberForEveryDayOfTenYears) {
  // The 3653 days are ten years of 365 plus the leap days of 2000, 2004 and 2008.
  for (time_t t = 946728000; t < 946728000 + 3653 * 86400L; t += 86400) {  // from 2000-01-01 noon
    struct tm tm {};
    gmtime_r(&t, &tm);
    char expected[8];
    // %U numbers weeks from the first Sunday of the year, with the days before it in week 00.
    strftime(expected, sizeof expected, "%U", &tm);
    uint16_t week = ServerLog::WeekOfYear(static_cast<uint16_t>(tm.tm_mday), static_cast<uint16_t>(tm.tm_mon + 1),
                                          static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_wday));
    // stoi reads in base 10, so the leading zero of "08" does no harm.
    ASSERT_EQ(week, std::stoi(expected)) << tm.tm_year + 1900 << "-" << tm.tm_mon + 1 << "-" << tm.tm_mday;
  }
}

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    now = Date(2006, 10, 5, 14, 3, 9);
    log = std::make_unique<ServerLog>(dir.DrivePath());
    // The clock reads the field at each call, so a test changes the time by assigning to now.
    log->SetClock([this] { return now; });
    log->EnableLogging = true;
  }
  std::string Read(const std::string& relative) const { return dir.ReadFile(relative); }
  bool Exists(const std::string& relative) const {
    struct stat st;
    return stat((dir.Path() + "/" + relative).c_str(), &st) == 0;
  }
  // getline splits at the line feed alone, so the carriage return of each file line stays at the
  // end of its string.
  std::vector<std::string> Lines(const std::string& relative) const {
    std::vector<std::string> lines;
    std::istringstream in(Read(relative));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The log is declared last and so destroyed first, while the clock's field and the folder still
  // exist.
  testing_support::TempDir dir;
  platform::LocalTime now;
  std::unique_ptr<ServerLog> log;
};

TEST_F(LogFile, DefaultTemplateIsInTheLogsFolder) {
  EXPECT_EQ(log->GetPath(), dir.DrivePath() + "\\logs\\def_log.txt");
  ASSERT_TRUE(log->Open());
  ASSERT_TRUE(log->Write(0, runtime::LogGeneral, "Server started."));
  EXPECT_EQ(Read("logs/def_log.txt"), "05/10/2006 14:03:09 [1000000000] -::- Server started.\r\n");
}

TEST_F(LogFile, WithoutALogsFolderTheFileGoesIntoTheMainFolder) {
  testing_support::TempDir other;
  // A plain file occupies the name, so the folder cannot be created, whatever rights the test runs
  // with.
  other.WriteFile("logs", "a file where the folder would be");
  ServerLog fallback(other.DrivePath());
  EXPECT_EQ(fallback.GetPath(), other.DrivePath() + "\\def_log.txt");
}

TEST_F(LogFile, LinesCarryLevelAndConnectionAndAreFilteredByLogInfo) {
  ASSERT_TRUE(log->Open());
  EXPECT_TRUE(log->Write(17, runtime::LogTransfers, "Transfer complete."));
  EXPECT_FALSE(log->Write(17, runtime::LogCommands, "RETR x"));
  EXPECT_FALSE(log->Write(17, runtime::LogReplies, "226 Transfer complete."));
  // 15 is 1 + 2 + 4 + 8, so it lets through the commands and replies that were refused just
  // before.
  log->LogInfo = 15;
  EXPECT_TRUE(log->Write(123456789, runtime::LogReplies, "221 Bye"));
  // The number in brackets is a digit for the level followed by the connection in nine digits: 2
  // and 17 give 2000000017, 8 and 123456789 give 8123456789.
  EXPECT_EQ(Read("logs/def_log.txt"),
            "05/10/2006 14:03:09 [2000000017] -::- Transfer complete.\r\n"
            "05/10/2006 14:03:09 [8123456789] -::- 221 Bye\r\n");
}

TEST_F(LogFile, ALoneLineBreakCannotForgeALine) {
  ASSERT_TRUE(log->Open());
  log->LogInfo = 15;
  log->Write(3, runtime::LogCommands, "USER x\n05/10/2006 14:03:09 [1000000000] -::- forged\rend");
  log->Write(3, runtime::LogCommands, "two\r\nlines");
  // A single line feed or carriage return is written as a backslash and a letter, while the pair
  // of both passes through and does break the line.
  EXPECT_EQ(Read("logs/def_log.txt"),
            "05/10/2006 14:03:09 [4000000003] -::- USER x\\n05/10/2006 14:03:09 [1000000000] -::- "
            "forged\\rend\r\n"
            "05/10/2006 14:03:09 [4000000003] -::- two\r\nlines\r\n");
}

TEST_F(LogFile, DisabledLoggingWritesNothingButOpenCreatesTheFile) {
  log->EnableLogging = false;
  ASSERT_TRUE(log->Open());
  // Write returns false for a line it did not put into the file, here because of the switch and
  // not because of an error.
  EXPECT_FALSE(log->Write(0, runtime::LogGeneral, "nothing"));
  EXPECT_TRUE(Exists("logs/def_log.txt"));
  EXPECT_EQ(Read("logs/def_log.txt"), "");
}

TEST_F(LogFile, LinesAfterCloseAreDroppedAndReopenAppends) {
  ASSERT_TRUE(log->Open());
  log->Write(0, runtime::LogGeneral, "one");
  EXPECT_TRUE(log->Close());
  // Closing a log that is already closed counts as success.
  EXPECT_TRUE(log->Close());
  EXPECT_FALSE(log->Write(0, runtime::LogGeneral, "dropped"));
  ASSERT_TRUE(log->Open());
  log->Write(0, runtime::LogGeneral, "two");
  EXPECT_EQ(Lines("logs/def_log.txt").size(), 2u);
  EXPECT_EQ(Read("logs/def_log.txt").find("dropped"), std::string::npos);
}

TEST_F(LogFile, DailyRotationSwitchesAtTheFirstLineOfTheNewDay) {
  ASSERT_TRUE(log->SetPath(dir.DrivePath() + "/logs/log_%D.txt"));
  ASSERT_TRUE(log->Open());
  log->LogRotation = runtime::RotationDaily;
  log->Write(0, runtime::LogGeneral, "before midnight");
  // Nothing but the clock changes here; the switch of files happens inside the next Write.
  now = Date(2006, 10, 6, 0, 0, 1);
  log->Write(0, runtime::LogGeneral, "after midnight");
  EXPECT_EQ(Lines("logs/log_05.txt"), std::vector<std::string>{"05/10/2006 14:03:09 [1000000000] -::- before midnight\r"});
  EXPECT_EQ(Lines("logs/log_06.txt"), std::vector<std::string>{"06/10/2006 00:00:01 [1000000000] -::- after midnight\r"});
  // The old file was let go: it can now be opened exclusively.
  platform::File old;
  EXPECT_TRUE(old.Open(dir.DrivePath() + "/logs/log_05.txt", platform::AccessWrite, platform::ShareNone,
                       platform::Disposition::OpenExisting));
}

TEST_F(LogFile, DailyRotationWithoutDateCodesKeepsTheFileAndLogsNoError) {
  ASSERT_TRUE(log->SetPath(dir.DrivePath() + "/logs/log.txt"));
  ASSERT_TRUE(log->Open());
  log->LogRotation = runtime::RotationDaily;
  log->Write(0, runtime::LogGeneral, "day one");
  now = Date(2006, 10, 6);
  log->Write(0, runtime::LogGeneral, "day two");
  std::vector<std::string> lines = Lines("logs/log.txt");
  // The template expands to the same name on both days. Exactly two lines means that no message
  // about a failed switch was added.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("day two"), std::string::npos);
}

TEST_F(LogFile, WeeklyRotationSwitchesOnSundayAndAtTheTurnOfTheYear) {
  now = Date(2006, 12, 28);  // Thursday, week 52
  ASSERT_TRUE(log->SetPath(dir.DrivePath() + "/logs/w%Y_%W.txt"));
  ASSERT_TRUE(log->Open());
  log->LogRotation = runtime::RotationWeekly;
  log->Write(0, runtime::LogGeneral, "thursday");
  now = Date(2006, 12, 30);  // Saturday: same week
  log->Write(0, runtime::LogGeneral, "saturday");
  now = Date(2006, 12, 31);  // Sunday: week 53
  log->Write(0, runtime::LogGeneral, "sunday");
  now = Date(2007, 1, 3);  // Wednesday of week 0 of the new year
  log->Write(0, runtime::LogGeneral, "new year");
  // Thursday and Saturday share week 52, Sunday starts 53, and 3 January falls before the first
  // Sunday of 2007, so week 0 is written as "00".
  EXPECT_EQ(Lines("logs/w2006_52.txt").size(), 2u);
  EXPECT_EQ(Lines("logs/w2006_53.txt").size(), 1u);
  EXPECT_EQ(Lines("logs/w2007_00.txt").size(), 1u);
}

TEST_F(LogFile, AFailedRotationKeepsTheLineInTheOpenFileAndRetries) {
  ASSERT_TRUE(log->SetPath(dir.DrivePath() + "/logs/log_%D.txt"));
  ASSERT_TRUE(log->Open());
  log->LogRotation = runtime::RotationDaily;
  ASSERT_EQ(mkdir((dir.Path() + "/logs/log_06.txt").c_str(), 0755), 0);  // cannot be opened as a file
  now = Date(2006, 10, 6, 9, 0, 0);
  log->Write(0, runtime::LogGeneral, "kept");
  std::vector<std::string> lines = Lines("logs/log_05.txt");
  // One Write leaves two lines in the old file: the message about the failed switch and then the
  // line itself.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("-::- The log file ("), std::string::npos);
  EXPECT_NE(lines[0].find("log_06.txt) cannot be opened for writing. Error 5"), std::string::npos);
  EXPECT_NE(lines[1].find("-::- kept"), std::string::npos);

  // Once the folder is gone, the next Write switches although the clock has not moved. A failed
  // attempt must therefore not mark the new day as done.
  ASSERT_EQ(rmdir((dir.Path() + "/logs/log_06.txt").c_str()), 0);
  log->Write(0, runtime::LogGeneral, "switched");
  EXPECT_EQ(Lines("logs/log_06.txt").size(), 1u);
}

TEST_F(LogFile, SetPathCases) {
  ASSERT_TRUE(log->Open());
  // Another spelling of the file in use: stored, no reopen.
  EXPECT_TRUE(log->SetPath(dir.DrivePath() + "/LOGS/DEF_LOG.TXT"));
  // Files are compared without regard to case or the direction of slashes, but GetPath returns the
  // template just as it was given.
  EXPECT_EQ(log->GetPath(), dir.DrivePath() + "/LOGS/DEF_LOG.TXT");
  // Unusable templates are refused and logged into the file in use.
  EXPECT_FALSE(log->SetPath("log%"));
  EXPECT_FALSE(log->SetPath("/"));
  EXPECT_EQ(log->GetPath(), dir.DrivePath() + "/LOGS/DEF_LOG.TXT");
  // A new file that cannot be opened leaves the old one in use.
  EXPECT_FALSE(log->SetPath(dir.DrivePath() + "/missing/dir/x.txt"));
  // A refused path must not replace the stored template either, so both stay as they were before
  // the call.
  EXPECT_EQ(log->GetPath(), dir.DrivePath() + "/LOGS/DEF_LOG.TXT");
  EXPECT_TRUE(log->Write(0, runtime::LogGeneral, "still here"));
  // A new file that opens takes over.
  EXPECT_TRUE(log->SetPath(dir.DrivePath() + "/new.txt"));
  EXPECT_TRUE(log->Write(0, runtime::LogGeneral, "moved"));

  std::vector<std::string> lines = Lines("logs/def_log.txt");
  // Two refused templates, one file that cannot be opened and "still here" make four lines. The
  // new spelling of the same file added none.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("-::- Invalid log file path given from administrator. Please, check the file name."),
            std::string::npos);
  EXPECT_NE(lines[1].find("Invalid log file path"), std::string::npos);
  // The message names the path in its expanded form, with backslashes although it was given with
  // slashes.
  EXPECT_NE(lines[2].find("missing\\dir\\x.txt) cannot be opened for writing. Error 3"), std::string::npos);
  EXPECT_NE(lines[3].find("still here"), std::string::npos);
  EXPECT_NE(Read("new.txt").find("moved"), std::string::npos);
}

// The state lines reach standard error whatever the file's switches say; the file takes only
// what Write would have taken, and ordinary lines never leave the file.
TEST_F(LogFile, ServerStateLinesAlsoGoToStandardErrorWhateverTheFileSwitchesSay) {
  enum class Call { WriteServerState, ShowServerState, Write };
  struct Case {
    const char* Name;
    bool Enabled;
    uint8_t LogInfo;
    bool Opened;
    Call How;
    std::vector<std::string> Shown;
    std::string File;
  };
  const std::string line = "05/10/2006 14:03:09 [1000000000] -::- Server has been started.\r\n";
  const std::vector<std::string> shown = {"Server has been started."};
  const std::vector<Case> cases = {
      {"state, logging on", true, runtime::LogGeneral, true, Call::WriteServerState, shown, line},
      {"state, logging off", false, runtime::LogGeneral, true, Call::WriteServerState, shown, ""},
      {"state, general lines filtered out", true, runtime::LogTransfers, true,
       Call::WriteServerState, shown, ""},
      {"state, file not open", true, runtime::LogGeneral, false, Call::WriteServerState, shown, ""},
      {"shown only, logging on", true, runtime::LogGeneral, true, Call::ShowServerState, shown, ""},
      {"ordinary general line", true, runtime::LogGeneral, true, Call::Write, {}, line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case has a folder and a log of its own, so text written by one cannot count for the
    // next.
    testing_support::TempDir folder;
    ServerLog under(folder.DrivePath());
    under.SetClock([this] { return now; });
    std::vector<std::string> seen;
    // Collects the state texts in place of standard error. They arrive without the date and
    // bracketed number that the file line carries.
    under.SetStateOutput([&seen](const std::string& text) { seen.push_back(text); });
    under.EnableLogging = c.Enabled;
    under.LogInfo = c.LogInfo;
    if (c.Opened) {
      ASSERT_TRUE(under.Open());
    }
    switch (c.How) {
      case Call::WriteServerState: under.WriteServerState("Server has been started."); break;
      case Call::ShowServerState: under.ShowServerState("Server has been started."); break;
      case Call::Write: under.Write(0, runtime::LogGeneral, "Server has been started."); break;
    }
    under.Close();
    EXPECT_EQ(seen, c.Shown);
    // A log that was never opened is not looked up on disk; its case expects no file text.
    EXPECT_EQ(c.Opened ? folder.ReadFile("logs/def_log.txt") : "", c.File);
  }
}

TEST_F(LogFile, AStateLineCannotForgeALineOnStandardError) {
  std::vector<std::string> seen;
  log->SetStateOutput([&seen](const std::string& text) { seen.push_back(text); });
  log->ShowServerState("one\ntwo\r\nthree\rfour");
  // Here the pair of carriage return and line feed is escaped too, unlike in the file, so one call
  // always gives one line.
  EXPECT_EQ(seen, std::vector<std::string>{"one\\ntwo\\r\\nthree\\rfour"});
}

TEST_F(LogFile, LinesOfManyThreadsNeverInterleave) {
  ASSERT_TRUE(log->Open());
  std::vector<std::thread> threads;
  for (int t = 1; t <= 8; ++t) {
    threads.emplace_back([this, t] {
      // Thread 1 writes the letter 'b' a hundred times and thread 8 the letter 'i', so a mixed
      // line would show more than one letter.
      for (int i = 0; i < 200; ++i) log->Write(t, runtime::LogGeneral, std::string(100, static_cast<char>('a' + t)));
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> lines = Lines("logs/def_log.txt");
  ASSERT_EQ(lines.size(), 1600u);
  for (const std::string& line : lines) {
    // The prefix has 38 characters: 19 for date and time, 12 for the brackets, 4 for "-::-" and 3
    // spaces. The last 1 is the carriage return that getline leaves.
    ASSERT_EQ(line.size(), 38u + 100u + 1u) << line;
    char c = line[38];
    EXPECT_EQ(line.substr(38, 100), std::string(100, c));
  }
}

}  // namespace
