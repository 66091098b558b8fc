// Inspection and reset hooks of the core, for tests and leak checks.
//
// The program never calls these. A test reads what is still held after a run (memory
// blocks, RIFF files, procedure instances, timers) and resets the whole core between
// runs in one process.
#pragma once

#include <cstddef>

#include "platform/api.h"

// Resets the whole core (windows, classes, timers, queue, memory accounting, faults)
// so that a test can start the program afresh in the same process.
void ResetPlatform();

// Local and Global blocks allocated and not freed.
int LiveMemoryBlocks();
// The bytes asked for by the blocks LiveMemoryBlocks counts.
size_t LiveMemoryBytes();
// The lock count of a live Local or Global block, or -1 when `block` is not a live block.
int MemoryBlockLockCount(const MemoryBlock* block);
// Frees every block still allocated, so that LiveMemoryBlocks() is 0 afterwards.
// Handles held elsewhere become invalid and are refused from then on.
void ReleaseAllMemoryBlocks();

// RIFF files opened by mmioOpen and not closed.
int OpenMmioFiles();
// Closes every RIFF file still open, so that OpenMmioFiles() is 0 afterwards.
void CloseAllMmioFiles();

// Procedure instances made by MakeProcInstance and not yet freed.
int LiveProcInstances();
// The elapse of a window's timer in ms, or 0 when it is not set.
UINT TimerElapse(HWND hwnd, UINT id);
