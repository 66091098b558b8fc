// One clock per user: a later start's requests, connections that never send one, and
// the places the clock listens when its usual socket name cannot be had.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/qt/qt_single_clock.h"
#include "resources/resources.h"

namespace {

namespace fs = std::filesystem;

// The program's texts under a command of the test's own: the folders and the lines on
// standard error follow the record, and no running clock's folder is touched.
constexpr const char* kCommand = "hh-single-test";
// Made on first use: kProgramResources is filled in when its own file's turn comes.
HINSTANCE TestProgram() {
  static const ProgramResources program = [] {
    ProgramResources copy = kProgramResources;
    copy.desktop.commandName = kCommand;
    return copy;
  }();
  return &program;
}

// Two requests of a later start, line and answer.
constexpr const char* kRaise = "raise";
constexpr const char* kRaised = "raised";
constexpr const char* kStopAlarm = "stop-alarm";
constexpr const char* kStopped = "stopped";

// A private runtime folder for the test's clocks, as XDG_RUNTIME_DIR.
class SingleClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hh-single-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = old != nullptr;
    if (old) oldRuntime_ = old;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (hadRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    fs::remove_all(runtime_, ignored);
  }

  // The requests of the program, counted.
  std::vector<SingleClock::Request> Requests() {
    return {
        {kRaise, kRaised, [this] { ++raised_; }},
        {kStopAlarm, kStopped, [this] { ++stopped_; }},
    };
  }

  // Takes the lock and listens with the program's requests, as the first clock does.
  bool StartFirst(SingleClock& first) { return first.Claim() == SingleClock::Role::First && first.Listen(Requests()); }

  // Asks the running clock from a thread of its own, as a later start would, while this
  // thread runs the running clock's events; true when the answer came.
  static bool AskFromLaterStart(const char* line, const char* answer, std::string* reason = nullptr) {
    std::atomic<bool> done{false};
    bool answered = false;
    std::thread later([&] {
      SingleClock second(TestProgram());
      EXPECT_EQ(second.Claim(), SingleClock::Role::Second);
      answered = second.Ask(line, answer, 10'000, reason);
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    later.join();
    return answered;
  }

  // A raw connection to `path`, as any local program may make.
  static int Connect(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // What the clock sent on `fd` before it closed the connection, running its events
  // for up to `ms`; "<open>" when it is still open then.
  static std::string ReadToEnd(int fd, int ms) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 0) <= 0) continue;
      char chunk[64];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) return got;
      got.append(chunk, static_cast<size_t>(n));
    }
    return "<open>";
  }

  static bool StillOpen(int fd) {
    pollfd wait{fd, POLLIN, 0};
    return poll(&wait, 1, 0) == 0;
  }

  std::string runtime_;
  std::string oldRuntime_;
  bool hadRuntime_ = false;
  int raised_ = 0;
  int stopped_ = 0;
};

TEST_F(SingleClockTest, AnswersEachRequestOfTheTable) {
  SingleClock first(TestProgram());
  ASSERT_TRUE(StartFirst(first));
  EXPECT_EQ(first.SocketPath(), runtime_ + "/" + kCommand + "/clock.socket");
  EXPECT_TRUE(AskFromLaterStart(kRaise, kRaised));
  EXPECT_TRUE(AskFromLaterStart(kStopAlarm, kStopped));
  EXPECT_EQ(raised_, 1);
  EXPECT_EQ(stopped_, 1);
}

