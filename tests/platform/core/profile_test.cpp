// Contract of the profile files: reading malformed files by the documented rules, writing in place atomically, the folder.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/backend.h"
#include "platform/faults.h"
#include "tests/platform/core/core_test_support.h"

namespace {

using namespace std::string_literals;
using coretest::ReadFile;
using coretest::WriteFile;

// Handed to the reads as the default text. It is not empty, so a test can tell "the default came
// back" from "the key is there with an empty value": a read of "Alarm_Wave=" has to give "", not
// this.
constexpr const char* kMissing = "<default>";

// Gives each test a temporary folder of its own and a settings path inside it. The file itself is
// not created here, so a test that writes nothing first runs against a missing file.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Armed faults belong to the program, not to this object, so they are cleared on both sides of
    // a test: here against leftovers from before, in TearDown so that an unused one does not fail
    // a later test.
    DisarmAllFaults();
    // Without a folder the path below would point somewhere else. A fatal failure in SetUp keeps
    // the test body from running.
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_ / "Horavox.ini";
  }
  void TearDown() override { DisarmAllFaults(); }

  // Reads a key through a buffer of exactly size bytes and returns the text the call counted. The
  // size includes the terminator, so at most size - 1 characters come back; the cutting tests pass
  // small sizes for this reason.
  std::string Get(const char* section, const char* key, int size = 222) {
    // Filled with '#' so that a terminator found later must have been written by the call and was
    // not there before.
    std::string buffer(static_cast<size_t>(size), '#');
    const int n = GetPrivateProfileString(section, key, kMissing, buffer.data(), size, path_.c_str());
    // The returned count leaves out the terminator, so the byte at that index has to be the NUL.
    // This checks the count and the termination together for each read made through Get.
    EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
    return buffer.substr(0, static_cast<size_t>(n));
  }
  // Returns the raw result, 1 for a stored value and 0 for a refused or failed write, and the
  // tests compare with exactly these numbers.
  BOOL Put(const char* section, const char* key, const char* value) {
    return WritePrivateProfileString(section, key, value, path_.c_str());
  }
  // No temporary files are left beside the settings file.
  void ExpectOnlyTheFile() {
    // Compares the whole listing, so a test that puts a second file, a link target or a folder
    // into dir_ cannot use this check.
    const auto entries = coretest::FolderEntries(dir_.path());
    EXPECT_EQ(entries, std::vector<std::string>{"Horavox.ini"});
  }

  coretest::TempDir dir_;
  std::string path_;
};

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------
struct ReadCase {
  // Also becomes the last part of the test's name through the lambda at the end of the
  // instantiation, so it must be unique in the list and hold only letters and digits.
  const char* name;
  // A std::string and not a pointer, because some files contain NUL bytes and would end at the
  // first one as a C string.
  std::string file;
  const char* section;
  const char* key;
  std::string expected;  // kMissing when the default must come back
};
// GoogleTest finds this overload by the argument's type and uses it when it prints a parameter.
// Otherwise it would dump the raw bytes of the struct, which say nothing about the case.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ProfileReadTest : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileReadTest, ReadsByTheDocumentedRule) {
  const ReadCase& c = GetParam();
  ASSERT_TRUE(WriteFile(path_, c.file));
  // One comparison covers both outcomes: a found value and, where expected is kMissing, a key that
  // must not be found.
  EXPECT_EQ(Get(c.section, c.key), c.expected);
}

// Used twice in one case: as a line of 200000 bytes without an equals sign, and as a key name of
// that length. The reader must get past both to reach the short key behind them.
const std::string kLongGarbage(200000, 'g');

