// Contract of the Local and Global memory blocks: allocation, lock counts, release, accounting, faults.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/api.h"
#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/inspection.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro of its own, Clang through __has_feature. That
// query sits in a nested #if because a compiler without it could not parse the call inside the
// outer condition.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The Local and Global functions side by side, so that every case runs for both families.
struct Family {
  const char* name;
  HLOCAL (*alloc)(UINT flags, DWORD bytes);
  void* (*lock)(HLOCAL);
  BOOL (*unlock)(HLOCAL);
  HLOCAL (*free)(HLOCAL);
  Fault allocFault;
  Fault lockFault;
};

// The lock, unlock and free functions are stored directly, so this compiles only while the Global
// functions have exactly the HLOCAL signatures of the fields. Allocation goes through lambdas
// without captures, which convert to plain function pointers.
const Family kLocal{"Local",         [](UINT flags, DWORD bytes) { return LocalAlloc(flags, bytes); },
                    LocalLock,       LocalUnlock,
                    LocalFree,       Fault::LocalAlloc,
                    Fault::LocalLock};
const Family kGlobal{"Global",         [](UINT flags, DWORD bytes) { return GlobalAlloc(flags, bytes); },
                     GlobalLock,       GlobalUnlock,
                     GlobalFree,       Fault::GlobalAlloc,
                     Fault::GlobalLock};

class MemoryTest : public ::testing::TestWithParam<Family> {
 protected:
  void SetUp() override {
    DisarmAllFaults();
    // A baseline rather than zero: the cases compare against live_ plus their own blocks, so
    // blocks held elsewhere in the process do not disturb them.
    live_ = LiveMemoryBlocks();
  }
  void TearDown() override {
    DisarmAllFaults();
    EXPECT_EQ(LiveMemoryBlocks(), live_) << "a case leaked blocks";
  }
  int live_ = 0;
};

TEST_P(MemoryTest, AllocatedBlockIsZeroedWritableAndCounted) {
  const Family& f = GetParam();
  HLOCAL block = f.alloc(LMEM_MOVEABLE | GMEM_SHARE, 1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(LiveMemoryBlocks(), live_ + 1);
  auto* bytes = static_cast<unsigned char*>(f.lock(block));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  std::memset(bytes, 0xAB, 1000);
  EXPECT_EQ(f.unlock(block), 0);  // unlocked now
  EXPECT_EQ(f.free(block), nullptr);
  EXPECT_EQ(LiveMemoryBlocks(), live_);
}

TEST_P(MemoryTest, LocksAreCountedAndUnlockTellsWhetherStillLocked) {
  const Family& f = GetParam();
  HLOCAL block = f.alloc(LMEM_MOVEABLE, 32);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(MemoryBlockLockCount(block), 0);
  void* first = f.lock(block);
  void* second = f.lock(block);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);  // blocks do not move
  EXPECT_EQ(MemoryBlockLockCount(block), 2);
  EXPECT_NE(f.unlock(block), 0);
  EXPECT_EQ(f.unlock(block), 0);
  // The count goes 2, 1, 0 and then stays at 0. Sinking to -1 would make a live block look like a
  // freed one, since -1 is what the count query gives for a handle that is gone.
  EXPECT_EQ(f.unlock(block), 0);  // not locked: nothing to undo
  EXPECT_EQ(MemoryBlockLockCount(block), 0);
  EXPECT_EQ(f.free(block), nullptr);
  EXPECT_EQ(MemoryBlockLockCount(block), -1);
}

