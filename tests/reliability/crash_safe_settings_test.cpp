// Crash-safe settings: a save killed at any moment, a full or read-only settings folder and a failing write never damage the file.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "platform/faults.h"
#include "settings/settings_file.h"
#include "tests/support/harness.h"

namespace {

using testbench::ProgramTest;
namespace fs = std::filesystem;

// One full set of the ten settings.
struct Values {
  int16_t twelveHour, interval, language, alarmEnabled;
  const char* wave;  // file name in the test's root folder
  const char* time;
  int16_t noItIs, noStartUp, noMessage, showDate;
};

// The two sets a save alternates between: every setting differs.
const Values kOld = {0, 5, 1, 0, "old.wav", "07:30", 0, 1, 1, 0};
const Values kNew = {1,       17, 3, 1, "new-alarm-sound-with-a-name-long-enough-to-need-more-room-in-the-file.wav",
                     "19:45", 1,  0, 0, 1};

// Another section of the file, which no save may lose.
const char* kBaseText = "; written by hand\n[Other]\nKeep=yes\n";

class CrashSafeSettings : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    testbench::WriteFile(root + "/old.wav", testbench::WaveBytes(10));
    testbench::WriteFile(root + "/" + kNew.wave, testbench::WaveBytes(10));
    g_State.hInstance = &kProgramResources;
  }

  void Apply(const Values& v) {
    Settings& s = g_State.settings;
    s.TwelveHourDisplay = v.twelveHour;
    s.Interval = v.interval;
    s.Language = v.language;
    s.AlarmEnabled = v.alarmEnabled;
    CopyText(s.AlarmWave, sizeof s.AlarmWave, (root + "/" + v.wave).c_str());
    CopyText(s.AlarmTime, sizeof s.AlarmTime, v.time);
    s.NoItIs = v.noItIs;
    s.NoTimeAtStartUp = v.noStartUp;
    s.NoMessageOnError = v.noMessage;
    s.ShowCurrentDate = v.showDate;
  }

  void Save(const Values& v) {
    Apply(v);
    SaveSettings(nullptr);
  }

  // Which of the two sets the file loads to: "old", "new", or a description of the damage.
  std::string LoadedSet() {
    ResetProgramState();
    g_State.hInstance = &kProgramResources;
    LoadSettings(nullptr);
    const Settings loaded = g_State.settings;
    for (const Values* v : {&kOld, &kNew}) {
      Apply(*v);
      const Settings& want = g_State.settings;
      if (loaded.TwelveHourDisplay == want.TwelveHourDisplay && loaded.Interval == want.Interval &&
          loaded.Language == want.Language && loaded.AlarmEnabled == want.AlarmEnabled &&
          std::strcmp(loaded.AlarmWave, want.AlarmWave) == 0 && std::strcmp(loaded.AlarmTime, want.AlarmTime) == 0 &&
          loaded.NoItIs == want.NoItIs && loaded.NoTimeAtStartUp == want.NoTimeAtStartUp &&
          loaded.NoMessageOnError == want.NoMessageOnError && loaded.ShowCurrentDate == want.ShowCurrentDate)
        return v == &kOld ? "old" : "new";
    }
    char other[16];
    GetPrivateProfileString("Other", "Keep", "", other, sizeof other, SettingsPath().c_str());
    return std::string("a mixture: Interval=") + std::to_string(loaded.Interval) +
           " Language=" + std::to_string(loaded.Language) + " AlarmTime=" + loaded.AlarmTime + " Keep=" + other;
  }

  // The exact texts the file has after a complete save of each set. With `oldSize`
  // the hand-written comment is lengthened until the old text has that many bytes.
  void LearnTexts(size_t oldSize = 0) {
    std::string base = kBaseText;
    for (int round = 0; round < 2; ++round) {
      WriteSettings(base);
      Save(kNew);
      newText = SettingsText();
      Save(kOld);
      oldText = SettingsText();
      if (oldSize <= oldText.size()) break;
      base.insert(1, oldSize - oldText.size(), '-');
    }
    ASSERT_TRUE(oldSize == 0 || oldText.size() == oldSize);
    ASSERT_NE(oldText, newText);
    ASSERT_EQ(LoadedSet(), "old");
  }

  int Temporaries() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(configDir + "/hourherald"))
      if (entry.path().filename().string().rfind(".Horavox.ini.", 0) == 0) ++count;
    return count;
  }

  std::string oldText, newText;
};

