// Contract of the file search behind FileExists, and of the current directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/api.h"
#include "platform/faults.h"
#include "tests/platform/core/core_test_support.h"

namespace {

using coretest::WriteFile;

// A voice folder with one entry of every kind.
class FilesTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can take the whole
  // folder for granted. The link targets are relative and resolve from the folder holding the
  // link, whatever the current directory is.
  void SetUp() override {
    DisarmAllFaults();
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_TRUE(WriteFile(dir_ / "en_itis.wav", "RIFF"));
    ASSERT_TRUE(WriteFile(dir_ / "en_read_only.wav", "RIFF"));
    ASSERT_EQ(chmod((dir_ / "en_read_only.wav").c_str(), 0444), 0);
    ASSERT_TRUE(WriteFile(dir_ / ".en_hidden.wav", "RIFF"));
    ASSERT_TRUE(WriteFile(dir_ / "[x]a.wav", "RIFF"));
    ASSERT_EQ(mkdir((dir_ / "folder.wav").c_str(), 0700), 0);
    // Opening a pipe for reading normally waits for a writer, so a search that opened its
    // candidates could hang on this entry.
    ASSERT_EQ(mkfifo((dir_ / "pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(symlink("en_itis.wav", (dir_ / "link_to_file.wav").c_str()), 0);
    ASSERT_EQ(symlink("folder.wav", (dir_ / "link_to_folder.wav").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.wav", (dir_ / "dangling.wav").c_str()), 0);
    // The star is a real character of this folder's name, which lets the cases tell a literal
    // match from a pattern in the folder part.
    ASSERT_EQ(mkdir((dir_ / "sub*").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(dir_ / "sub*/inner.wav", "RIFF"));
    ASSERT_EQ(mkdir((dir_ / "only_special").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir_ / "only_special/d.wav").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(dir_ / "only_special/.h.wav", "RIFF"));
  }
  void TearDown() override { DisarmAllFaults(); }

  // GoogleTest builds a new fixture object for each test, so each one gets its own folder and may
  // change it freely.
  coretest::TempDir dir_;
};

struct SearchCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  const char* path;  // below the test folder
  BOOL expected;
};

// GoogleTest finds this by argument lookup and shows the path in its messages instead of the raw
// bytes of the struct.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.path; }

class FindNormalFileTest : public FilesTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(FindNormalFileTest, OnlyNormalFilesAreFound) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(FindFirstNormalFile((dir_ / c.path).c_str(), 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, FindNormalFileTest,
    ::testing::Values(
        SearchCase{"RegularFile", "en_itis.wav", 1}, SearchCase{"ReadOnlyFile", "en_read_only.wav", 1},
        SearchCase{"DotFile", ".en_hidden.wav", 0}, SearchCase{"Directory", "folder.wav", 0},
        SearchCase{"Fifo", "pipe.wav", 0}, SearchCase{"SymlinkToFile", "link_to_file.wav", 1},
        SearchCase{"SymlinkToDirectory", "link_to_folder.wav", 0}, SearchCase{"DanglingSymlink", "dangling.wav", 0},
        SearchCase{"MissingFile", "en_five.wav", 0}, SearchCase{"MissingFolder", "nowhere/en_itis.wav", 0},
        SearchCase{"FileAsFolder", "en_itis.wav/x", 0}, SearchCase{"TrailingSlash", "folder.wav/", 0},
        SearchCase{"NameDifferingInCase", "EN_ITIS.WAV", 0}, SearchCase{"StarInTheName", "en_*.wav", 1},
        SearchCase{"StarAlone", "*", 1}, SearchCase{"QuestionMarks", "en_?tis.wav", 1},
        SearchCase{"TooManyQuestionMarks", "en_??tis.wav", 0}, SearchCase{"StarMatchingNothing", "en_itis*.wav", 1},
        SearchCase{"NoSuchExtension", "*.mp3", 0}, SearchCase{"PatternMatchingOnlyADotFile", "*hidden*", 0},
        SearchCase{"DotStar", ".*", 0}, SearchCase{"PatternMatchingOnlyADirectory", "folder*", 0},
        SearchCase{"PatternMatchingOnlyAFifo", "pipe*", 0}, SearchCase{"PatternMatchingOnlyADanglingLink", "dang*", 0},
        SearchCase{"PatternThroughASymlink", "link_to_f?le.*", 1}, SearchCase{"BracketsAreLiteral", "[x]*", 1},
        SearchCase{"BracketsAreNoClass", "[e]*", 0}, SearchCase{"FolderOfSpecialEntriesOnly", "only_special/*", 0},
        SearchCase{"StarInAFolderIsLiteral", "sub*/inner.wav", 1},
        SearchCase{"QuestionMarkInAFolderIsLiteral", "su?*/inner.wav", 0},
        SearchCase{"PatternInAMissingFolder", "nowhere/*", 0}),
    [](const auto& instance) { return std::string(instance.param.name); });

// Runs a case with the test folder as the current directory, restoring the old one after.
class InFolder {
 public:
  // The old directory must be read before the change. A failed change is only recorded, since a
  // constructor cannot return a result; callers assert entered() before they use relative paths.
  explicit InFolder(const std::string& folder) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer)) old_ = buffer;
    entered_ = chdir(folder.c_str()) == 0;
  }
  ~InFolder() {
    if (!old_.empty()) (void)chdir(old_.c_str());
  }
  bool entered() const { return entered_; }

 private:
  std::string old_;
  bool entered_ = false;
};

TEST_F(FilesTest, RelativePathsAreSearchedInTheCurrentDirectory) {
  // As a local of the test body this is destroyed before the fixture's dir_, so the process has
  // left the folder by the time it is removed.
  InFolder here(dir_.path());
  ASSERT_TRUE(here.entered());
  EXPECT_EQ(FindFirstNormalFile("en_itis.wav", 0), 1);
  EXPECT_EQ(FindFirstNormalFile("*.wav", 0), 1);
  EXPECT_EQ(FindFirstNormalFile("./en_itis.wav", 0), 1);
  EXPECT_EQ(FindFirstNormalFile("folder.wav", 0), 0);
}

TEST_F(FilesTest, EmptyOrNullPathIsNotFound) {
  EXPECT_EQ(FindFirstNormalFile("", 0), 0);
  EXPECT_EQ(FindFirstNormalFile(nullptr, 0), 0);
}

TEST_F(FilesTest, SpecialEntriesStayHiddenWhateverTheAttributes) {
  // Sets all sixteen low attribute bits, so no combination of them may bring a folder or a dot
  // file into the results.
  EXPECT_EQ(FindFirstNormalFile((dir_ / "folder.wav").c_str(), 0xFFFF), 0);
  EXPECT_EQ(FindFirstNormalFile((dir_ / ".en_hidden.wav").c_str(), 0xFFFF), 0);
  EXPECT_EQ(FindFirstNormalFile((dir_ / "en_itis.wav").c_str(), 0xFFFF), 1);
}

TEST_F(FilesTest, FindFileFaultFailsOneSearch) {
  const std::string path = dir_ / "en_itis.wav";
  ArmFault(Fault::FindFile, 1);
  EXPECT_EQ(FindFirstNormalFile(path.c_str(), 0), 0);
  // The armed fault is used up by the first search, so the same path is found now.
  EXPECT_EQ(FindFirstNormalFile(path.c_str(), 0), 1);
}

// The current directory is reported with symbolic links resolved, while the temporary folder's
// path may run through one, so expected values go through here first. Given a null buffer,
// realpath allocates the result, which the caller must free; a path that cannot be resolved gives
// an empty string.
std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  std::string out = resolved ? resolved : "";
  std::free(resolved);
  return out;
}

TEST_F(FilesTest, CurrentDirectoryIsSetAndRead) {
  // Entering "." moves nowhere; it only saves the directory, because the calls below change it for
  // the whole process.
  InFolder restore(".");
  const std::string expected = RealPath(dir_.path());
  ASSERT_EQ(SetCurrentDirectory(dir_.path().c_str()), 1);
  char buffer[PATH_MAX];
  EXPECT_EQ(GetCurrentDirectory(sizeof buffer, buffer), expected.size());
  EXPECT_EQ(std::string(buffer), expected);

  ASSERT_EQ(SetCurrentDirectory("/"), 1);
  EXPECT_EQ(GetCurrentDirectory(sizeof buffer, buffer), 1u);
  EXPECT_STREQ(buffer, "/");
}

TEST_F(FilesTest, CurrentDirectoryThatDoesNotFitGivesZero) {
  InFolder here(dir_.path());
  ASSERT_TRUE(here.entered());
  const std::string expected = RealPath(dir_.path());
  // One character longer than the path, to leave room for the terminator. For a path of 20
  // characters, a stated size of 20 must fail and leave the '#' in place, and 21 must succeed and
  // return 20, the length without the terminator.
  std::string buffer(expected.size() + 1, '#');
  EXPECT_EQ(GetCurrentDirectory(static_cast<UINT>(expected.size()), buffer.data()), 0u);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(GetCurrentDirectory(static_cast<UINT>(expected.size() + 1), buffer.data()), expected.size());
  // Compared through c_str() because the string object still counts the terminator as one of its
  // characters.
  EXPECT_EQ(buffer.c_str(), expected);
  EXPECT_EQ(GetCurrentDirectory(100, nullptr), 0u);
}

TEST_F(FilesTest, FailedChangeKeepsTheCurrentDirectory) {
  InFolder here(dir_.path());
  ASSERT_TRUE(here.entered());
  const std::string expected = RealPath(dir_.path());
  // A missing folder, a regular file, an empty path and a null one must each be refused without
  // moving the process.
  EXPECT_EQ(SetCurrentDirectory((dir_ / "nowhere").c_str()), 0);
  EXPECT_EQ(SetCurrentDirectory((dir_ / "en_itis.wav").c_str()), 0);
  EXPECT_EQ(SetCurrentDirectory(""), 0);
  EXPECT_EQ(SetCurrentDirectory(nullptr), 0);
  char buffer[PATH_MAX];
  ASSERT_GT(GetCurrentDirectory(sizeof buffer, buffer), 0u);
  EXPECT_EQ(std::string(buffer), expected);
}

TEST_F(FilesTest, CurrentDirectoryFaultFailsOneCall) {
  char buffer[PATH_MAX];
  ArmFault(Fault::CurrentDirectory, 1);
  EXPECT_EQ(GetCurrentDirectory(sizeof buffer, buffer), 0u);
  EXPECT_GT(GetCurrentDirectory(sizeof buffer, buffer), 0u);
}

TEST_F(FilesTest, RemovedCurrentDirectoryCannotBeRead) {
  const std::string gone = dir_ / "gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  InFolder here(gone);
  ASSERT_TRUE(here.entered());
  // The process still stands in the folder, but it no longer has a path to report. The guard takes
  // the process back to the old directory at the end, so later tests start from one that exists.
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  char buffer[PATH_MAX];
  EXPECT_EQ(GetCurrentDirectory(sizeof buffer, buffer), 0u);
}

}  // namespace
