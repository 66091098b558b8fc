// Local and global memory blocks: allocation, lock counts, release and the live-block count.
//
// A handle is the address of a MemoryBlock record that owns the block's bytes. Every
// live record is in one set, so a stale, foreign or made-up handle is refused instead
// of being followed. Local and global blocks are kept apart: a local handle is not a
// global one, and each family's functions refuse the other's handles.
//
// Blocks never move, so MOVEABLE and FIXED behave alike; the lock count is kept for
// both. Locking returns the block's address and adds one to the count; unlocking takes
// one away and answers whether the block is still locked. Freeing releases a block even
// while it is locked, as the classic API does. New blocks are zero-filled, and an
// allocation the system cannot satisfy returns 0 instead of ending the program.
#include <cstdlib>
#include <new>
#include <unordered_set>

#include "platform/api.h"
#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/inspection.h"

struct MemoryBlock {
  bool global;    // allocated by GlobalAlloc (else LocalAlloc)
  UINT flags;     // the flags it was allocated with
  size_t bytes;   // size asked for
  int lockCount;  // locks not yet undone
  void* data;     // zero-filled bytes, at least one byte even for a size of 0
};

namespace {

std::unordered_set<MemoryBlock*>& LiveBlocks() {
  static std::unordered_set<MemoryBlock*> blocks;
  return blocks;
}

MemoryBlock* Allocate(bool global, UINT flags, size_t bytes) {
  // calloc(1, 0) may return null on some systems; one byte keeps "no bytes" distinct from failure.
  void* data = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (!data) return nullptr;
  auto* block = new (std::nothrow) MemoryBlock{global, flags, bytes, 0, data};
  if (!block) {
    std::free(data);
    return nullptr;
  }
  try {
    LiveBlocks().insert(block);
  } catch (const std::bad_alloc&) {
    std::free(data);
    delete block;
    return nullptr;
  }
  return block;
}

// The block behind `handle` when it is a live block of the right family, else null.
MemoryBlock* Find(MemoryBlock* handle, bool global) {
  if (!handle) return nullptr;
  auto& live = LiveBlocks();
  if (live.find(handle) == live.end() || handle->global != global) return nullptr;
  return handle;
}

void* Lock(MemoryBlock* handle, bool global) {
  MemoryBlock* block = Find(handle, global);
  if (!block) return nullptr;
  ++block->lockCount;
  return block->data;
}

BOOL Unlock(MemoryBlock* handle, bool global) {
  MemoryBlock* block = Find(handle, global);
  if (!block || block->lockCount == 0) return 0;
  --block->lockCount;
  return block->lockCount > 0 ? 1 : 0;
}

// 0 when the block was released (or `handle` was 0), else `handle` itself.
MemoryBlock* Free(MemoryBlock* handle, bool global) {
  if (!handle) return nullptr;
  MemoryBlock* block = Find(handle, global);
  if (!block) return handle;
  LiveBlocks().erase(block);
  std::free(block->data);
  delete block;
  return nullptr;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, UINT bytes) {
  if (FaultFires(Fault::LocalAlloc)) return nullptr;
  return Allocate(false, flags, bytes);
}

void* LocalLock(HLOCAL block) {
  if (FaultFires(Fault::LocalLock)) return nullptr;
  return Lock(block, false);
}

BOOL LocalUnlock(HLOCAL block) { return Unlock(block, false); }

HLOCAL LocalFree(HLOCAL block) { return Free(block, false); }

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  if (FaultFires(Fault::GlobalAlloc)) return nullptr;
  return Allocate(true, flags, bytes);
}

void* GlobalLock(HGLOBAL block) {
  if (FaultFires(Fault::GlobalLock)) return nullptr;
  return Lock(block, true);
}

BOOL GlobalUnlock(HGLOBAL block) { return Unlock(block, true); }

HGLOBAL GlobalFree(HGLOBAL block) { return Free(block, true); }

int LiveMemoryBlocks() { return static_cast<int>(LiveBlocks().size()); }

size_t LiveMemoryBytes() {
  size_t bytes = 0;
  for (const MemoryBlock* block : LiveBlocks()) bytes += block->bytes;
  return bytes;
}

int MemoryBlockLockCount(const MemoryBlock* block) {
  auto& live = LiveBlocks();
  auto it = live.find(const_cast<MemoryBlock*>(block));
  return it == live.end() ? -1 : (*it)->lockCount;
}

void ReleaseAllMemoryBlocks() {
  for (MemoryBlock* block : LiveBlocks()) {
    std::free(block->data);
    delete block;
  }
  LiveBlocks().clear();
}
