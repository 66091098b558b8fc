// Plays one WAVE file at a time on the wave output device.
#include "sound/wave_player.h"

#include <cstring>

#include "state/program_state.h"

namespace {

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr UINT kHeaderBytes = sizeof(WAVEHDR);

// Whether a block to be released is locked: a block whose lock failed is only freed.
enum class Locked { No, Yes };

void ReleaseGlobal(HGLOBAL block, Locked locked) {
  if (locked == Locked::Yes) GlobalUnlock(block);
  GlobalFree(block);
}

void ReleaseLocal(HLOCAL block, Locked locked) {
  if (locked == Locked::Yes) LocalUnlock(block);
  LocalFree(block);
}

Locked LockedIf(const void* lockedAddress) { return lockedAddress ? Locked::Yes : Locked::No; }

// Reads `bytes` (any 32-bit size) in pieces that mmioRead's signed count can hold.
bool ReadWhole(HMMIO file, char* out, DWORD bytes) {
  constexpr DWORD kPieceBytes = 1u << 30;
  for (DWORD done = 0; done < bytes;) {
    const DWORD piece = bytes - done < kPieceBytes ? bytes - done : kPieceBytes;
    if (mmioRead(file, out + done, static_cast<LONG>(piece)) != static_cast<LONG>(piece)) return false;
    done += piece;
  }
  return true;
}

void CloseDevice() {
  waveOutClose(g_State.hWaveOut);
  g_State.hWaveOut = nullptr;
}

// The twenty ways PlayWave can fail, in the order it meets them.
enum WaveFailure {
  kOpenFailed,         // mmioOpen
  kNotWave,            // no RIFF form of type WAVE
  kCorrupted,          // no format chunk, or one too short
  kFormatAllocFailed,  // LocalAlloc for the format, or a format of 64 KiB or more
  kFormatLockFailed,   // LocalLock
  kFormatReadFailed,   // mmioRead of the format
  kNotPcm,             // a format tag other than PCM
  kFormatUnplayable,   // waveOutOpen with WAVE_FORMAT_QUERY
  kNoDataChunk,        // mmioDescend to the data chunk
  kEmptyData,          // a data chunk of no bytes
  kDeviceOpenFailed,   // waveOutOpen
  kDataAllocFailed,    // GlobalAlloc for the samples
  kDataLockFailed,     // GlobalLock
  kDataReadFailed,     // mmioRead of the samples, or more samples than the file holds
  kHeaderAllocFailed,  // GlobalAlloc for the WAVEHDR
  kHeaderLockFailed,   // GlobalLock
  kBlocksAllocFailed,  // GlobalAlloc for the PlaybackBlocks record
  kBlocksLockFailed,   // GlobalLock
  kPrepareFailed,      // waveOutPrepareHeader
  kWriteFailed,        // waveOutWrite
  kWaveFailureCount
};

// What each failure reports: the string of its message, and whether the file's name
// comes before that text (1) or after it (0).
struct WaveFailureReport {
  UINT messageId;
  int nameFirst;
};

constexpr WaveFailureReport kWaveFailureReports[kWaveFailureCount] = {
    {1, 0},   // kOpenFailed
    {2, 1},   // kNotWave
    {3, 1},   // kCorrupted
    {4, 0},   // kFormatAllocFailed
    {5, 0},   // kFormatLockFailed
    {6, 0},   // kFormatReadFailed
    {7, 1},   // kNotPcm
    {8, 0},   // kFormatUnplayable
    {9, 1},   // kNoDataChunk
    {10, 1},  // kEmptyData
    {11, 0},  // kDeviceOpenFailed
    {12, 0},  // kDataAllocFailed
    {13, 0},  // kDataLockFailed
    {14, 0},  // kDataReadFailed
    {15, 0},  // kHeaderAllocFailed
    {16, 0},  // kHeaderLockFailed
    {17, 0},  // kBlocksAllocFailed
    {18, 0},  // kBlocksLockFailed
    {19, 0},  // kPrepareFailed
    {20, 0},  // kWriteFailed
};

}  // namespace