// A process saving the settings over and over, alternating between the two sets, is
// killed after a random short time; the file must hold one set or the other whole.
TEST_F(CrashSafeSettings, KillingASaveAtAnyMomentLeavesTheOldOrTheNewSettings) {
  LearnTexts();
  // How long one save takes here, so that the kills spread over several saves.
  auto before = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) Save(i % 2 ? kOld : kNew);
  const auto saveMicros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before).count() / 10;
  ASSERT_EQ(LoadedSet(), "old");  // the tenth save was of the old set

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay(0, std::max<long>(8 * saveMicros, 4000));
  constexpr int kTrials = 250;
  int changed = 0, unchanged = 0;
  std::string last = "old";
  for (int trial = 0; trial < kTrials; ++trial) {
    // The child saves the other set first, then the one on file, and so on.
    const Values* sets[2] = {last == "old" ? &kNew : &kOld, last == "old" ? &kOld : &kNew};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; i ^= 1) Save(*sets[i]);
    }
    const long micros = delay(random);
    timespec pause{0, micros * 1000};
    nanosleep(&pause, nullptr);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself";

    const std::string text = SettingsText();
    ASSERT_TRUE(text == oldText || text == newText)
        << "trial " << trial << " (seed " << seed << ", kill after " << micros << " us) left:\n"
        << text;
    const std::string now = LoadedSet();
    ASSERT_TRUE(now == "old" || now == "new") << "trial " << trial << " (seed " << seed << "): " << now;
    (now == last ? unchanged : changed) += 1;
    last = now;
  }
  // Kills fell both before a save was complete and after one or more.
  EXPECT_GT(changed, 0) << "no save ever completed before the kill";
  EXPECT_GT(unchanged, 0) << "every kill came after a completed save";
  RecordProperty("KillTrials", kTrials);
  std::printf("kill trials: %d (file changed in %d), save takes %ld us, %d temporaries left by kills\n", kTrials,
              changed, static_cast<long>(saveMicros), Temporaries());
}

// Every write of a save failing in turn (the profile write's fault point): the old file
// stays whole, whether one write fails or every write from then on.
TEST_F(CrashSafeSettings, AFailingWriteAnywhereInASaveKeepsTheOldFile) {
  LearnTexts();
  int injected = 0;
  for (FaultMode mode : {FaultMode::Once, FaultMode::FromThenOn}) {
    for (int nth = 1; nth <= 10; ++nth) {
      ArmFault(Fault::ProfileWrite, nth, mode);
      Save(kNew);
      injected += FaultsInjected(Fault::ProfileWrite);
      DisarmAllFaults();
      EXPECT_EQ(SettingsText(), oldText) << "write " << nth << " failing";
      EXPECT_EQ(LoadedSet(), "old") << "write " << nth << " failing";
    }
  }
  EXPECT_EQ(injected, 10 + 55) << "each armed write, and with FromThenOn every write after it, fails";
  EXPECT_EQ(Temporaries(), 0);
  Save(kNew);  // and with nothing armed the save goes through
  EXPECT_EQ(LoadedSet(), "new");
  RecordProperty("FaultsInjected", injected);
}

// --- A settings folder in trouble --------------------------------------------------

enum class Trouble { NoSpace, NoInodes, ReadOnly };

struct TroubleCase {
  const char* name;
  Trouble trouble;
};

void PrintTo(const TroubleCase& c, std::ostream* out) { *out << c.name; }