// The s suffix keeps the NUL bytes: without it NulCutsTheValue would be a file that simply ends
// after "12", and would pass without testing anything. Literals are split after some escapes
// because a hex escape swallows the hex digits that follow, as the "c" after \xF6, and \0 followed
// by "34" would be read as one octal escape. Keep both when adding cases.
INSTANTIATE_TEST_SUITE_P(
    Files, ProfileReadTest,
    ::testing::Values(
        ReadCase{"Plain", "[General]\nInterval=5\n", "General", "Interval", "5"},
        ReadCase{"NamesIgnoreAsciiCase", "[gEnErAl]\ninterVAL=5\n", "General", "Interval", "5"},
        ReadCase{"BlanksAroundNamesAndValuesTrimmed", "  [ General ]  \n \t Interval \t =  5 7 \t\n", "General",
                 "Interval", "5 7"},
        ReadCase{"CrLfLines", "[General]\r\nLanguage=3\r\nInterval=5\r\n", "General", "Interval", "5"},
        ReadCase{"NoFinalNewline", "[General]\nInterval=15", "General", "Interval", "15"},
        ReadCase{"StrayCrAtTheEnd", "[General]\nInterval=15\r", "General", "Interval", "15"},
        // Read as a write would store it, so a value read is written back unchanged.
        ReadCase{"StrayCrInsideAValueIsASpace", "[Alarm]\nAlarm_Wave=/no/such\rfile.wav\n", "Alarm", "Alarm_Wave",
                 "/no/such file.wav"},
        ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[General]\nInterval=5\n", "General", "Interval", "5"},
        ReadCase{"LinesWithoutEqualsIgnored", "[General]\nnot a key line\nInterval\nInterval=5\n", "General",
                 "Interval", "5"},
        ReadCase{"FirstDuplicateKeyWins", "[General]\nInterval=5\nInterval=9\n", "General", "Interval", "5"},
        ReadCase{"FirstDuplicateSectionWins", "[General]\nInterval=5\n[General]\nInterval=9\n", "General", "Interval",
                 "5"},
        ReadCase{"LaterDuplicateSectionNotConsulted", "[General]\nLanguage=1\n[general]\nInterval=9\n", "General",
                 "Interval", kMissing},
        ReadCase{"CommentIsNoKey", "[General]\n;Interval=5\n  ; Interval=6\n", "General", "Interval", kMissing},
        ReadCase{"KeysBeforeTheFirstSectionIgnored", "Interval=5\n[General]\n", "General", "Interval", kMissing},
        ReadCase{"KeyOfAnotherSection", "[Alarm]\nInterval=5\n[General]\nLanguage=1\n", "General", "Interval",
                 kMissing},
        ReadCase{"ValueKeepsLaterEquals", "[Alarm]\nAlarm_Wave=a=b.wav\n", "Alarm", "Alarm_Wave", "a=b.wav"},
        ReadCase{"ValueKeepsQuotesAndSemicolons", "[Alarm]\nAlarm_Wave=\"x y\" ; z\n", "Alarm", "Alarm_Wave",
                 "\"x y\" ; z"},
        ReadCase{"EmptyValueIsNoDefault", "[Alarm]\nAlarm_Wave=\n", "Alarm", "Alarm_Wave", ""},
        ReadCase{"HeaderWithoutClosingBracket", "[General\nInterval=5\n", "General", "Interval", "5"},
        ReadCase{"HeaderWithTrailingText", "[General] ; main\nInterval=5\n", "General", "Interval", "5"},
        ReadCase{"BinaryBytesAround",
                 "\x01\xFF\xFE garbage\0\x80\n[General]\n\x7F\x90=\x01\nInterval=\xC3\xA9t\xC3\xA9\n"s, "General",
                 "Interval", "\xC3\xA9t\xC3\xA9"},
        // Earlier versions wrote their texts in Windows-1252: a value that is no UTF-8
        // is read as such, a UTF-8 one (a picked file's name) is kept.
        ReadCase{"Windows1252ValueOfAnEarlierVersion",
                 "[Alarm]\nAlarm_Wave=/m\xFCsic/Gl\xF6"
                 "ckchen \x80.wav\n"s,
                 "Alarm", "Alarm_Wave",
                 "/m\u00FCsic/Gl\u00F6"
                 "ckchen \u20AC.wav"},
        ReadCase{"Utf8ValueKeptAsItIs", "[Alarm]\nAlarm_Wave=/\u65E5\u672C/\u00E5\u00E9.wav\n"s, "Alarm", "Alarm_Wave",
                 "/\u65E5\u672C/\u00E5\u00E9.wav"},
        ReadCase{"NulCutsTheValue",
                 "[General]\nInterval=12\0"
                 "34\n"s,
                 "General", "Interval", "12"},
        // The blanks before a NUL end the value as the blanks at a line's end do.
        ReadCase{"BlanksBeforeANulAreTrimmed",
                 "[Alarm]\nAlarm_Wave=/a b \r\t\0"
                 "x\n"s,
                 "Alarm", "Alarm_Wave", "/a b"},
        ReadCase{"NulInAKeyNameIsNoMatch", "[General]\nInter\0val=1\n"s, "General", "Interval", kMissing},
        ReadCase{"VeryLongLinesBeforeTheKey", "[General]\n" + kLongGarbage + "\n" + kLongGarbage + "=x\nInterval=5",
                 "General", "Interval", "5"},
        ReadCase{"EmptyFile", "", "General", "Interval", kMissing},
        ReadCase{"OnlyAByteOrderMark", "\xEF\xBB\xBF", "General", "Interval", kMissing}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(ProfileTest, MissingFileGivesTheDefault) {
  EXPECT_EQ(Get("General", "Interval"), kMissing);
  EXPECT_EQ(GetPrivateProfileInt("General", "Interval", 1, path_.c_str()), 1u);
}

// A folder, a pipe, an empty path and a null path must all behave like a missing file. The 1
// expected from the text reads is the length of the default "d".
TEST_F(ProfileTest, UnreadableFilesGiveTheDefault) {
  const std::string folder = dir_ / "folder.ini";
  const std::string fifo = dir_ / "pipe.ini";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // Nobody opens the other end of the pipe, so an ordinary blocking open for reading would hang
  // the test here and not fail it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  char buffer[16];
  EXPECT_EQ(GetPrivateProfileString("General", "Interval", "d", buffer, 16, folder.c_str()), 1);
  EXPECT_STREQ(buffer, "d");
  EXPECT_EQ(GetPrivateProfileString("General", "Interval", "d", buffer, 16, fifo.c_str()), 1);  // does not block
  EXPECT_EQ(GetPrivateProfileInt("General", "Interval", 4, fifo.c_str()), 4u);
  EXPECT_EQ(GetPrivateProfileString("General", "Interval", "d", buffer, 16, ""), 1);
  EXPECT_EQ(GetPrivateProfileString("General", "Interval", "d", buffer, 16, nullptr), 1);
}

TEST_F(ProfileTest, TextIsCutToTheBufferAndCounted) {
  ASSERT_TRUE(WriteFile(path_, "[Alarm]\nAlarm_Time=0012:30:45\n"));
  // The value has 10 characters. Size 10 leaves room for 9 and the terminator, size 1 for the
  // terminator alone, and 11 is the first size that holds it whole.
  EXPECT_EQ(Get("Alarm", "Alarm_Time", 10), "0012:30:4");
  EXPECT_EQ(Get("Alarm", "Alarm_Time", 1), "");
  EXPECT_EQ(Get("Alarm", "Alarm_Time", 11), "0012:30:45");
  // A cut inside blanks leaves none at its end, as a read value never ends in one.
  ASSERT_TRUE(WriteFile(path_, "[Alarm]\nAlarm_Wave=/a b \t  c\n"));
  // Size 6 takes the five bytes "/a b " and then drops the blank at the end; size 5 takes "/a b"
  // as it is; size 4 takes "/a " and gives "/a". The returned count must be that of the trimmed
  // text, since Get looks for the terminator there.
  EXPECT_EQ(Get("Alarm", "Alarm_Wave", 6), "/a b");
  EXPECT_EQ(Get("Alarm", "Alarm_Wave", 5), "/a b");
  EXPECT_EQ(Get("Alarm", "Alarm_Wave", 4), "/a");
  // With size 0 there is no room even for a terminator, so the byte must stay as it was. The null
  // buffer below claims a size of 10 and must still give 0 and not be written to.
  char untouched = '#';
  EXPECT_EQ(GetPrivateProfileString("Alarm", "Alarm_Time", "", &untouched, 0, path_.c_str()), 0);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(GetPrivateProfileString("Alarm", "Alarm_Time", "", nullptr, 10, path_.c_str()), 0);
}

// "Gl\u00F6ckchen" has its "\u00F6" in bytes 3 and 4 (two bytes), "\u65E5" three bytes.
TEST_F(ProfileTest, ACutLeavesOutACharacterThatDoesNotFitWhole) {
  ASSERT_TRUE(WriteFile(path_, "[Alarm]\nAlarm_Wave=Gl\u00F6\u65E5x\n[Old]\nWave=Gl\xF6x\n"));
  struct {
    int size;
    const char* expected;
  } cases[] = {{3, "Gl"}, {4, "Gl"}, {5, "Gl\u00F6"}, {6, "Gl\u00F6"}, {7, "Gl\u00F6"}, {8, "Gl\u00F6\u65E5"}};
  for (const auto& c : cases) EXPECT_EQ(Get("Alarm", "Alarm_Wave", c.size), c.expected) << "size " << c.size;
  // An earlier version's Windows-1252 text is converted first, then cut.
  EXPECT_EQ(Get("Old", "Wave", 4), "Gl");
  EXPECT_EQ(Get("Old", "Wave", 5), "Gl\u00F6");
}

TEST_F(ProfileTest, DefaultTextIsCutTooAndNullMeansEmpty) {
  ASSERT_TRUE(WriteFile(path_, "[Alarm]\n"));
  char buffer[6];
  // The default goes through the same cut as a stored value: five of its eight characters and the
  // terminator fill the six bytes.
  EXPECT_EQ(GetPrivateProfileString("Alarm", "Alarm_Time", "12:00:00", buffer, 6, path_.c_str()), 5);
  EXPECT_STREQ(buffer, "12:00");
  EXPECT_EQ(GetPrivateProfileString("Alarm", "Alarm_Time", nullptr, buffer, 6, path_.c_str()), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ProfileTest, VeryLongValueIsCutSafely) {
  const std::string value(1 << 20, 'v');
  ASSERT_TRUE(WriteFile(path_, "[Alarm]\nAlarm_Wave=" + value + "\n"));
  // Get's usual buffer of 222 bytes holds 221 characters of the 1 MiB value.
  EXPECT_EQ(Get("Alarm", "Alarm_Wave"), std::string(221, 'v'));
}

struct IntCase {
  const char* value;  // null: the key is missing
  // Compared twice in the test, once as 16 bits and once at the full width of the return value.
  int expected;       // as the 16-bit integer the program keeps
};

class ProfileIntTest : public ProfileTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(ProfileIntTest, ParsesSignedDigitsAndSaturates) {
  const IntCase& c = GetParam();
  std::string file = "[General]\n";
  // A null value leaves the whole line out, which differs from the case "", where the key is there
  // with nothing behind the equals sign. Both must give the default.
  if (c.value) file += std::string("Interval=") + c.value + "\n";
  ASSERT_TRUE(WriteFile(path_, file));
  // The default 77 is not the number in any of the values, so getting it back shows that no number
  // was read.
  const UINT raw = GetPrivateProfileInt("General", "Interval", 77, path_.c_str());
  EXPECT_EQ(static_cast<int16_t>(raw), c.expected) << "value " << (c.value ? c.value : "(missing)");
  // The cast above looks at the low 16 bits only. This one requires -1 to come back as the UINT
  // with all bits set and not as 65535.
  EXPECT_EQ(raw, static_cast<UINT>(c.expected)) << "the 16-bit value is widened with its sign";
}

// Digits are read up to the first other character, so "3.9" gives 3 and "0x10" gives 0. A sign
// must be followed directly by a digit, or the default comes back, as for "- 5" and "--5". Numbers
// out of range stop at the limit: 99999 gives 32767, where plain truncation to 16 bits would give
// -31073. The two 30-digit values check that collecting the digits does not overflow on the way.
INSTANTIATE_TEST_SUITE_P(Values, ProfileIntTest,
                         ::testing::Values(IntCase{"5", 5}, IntCase{"0", 0}, IntCase{"-1", -1}, IntCase{"+7", 7},
                                           IntCase{"007", 7}, IntCase{" \t 42", 42}, IntCase{"12abc", 12},
                                           IntCase{"3.9", 3}, IntCase{"0x10", 0}, IntCase{"32767", 32767},
                                           IntCase{"32768", 32767}, IntCase{"-32768", -32768},
                                           IntCase{"-32769", -32768}, IntCase{"99999", 32767},
                                           IntCase{"123456789012345678901234567890", 32767},
                                           IntCase{"-123456789012345678901234567890", -32768}, IntCase{"abc", 77},
                                           IntCase{"", 77}, IntCase{"-", 77}, IntCase{"+", 77}, IntCase{"- 5", 77},
                                           IntCase{"--5", 77}, IntCase{nullptr, 77}));

TEST_F(ProfileTest, IntegerDefaultIsReturnedAsGiven) {
  // A negative default comes back as the UINT it converts to, so a caller that casts the result to
  // a signed type sees -5 again. No file exists here.
  EXPECT_EQ(GetPrivateProfileInt("General", "Interval", -5, path_.c_str()), static_cast<UINT>(-5));
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------
struct WriteCase {
  const char* name;
  std::string before;  // "<missing>": no file
  const char* section;
  const char* key;
  const char* value;
  // The complete file expected after the write, compared byte by byte, line ends and a missing
  // final newline included.
  std::string after;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ProfileWriteTest : public ProfileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ProfileWriteTest, ChangesOnlyTheKeysLine) {
  const WriteCase& c = GetParam();
  // The marker stands for a file that does not exist, which is a different start from the existing
  // but empty file of the case EmptyFile.
  if (c.before != "<missing>") {
    ASSERT_TRUE(WriteFile(path_, c.before));
  }
  ASSERT_EQ(Put(c.section, c.key, c.value), 1);
  EXPECT_EQ(ReadFile(path_), c.after);
  // Reads the value back through the file just written. A case therefore needs a value that is
  // stored unchanged: no blanks at its ends, no line breaks, and short enough for Get's 222 bytes.
  EXPECT_EQ(Get(c.section, c.key), c.value);
  ExpectOnlyTheFile();
}

// Holds what a rewrite could easily damage: comments, blank lines, a line without equals, blanks
// around an equals sign and at a line's end, and bytes that are no UTF-8. The cases built on it
// expect all of these back untouched.
const std::string kBusyFile =
    "; HourHerald settings\n"
    "[General]\n"
    "Interval=5\n"
    "Twelve-Hour-Display=1\n"
    "\n"
    "; the user's own notes\n"
    "[Plugins]\n"
    "Odd line without equals\n"
    "Theme = dark \n"
    "Bytes=\x01\x80\xFF\n"
    "\n"
    "[Alarm]\n"
    "Alarm_Time=07:30\n";

// The rules behind the expected files: a new key goes after the last key of its section, before
// the blank lines that follow, or right below the header if the section has no key. A new section
// goes to the end after one blank line, but an empty file gets none. A replaced value keeps the
// blanks before it and loses those after it, so "  Interval  =  5  " becomes "  Interval  =  7".
// New lines take the file's CR LF, and replacing an unfinished last line adds no newline.
INSTANTIATE_TEST_SUITE_P(
    Files, ProfileWriteTest,
    ::testing::Values(
        WriteCase{"NewFile", "<missing>", "General", "Interval", "5", "[General]\nInterval=5\n"},
        WriteCase{"EmptyFile", "", "General", "Interval", "5", "[General]\nInterval=5\n"},
        WriteCase{
            "ReplaceKeepsEveryOtherLine", kBusyFile, "General", "Interval", "15",
            "; HourHerald settings\n[General]\nInterval=15\nTwelve-Hour-Display=1\n\n; the user's own notes\n"
            "[Plugins]\nOdd line without equals\nTheme = dark \nBytes=\x01\x80\xFF\n\n[Alarm]\nAlarm_Time=07:30\n"},
        WriteCase{
            "NewKeyAfterTheSectionsLastKey", kBusyFile, "General", "Language", "2",
            "; HourHerald settings\n[General]\nInterval=5\nTwelve-Hour-Display=1\nLanguage=2\n\n; the user's own "
            "notes\n"
            "[Plugins]\nOdd line without equals\nTheme = dark \nBytes=\x01\x80\xFF\n\n[Alarm]\nAlarm_Time=07:30\n"},
        WriteCase{"NewKeyInTheLastSection", kBusyFile, "Alarm", "Alarm_Enabled", "1", kBusyFile + "Alarm_Enabled=1\n"},
        WriteCase{"NewSectionAtTheEndAfterABlankLine", kBusyFile, "Miscellaneous", "NoItIs", "0",
                  kBusyFile + "\n[Miscellaneous]\nNoItIs=0\n"},
        WriteCase{"NewSectionAfterAFileWithoutFinalNewline", "[General]\nInterval=5", "Alarm", "Alarm_Time", "12:00",
                  "[General]\nInterval=5\n\n[Alarm]\nAlarm_Time=12:00\n"},
        WriteCase{"NewKeyAfterALastLineWithoutNewline", "[General]\nInterval=5", "General", "Language", "1",
                  "[General]\nInterval=5\nLanguage=1\n"},
        WriteCase{"ReplaceLastLineWithoutNewline", "[General]\nInterval=5", "General", "Interval", "6",
                  "[General]\nInterval=6"},
        WriteCase{"NewKeyInASectionWithoutKeys", "[General]\n; nothing yet\n[Alarm]\n", "General", "Interval", "5",
                  "[General]\nInterval=5\n; nothing yet\n[Alarm]\n"},
        WriteCase{"ReplaceKeepsTheLinesSpacing", "[General]\n  Interval  =  5  \n", "general", "INTERVAL", "7",
                  "[General]\n  Interval  =  7\n"},
        WriteCase{"CrLfFileKeepsCrLf", "[General]\r\nInterval=5\r\n", "General", "Language", "3",
                  "[General]\r\nInterval=5\r\nLanguage=3\r\n"},
        WriteCase{"CrLfFileNewSection", "[General]\r\nInterval=5\r\n", "Alarm", "Alarm_Wave", "a.wav",
                  "[General]\r\nInterval=5\r\n\r\n[Alarm]\r\nAlarm_Wave=a.wav\r\n"},
        WriteCase{"ReplaceOnlyTheFirstDuplicate", "[General]\nInterval=5\nInterval=9\n[General]\nInterval=3\n",
                  "General", "Interval", "1", "[General]\nInterval=1\nInterval=9\n[General]\nInterval=3\n"},
        WriteCase{"EmptyValueKeepsTheKey", "[Alarm]\nAlarm_Wave=x.wav\n", "Alarm", "Alarm_Wave", "",
                  "[Alarm]\nAlarm_Wave=\n"},
        WriteCase{"ByteOrderMarkKept", "\xEF\xBB\xBF[General]\nInterval=5\n", "General", "Interval", "8",
                  "\xEF\xBB\xBF[General]\nInterval=8\n"},
        WriteCase{"KeysBeforeAnySectionUntouched", "Interval=5\n", "General", "Interval", "6",
                  "Interval=5\n\n[General]\nInterval=6\n"},
        WriteCase{"Utf8ValueWrittenUnchanged", "[Alarm]\n", "Alarm", "Alarm_Wave",
                  "/m\u00FCsic/\u00E9t\u00E9 \u65E5\u672C.wav",
                  "[Alarm]\nAlarm_Wave=/m\u00FCsic/\u00E9t\u00E9 \u65E5\u672C.wav\n"}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(ProfileTest, WritingTenKeysGivesTheUsualLayout) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } keys[] = {{"General", "Twelve-Hour-Display", "0"},
              {"General", "Interval", "15"},
              {"General", "Language", "1"},
              {"Alarm", "Alarm_Enabled", "1"},
              {"Alarm", "Alarm_Wave", ""},
              {"Alarm", "Alarm_Time", "07:30"},
              {"Miscellaneous", "NoItIs", "0"},
              {"Miscellaneous", "NoTimeAtStartUp", "0"},
              {"Miscellaneous", "NoMessageOnError", "1"},
              {"Miscellaneous", "ShowCurrentDate", "0"}};
  // The first round adds each key, creating three sections on the way; the second finds them all
  // and only replaces values.
  for (const auto& k : keys) ASSERT_EQ(Put(k.section, k.key, k.value), 1) << k.key;
  for (const auto& k : keys) ASSERT_EQ(Put(k.section, k.key, k.value), 1) << k.key;  // again: nothing grows
  EXPECT_EQ(ReadFile(path_),
            "[General]\nTwelve-Hour-Display=0\nInterval=15\nLanguage=1\n\n"
            "[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=\nAlarm_Time=07:30\n\n"
            "[Miscellaneous]\nNoItIs=0\nNoTimeAtStartUp=0\nNoMessageOnError=1\nShowCurrentDate=0\n");
  EXPECT_EQ(static_cast<int16_t>(GetPrivateProfileInt("General", "Interval", 1, path_.c_str())), 15);
}

TEST_F(ProfileTest, LineBreaksInAValueCannotAddLines) {
  // Were the breaks written as they are, the file would gain a second section with an Interval of
  // its own.
  ASSERT_EQ(Put("Alarm", "Alarm_Wave", "a.wav\n[General]\r\nInterval=60"), 1);
  // Each CR and each LF becomes one blank. The "\n" after "a.wav" gives one, the "\r\n" after
  // "[General]" gives two.
  EXPECT_EQ(ReadFile(path_), "[Alarm]\nAlarm_Wave=a.wav [General]  Interval=60\n");
  EXPECT_EQ(Get("General", "Interval"), kMissing);
  EXPECT_EQ(Get("Alarm", "Alarm_Wave"), "a.wav [General]  Interval=60");
}

struct RefusedCase {
  const char* section;
  const char* key;
  const char* value;
};

// Cases that must be refused before anything is written: the file stays byte for byte the same and
// no temporary appears.
class ProfileRefusedWriteTest : public ProfileTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ProfileRefusedWriteTest, NamesThatCannotBeStoredAreRefused) {
  const RefusedCase& c = GetParam();
  const std::string before = "[General]\nInterval=5\n";
  ASSERT_TRUE(WriteFile(path_, before));
  EXPECT_EQ(Put(c.section, c.key, c.value), 0);
  EXPECT_EQ(ReadFile(path_), before);
  ExpectOnlyTheFile();
}

// Each refused name would read back as something else: "]" ends the header early, "=" ends the
// key's name, a leading ";" makes a comment, a leading "[" a header, and a line break splits the
// line. A section of blanks is empty once trimmed. A null key or value, which deletes on Windows,
// is refused here as well.
INSTANTIATE_TEST_SUITE_P(Names, ProfileRefusedWriteTest,
                         ::testing::Values(RefusedCase{"Gen]eral", "Interval", "1"},
                                           RefusedCase{"Gen\neral", "Interval", "1"}, RefusedCase{"", "Interval", "1"},
                                           RefusedCase{"  ", "Interval", "1"}, RefusedCase{"General", "Inter=val", "1"},
                                           RefusedCase{"General", "Inter\nval", "1"},
                                           RefusedCase{"General", ";Interval", "1"},
                                           RefusedCase{"General", "[Interval", "1"}, RefusedCase{"General", "", "1"},
                                           RefusedCase{nullptr, "Interval", "1"}, RefusedCase{"General", nullptr, "1"},
                                           RefusedCase{"General", "Interval", nullptr}));

TEST_F(ProfileTest, CreatesMissingFoldersPrivately) {
  // Two levels are missing, so the write has to create "config" and then "hourherald" inside it.
  // Both are checked, not just the inner one.
  const std::string folder = dir_ / "config/hourherald";
  const std::string file = folder + "/Horavox.ini";
  ASSERT_EQ(WritePrivateProfileString("General", "Interval", "5", file.c_str()), 1);
  EXPECT_EQ(ReadFile(file), "[General]\nInterval=5\n");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // The mask removes the file type bits that st_mode carries beside the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir_ / "config").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ProfileTest, ExistingFileKeepsItsPermissions) {
  ASSERT_TRUE(WriteFile(path_, "[General]\nInterval=5\n"));
  // 0640 differs from the 0600 that a new file gets, so the check below notices if the replacement
  // takes the mode of a freshly made file.
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  ASSERT_EQ(Put("General", "Interval", "6"), 1);
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(ProfileTest, WritingThroughASymbolicLinkReplacesItsTarget) {
  const std::string target = dir_ / "real.ini";
  ASSERT_TRUE(WriteFile(target, "[General]\nInterval=5\n"));
  // The link's text is relative and so counts from the folder of the link, not from the current
  // folder of the process.
  ASSERT_EQ(symlink("real.ini", path_.c_str()), 0);
  ASSERT_EQ(Put("General", "Interval", "6"), 1);
  struct stat info {};
  // lstat looks at the link itself where stat would follow it. A new file renamed over path_ would
  // leave a regular file here and the old text in real.ini.
  ASSERT_EQ(lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile(target), "[General]\nInterval=6\n");
}

TEST_F(ProfileTest, ALinkToAFileNotYetMadeCreatesTheFileAndKeepsTheLink) {
  // Dotfile managers link the settings file to a folder of their own before it exists.
  ASSERT_EQ(symlink("dotfiles/hourherald/real.ini", path_.c_str()), 0);
  ASSERT_EQ(Put("General", "Interval", "6"), 1);
  struct stat info {};
  ASSERT_EQ(lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile(dir_ / "dotfiles/hourherald/real.ini"), "[General]\nInterval=6\n");
  // A chain of links ends at the same file.
  const std::string second = dir_ / "second.ini";
  // second.ini leads to Horavox.ini, and that to the file in dotfiles. The write through it must
  // add to the Interval already stored there, not start a new file.
  ASSERT_EQ(symlink("Horavox.ini", second.c_str()), 0);
  ASSERT_EQ(WritePrivateProfileString("General", "Language", "2", second.c_str()), 1);
  EXPECT_EQ(ReadFile(dir_ / "dotfiles/hourherald/real.ini"), "[General]\nInterval=6\nLanguage=2\n");
}

TEST_F(ProfileTest, LinksInACircleAreRefusedWithTheirReason) {
  const std::string other = dir_ / "other.ini";
  // path_ points to other.ini and other.ini back to path_, so following the links never reaches a
  // file and has to be given up.
  ASSERT_EQ(symlink("other.ini", path_.c_str()), 0);
  ASSERT_EQ(symlink("Horavox.ini", other.c_str()), 0);
  EXPECT_EQ(Put("General", "Interval", "6"), 0);
  char reason[222];
  // The reason is kept after the failed call and fetched separately; the write itself only returns
  // 0.
  ProfileErrorText(reason, sizeof reason);
  EXPECT_STREQ(reason, "its symbolic links point round in a circle");
}

// Each failure of a write leaves the file as it was and names its reason; a success
// clears the reason.
struct FailedWriteCase {
  const char* name;
  // Puts the obstacle at the given path before the write. A plain function pointer, so the lambdas
  // cannot capture anything. An ASSERT that fails inside one leaves only the lambda; the test goes
  // on after it.
  void (*prepare)(const std::string& file);
  // Compared as a whole string, so changing a reason's wording means changing it here too.
  const char* reason;
};
void PrintTo(const FailedWriteCase& c, std::ostream* os) { *os << c.name; }

class ProfileFailedWriteTest : public ProfileTest, public ::testing::WithParamInterface<FailedWriteCase> {};

// Tries the same refused write twice, alone and inside an update, and expects the same reason and
// an unchanged path both times. The second round starts from what the first one left behind.
TEST_P(ProfileFailedWriteTest, IsRefusedWithItsReason) {
  const FailedWriteCase& c = GetParam();
  c.prepare(path_);
  struct stat before {};
  // lstat, so that for a link the mode compared later is that of the link: one replaced by a
  // regular file would show up as a changed type.
  ASSERT_EQ(lstat(path_.c_str(), &before), 0);
  const std::string text = S_ISREG(before.st_mode) ? ReadFile(path_) : "";
  for (const bool update : {false, true}) {
    if (update) {
      ASSERT_EQ(BeginProfileUpdate(path_.c_str()), 1);
    }
    const BOOL written = Put("General", "Interval", "6");
    if (update) {
      // Within an update the result that counts is that of the end call, which must report the
      // failure. What the single write returned is not checked in this round.
      EXPECT_EQ(EndProfileUpdate(path_.c_str()), 0);
    } else {
      EXPECT_EQ(written, 0);
    }
    // Starts with "#" so that a call that writes nothing cannot pass for an empty or a correct
    // reason.
    char reason[222] = "#";
    const int length = ProfileErrorText(reason, sizeof reason);
    EXPECT_EQ(length, static_cast<int>(std::string(reason).size()));
    EXPECT_STREQ(reason, c.reason) << (update ? "in an update" : "alone");
    struct stat after {};
    ASSERT_EQ(lstat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(ReadFile(path_), text);
    }
    // The whole listing cannot be compared here, as one case keeps its link's target beside the
    // file. A name starting with a dot is taken as the mark of a temporary.
    for (const std::string& entry : coretest::FolderEntries(dir_.path())) EXPECT_NE(entry[0], '.') << "temporary left";
  }
  // The successful write goes to another file and still clears the reason: there is one reason for
  // the last write, not one for each file.
  const std::string elsewhere = dir_ / "elsewhere.ini";
  ASSERT_EQ(WritePrivateProfileString("General", "Interval", "6", elsewhere.c_str()), 1);
  char reason[222] = "#";
  EXPECT_EQ(ProfileErrorText(reason, sizeof reason), 0);
  EXPECT_STREQ(reason, "");
}

INSTANTIATE_TEST_SUITE_P(Reasons, ProfileFailedWriteTest,
                         ::testing::Values(FailedWriteCase{"ReadOnlyFile",
                                                           [](const std::string& file) {
                                                             ASSERT_TRUE(WriteFile(file, "[General]\nInterval=5\n"));
                                                             // Renaming over a file needs write permission for
                                                             // its folder only, and this folder is writable. The
                                                             // write must therefore look at the file's own mode
                                                             // to refuse.
                                                             ASSERT_EQ(chmod(file.c_str(), 0444), 0);
                                                           },
                                                           "the file is read-only"},
                                           FailedWriteCase{
                                               "FolderInItsPlace",
                                               [](const std::string& file) { ASSERT_EQ(mkdir(file.c_str(), 0700), 0); },
                                               "a folder has its name"},
                                           FailedWriteCase{"ReadOnlyFileBehindALink",
                                                           [](const std::string& file) {
                                                             const std::string target = file + ".real";
                                                             ASSERT_TRUE(WriteFile(target, "[General]\nInterval=5\n"));
                                                             // The mode that counts is the target's. The link in
                                                             // front of it must not hide that the file is
                                                             // read-only.
                                                             ASSERT_EQ(chmod(target.c_str(), 0400), 0);
                                                             ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
                                                           },
                                                           "the file is read-only"}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(ProfileTest, AFolderThatIsAFileIsNamedAsTheReason) {
  const std::string blocker = dir_ / "blocker";
  ASSERT_TRUE(WriteFile(blocker, "x"));
  EXPECT_EQ(WritePrivateProfileString("General", "Interval", "5", (blocker + "/Horavox.ini").c_str()), 0);
  char reason[222];
  ProfileErrorText(reason, sizeof reason);
  EXPECT_STREQ(reason, "a file stands where its folder should be");
  // Fetching the reason does not clear it, so a second call gives it again. Six bytes hold "a fil"
  // and the terminator.
  ProfileErrorText(reason, 6);
  EXPECT_STREQ(reason, "a fil") << "cut to the buffer";
}

// An update gives the same file as the same writes made one by one, whatever the file
// holds: its writes are applied in one pass over one parse of the file.
TEST_F(ProfileTest, AnUpdateWritesWhatTheWritesOneByOneWould) {
  // Starts that differ in where a new line must go and which line end it takes: no file, nothing
  // but a mark or a newline, a last line without an end, mixed and pure CR LF, doubled sections,
  // blank lines at the end, and a key before any section.
  const std::string starts[] = {
      "<missing>",
      "",
      "\xEF\xBB\xBF",
      "\n",
      "[General]\nInterval=5",
      "[general]\nINTERVAL=5\r\n",
      "[General]\r\nInterval=5\r\n\r\n",
      "; notes\n[Alarm]\n\n\n[General]\n[General]\nLanguage=1\n\n",
      "Interval=5\n[Other]\nx=1\n   \n",
      "[Alarm]\nAlarm_Wave=a\nAlarm_Time=1",
  };
  // Not in the table: a stray CR at the very end of a file without a final line end.
  // One pass drops it with the value it follows; one by one it may survive as half of
  // a CR LF. Both read back the same values.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } writes[] = {{"General", "Interval", "15"},   {"Alarm", "Alarm_Time", "07:30"},
                {"general", "Language", "2"},    {"New", "a", "1"},
                {"Alarm", "Extra", ""},          {"General", "interval", "16"},
                {" new ", "b", "x\ny"},          {"Last", "c", "3"},
                {"Alarm", "Alarm_Wave", "b.wav"}};
  const std::string one = dir_ / "one.ini";
  const std::string all = dir_ / "all.ini";
  for (const std::string& start : starts) {
    // In the first round neither file exists and the calls fail, which does not matter; later they
    // remove the results of the round before.
    unlink(one.c_str());
    unlink(all.c_str());
    if (start != "<missing>") {
      ASSERT_TRUE(WriteFile(one, start));
      ASSERT_TRUE(WriteFile(all, start));
    }
    // The writes name the same things in different ways: "general" and "interval" must meet the
    // General and Interval written before, " new " is trimmed and must meet "New", and "x\ny" has
    // its line break replaced. Some sections and keys are new in each start, so their order in the
    // file matters too.
    for (const auto& w : writes) ASSERT_EQ(WritePrivateProfileString(w.section, w.key, w.value, one.c_str()), 1);
    ASSERT_EQ(BeginProfileUpdate(all.c_str()), 1);
    for (const auto& w : writes) ASSERT_EQ(WritePrivateProfileString(w.section, w.key, w.value, all.c_str()), 1);
    char value[222];
    // Interval was set to 15 and later, under another spelling, to 16. A read inside the update
    // must see these writes and not just the text that was on the disk at the beginning.
    GetPrivateProfileString("GENERAL", "Interval", "", value, sizeof value, all.c_str());
    EXPECT_STREQ(value, "16") << "the last write wins within the update";
    ASSERT_EQ(EndProfileUpdate(all.c_str()), 1);
    // Read only after the end call, since only then are the update's writes promised to be in the
    // file.
    EXPECT_EQ(ReadFile(all), ReadFile(one)) << "starting from '" << start << "'";
  }
}

TEST_F(ProfileTest, AnUpdateReadsTheFileOnce) {
  ASSERT_TRUE(WriteFile(path_, "[General]\nInterval=5\n"));
  ASSERT_EQ(BeginProfileUpdate(path_.c_str()), 1);
  // This first read makes the update hold the file's content, before the file changes below.
  EXPECT_EQ(Get("General", "Interval"), "5");
  // Changed behind the update's back: the reads go on from the one reading of the file.
  ASSERT_TRUE(WriteFile(path_, "[General]\nInterval=9\nLanguage=3\n"));
  EXPECT_EQ(Get("General", "Interval"), "5");
  EXPECT_EQ(Get("General", "Language"), kMissing);
  // No write was made within the update, so ending it succeeds and must leave the disk alone. If
  // the held text were written back, the Language=3 read below would be gone.
  EXPECT_EQ(EndProfileUpdate(path_.c_str()), 1);
  EXPECT_EQ(Get("General", "Language"), "3") << "after the update the file is read again";
}

TEST_F(ProfileTest, WriteFaultLeavesTheOldFileIntact) {
  // Collects the writes that the profile code reports, so the test can see that the failed one was
  // not reported.
  coretest::ScopedRecordingBackend backend;
  const std::string before = "[General]\nInterval=5\n";
  ASSERT_TRUE(WriteFile(path_, before));
  ArmFault(Fault::ProfileWrite, 1);
  EXPECT_EQ(Put("General", "Interval", "6"), 0);
  EXPECT_EQ(ReadFile(path_), before);
  ExpectOnlyTheFile();
  EXPECT_TRUE(backend->written.empty());
  // The fault was armed for one write, so the same call now goes through. This also shows that the
  // earlier failure left nothing behind that blocks the next write.
  EXPECT_EQ(Put("General", "Interval", "6"), 1);  // armed once
}

TEST_F(ProfileTest, FailedWriteOfTheNewTextLeavesTheOldFileAndNoTemporary) {
  // The file-size limit makes writing the temporary file fail half-way, as a full disk would.
  const std::string before = "[General]\nInterval=5\n";
  ASSERT_TRUE(WriteFile(path_, before));
  const std::string big(64 * 1024, 'x');
  // Runs in the child process of EXPECT_EXIT, because a lowered hard limit cannot normally be
  // raised again and would hamper the tests that follow. Failed expectations in the child would
  // not reach the parent, so the findings are gathered in plain bools and leave through the exit
  // code.
  const auto writeUnderLimit = [&] {
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write call fails with an error, and that is the path to be tested.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // 4096 bytes are far less than the 64 KiB value, so the new text cannot be written whole.
    limit.rlim_cur = limit.rlim_max = 4096;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
    const BOOL result = Put("Alarm", "Alarm_Wave", big.c_str());
    const bool intact = ReadFile(path_) == before;
    const bool alone = coretest::FolderEntries(dir_.path()).size() == 1;
    // 0 means refused, old text intact and no second file; 1 means one of these failed, and 3
    // above that the limit could not be set. _Exit leaves at once, without exit handlers or static
    // destructors.
    std::_Exit(result == 0 && intact && alone ? 0 : 1);
  };
  EXPECT_EXIT(writeUnderLimit(), ::testing::ExitedWithCode(0), "");
  // The child worked in the same folder on the disk, so the parent can look at the file once more
  // without the limit.
  EXPECT_EQ(ReadFile(path_), before);
}

TEST_F(ProfileTest, UnreadableOldFileIsNotReplaced) {
  ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);  // a folder where the file should be
  EXPECT_EQ(Put("General", "Interval", "5"), 0);
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// A file beyond 4 GiB is no settings file: it reads as empty and is never replaced
// (a sparse file, so the test writes nothing of that size).
TEST_F(ProfileTest, AFileBeyondFourGibibytesIsNeitherReadNorReplaced) {
  ASSERT_TRUE(WriteFile(path_, "[General]\nInterval=5\n"));
  // One byte more than 2^32, with the text still at the front: a reader that took only the
  // beginning, or kept the size in 32 bits, would find Interval=5. The 64-bit operand is needed
  // because the shift would overflow an int.
  ASSERT_EQ(truncate(path_.c_str(), (int64_t{1} << 32) + 1), 0);
  EXPECT_EQ(Get("General", "Interval"), kMissing);
  EXPECT_EQ(Put("General", "Interval", "6"), 0);
  char reason[64] = "";
  ProfileErrorText(reason, sizeof reason);
  EXPECT_STREQ(reason, "the file would be too large");
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  // The full size must still be there, which shows that the refused write neither shortened nor
  // replaced the file.
  EXPECT_EQ(info.st_size, (int64_t{1} << 32) + 1);
  ExpectOnlyTheFile();
}

// Lines that are neither sections nor keys, however many, cost no memory of their own
// and change nothing: millions of blank lines and comments, and keys before any section.
TEST_F(ProfileTest, ManyLinesOfNoKeyReadAndWriteAsAFewWould) {
  // Three million blank lines, a key before any section, a comment of a million characters, then a
  // section whose header ends in CR LF while its key ends in a bare LF.
  std::string text = std::string(3'000'000, '\n') + "orphan=1\n" + std::string(1'000'000, ';') + "\n" +
                     "[General]\r\n\r\nInterval=5\n\n\n";
  ASSERT_TRUE(WriteFile(path_, text));
  EXPECT_EQ(Get("General", "Interval"), "5");
  EXPECT_EQ(Get("General", "orphan"), kMissing);
  EXPECT_EQ(Put("General", "Interval", "6"), 1);
  EXPECT_EQ(Put("General", "Language", "1"), 1);
  // "Interval=5" is 10 characters long. The new key belongs directly behind it, before the two
  // blank lines, and takes a bare LF although the section's header line ends in CR LF.
  text.replace(text.find("Interval=5"), 10, "Interval=6\nLanguage=1");
  EXPECT_EQ(ReadFile(path_), text);
}

TEST_F(ProfileTest, FolderThatIsAFileFailsCleanly) {
  const std::string blocker = dir_ / "blocker";
  ASSERT_TRUE(WriteFile(blocker, "x"));
  EXPECT_EQ(WritePrivateProfileString("General", "Interval", "5", (blocker + "/Horavox.ini").c_str()), 0);
  // The blocking file must keep its content: the write may not clear it away to make room for the
  // folder.
  EXPECT_EQ(ReadFile(blocker), "x");
}

TEST_F(ProfileTest, SuccessfulWritesAreReportedToTheBackEnd) {
  coretest::ScopedRecordingBackend backend;
  ASSERT_EQ(Put("Alarm", "Alarm_Time", "07:30"), 1);
  ASSERT_EQ(Put("Alarm", "Alarm_Wave", "a\nb"), 1);
  // A refused write between the accepted ones and the count below: it must not be reported, so
  // exactly two entries remain.
  EXPECT_EQ(Put("Alarm", "Alarm=Time", "x"), 0);
  ASSERT_EQ(backend->written.size(), 2u);
  EXPECT_EQ(backend->written[0].file, path_);
  EXPECT_EQ(backend->written[0].section, "Alarm");
  EXPECT_EQ(backend->written[0].key, "Alarm_Time");
  EXPECT_EQ(backend->written[0].value, "07:30");
  EXPECT_EQ(backend->written[1].value, "a b");  // what the file holds
}

// ---------------------------------------------------------------------------
// The settings folder
// ---------------------------------------------------------------------------
class WindowsDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DisarmAllFaults();
    // The tests change the environment of the whole process, so both variables are saved here and
    // put back in TearDown.
    Save("HOME", home_);
    Save("XDG_CONFIG_HOME", config_);
  }
  void TearDown() override {
    Restore("HOME", home_);
    Restore("XDG_CONFIG_HOME", config_);
    DisarmAllFaults();
  }
  // Leaves the slot empty when the variable is not set, which Restore tells apart from one set to
  // "". The text is copied because the pointer from getenv may become invalid once setenv changes
  // the variable.
  static void Save(const char* name, std::optional<std::string>& slot) {
    const char* v = std::getenv(name);
    if (v) slot = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      setenv(name, slot->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // A null value removes the variable, so a case can tell "not set" from "set to an empty text".
  static void Set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> home_, config_;
};

struct FolderCase {
  // Null means that the variable is not set at all; "" means that it is set but empty. The same
  // holds for config.
  const char* home;
  const char* config;
  const char* expected;  // null: failure
};

class WindowsDirectoryCaseTest : public WindowsDirectoryTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(WindowsDirectoryCaseTest, FollowsTheConfigurationFolder) {
  const FolderCase& c = GetParam();
  Set("HOME", c.home);
  Set("XDG_CONFIG_HOME", c.config);
  char buffer[222];
  const UINT n = GetWindowsDirectory(buffer, sizeof buffer);
  if (!c.expected) {
    EXPECT_EQ(n, 0u);
    return;
  }
  // On success the count leaves out the terminator, as with the profile reads.
  EXPECT_EQ(n, std::string(c.expected).size());
  EXPECT_STREQ(buffer, c.expected);
}

// An absolute XDG_CONFIG_HOME wins and its trailing slashes are dropped; if it is unset, empty or
// relative, HOME with "/.config" is used. A HOME of "/" must give "/.config/hourherald" and not
// start with two slashes. HOME is not needed while the first variable is usable, but without
// either, or with a relative HOME alone, the call fails.
INSTANTIATE_TEST_SUITE_P(Environments, WindowsDirectoryCaseTest,
                         ::testing::Values(FolderCase{"/home/ann", "/home/ann/cfg", "/home/ann/cfg/hourherald"},
                                           FolderCase{"/home/ann", "/home/ann/cfg//", "/home/ann/cfg/hourherald"},
                                           FolderCase{"/home/ann", nullptr, "/home/ann/.config/hourherald"},
                                           FolderCase{"/home/ann/", "", "/home/ann/.config/hourherald"},
                                           FolderCase{"/home/ann", "relative/cfg", "/home/ann/.config/hourherald"},
                                           FolderCase{"/", nullptr, "/.config/hourherald"},
                                           FolderCase{nullptr, "/etc/xdg-user", "/etc/xdg-user/hourherald"},
                                           FolderCase{nullptr, nullptr, nullptr}, FolderCase{"", "", nullptr},
                                           FolderCase{"relative", nullptr, nullptr}));

TEST_F(WindowsDirectoryTest, TooSmallBufferGetsTheNeededSizeAndStaysUntouched) {
  Set("XDG_CONFIG_HOME", "/cfg");  // "/cfg/hourherald": 15 characters
  char buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  // A buffer of 15 has no room for the terminator, so the result is the size needed, 16, and
  // nothing is written. A result not smaller than the size passed in therefore means "too small";
  // with 16 bytes the call returns the length, 15.
  EXPECT_EQ(GetWindowsDirectory(buffer, 15), 16u);
  EXPECT_EQ(buffer[0], '#');
  // A null buffer with size 0 is a valid way to ask for the needed size.
  EXPECT_EQ(GetWindowsDirectory(nullptr, 0), 16u);
  EXPECT_EQ(GetWindowsDirectory(buffer, 16), 15u);
  EXPECT_STREQ(buffer, "/cfg/hourherald");
}

TEST_F(WindowsDirectoryTest, FaultFails) {
  Set("XDG_CONFIG_HOME", "/cfg");
  char buffer[222];
  ArmFault(Fault::GetWindowsDirectory, 1);
  EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 0u);
  // The fault was armed for one call, so this one succeeds with the 15 characters of
  // "/cfg/hourherald".
  EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 15u);
}

}  // namespace
