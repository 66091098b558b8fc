// Plays one WAVE file at a time on the wave output device and reports every failure.
//
// PlayWave reads a RIFF WAVE PCM file, opens the device with the main window as the
// receiver of its notices, and starts the sound; it returns at once. A sound is either
// whole (the samples read into one block, one buffer on the device: speech) or
// streamed (a few pieces queued on the device, each refilled from the open file when
// the device gives it back: the alarm and --play, whose files may be long). The
// device posts MM_WOM_DONE for each buffer played; the window procedure hands it to
// FinishPlayback, which refills a streamed piece or, when the sound is over, releases
// the playback and sets DeviceIdle and StepDue.
//
// On any failure everything acquired is released, StepDue and DeviceIdle are set, and
// the failure is reported (unless NoMessageOnError, or the caller asked to show it
// itself) before PlayWave returns it.
// Only one playback exists at a time: callers keep to this through their flags.
#pragma once

#include <cstdint>

#include "platform/api.h"

// Ties together what one playback holds. Its locked address is kept in every header's
// dwUser field, so a completion notice leads back to all of it.
struct PlaybackBlocks {
  HGLOBAL hBlocks;       // the block holding this record
  HGLOBAL hHeader;       // the WAVEHDR block: `pieces` headers one after the other
  HGLOBAL hData;         // the samples: the whole sound, or `pieces` pieces of `pieceBytes`
  HMMIO file = nullptr;  // streamed: the open file the next pieces are read from; null when whole
  DWORD bytesLeft = 0;   // streamed: bytes of the data chunk not read yet
  DWORD pieceBytes = 0;  // streamed: bytes of one piece, whole sample frames
  int16_t pieces = 1;    // headers in the header block
  int16_t queued = 0;    // of them, written to the device and not given back yet
  int16_t notHeard = 0;  // flag: a buffer came back unplayed (WHDR_NOTPLAYED)
};

constexpr DWORD kPlaybackRecordBytes = 64;
static_assert(sizeof(PlaybackBlocks) <= kPlaybackRecordBytes);

// A streamed sound holds at most kStreamPieces pieces of about kStreamPieceBytes:
// 1 MiB whatever the file's length, and several seconds queued ahead of the device.
constexpr int kStreamPieces = 4;
constexpr DWORD kStreamPieceBytes = 256 * 1024;

// How a sound's samples reach the device.
enum class WaveLoad {
  Whole,     // read completely, one buffer
  Streamed,  // read in pieces while it plays; a short file is one or a few pieces
};

// Who shows a failure of PlayWave.
enum class WaveErrors {
  Reported,  // PlayWave shows it (unless NoMessageOnError), as for a word
  Returned,  // only returned: the caller shows it (the alarm, after its own sound started)
};

// What a prepared sound brings to StartPlayback: its samples in a locked data block
// (the whole sound, or the first pieces of a streamed one) and, when streamed, the
// open file positioned at the samples still to come.
struct PlaybackSource {
  HGLOBAL hData = nullptr;  // GMEM_MOVEABLE | GMEM_SHARE, locked at `data`
  char* data = nullptr;
  DWORD bytes = 0;       // samples in the block
  HMMIO file = nullptr;  // streamed: the rest of the samples; null: none
  DWORD bytesLeft = 0;   // streamed: bytes still to come from `file`
  DWORD pieceBytes = 0;  // streamed: bytes per piece (whole frames); 0 when whole
};

// Starts `volumePercent` (0..100, a desktop volume slider's percent; 100 is the file's
// own level). Returns 0 when the sound plays, else the message id (1..20) of the
// failure. Must not be called while a playback is under way.
UINT PlayWave(const char* path, int16_t volumePercent = 100, WaveLoad load = WaveLoad::Whole,
              WaveErrors errors = WaveErrors::Reported);
// The format of the WAVE file at `path` as PlayWave hands it to the device (a PCM
// format tag, also for WAVE_FORMAT_EXTENSIBLE PCM); false when the file cannot be
// opened or holds no PCM format. Shows nothing.
bool ReadWaveFormat(const char* path, PCMWAVEFORMAT* format);
// Whether failure `messageId` puts the file's name before its text (1) or after it (0).
int WaveErrorNameFirst(UINT messageId);
// The one starter of every playback: on the open device hWaveOut, builds the header
// and record blocks for `source`, prepares and writes its buffers. Returns 0 when it
// plays: the playback then owns the data block, the file and the device until
// FinishPlayback or StopPlayback. Otherwise the failure's message id (15..20); then
// what it built is released and the source's block, file and the device are still
// the caller's to release.
UINT StartPlayback(const PlaybackSource& source);
// Releases what a playback holds: its file, then the data, header and record blocks;
// null does nothing. The device is not touched.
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
// FinishPlayback's results besides 1 (heard) and 0 (given back unplayed).
constexpr int kPlaybackGoesOn = -1;  // a piece of a streamed sound: the sound goes on
// MM_WOM_DONE: the device and the header of a finished buffer. Refills a streamed
// piece and returns kPlaybackGoesOn while the sound goes on; at its end releases the
// playback, closes the device, sets DeviceIdle and StepDue and returns 1 when it was
// heard, 0 when the device gave it back unplayed (WHDR_NOTPLAYED). A notice of a
// device closed since returns 1 and does nothing.
int FinishPlayback(WPARAM device, LPARAM header);
// WM_DESTROY, and a stopped alarm: stops a sound still playing and releases it.
void StopPlayback();

// Why a sound is likely soon: bits of SoundLikelyReasons.
enum LikelySound : uint8_t {
  kPointerOnSpeakButton = 1,  // the pointer rests on the speak button
};
// A reason began (likely 1) or ended (0). The device is kept ready while any holds,
// and cools down by itself a few seconds after the last ends (waveOutReady).
void SoundLikely(LikelySound reason, int likely);
// A moment after which a sound is likely within seconds: the device is ready for a
// few seconds. The speak button taking the keyboard focus is one: the focus sits on it
// whenever the window is active, so only its coming (the window activated, Tab) tells.
void SoundLikelyNow();
