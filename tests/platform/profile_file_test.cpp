/*
 * Exercises ProfileFile, an INI document held in memory, against real files in a temporary
 * directory. Text goes in through Load or Set, is looked up with Get without regard to letter
 * case, and goes out through Save, whose exact bytes, file mode and effect on the directory are
 * checked. Failures are judged by the code in LastError as well as by the result. The last tests
 * take ReplaceFile on its own, because Save's promise to keep the old file on failure rests on it.
 */
#include "platform/profile_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;

// The call under test is evaluated as the first argument, so LastError still holds its code here;
// no other platform call may come between them.
testing::AssertionResult FailedWith(bool result, long code) {
  if (result) return testing::AssertionFailure() << "succeeded, expected error " << code;
  if (LastError() != code) {
    return testing::AssertionFailure() << "error " << LastError() << ", expected " << code;
  }
  return testing::AssertionSuccess();
}

// The fixture keeps two spellings of each path: the drive form for the platform calls under test,
// and the host form for POSIX calls that prepare or inspect files behind their back.
class ProfileFileTest : public testing::Test {
 protected:
  // Without a temporary directory the host paths would begin at the root, as in "/in.ini", so the
  // test stops here.
  void SetUp() override { ASSERT_FALSE(temp_.Path().empty()); }

  // The drive-form path of a name in the temporary directory.
  std::string Path(const std::string& name) const { return temp_.DrivePath() + "/" + name; }
  std::string Host(const std::string& name) const { return temp_.Path() + "/" + name; }
  void Write(const std::string& name, const std::string& content) const {
    temp_.WriteFile(name, content);
  }
  std::string Read(const std::string& name) const { return temp_.ReadFile(name); }