void PlayWave(const char* path, int16_t volumePercent) {
  ProgramState& s = g_State;
  HWND hwnd = s.hwndMain;
  WaveFailure failure = kOpenFailed;  // set before every jump to `fail`
  HMMIO file = nullptr;
  HLOCAL hFormat = nullptr;
  PCMWAVEFORMAT* format = nullptr;
  bool deviceOpen = false;
  HGLOBAL hData = nullptr, hHeader = nullptr, hBlocks = nullptr;
  char* data = nullptr;
  WAVEHDR* header = nullptr;
  PlaybackBlocks* blocks = nullptr;
  bool prepared = false;
  MMCKINFO form{}, chunk{};
  char pathCopy[kTextSize];
  CopyText(pathCopy, sizeof pathCopy, path);

  file = mmioOpen(pathCopy, nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (!file) {
    failure = kOpenFailed;
    goto fail;
  }
  form.fccType = kWave;
  if (mmioDescend(file, &form, nullptr, MMIO_FINDRIFF) != 0) {
    failure = kNotWave;
    goto fail;
  }
  chunk.ckid = kFmt;
  // A format chunk shorter than a PCMWAVEFORMAT cannot be read safely: it is as
  // corrupt as a missing one.
  if (mmioDescend(file, &chunk, &form, MMIO_FINDCHUNK) != 0 || chunk.cksize < sizeof(PCMWAVEFORMAT)) {
    failure = kCorrupted;
    goto fail;
  }
  if (chunk.cksize >= 65536 || !(hFormat = LocalAlloc(LMEM_MOVEABLE, chunk.cksize))) {
    failure = kFormatAllocFailed;
    goto fail;
  }
  if (!(format = static_cast<PCMWAVEFORMAT*>(LocalLock(hFormat)))) {
    failure = kFormatLockFailed;
    goto fail;
  }
  if (mmioRead(file, reinterpret_cast<HPSTR>(format), static_cast<LONG>(chunk.cksize)) !=
      static_cast<LONG>(chunk.cksize)) {
    failure = kFormatReadFailed;
    goto fail;
  }
  if (format->wf.wFormatTag != WAVE_FORMAT_PCM) {
    failure = kNotPcm;
    goto fail;
  }
  if (waveOutOpen(nullptr, WAVE_MAPPER, &format->wf, 0, 0, WAVE_FORMAT_QUERY) != 0) {
    failure = kFormatUnplayable;
    goto fail;
  }
  mmioAscend(file, &chunk, 0);
  chunk.ckid = kData;
  if (mmioDescend(file, &chunk, &form, MMIO_FINDCHUNK) != 0) {
    failure = kNoDataChunk;
    goto fail;
  }
  if (chunk.cksize == 0) {
    failure = kEmptyData;
    goto fail;
  }
  // The sound server applies the volume; the samples stay as the file has them. A
  // device that cannot take it plays the sound all the same.
  waveOutSetVolume(WAVE_MAPPER, static_cast<DWORD>(volumePercent < 0 ? 0 : volumePercent));
  if (waveOutOpen(&s.hWaveOut, WAVE_MAPPER, &format->wf, reinterpret_cast<DWORD_PTR>(hwnd), 0, CALLBACK_WINDOW) != 0) {
    s.hWaveOut = nullptr;
    failure = kDeviceOpenFailed;
    goto fail;
  }
  deviceOpen = true;
  ReleaseLocal(hFormat, Locked::Yes);  // not needed once the device is open
  hFormat = nullptr;
  format = nullptr;

  // A size the file cannot hold (a streaming recorder's placeholder 0xFFFFFFFF, a cut
  // file) would read short anyway: refuse it before allocating that much.
  if (chunk.cksize > mmioBytesLeft(file)) {
    failure = kDataReadFailed;
    goto fail;
  }
  if (!(hData = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, chunk.cksize))) {
    failure = kDataAllocFailed;
    goto fail;
  }
  if (!(data = static_cast<char*>(GlobalLock(hData)))) {
    failure = kDataLockFailed;
    goto fail;
  }
  if (!ReadWhole(file, data, chunk.cksize)) {
    failure = kDataReadFailed;
    goto fail;
  }
  mmioClose(file, 0);
  file = nullptr;

  if (!(hHeader = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, kHeaderBytes))) {
    failure = kHeaderAllocFailed;
    goto fail;
  }
  if (!(header = static_cast<WAVEHDR*>(GlobalLock(hHeader)))) {
    failure = kHeaderLockFailed;
    goto fail;
  }
  s.lpWaveHeader = header;
  if (!(hBlocks = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, kPlaybackRecordBytes))) {
    failure = kBlocksAllocFailed;
    goto fail;
  }
  if (!(blocks = static_cast<PlaybackBlocks*>(GlobalLock(hBlocks)))) {
    failure = kBlocksLockFailed;
    goto fail;
  }
  blocks->hBlocks = hBlocks;
  blocks->hHeader = hHeader;
  blocks->hData = hData;

  header->lpData = data;
  header->dwBufferLength = chunk.cksize;
  header->dwUser = reinterpret_cast<DWORD_PTR>(blocks);
  header->dwFlags = 0;
  header->dwLoops = 0;

  if (waveOutPrepareHeader(s.hWaveOut, header, kHeaderBytes) != 0) {
    failure = kPrepareFailed;
    goto fail;
  }
  prepared = true;
  if (waveOutWrite(s.hWaveOut, header, kHeaderBytes) != 0) {
    failure = kWriteFailed;
    goto fail;
  }
  CopyText(s.PlaybackPath, kTextSize, pathCopy);
  // Playing: the blocks and the device are released by FinishPlayback or StopPlayback.
  return;