TEST_P(MemoryTest, ZeroByteBlockStillHasAnAddress) {
  const Family& f = GetParam();
  // A null handle means failure, so a request for no bytes must still give a real handle, here
  // even without the moveable flag.
  HLOCAL block = f.alloc(0, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_NE(f.lock(block), nullptr);
  f.unlock(block);
  EXPECT_EQ(f.free(block), nullptr);
}

TEST_P(MemoryTest, FreeingZeroIsHarmless) {
  const Family& f = GetParam();
  EXPECT_EQ(f.free(nullptr), nullptr);
  EXPECT_EQ(f.lock(nullptr), nullptr);
  EXPECT_EQ(f.unlock(nullptr), 0);
  EXPECT_EQ(LiveMemoryBlocks(), live_);
}

TEST_P(MemoryTest, LockedBlockCanBeFreed) {
  const Family& f = GetParam();
  HLOCAL block = f.alloc(LMEM_MOVEABLE, 64);
  ASSERT_NE(f.lock(block), nullptr);
  // The lock count is 1 here and does not hold the block back: free succeeds and the count of live
  // blocks drops.
  EXPECT_EQ(f.free(block), nullptr);
  EXPECT_EQ(LiveMemoryBlocks(), live_);
}

TEST_P(MemoryTest, FreedHandleIsRefused) {
  const Family& f = GetParam();
  HLOCAL block = f.alloc(LMEM_MOVEABLE, 16);
  ASSERT_EQ(f.free(block), nullptr);
  // Nothing is allocated between the free and these calls, so the old handle value cannot have
  // been given out again and must be unknown.
  EXPECT_EQ(f.lock(block), nullptr);
  EXPECT_EQ(f.unlock(block), 0);
  EXPECT_EQ(f.free(block), block);  // failure gives the handle back
  EXPECT_EQ(LiveMemoryBlocks(), live_);
}

TEST_P(MemoryTest, AllocationFaultFailsOnlyTheArmedCall) {
  const Family& f = GetParam();
  // The number is a countdown of calls: the first allocation passes, the second fails, the third
  // passes again, which leaves two blocks and one injected fault.
  ArmFault(f.allocFault, 2);
  HLOCAL first = f.alloc(LMEM_MOVEABLE, 8);
  HLOCAL second = f.alloc(LMEM_MOVEABLE, 8);
  HLOCAL third = f.alloc(LMEM_MOVEABLE, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(LiveMemoryBlocks(), live_ + 2);
  EXPECT_EQ(FaultsInjected(f.allocFault), 1);
  f.free(first);
  f.free(third);
}

TEST_P(MemoryTest, LockFaultLeavesTheBlockUnlockedAndFreeable) {
  const Family& f = GetParam();
  HLOCAL block = f.alloc(LMEM_MOVEABLE, 8);
  ASSERT_NE(block, nullptr);
  ArmFault(f.lockFault, 1);
  EXPECT_EQ(f.lock(block), nullptr);
  EXPECT_EQ(MemoryBlockLockCount(block), 0);
  EXPECT_NE(f.lock(block), nullptr);  // armed once only
  EXPECT_EQ(f.free(block), nullptr);
}

TEST_P(MemoryTest, HugeAllocationFailsCleanlyOrWorks) {
  // The size field of a damaged WAVE file can ask for up to 4 GiB. Where the system
  // grants it the block must be usable end to end; where it cannot, the result is 0.
  const Family& f = GetParam();
  HLOCAL block = f.alloc(GMEM_MOVEABLE, UINT_MAX);
  if (!block) {
    EXPECT_EQ(LiveMemoryBlocks(), live_);
    return;
  }
  auto* bytes = static_cast<unsigned char*>(f.lock(block));
  ASSERT_NE(bytes, nullptr);
  bytes[0] = 1;
  // UINT_MAX bytes have the indexes 0 to UINT_MAX - 1, so this is the last byte. Touching just the
  // two ends proves the range without filling 4 GiB of memory.
  bytes[UINT_MAX - 1] = 2;
  EXPECT_EQ(bytes[UINT_MAX - 1], 2);
  f.unlock(block);
  EXPECT_EQ(f.free(block), nullptr);
}

// The limit is set in the child because it would otherwise hold for the rest of the test run. The
// child's exit code tells the outcomes apart: 0 for a null handle, 1 for a granted block, 3 when
// the limit itself could not be set.
TEST_P(MemoryTest, AllocationBeyondTheAddressSpaceLimitReturnsZero) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
  const Family& f = GetParam();
  // In a child process: with the address space capped, 4 GiB cannot be had.
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 1ull << 31;  // 2 GiB
        if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
        HLOCAL block = f.alloc(GMEM_MOVEABLE, UINT_MAX);
        std::_Exit(block == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Families, MemoryTest, ::testing::Values(kLocal, kGlobal),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(MemoryFamilies, LocalAndGlobalHandlesAreNotInterchangeable) {
  const int live = LiveMemoryBlocks();
  HLOCAL local = LocalAlloc(LMEM_MOVEABLE, 8);
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_NE(local, nullptr);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(GlobalLock(local), nullptr);
  EXPECT_EQ(LocalLock(global), nullptr);
  EXPECT_EQ(GlobalFree(local), local);
  EXPECT_EQ(LocalFree(global), global);
  // The wrong family's calls must leave both blocks in place: a free that accepted the other's
  // handle would lower this count and make the proper free below fail.
  EXPECT_EQ(LiveMemoryBlocks(), live + 2);
  EXPECT_EQ(LocalFree(local), nullptr);
  EXPECT_EQ(GlobalFree(global), nullptr);
  EXPECT_EQ(LiveMemoryBlocks(), live);
}

TEST(MemoryFamilies, ReleaseAllFreesEveryBlock) {
  HLOCAL local = LocalAlloc(LMEM_MOVEABLE, 8);
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_NE(GlobalLock(global), nullptr);
  // Unlike the other cases this expects a plain 0, since the call drops the blocks of both
  // families whoever made them. The Global block is locked at this point, which shows that a lock
  // does not keep it.
  ReleaseAllMemoryBlocks();
  EXPECT_EQ(LiveMemoryBlocks(), 0);
  EXPECT_EQ(LocalLock(local), nullptr);
  EXPECT_EQ(GlobalFree(global), global);
}

}  // namespace