  // The names in the temporary directory, sorted.
  std::vector<std::string> Names() const {
    // The sort is by byte value, so capitals come before small letters: "Vortan.ini" stands before
    // "old.link" in the expected lists.
    std::vector<std::string> names;
    DIR* dir = opendir(temp_.Path().c_str());
    while (struct dirent* item = readdir(dir)) {
      std::string name = item->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
  }
  unsigned Mode(const std::string& name) const {
    struct stat st;
    // A missing file gives 0, which none of the expected modes equals.
    return stat(Host(name).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  // Overwrites in.ini on each call. A failed load is recorded but does not stop the test, as an
  // ASSERT cannot be used in a function that returns a value.
  ProfileFile Loaded(const std::string& content) const {
    Write("in.ini", content);
    ProfileFile profile;
    EXPECT_TRUE(profile.Load(Path("in.ini"))) << LastError();
    return profile;
  }
  // Returns the raw bytes of out.ini, so callers can check line ends and quotes.
  std::string Saved(const ProfileFile& profile) const {
    EXPECT_TRUE(profile.Save(Path("out.ini"))) << LastError();
    return Read("out.ini");
  }

  testing_support::TempDir temp_;
};

// --- Round trips and the written form ---

TEST_F(ProfileFileTest, EveryValueThatSetTakesReadsBackAsWritten) {
  // The hard values are those that reading would alter: outer blanks are trimmed and one pair of
  // outer quotes is removed. A value of two quotes, written bare, would come back empty, so the
  // writer has to protect such values with quotes of its own.
  const std::vector<std::string> values = {
      "plain",   "",           " leading", "trailing ", "\tboth\t", "   ",
      "\"",      "\"\"",       "\"quoted\"", "a\"",      "\"a",      "in \"middle\" b",
      "x=y=z",   "; not a comment", "[not]", "a;b",      std::string(10000, 'v'),
  };
  ProfileFile profile;
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE(profile.Set("Values", "Key" + std::to_string(i), values[i])) << i;
  }
  ASSERT_TRUE(profile.Save(Path("out.ini"))) << LastError();
  ProfileFile reread;
  ASSERT_TRUE(reread.Load(Path("out.ini"))) << LastError();
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(reread.Get("Values", "Key" + std::to_string(i)), values[i]) << i;
  }
}

TEST_F(ProfileFileTest, WritesCrLfLinesInFirstAddedOrderWithFirstSpellingAndQuotes) {
  ProfileFile profile;
  ASSERT_TRUE(profile.Set("General", "LogFile", "C:\\logs\\log.txt"));
  ASSERT_TRUE(profile.Set("General", "Port", "21"));
  ASSERT_TRUE(profile.Set("User_1", "Login", "ann"));
  ASSERT_TRUE(profile.Set("GENERAL", "port", "2121"));  // replaces, in place, as first spelled
  // Needs quotes in the file, since a load would trim the blanks; the empty value below is written
  // bare.
  ASSERT_TRUE(profile.Set("General", "ServerName", " padded "));
  ASSERT_TRUE(profile.Set("User_1", "Password", ""));
  EXPECT_EQ(Saved(profile),
            "[General]\r\nLogFile=C:\\logs\\log.txt\r\nPort=2121\r\nServerName=\" padded \"\r\n"
            "\r\n[User_1]\r\nLogin=ann\r\nPassword=\r\n");
}

TEST_F(ProfileFileTest, ALoadedFileIsWrittenBackWithItsFirstSpellingsAndWithoutJunk) {
  // On loading, the first of two equal keys wins, the opposite of Set: port stays 1 and PORT=2 is
  // dropped. The second [GENERAL] is merged into [general], so Host follows port there and [Other]
  // moves to the end.
  ProfileFile profile = Loaded(
      "; comment\n[general]\nport=1\njunk line\n[Other]\nA=1\n[GENERAL]\nPORT=2\nHost=h\n");
  EXPECT_EQ(Saved(profile), "[general]\r\nport=1\r\nHost=h\r\n\r\n[Other]\r\nA=1\r\n");
}

TEST_F(ProfileFileTest, ThousandsOfKeysInManySectionsAreAllFound) {
  ProfileFile profile;
  for (int s = 0; s < 100; ++s) {
    for (int k = 0; k < 40; ++k) {
      std::string section = "User_" + std::to_string(s);
      // Each of the 4000 values spells its own section and key, so a lookup that lands on the
      // wrong entry shows up as a wrong value.
      ASSERT_TRUE(profile.Set(section, "IPAccess_" + std::to_string(k), section + "/" +
                                                                           std::to_string(k)));
    }
  }
  ASSERT_TRUE(profile.Save(Path("big.ini"))) << LastError();
  ProfileFile reread;
  ASSERT_TRUE(reread.Load(Path("big.ini"))) << LastError();
  for (int s = 0; s < 100; ++s) {
    for (int k = 0; k < 40; ++k) {
      // Looked up in small letters, though stored as "User_" and "IPAccess_".
      std::string section = "user_" + std::to_string(s);
      ASSERT_EQ(reread.Get(section, "ipaccess_" + std::to_string(k), "?"),
                "User_" + std::to_string(s) + "/" + std::to_string(k));
    }
  }
}

// --- Reading ---

TEST_F(ProfileFileTest, ReadingRulesTakeWhatParsesAndSkipTheRest) {
  // One document holds all the rules, so a line's neighbours matter. "[broken" has no closing
  // bracket and is skipped, which leaves afterBroken in Second. "[ ]" does end that section, but
  // its name is empty and its keys are lost. The second [main] continues the first: dup=third
  // comes too late against dup=first, while merged is added.
  ProfileFile profile = Loaded(
      "\xEF\xBB\xBF"
      "orphan=before any section\r\n"
      "[Main]\r\n"
      "  Spaced  \t=\t  value with blanks inside \t\r\n"
      "lf=only\n"
      "crlf=line\r\n"
      "; hidden=comment\n"
      "   ;also=comment\n"
      "\n"
      "   \t\n"
      "no equals sign here\n"
      "=nameless\n"
      "eq=a=b\n"
      "quoted=\" kept blanks \"\n"
      "half=\"open\n"
      "lone=\"\n"
      "pair=\"\"\n"
      "twice=\"\"x\"\"\n"
      "empty=\n"
      "Dup=first\n"
      "DUP=second\n"
      "cr=a\rb\n"
      "[  Second  ] trailing text\n"
      "k=2\n"
      "[broken\n"
      "afterBroken=still Second\n"
      "[ ]\n"
      "underNameless=x\n"
      "[main]\n"
      "dup=third\n"
      "merged=yes\n"
      "last=no newline");
  // No value means that the key must be absent, which differs from a key present with an empty
  // value, such as "empty" or "pair".
  struct Case {
    const char* Section;
    const char* Key;
    std::optional<std::string> Expected;
  };
  const Case cases[] = {
      {"Main", "orphan", std::nullopt},
      {"Main", "spaced", "value with blanks inside"},
      {"Main", "lf", "only"},
      {"Main", "crlf", "line"},
      {"Main", "; hidden", std::nullopt},
      {"Main", ";also", std::nullopt},
      {"Main", "no equals sign here", std::nullopt},
      {"Main", "", std::nullopt},
      {"Main", "eq", "a=b"},
      {"Main", "quoted", " kept blanks "},
      {"Main", "half", "\"open"},
      {"Main", "lone", "\""},
      {"Main", "pair", ""},
      {"Main", "twice", "\"x\""},
      {"Main", "empty", ""},
      {"Main", "dup", "first"},
      {"Main", "cr", "a\rb"},
      {"MAIN", "MERGED", "yes"},
      {"Main", "last", "no newline"},
      {"Second", "k", "2"},
      {"second", "afterBroken", "still Second"},
      {"Second", "underNameless", std::nullopt},
      {"", "underNameless", std::nullopt},
      {"broken", "afterBroken", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profile.Get(c.Section, c.Key), c.Expected) << c.Section << "/" << c.Key;
  }
}

TEST_F(ProfileFileTest, TheFallbackIsForMissingKeysOnly) {
  ProfileFile profile = Loaded("[General]\nPasvIP=\nIP=10.0.0.1\n");
  // PasvIP is present with an empty value, so the fallback must not replace it.
  EXPECT_EQ(profile.Get("General", "PasvIP", "fallback"), "");
  EXPECT_EQ(profile.Get("General", "ip", "fallback"), "10.0.0.1");
  EXPECT_EQ(profile.Get("General", "Port", "fallback"), "fallback");
  EXPECT_EQ(profile.Get("Missing", "IP", "fallback"), "fallback");
}

TEST_F(ProfileFileTest, LoadReplacesTheDocumentAndAFailedLoadKeepsIt) {
  ProfileFile profile;
  ASSERT_TRUE(profile.Set("Old", "Key", "old"));
  Write("in.ini", "[New]\nKey=new\n");
  ASSERT_TRUE(profile.Load(Path("in.ini"))) << LastError();
  EXPECT_EQ(profile.Get("Old", "Key"), std::nullopt);
  EXPECT_EQ(profile.Get("New", "Key"), "new");

  // The failed load must leave what the successful one above put in place.
  EXPECT_TRUE(FailedWith(profile.Load(Path("missing.ini")), ErrorFileNotFound));
  EXPECT_EQ(profile.Get("New", "Key"), "new");
}

TEST_F(ProfileFileTest, LoadFailuresTellAMissingFileFromOthers) {
  ASSERT_EQ(mkdir(Host("folder").c_str(), 0755), 0);
  Write("busy.ini", "[A]\nb=c\n");
  File holder;
  // This handle would let other readers in, yet it blocks the load, because the load itself asks
  // for sole use of the file.
  ASSERT_TRUE(holder.Open(Path("busy.ini"), AccessRead, ShareRead, Disposition::OpenExisting));
  struct Case {
    const char* Name;
    long Error;
  };
  // A missing file in an existing folder and a missing folder give different codes, so a caller
  // can take just the first as "no profile yet".
  const Case cases[] = {
      {"missing.ini", ErrorFileNotFound},
      {"nofolder/Vortan.ini", ErrorPathNotFound},
      {"folder", ErrorAccessDenied},
      {"busy.ini", ErrorSharingViolation},  // read without sharing
  };
  for (const Case& c : cases) {
    ProfileFile profile;
    EXPECT_TRUE(FailedWith(profile.Load(Path(c.Name)), c.Error)) << c.Name;
  }
}

// --- Set ---

TEST_F(ProfileFileTest, SetRefusesWhatWouldNotReadBackAndChangesNothing) {
  struct Case {
    std::string Section;
    std::string Key;
    std::string Value;
  };
  // Each of these would change its meaning in the file. The key "K=ey" with value v would read
  // back as key K with value "ey=v"; ";Key" would become a comment, "[Key]" a section line, and
  // outer blanks would be trimmed. The strings with a NUL need their explicit length, or they
  // would end before it.
  const Case refused[] = {
      {"", "Key", "v"},
      {"Sec]tion", "Key", "v"},
      {"Sec\rtion", "Key", "v"},
      {"Sec\ntion", "Key", "v"},
      {std::string("Sec\0tion", 8), "Key", "v"},
      {" Section", "Key", "v"},
      {"Section\t", "Key", "v"},
      {"Section", "", "v"},
      {"Section", "K=ey", "v"},
      {"Section", "K\rey", "v"},
      {"Section", "K\ney", "v"},
      {"Section", std::string("K\0ey", 4), "v"},
      {"Section", " Key", "v"},
      {"Section", "Key ", "v"},
      {"Section", ";Key", "v"},
      {"Section", "[Key]", "v"},
      {"Section", "Key", "line\rbreak"},
      {"Section", "Key", "line\nbreak"},
      {"Section", "Key", std::string("nul\0byte", 8)},
  };
  ProfileFile profile;
  ASSERT_TRUE(profile.Set("Section", "Key", "kept"));
  for (const Case& c : refused) {
    EXPECT_FALSE(profile.Set(c.Section, c.Key, c.Value)) << c.Section << "/" << c.Key;
  }
  // Comparing the whole file also shows that a refused Set leaves no empty section behind.
  EXPECT_EQ(Saved(profile), "[Section]\r\nKey=kept\r\n");
}

TEST_F(ProfileFileTest, SetTakesBracketsAndSeparatorsInsideNames) {
  ProfileFile profile;
  // Written as "[[Odd]", the name runs from after the first bracket to the closing one, so an
  // inner "[" survives. A "]" or ";" in a key does no harm as long as it does not start the line.
  ASSERT_TRUE(profile.Set("[Odd", "a]b", "1"));
  ASSERT_TRUE(profile.Set("Semi;colon", "k;ey", "2"));
  ProfileFile reread = Loaded(Saved(profile));
  EXPECT_EQ(reread.Get("[odd", "A]B"), "1");
  EXPECT_EQ(reread.Get("semi;colon", "K;EY"), "2");
}

// --- Save ---

TEST_F(ProfileFileTest, SaveReplacesTheFileWithANewOneOfTheGivenMode) {
  // The mask belongs to the process, so it is fixed for the mode checks here and put back at the
  // end for later tests.
  mode_t previousMask = umask(022);
  Write("Vortan.ini", "[Old]\r\nKey=old\r\n");
  // Wider than the 0600 expected after the save, so a mode copied from the old file would be
  // noticed.
  ASSERT_EQ(chmod(Host("Vortan.ini").c_str(), 0644), 0);
  // The old file is replaced, not rewritten: a second name of it keeps the old content.
  ASSERT_EQ(link(Host("Vortan.ini").c_str(), Host("old.link").c_str()), 0);
  ProfileFile profile;
  ASSERT_TRUE(profile.Set("New", "Key", "new"));

  // The different spelling must find the existing file and keep its name, not create a second file
  // beside it.
  EXPECT_TRUE(profile.Save(Path("vortan.INI"))) << LastError();
  EXPECT_EQ(Read("Vortan.ini"), "[New]\r\nKey=new\r\n");
  EXPECT_EQ(Read("old.link"), "[Old]\r\nKey=old\r\n");
  EXPECT_EQ(Mode("Vortan.ini"), 0600u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Vortan.ini", "old.link"}));

  EXPECT_TRUE(profile.Save(Path("other.ini"), 0640)) << LastError();
  EXPECT_EQ(Mode("other.ini"), 0640u);
  // A mode without write permission for the owner is refused before anything changes, so other.ini
  // stays and no temporary file appears.
  EXPECT_TRUE(FailedWith(profile.Save(Path("other.ini"), 0444), ErrorInvalidParameter));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Vortan.ini", "old.link", "other.ini"}));
  umask(previousMask);
}

TEST_F(ProfileFileTest, AFailedSaveKeepsTheOldFileAndLeavesNothingBehind) {
  // The name itself fits the usual limit of 255 bytes, but the temporary one adds a dot, 12 digits
  // and ".tmp": 250 + 17 = 267.
  const std::string longName(250, 'n');  // the temporary name beside it is too long
  struct Case {
    const char* What;
    std::function<std::string()> Prepare;  // gives the path to save to
    long Error;
  };
  // Declared outside the cases because the first one opens it in Prepare and it must stay open
  // during the save.
  File holder;
  const Case cases[] = {
      {"target open",
       [&] {
         EXPECT_TRUE(holder.Open(Path("Vortan.ini"), AccessRead, ShareRead,
                                 Disposition::OpenExisting));
         return Path("Vortan.ini");
       },
       ErrorSharingViolation},
      {"target read-only",
       [&] {
         chmod(Host("Vortan.ini").c_str(), 0444);
         return Path("Vortan.ini");
       },
       ErrorAccessDenied},
      {"target a directory",
       [&] {
         mkdir(Host("dir.ini").c_str(), 0755);
         Write("dir.ini/inside", "x");
         return Path("dir.ini");
       },
       ErrorAccessDenied},
      {"temporary name too long",
       [&] {
         Write(longName, "[Old]\r\n");
         return Path(longName);
       },
       ErrorFilenameTooLong},
      {"parent a regular file", [&] { return Path("Vortan.ini/Vortan.ini"); }, ErrorPathNotFound},
  };
  ProfileFile profile;
  ASSERT_TRUE(profile.Set("New", "Key", "new"));
  for (const Case& c : cases) {
    Write("Vortan.ini", "[Old]\r\nKey=old\r\n");
    std::string path = c.Prepare();
    // Taken after Prepare, so files and folders that the case itself makes count as present before
    // the save.
    std::vector<std::string> before = Names();
    EXPECT_TRUE(FailedWith(profile.Save(path), c.Error)) << c.What;
    EXPECT_EQ(Names(), before) << c.What;
    EXPECT_EQ(Read("Vortan.ini"), "[Old]\r\nKey=old\r\n") << c.What;
    // Undoes the open handle and the read-only mode of the first two cases, so that the next round
    // can write Vortan.ini again.
    holder.Close();
    chmod(Host("Vortan.ini").c_str(), 0644);
  }
  EXPECT_EQ(Read("dir.ini/inside"), "x");
}

// What a save killed midway leaves: the file's name, a dot, 12 hex digits and ".tmp".
TEST_F(ProfileFileTest, TheLeftoversOfKilledSavesAreRemovedBeforeASaveAndOnRequest) {
  // The file's name matches in any letter case, as the second entry shows, but the hex digits and
  // ".tmp" must be in small letters.
  const std::vector<std::string> leftovers = {
      "Vortan.ini.0123456789ab.tmp",
      "VORTAN.INI.fedcba987654.tmp",
  };
  const std::vector<std::string> kept = {
      "Vortan.ini",
      "Vortan.ini.0123456789a.tmp",     // 11 digits
      "Vortan.ini.0123456789abc.tmp",   // 13 digits
      "Vortan.ini.0123456789AB.tmp",    // never made in upper case
      "Vortan.ini.0123456789ag.tmp",    // not hex
      "Vortan.ini.0123456789ab.tmp.1",  // more after it
      "Vortan.ini-0123456789ab.tmp",
      "Vortan.ini.0123456789ab.TMP",
      "Other.ini.0123456789ab.tmp",     // another file's
      "XVortan.ini.0123456789ab.tmp",
      "Vortan.ini.bbbbbbbbbbbb.tmp",    // held open here: a save in progress
  };
  // Relies on the held-open name being the last entry of the list above; new entries go before it.
  const std::string heldOpen = kept.back();
  std::vector<std::string> expected = kept;
  // Matches the pattern in full, yet must stay because it is not a regular file.
  expected.push_back("Vortan.ini.aaaaaaaaaaaa.tmp");  // a directory
  std::sort(expected.begin(), expected.end());
  // Both ways of cleaning up, a save and the direct request, must leave the same names behind.
  const std::function<bool()> removals[] = {
      [&] {
        ProfileFile profile;
        return profile.Set("New", "Key", "new") && profile.Save(Path("Vortan.ini"));
      },
      [&] {
        ProfileFile::RemoveLeftoverSaves(Path("vortan.ini"));
        return true;
      },
  };
  for (const std::function<bool()>& removal : removals) {
    // The files are made anew for each round, as the first removal has already deleted the
    // leftovers and replaced Vortan.ini.
    for (const std::string& name : leftovers) Write(name, "[User_1]\r\nPassword=x\r\n");
    for (const std::string& name : kept) Write(name, "kept");
    // In the second round the directory is still there and this call fails, which does no harm.
    mkdir(Host("Vortan.ini.aaaaaaaaaaaa.tmp").c_str(), 0755);
    File holder;
    ASSERT_TRUE(holder.Open(Path(heldOpen), AccessRead, ShareRead, Disposition::OpenExisting));
    EXPECT_TRUE(removal()) << LastError();
    // Names alone are compared, because the save gives Vortan.ini new content while the direct
    // request leaves it as it was.
    EXPECT_EQ(Names(), expected);
  }
}

// --- ReplaceFile, the rename that Save relies on ---

TEST_F(ProfileFileTest, ReplaceFileTakesTheTargetInAnyCaseOrCreatesIt) {
  Write("vortan.INI", "old");
  Write("new.tmp", "new");
  // Both names are found despite their case, and the target keeps the spelling it has on disk,
  // "vortan.INI".
  EXPECT_TRUE(ReplaceFile(Path("NEW.tmp"), Path("Vortan.ini"))) << LastError();
  EXPECT_EQ(Names(), (std::vector<std::string>{"vortan.INI"}));
  EXPECT_EQ(Read("vortan.INI"), "new");

  // With no target in any spelling, the new file takes the name as given.
  EXPECT_TRUE(ReplaceFile(Path("vortan.ini"), Path("Fresh.ini"))) << LastError();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Fresh.ini"}));
  EXPECT_EQ(Read("Fresh.ini"), "new");
}

TEST_F(ProfileFileTest, ReplaceFileRefusesOpenDirectoryReadOnlyAndMissingFiles) {
  struct Case {
    const char* What;
    const char* Source;
    const char* Target;
    // The handle shares reading, so a violation shows that even a reader blocks the replacement,
    // on either side.
    const char* Opened;  // held open meanwhile, or null
    long Error;
  };
  const Case cases[] = {
      {"source open", "source", "target", "source", ErrorSharingViolation},
      {"target open", "source", "target", "target", ErrorSharingViolation},
      {"target read-only", "source", "readonly", nullptr, ErrorAccessDenied},
      {"target a directory", "source", "dir", nullptr, ErrorAccessDenied},
      {"source a directory", "dir", "target", nullptr, ErrorAccessDenied},
      {"source missing", "missing", "target", nullptr, ErrorFileNotFound},
  };
  // The files hold the letters s, t and r, so that the joined check at the end, "str", proves that
  // none of them was replaced or emptied.
  Write("source", "s");
  Write("target", "t");
  Write("readonly", "r");
  ASSERT_EQ(chmod(Host("readonly").c_str(), 0444), 0);
  ASSERT_EQ(mkdir(Host("dir").c_str(), 0755), 0);
  for (const Case& c : cases) {
    // A new handle for each case, so one case's open file does not carry over to the next.
    File holder;
    if (c.Opened != nullptr) {
      ASSERT_TRUE(holder.Open(Path(c.Opened), AccessRead, ShareRead, Disposition::OpenExisting));
    }
    EXPECT_TRUE(FailedWith(ReplaceFile(Path(c.Source), Path(c.Target)), c.Error)) << c.What;
    // All four names must remain after each refusal, which also lets the cases share one set of
    // files.
    EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "readonly", "source", "target"}))
        << c.What;
  }
  EXPECT_EQ(Read("source") + Read("target") + Read("readonly"), "str");
}

}  // namespace
