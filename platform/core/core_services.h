// Inspection and reset hooks of the core's memory blocks and RIFF files, for ResetPlatform and tests.
#pragma once

#include "platform/api.h"

// The lock count of a live Local or Global block, or -1 when `block` is not a live block.
int MemoryBlockLockCount(const MemoryBlock* block);
// Frees every block still allocated, so that LiveMemoryBlocks() is 0 afterwards.
// Handles held elsewhere become invalid and are refused from then on.
void ReleaseAllMemoryBlocks();
// Closes every RIFF file still open, so that OpenMmioFiles() is 0 afterwards.
void CloseAllMmioFiles();