fail:
  // Whatever is held is released in one order: the header's preparation, the three
  // global blocks, the device, the format block, the file. A block that was never
  // locked is only freed.
  if (prepared) waveOutUnprepareHeader(s.hWaveOut, header, kHeaderBytes);
  if (hData) ReleaseGlobal(hData, LockedIf(data));
  if (hHeader) ReleaseGlobal(hHeader, LockedIf(header));
  if (hBlocks) ReleaseGlobal(hBlocks, LockedIf(blocks));
  if (deviceOpen) CloseDevice();
  if (hFormat) ReleaseLocal(hFormat, LockedIf(format));
  if (file) mmioClose(file, 0);
  ReportWaveError(hwnd, path, kWaveFailureReports[failure].messageId, kWaveFailureReports[failure].nameFirst);
}

void ReleasePlayback(PlaybackBlocks* blocks) {
  if (!blocks) return;
  // All three are locked while a playback exists; the record goes last, as it names the others.
  HGLOBAL hBlocks = blocks->hBlocks, hHeader = blocks->hHeader, hData = blocks->hData;
  ReleaseGlobal(hData, Locked::Yes);
  ReleaseGlobal(hHeader, Locked::Yes);
  ReleaseGlobal(hBlocks, Locked::Yes);
}

void ComposeWaveError(char* out, const char* path, const char* message, int nameFirst) {
  size_t messageLength = TextLength(message);
  size_t pathLength = TextLength(path);
  size_t room = static_cast<size_t>(kTextSize) - 1;
  if (messageLength > room) messageLength = room;
  const char* shownPath = path;
  const char* ellipsis = "";
  if (messageLength + pathLength > room) {
    // Keep the message whole and the end of the path, which names the file.
    size_t keep = room - messageLength;
    ellipsis = keep >= 3 ? "..." : "";
    keep -= TextLength(ellipsis);
    shownPath = path + (pathLength - keep);
  }
  out[0] = '\0';
  char messagePart[kTextSize];
  CopyText(messagePart, messageLength + 1, message);
  if (nameFirst) {
    AppendText(out, kTextSize, ellipsis);
    AppendText(out, kTextSize, shownPath);
    AppendText(out, kTextSize, messagePart);
  } else {
    AppendText(out, kTextSize, messagePart);
    AppendText(out, kTextSize, ellipsis);
    AppendText(out, kTextSize, shownPath);
  }
}

void ShowWaveError(HWND hwnd, const char* path, UINT messageId, int nameFirst, UINT noteId) {
  char message[kTextSize];
  char text[kTextSize];
  char shown[2 * kTextSize];
  LoadString(g_State.hInstance, messageId, message, kTextSize);
  ComposeWaveError(text, path, message, nameFirst);
  CopyText(shown, sizeof shown, text);
  if (noteId != 0) {
    LoadString(g_State.hInstance, noteId, message, kTextSize);
    AppendText(shown, sizeof shown, message);
  }
  MessageBox(hwnd, shown, kAppName, MB_OK | MB_ICONEXCLAMATION);
}

void ReportWaveError(HWND hwnd, const char* path, UINT messageId, int nameFirst) {
  ProgramState& s = g_State;
  if (s.DeferWaveError) {
    s.DeferredWaveError = messageId;
    s.DeferredNameFirst = static_cast<int16_t>(nameFirst);
  } else if (!s.settings.NoMessageOnError) {
    // The box's loop dispatches ticks; StepDue and DeviceIdle stay 0 until it closes.
    ShowWaveError(hwnd, path, messageId, nameFirst, 0);
  }
  s.StepDue = 1;
  s.DeviceIdle = 1;
}

int FinishPlayback(WPARAM device, LPARAM headerParam) {
  HWAVEOUT hDevice = reinterpret_cast<HWAVEOUT>(device);
  // A notice posted before StopPlayback cut its sound off names a device closed since
  // and a header already freed.
  if (hDevice == nullptr || hDevice != g_State.hWaveOut) return 1;
  WAVEHDR* header = reinterpret_cast<WAVEHDR*>(headerParam);
  const int heard = (header->dwFlags & WHDR_NOTPLAYED) == 0;  // read before the header is freed
  waveOutUnprepareHeader(hDevice, header, kHeaderBytes);
  ReleasePlayback(reinterpret_cast<PlaybackBlocks*>(header->dwUser));
  waveOutClose(hDevice);
  g_State.hWaveOut = nullptr;
  g_State.DeviceIdle = 1;
  g_State.StepDue = 1;
  return heard;
}

void StopPlayback() {
  ProgramState& s = g_State;
  if (!s.hWaveOut) return;
  waveOutReset(s.hWaveOut);
  waveOutUnprepareHeader(s.hWaveOut, s.lpWaveHeader, kHeaderBytes);
  // The program is ending; releasing the blocks here leaves nothing behind.
  PlaybackBlocks* blocks = reinterpret_cast<PlaybackBlocks*>(s.lpWaveHeader->dwUser);
  CloseDevice();
  ReleasePlayback(blocks);
  s.lpWaveHeader = nullptr;
}