constexpr uid_t kNobody = 65534;

class TroubledFolder : public CrashSafeSettings, public ::testing::WithParamInterface<TroubleCase> {
 protected:
  // Runs `body` in a child process, with a mount namespace of its own when asked, so that
  // a file system mounted on the settings folder (or a user given up) ends with it. The
  // child's answer is "" when every check held, "skip: ..." when it could not set up.
  std::string InChild(bool ownMounts, const std::function<std::string()>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
      close(pipeFds[0]);
      std::string answer;
      if (ownMounts && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
        answer = std::string("skip: no mount namespace: ") + std::strerror(errno);
      else answer = body();
      if (write(pipeFds[1], answer.data(), answer.size()) < 0) _exit(2);
      _exit(0);
    }
    close(pipeFds[1]);
    std::string answer;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child process failed: " + answer;
    return answer;
  }

  // Mounts a small tmpfs on the settings folder; "" on success.
  std::string MountSmallFolder(const char* options) {
    const std::string folder = configDir + "/hourherald";
    fs::create_directories(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
      return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
    return "";
  }

  // The folder loses its write permission while the file in it stays writable, as after
  // "chmod a-w" by its owner. Root ignores permissions, so a root child becomes nobody.
  std::string MakeFolderReadOnly(const std::string& folder) {
    if (geteuid() == 0) {
      for (const std::string& path : {root, configDir, folder, SettingsPath()})
        if (chown(path.c_str(), kNobody, kNobody) != 0) return std::string("skip: chown: ") + std::strerror(errno);
      for (const auto& entry : fs::directory_iterator(root))
        if (entry.is_regular_file() && chown(entry.path().c_str(), kNobody, kNobody) != 0) return "skip: chown";
      if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)
        return std::string("skip: cannot become nobody: ") + std::strerror(errno);
    }
    if (chmod(folder.c_str(), 0500) != 0) return std::string("chmod: ") + std::strerror(errno);
    if (access(SettingsPath().c_str(), W_OK) != 0) return "the settings file itself should stay writable";
    return "";
  }
};

TEST_P(TroubledFolder, LosesTheOldFileInNoCase) {
  const Trouble trouble = GetParam().trouble;
  const std::string answer = InChild(trouble != Trouble::ReadOnly, [&]() -> std::string {
    if (trouble != Trouble::ReadOnly) {
      // Three inodes: the folder, the settings file and the temporary file of a save.
      const char* options = trouble == Trouble::NoInodes ? "size=1m,nr_inodes=3,mode=0700" : "size=16k,mode=0700";
      if (std::string failed = MountSmallFolder(options); !failed.empty()) return failed;
    }
    // The old text ends just short of a 4 KiB page and the new one needs a second page,
    // so that a save cannot make do with the room of the old file.
    LearnTexts(4090);
    if (HasFatalFailure()) return "could not learn the saved texts";
    if (newText.size() <= 4096) return "the new text would fit the old file's page";
    const std::string folder = configDir + "/hourherald";
    // Bring the folder into trouble, and prove that it is in trouble.
    if (trouble == Trouble::NoSpace) {
      const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
      std::string block(4096, 'x');
      while (write(fd, block.data(), block.size()) > 0) {
      }
      while (write(fd, block.data(), 1) > 0) {
      }
      close(fd);
    } else if (trouble == Trouble::NoInodes) {
      const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
      if (fd < 0) return std::string("cannot take the last inode: ") + std::strerror(errno);
      close(fd);
    } else if (std::string failed = MakeFolderReadOnly(folder); !failed.empty()) {
      return failed;
    }
    const std::string probe = folder + "/probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
    const bool writable = fd >= 0 && write(fd, "xy", 2) == 2;
    if (fd >= 0) close(fd);
    unlink(probe.c_str());
    if (writable) return "the folder still takes new files";

    Save(kNew);
    if (SettingsText() != oldText)
      return "the old file changed: " + std::to_string(SettingsText().size()) + " bytes, loading to " + LoadedSet();
    if (LoadedSet() != "old") return "the file loads to " + LoadedSet();
    if (Temporaries() != 0) return "a temporary file was left behind";
    return "";
  });
  if (answer.rfind("skip: ", 0) == 0)
    GTEST_SKIP() << answer.substr(6) << " (the fault point test covers a failed write)";
  EXPECT_EQ(answer, "");
}

