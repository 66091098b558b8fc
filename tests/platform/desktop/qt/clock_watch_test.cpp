// The Qt back end's watch of the wall clock: its timer ends a wait on time, and a new time zone file is told.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/desktop/console/console_backend.h"
#include "platform/desktop/qt/qt_clock_watch.h"

namespace {

namespace fs = std::filesystem;

// Runs Qt's loop, one batch of events at a time, until `done` or `ms` pass.
template <typename Done>
void ProcessUntil(Done done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class ClockWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hh-zone-XXXXXX";
    folder = mkdtemp(pattern);
    const char* tz = getenv("TZ");
    if (tz) savedTz = tz, hadTz = true;
    unsetenv("TZ");  // with TZ set the zone file is not watched
  }
  void TearDown() override {
    if (hadTz) setenv("TZ", savedTz.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  void Write(const std::string& name) {
    // As a zone is chosen: a new file renamed over the old one.
    std::ofstream(folder + "/" + name + ".new") << "zone";
    fs::rename(folder + "/" + name + ".new", folder + "/" + name);
  }
  std::string folder, savedTz;
  bool hadTz = false;
};

TEST_F(ClockWatchTest, ANewTimeZoneFileIsToldAndOtherFilesAreNot) {
  int changes = 0;
  qtbackend::ClockWatch watch([&] { ++changes; }, folder.c_str());
  Write("hostname");
  ProcessUntil([&] { return changes > 0; }, 300);
  EXPECT_EQ(changes, 0) << "another file of the folder";
  Write("localtime");
  ProcessUntil([&] { return changes > 0; }, 5000);
  EXPECT_EQ(changes, 1);
}

// The timer ends the wait at its deadline (monotonic), and its expiry is no change.
TEST_F(ClockWatchTest, TheTimerEndsAWaitAtItsDeadlineWithoutTellingAChange) {
  int changes = 0;
  qtbackend::ClockWatch watch([&] { ++changes; }, folder.c_str());
  ASSERT_TRUE(watch.Available());
  const int64_t deadline = SystemMonotonicMs() + 100;
  ASSERT_TRUE(watch.Arm(deadline));
  // One blocking batch of events: the timer is what ends it.
  while (SystemMonotonicMs() < deadline + 2000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (SystemMonotonicMs() >= deadline) break;
  }
  EXPECT_GE(SystemMonotonicMs(), deadline);
  EXPECT_LT(SystemMonotonicMs(), deadline + 1000) << "the wait went on past the deadline";
  EXPECT_EQ(changes, 0);
}

}  // namespace
