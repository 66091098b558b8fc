// Contract of the named fault points: arming the Nth call once or from then on, counters, names.
#include "platform/faults.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Checks the fault points by asking one a number of times and comparing its answers, written as a
// row of dots and X's, with the row expected. The armings and counts are global state that
// outlives a test, so the fixture clears them before and after each one. Pattern is not a passive
// reader: each question it asks is a call that moves the point's count and its arming forward. The
// order of arming, asking and reading the counts is therefore part of what a test states.
class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { DisarmAllFaults(); }
  void TearDown() override { DisarmAllFaults(); }

  // Asks `point` `calls` times; the answers as a text, "X" for a failure and "." otherwise.
  static std::string Pattern(Fault point, int calls) {
    std::string out;
    for (int i = 0; i < calls; ++i) out += FaultFires(point) ? 'X' : '.';
    return out;
  }
};

struct ArmingCase {
  int nth;
  FaultMode mode;
  // The length of this text also sets how many calls are made, so a longer text probes further.
  const char* expected;  // answers of the next calls
};

class FaultArmingTest : public FaultsTest, public ::testing::WithParamInterface<ArmingCase> {};

TEST_P(FaultArmingTest, FailsExactlyTheArmedCalls) {
  const ArmingCase& c = GetParam();
  const std::string expected = c.expected;
  ArmFault(Fault::GlobalAlloc, c.nth, c.mode);
  EXPECT_EQ(Pattern(Fault::GlobalAlloc, static_cast<int>(expected.size())), expected);
  EXPECT_EQ(FaultCalls(Fault::GlobalAlloc), static_cast<int>(expected.size()));
  EXPECT_EQ(FaultsInjected(Fault::GlobalAlloc), static_cast<int>(std::count(expected.begin(), expected.end(), 'X')));
}

// With nth 4 and FromThenOn, calls 1 to 3 pass and 4 to 6 fail, giving "...XXX". An nth of 9 lies
// beyond the six calls asked. Zero and negative values must arm nothing, even with FromThenOn,
// where a bare "call >= nth" test would fail every call.
INSTANTIATE_TEST_SUITE_P(
    Arming, FaultArmingTest,
    ::testing::Values(ArmingCase{1, FaultMode::Once, "X....."}, ArmingCase{3, FaultMode::Once, "..X..."},
                      ArmingCase{1, FaultMode::FromThenOn, "XXXXXX"}, ArmingCase{4, FaultMode::FromThenOn, "...XXX"},
                      ArmingCase{9, FaultMode::Once, "......"}, ArmingCase{0, FaultMode::Once, "......"},
                      ArmingCase{-2, FaultMode::FromThenOn, "......"}));

TEST_F(FaultsTest, NothingArmedNeverFailsButCountsCalls) {
  // Relies on the points being numbered from 0 without gaps up to Count.
  for (int i = 0; i < static_cast<int>(Fault::Count); ++i) {
    const Fault point = static_cast<Fault>(i);
    EXPECT_EQ(Pattern(point, 3), "...") << FaultName(point);
    EXPECT_EQ(FaultCalls(point), 3) << FaultName(point);
    EXPECT_EQ(FaultsInjected(point), 0) << FaultName(point);
  }
}

TEST_F(FaultsTest, ArmingCountsFromTheCallsAfterIt) {
  EXPECT_EQ(Pattern(Fault::MmioRead, 5), ".....");
  ArmFault(Fault::MmioRead, 2);
  // The second call after arming is the seventh overall, yet it is the one that fails; the total
  // still runs on to 5 + 3 = 8.
  EXPECT_EQ(Pattern(Fault::MmioRead, 3), ".X.");
  EXPECT_EQ(FaultCalls(Fault::MmioRead), 8);
}

TEST_F(FaultsTest, PointsAreIndependent) {
  ArmFault(Fault::LocalAlloc, 1, FaultMode::FromThenOn);
  EXPECT_EQ(Pattern(Fault::LocalLock, 3), "...");
  EXPECT_EQ(Pattern(Fault::GlobalAlloc, 3), "...");
  EXPECT_EQ(Pattern(Fault::LocalAlloc, 2), "XX");
}

TEST_F(FaultsTest, DisarmStopsAPersistentFault) {
  ArmFault(Fault::SetTimer, 1, FaultMode::FromThenOn);
  EXPECT_EQ(Pattern(Fault::SetTimer, 2), "XX");
  DisarmFault(Fault::SetTimer);
  EXPECT_EQ(Pattern(Fault::SetTimer, 3), "...");
  EXPECT_EQ(FaultsInjected(Fault::SetTimer), 2);  // disarming keeps the counts
}

TEST_F(FaultsTest, RearmingReplacesTheEarlierArming) {
  ArmFault(Fault::WaveOpen, 1, FaultMode::FromThenOn);
  ArmFault(Fault::WaveOpen, 3, FaultMode::Once);
  EXPECT_EQ(Pattern(Fault::WaveOpen, 5), "..X..");
}

TEST_F(FaultsTest, ResetFaultCountsKeepsTheArming) {
  ArmFault(Fault::FindFile, 3);
  EXPECT_EQ(Pattern(Fault::FindFile, 1), ".");
  ResetFaultCounts();
  EXPECT_EQ(FaultCalls(Fault::FindFile), 0);
  // One of the three armed calls was used before the reset, so the second call from here fails.
  // Progress towards the armed call must be kept apart from the count that is reset.
  EXPECT_EQ(Pattern(Fault::FindFile, 3), ".X.");
  EXPECT_EQ(FaultsInjected(Fault::FindFile), 1);
}

TEST_F(FaultsTest, DisarmAllFaultsDisarmsEveryPointAndClearsCounts) {
  ArmFault(Fault::ProfileWrite, 1, FaultMode::FromThenOn);
  ArmFault(Fault::DialogBox, 2);
  EXPECT_EQ(Pattern(Fault::ProfileWrite, 1), "X");
  DisarmAllFaults();
  EXPECT_EQ(FaultCalls(Fault::ProfileWrite), 0);
  EXPECT_EQ(FaultsInjected(Fault::ProfileWrite), 0);
  EXPECT_EQ(Pattern(Fault::ProfileWrite, 2), "..");
  // This fault was still pending when everything was disarmed; three calls reach past the second,
  // where it would have fired.
  EXPECT_EQ(Pattern(Fault::DialogBox, 3), "...");
}

TEST_F(FaultsTest, EveryPointHasItsOwnName) {
  std::set<std::string> names;
  for (int i = 0; i < static_cast<int>(Fault::Count); ++i) {
    const std::string name = FaultName(static_cast<Fault>(i));
    EXPECT_NE(name, "unknown") << "point " << i;
    names.insert(name);
  }
  // The set drops duplicates, so its size matches only if no two points share a name.
  EXPECT_EQ(names.size(), static_cast<size_t>(Fault::Count));
  EXPECT_STREQ(FaultName(Fault::GlobalAlloc), "GlobalAlloc");
  EXPECT_STREQ(FaultName(Fault::MmioDescend), "MmioDescend");
  EXPECT_STREQ(FaultName(Fault::Count), "unknown");
}

TEST_F(FaultsTest, OutOfRangePointsAreHarmless) {
  // Count is one past the last real point, so using it as an index unchecked would touch memory
  // beyond a table of Count entries.
  ArmFault(Fault::Count, 1);
  EXPECT_FALSE(FaultFires(Fault::Count));
  EXPECT_EQ(FaultCalls(Fault::Count), 0);
}

}  // namespace