INSTANTIATE_TEST_SUITE_P(Folders, TroubledFolder,
                         ::testing::Values(TroubleCase{"NoSpaceLeft", Trouble::NoSpace},
                                           TroubleCase{"NoInodesLeft", Trouble::NoInodes},
                                           TroubleCase{"ReadOnly", Trouble::ReadOnly}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// --- The profile update that makes a save all-or-nothing ------------------------------

class ProfileUpdate : public ProgramTest {};

TEST_F(ProfileUpdate, WritesReachTheFileTogetherAtTheEnd) {
  WriteSettings("[A]\nx=1\n");
  const std::string path = SettingsPath();
  ASSERT_EQ(BeginProfileUpdate(path.c_str()), 1);
  EXPECT_EQ(WritePrivateProfileString("A", "x", "2", path.c_str()), 1);
  EXPECT_EQ(WritePrivateProfileString("B", "y", "3", path.c_str()), 1);
  EXPECT_EQ(SettingsText(), "[A]\nx=1\n") << "nothing is written before the end";
  EXPECT_EQ(GetPrivateProfileInt("A", "x", 0, path.c_str()), 2u) << "reads see the gathered values";
  EXPECT_TRUE(sim.Entries(SimBackend::EntryKind::ProfileWrite).empty());
  EXPECT_EQ(EndProfileUpdate(path.c_str()), 1);
  EXPECT_EQ(SettingsText(), "[A]\nx=2\n\n[B]\ny=3\n");
  auto writes = sim.Entries(SimBackend::EntryKind::ProfileWrite);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].text, "A/x=2");
  EXPECT_EQ(writes[1].text, "B/y=3");
  EXPECT_EQ(EndProfileUpdate(path.c_str()), 0) << "no update is open any more";
}

TEST_F(ProfileUpdate, ARefusedWriteSpoilsTheWholeUpdate) {
  WriteSettings("[A]\nx=1\n");
  const std::string path = SettingsPath();
  BeginProfileUpdate(path.c_str());
  WritePrivateProfileString("A", "x", "2", path.c_str());
  EXPECT_EQ(WritePrivateProfileString("A", "bad=name", "3", path.c_str()), 0);
  EXPECT_EQ(EndProfileUpdate(path.c_str()), 0);
  EXPECT_EQ(SettingsText(), "[A]\nx=1\n");
  EXPECT_TRUE(sim.Entries(SimBackend::EntryKind::ProfileWrite).empty());
}

TEST_F(ProfileUpdate, OtherFilesAreWrittenAtOnceAndAnUpdateLeftOpenIsAbandoned) {
  WriteSettings("[A]\nx=1\n");
  const std::string path = SettingsPath();
  const std::string other = root + "/other.ini";
  BeginProfileUpdate(path.c_str());
  WritePrivateProfileString("A", "x", "2", path.c_str());
  EXPECT_EQ(WritePrivateProfileString("A", "x", "5", other.c_str()), 1);
  EXPECT_EQ(testbench::ReadFile(other), "[A]\nx=5\n");
  BeginProfileUpdate(other.c_str());  // the first update is dropped
  EXPECT_EQ(EndProfileUpdate(path.c_str()), 0);
  EXPECT_EQ(EndProfileUpdate(other.c_str()), 1);
  EXPECT_EQ(SettingsText(), "[A]\nx=1\n");
  WritePrivateProfileString("A", "x", "3", path.c_str());
  EXPECT_EQ(SettingsText(), "[A]\nx=3\n") << "with no update open, writes go straight to the file";
}

}  // namespace