// A line of no known request, one too long, or one split over several writes.
TEST_F(SingleClockTest, TakesWholeLinesOnlyAndAnswersNoUnknownRequest) {
  SingleClock first(TestProgram());
  ASSERT_TRUE(StartFirst(first));
  struct Case {
    std::vector<std::string> writes;
    std::string answer;
  };
  const Case cases[] = {
      {{"snooze-forever\n"}, ""},    {{std::string(SingleClock::kMaxRequest, 'r')}, ""},
      {{"rai", "se\n"}, "raised\n"}, {{"stop-alarm\nraise\n"}, "stopped\n"},  // one request per connection
      {{"raise"}, "<eof>"},                                                   // the stream ends before the line does
  };
  for (const Case& c : cases) {
    const int fd = Connect(first.SocketPath());
    ASSERT_GE(fd, 0);
    for (const std::string& w : c.writes) {
      ASSERT_EQ(write(fd, w.data(), w.size()), static_cast<ssize_t>(w.size()));
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (c.answer == "<eof>") {
      shutdown(fd, SHUT_WR);
      EXPECT_EQ(ReadToEnd(fd, 5'000), "");
    } else {
      EXPECT_EQ(ReadToEnd(fd, 5'000), c.answer) << c.writes[0];
    }
    close(fd);
  }
  EXPECT_EQ(raised_, 1);
  EXPECT_EQ(stopped_, 1);
}

// Connections that send nothing hold nobody up: a later start is answered while they
// are still open, and each of them is closed at its deadline without any action.
TEST_F(SingleClockTest, IdleConnectionsHoldNoRequestUp) {
  SingleClock first(TestProgram());
  ASSERT_TRUE(StartFirst(first));
  std::vector<int> idle;
  for (int i = 0; i < 100; ++i) {
    const int fd = Connect(first.SocketPath());
    ASSERT_GE(fd, 0);
    if (i % 2) {
      ASSERT_EQ(write(fd, "rai", 3), 3);  // half a request, never finished
    }
    idle.push_back(fd);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  EXPECT_TRUE(AskFromLaterStart(kStopAlarm, kStopped));
  EXPECT_EQ(stopped_, 1);
  // Answered before the deadline of the newest idle connections: they are still open.
  int open = 0;
  for (int fd : idle) open += StillOpen(fd) ? 1 : 0;
  EXPECT_GE(open, 1);
  EXPECT_LE(open, SingleClock::kMaxConnections);
  // At their deadline every idle connection ends, and none of them raised the window.
  for (int fd : idle) EXPECT_EQ(ReadToEnd(fd, 3 * SingleClock::kRequestDeadlineMs + 5'000), "");
  for (int fd : idle) close(fd);
  EXPECT_EQ(raised_, 0);
}

struct PlaceCase {
  const char* name;
  bool longFolder;     // XDG_RUNTIME_DIR longer than a socket's name allows
  bool folderInPlace;  // clock.socket is a folder that is not empty
  const char* said;    // on standard error
};

class SocketPlace : public SingleClockTest, public ::testing::WithParamInterface<PlaceCase> {};

// Where clock.socket cannot be had, the clock says why, listens in /tmp/COMMAND-UID
// under a name of its own, and a later start finds it there.
TEST_P(SocketPlace, FallsBackAndSaysWhy) {
  const PlaceCase& c = GetParam();
  if (c.longFolder) {
    const std::string deep = runtime_ + "/" + std::string(60, 'r') + "/" + std::string(60, 'u');
    fs::create_directories(deep);
    chmod(deep.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  }
  if (c.folderInPlace) {
    fs::create_directories(runtime_ + "/" + kCommand + "/clock.socket/kept");
    chmod((runtime_ + "/" + kCommand).c_str(), 0700);
  }
  SingleClock first(TestProgram());
  ASSERT_EQ(first.Claim(), SingleClock::Role::First);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(first.Listen(Requests()));
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string fallback = "/tmp/" + std::string(kCommand) + "-" + std::to_string(geteuid()) + "/clock-" +
                               std::to_string(getpid()) + ".socket";
  EXPECT_EQ(first.SocketPath(), fallback);
  EXPECT_NE(said.find(c.said), std::string::npos) << said;
  EXPECT_EQ(said.rfind(std::string(kCommand) + ": ", 0), 0u) << said;  // headed by the command
  EXPECT_NE(said.find("; a later start reaches this clock through " + fallback + " instead\n"), std::string::npos)
      << said;
  EXPECT_TRUE(AskFromLaterStart(kRaise, kRaised));
  EXPECT_EQ(raised_, 1);
  if (c.folderInPlace) {
    EXPECT_TRUE(fs::exists(runtime_ + "/" + kCommand + "/clock.socket/kept"));
  }
}

INSTANTIATE_TEST_SUITE_P(Unusable, SocketPlace,
                         ::testing::Values(PlaceCase{"long_runtime_folder", true, false,
                                                     "the name is too long for a socket"},
                                           PlaceCase{"folder_in_place", false, true,
                                                     "a folder that is not empty stands in the socket's place"}),
                         [](const ::testing::TestParamInfo<PlaceCase>& row) { return std::string(row.param.name); });

// The socket goes with the clock, and its note with it: a later start then takes the lock.
TEST_F(SingleClockTest, AnEndedClockLeavesNoSocket) {
  std::string path;
  {
    SingleClock first(TestProgram());
    ASSERT_EQ(first.Claim(), SingleClock::Role::First);
    ASSERT_TRUE(first.Listen(Requests()));
    path = first.SocketPath();
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));
  SingleClock next(TestProgram());
  EXPECT_EQ(next.Claim(), SingleClock::Role::First);
}

}  // namespace
