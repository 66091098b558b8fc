// The command-line options' back end: its wait ends on a wake-up from any thread or at
// its deadline, and its message boxes are written out and closed at once.
#include "platform/desktop/console/console_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/api.h"
#include "platform/inspection.h"
#include "platform/no_wave_device.h"

namespace {

// Runs `wait` on a thread of its own and reports whether it ended within `limit`;
// a wait that never ends is left behind detached, so the test fails instead of hanging.
bool EndsWithin(std::function<void()> wait, std::chrono::milliseconds limit) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread([wait, ended] {
    wait();
    *ended = true;
  }).detach();
  auto until = std::chrono::steady_clock::now() + limit;
  while (!*ended && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return *ended;
}

TEST(ConsoleBackend, AWakeFromAnotherThreadEndsAWaitWithoutDeadline) {
  static NoWaveDevice device;
  static ConsoleBackend backend(device);
  std::thread waker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    backend.Wake();
  });
  // Margins for two busy cores: the wake comes after 100 ms, the wait may take 20 s.
  EXPECT_TRUE(EndsWithin([] { backend.WaitForEvents(-1); }, std::chrono::seconds(20)));
  waker.join();
}

TEST(ConsoleBackend, AWakeBeforeTheWaitIsNotLost) {
  static NoWaveDevice device;
  static ConsoleBackend backend(device);
  backend.Wake();
  EXPECT_TRUE(EndsWithin([] { backend.WaitForEvents(-1); }, std::chrono::seconds(20)));
}

TEST(ConsoleBackend, AWaitEndsAtItsDeadline) {
  static NoWaveDevice device;
  static ConsoleBackend backend(device);
  int64_t start = backend.MonotonicMs();
  ASSERT_TRUE(EndsWithin([start] { backend.WaitForEvents(start + 50); }, std::chrono::seconds(20)));
  EXPECT_GE(backend.MonotonicMs(), start + 50) << "the wait ended before its deadline";
  // A deadline already past does not block.
  EXPECT_TRUE(EndsWithin([] { backend.WaitForEvents(0); }, std::chrono::seconds(20)));
}

TEST(ConsoleBackend, AMessageBoxIsWrittenOutAndClosedAsByItsOkButton) {
  std::FILE* messages = std::tmpfile();
  ASSERT_NE(messages, nullptr);
  NoWaveDevice device;
  ConsoleBackend backend(device, messages);
  ResetPlatform();
  InstallBackend(&backend);
  int answer = MessageBox(nullptr,
                          "Fehler beim \xC3\x96"
                          "ffnen",
                          "HourHerald", MB_OK | MB_ICONEXCLAMATION);
  InstallBackend(nullptr);
  EXPECT_EQ(answer, IDOK);
  std::rewind(messages);
  char text[64] = "";
  ASSERT_NE(std::fgets(text, sizeof text, messages), nullptr);
  EXPECT_EQ(std::string(text),
            "Fehler beim \xC3\x96"
            "ffnen\n");
  std::fclose(messages);
}

}  // namespace
