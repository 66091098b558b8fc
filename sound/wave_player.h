// Plays one WAVE file at a time on the wave output device and reports every failure.
//
// PlayWave reads a RIFF WAVE PCM file wholly into memory, opens the device with the
// main window as the receiver of its notices, and starts the sound; it returns at
// once. The device posts MM_WOM_DONE when the sound has ended; the window procedure
// hands it to FinishPlayback, which releases the playback and sets DeviceIdle and
// StepDue. On any failure everything acquired is released, the failure is reported
// (unless NoMessageOnError) and StepDue and DeviceIdle are set before PlayWave returns.
// While DeferWaveError is set the failure is only recorded in DeferredWaveError, for
// the alarm to show once its own sound plays.
// Only one playback exists at a time: callers keep to this through their flags.
#pragma once

#include <cstdint>

#include "platform/api.h"

// Ties the three global blocks of one playback together. Its locked address is kept
// in the header's dwUser field, so the completion notice leads back to all three.
struct PlaybackBlocks {
  HGLOBAL hBlocks;  // the block holding this record
  HGLOBAL hHeader;  // the WAVEHDR block
  HGLOBAL hData;    // the samples
};

constexpr DWORD kPlaybackRecordBytes = 32;
static_assert(sizeof(PlaybackBlocks) <= kPlaybackRecordBytes);

// `volumePercent` (0..100, a desktop volume slider's percent) is the volume the device
// opens with for this sound; 100 is the file's own level.
void PlayWave(const char* path, int16_t volumePercent = 100);
// Releases the three global blocks of a playback (data, header, record); null does nothing.
void ReleasePlayback(PlaybackBlocks* blocks);
// Shows string `messageId` with the path before it (nameFirst 1) or after it (0),
// unless NoMessageOnError; then sets StepDue and DeviceIdle.
void ReportWaveError(HWND hwnd, const char* path, UINT messageId, int nameFirst);
// Shows the composed error text in a box, whatever NoMessageOnError says, with string
// `noteId` after it (0: none); changes no flag.
void ShowWaveError(HWND hwnd, const char* path, UINT messageId, int nameFirst, UINT noteId);
// Composes the error text into `out` (kTextSize bytes). When it would not fit, the
// message stays whole and the path loses its start, marked by "...".
void ComposeWaveError(char* out, const char* path, const char* message, int nameFirst);
// MM_WOM_DONE: the device and the header of the finished sound. Returns 1 when it was
// heard, 0 when the device gave it back unplayed (WHDR_NOTPLAYED).
int FinishPlayback(WPARAM device, LPARAM header);
// WM_DESTROY: stops a sound still playing and releases it.
void StopPlayback();
