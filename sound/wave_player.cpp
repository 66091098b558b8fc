// Plays one WAVE file at a time on the wave output device.
#include "sound/wave_player.h"

#include <algorithm>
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

// The twenty ways a playback can fail, in the order PlayWave meets them; each is the
// id of its message in the string table.
enum WaveFailure : UINT {
  kPlaying = 0,             // no failure: the sound plays
  kOpenFailed = 1,          // mmioOpen
  kNotWave = 2,             // no RIFF form of type WAVE
  kCorrupted = 3,           // no format chunk, or one too short
  kFormatAllocFailed = 4,   // LocalAlloc for the format, or a format of 64 KiB or more
  kFormatLockFailed = 5,    // LocalLock
  kFormatReadFailed = 6,    // mmioRead of the format
  kNotPcm = 7,              // a format tag other than PCM
  kFormatUnplayable = 8,    // waveOutOpen with WAVE_FORMAT_QUERY
  kNoDataChunk = 9,         // mmioDescend to the data chunk
  kEmptyData = 10,          // a data chunk of no bytes
  kDeviceOpenFailed = 11,   // waveOutOpen
  kDataAllocFailed = 12,    // GlobalAlloc for the samples
  kDataLockFailed = 13,     // GlobalLock
  kDataReadFailed = 14,     // mmioRead of the samples, or more samples than the file holds
  kHeaderAllocFailed = 15,  // GlobalAlloc for the WAVEHDRs
  kHeaderLockFailed = 16,   // GlobalLock
  kBlocksAllocFailed = 17,  // GlobalAlloc for the PlaybackBlocks record
  kBlocksLockFailed = 18,   // GlobalLock
  kPrepareFailed = 19,      // waveOutPrepareHeader
  kWriteFailed = 20,        // waveOutWrite
  kLastWaveFailure = kWriteFailed
};

// Whether each failure's message puts the file's name before its text (1) or after it (0).
constexpr int kNameFirst[kLastWaveFailure + 1] = {
    0,                    // (none)
    0, 1, 1, 0, 0, 0, 1,  // 1..7
    0, 1, 1, 0, 0, 0, 0,  // 8..14
    0, 0, 0, 0, 0, 0,     // 15..20
};

// Reads the next piece of a streamed sound into `header`'s buffer and writes it to the
// device again. False when nothing could be read or the device refused it: the sound
// then ends with what is queued. The file is closed as soon as its last piece is read.
bool RefillPiece(HWAVEOUT device, PlaybackBlocks* blocks, WAVEHDR* header) {
  const DWORD want = blocks->bytesLeft < blocks->pieceBytes ? blocks->bytesLeft : blocks->pieceBytes;
  const LONG got = mmioRead(blocks->file, header->lpData, static_cast<LONG>(want));
  // A file cut short since it was opened ends the sound where it ends.
  blocks->bytesLeft = got == static_cast<LONG>(want) ? blocks->bytesLeft - want : 0;
  if (blocks->bytesLeft == 0) {
    mmioClose(blocks->file, 0);
    blocks->file = nullptr;
  }
  if (got <= 0) return false;
  header->dwBufferLength = static_cast<DWORD>(got);
  header->dwFlags &= ~(WHDR_DONE | WHDR_NOTPLAYED);
  if (waveOutWrite(device, header, kHeaderBytes) != 0) return false;
  ++blocks->queued;
  return true;
}

// The PCM sub-format's GUID, 00000001-0000-0010-8000-00AA00389B71, as a file stores it.
constexpr unsigned char kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr DWORD kExtensibleSize = 40;  // the PCM fields, cbSize, and its 22 bytes
constexpr size_t kCbSizeAt = 16;
constexpr size_t kSubFormatAt = 24;

// Whether the `size` bytes of `format` describe PCM samples: format tag 1, or
// WAVE_FORMAT_EXTENSIBLE with the PCM sub-format, the form recorders and editors
// write for 24-bit and multichannel sound. The latter's tag becomes 1 here, so that
// the device reads the block as the PCM it is; its valid bits and speaker mask need
// nothing more, the samples filling their containers as PCM samples do.
bool TakePcmFormat(PCMWAVEFORMAT* format, DWORD size) {
  if (format->wf.wFormatTag == WAVE_FORMAT_PCM) return true;
  if (format->wf.wFormatTag != WAVE_FORMAT_EXTENSIBLE || size < kExtensibleSize) return false;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(format);
  const unsigned extraSize = bytes[kCbSizeAt] | (bytes[kCbSizeAt + 1] << 8);
  if (extraSize < kExtensibleSize - kCbSizeAt - 2) return false;
  if (std::memcmp(bytes + kSubFormatAt, kPcmSubFormat, sizeof kPcmSubFormat) != 0) return false;
  format->wf.wFormatTag = WAVE_FORMAT_PCM;
  return true;
}

}  // namespace

bool ReadWaveFormat(const char* path, PCMWAVEFORMAT* format) {
  char pathCopy[kTextSize];
  CopyText(pathCopy, sizeof pathCopy, path);
  HMMIO file = mmioOpen(pathCopy, nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (!file) return false;
  MMCKINFO form{}, chunk{};
  form.fccType = kWave;
  chunk.ckid = kFmt;
  // Room for the longest format TakePcmFormat reads: the extensible one.
  alignas(PCMWAVEFORMAT) char bytes[kExtensibleSize] = {};
  auto* pcm = reinterpret_cast<PCMWAVEFORMAT*>(bytes);
  bool found = mmioDescend(file, &form, nullptr, MMIO_FINDRIFF) == 0 &&
               mmioDescend(file, &chunk, &form, MMIO_FINDCHUNK) == 0 && chunk.cksize >= sizeof(PCMWAVEFORMAT);
  if (found) {
    const DWORD size = std::min<DWORD>(chunk.cksize, kExtensibleSize);
    found = mmioRead(file, bytes, static_cast<LONG>(size)) == static_cast<LONG>(size) && TakePcmFormat(pcm, size);
  }
  mmioClose(file, 0);
  if (found) *format = *pcm;
  return found;
}

int WaveErrorNameFirst(UINT messageId) { return messageId <= kLastWaveFailure ? kNameFirst[messageId] : 0; }

UINT PlayWave(const char* path, int16_t volumePercent, WaveLoad load, WaveErrors errors) {
  ProgramState& s = g_State;
  HWND hwnd = s.hwndMain;
  UINT failure = kOpenFailed;  // set before every jump to `fail`
  HMMIO file = nullptr;
  HLOCAL hFormat = nullptr;
  PCMWAVEFORMAT* format = nullptr;
  bool deviceOpen = false;
  HGLOBAL hData = nullptr;
  char* data = nullptr;
  DWORD blockBytes = 0;  // samples read before the sound starts: all of them, or the first pieces
  DWORD pieceBytes = 0;  // streamed: whole sample frames per piece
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
  if (!TakePcmFormat(format, chunk.cksize)) {
    failure = kNotPcm;
    goto fail;
  }
  if (waveOutOpen(nullptr, WAVE_MAPPER, &format->wf, 0, 0, WAVE_FORMAT_QUERY) != 0) {
    failure = kFormatUnplayable;
    goto fail;
  }
  if (load == WaveLoad::Streamed) {
    // Pieces of whole frames, so that every buffer the device gets starts on a frame.
    const DWORD frame = format->wf.nBlockAlign > 0 ? format->wf.nBlockAlign : 1;
    pieceBytes = kStreamPieceBytes - kStreamPieceBytes % frame;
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
  blockBytes = chunk.cksize;
  if (pieceBytes > 0 && blockBytes > kStreamPieces * pieceBytes) blockBytes = kStreamPieces * pieceBytes;
  if (!(hData = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, blockBytes))) {
    failure = kDataAllocFailed;
    goto fail;
  }
  if (!(data = static_cast<char*>(GlobalLock(hData)))) {
    failure = kDataLockFailed;
    goto fail;
  }
  if (!ReadWhole(file, data, blockBytes)) {
    failure = kDataReadFailed;
    goto fail;
  }
  {
    PlaybackSource source;
    source.hData = hData;
    source.data = data;
    source.bytes = blockBytes;
    source.pieceBytes = pieceBytes;
    if (blockBytes < chunk.cksize) {
      source.file = file;  // the rest is read while the first pieces play
      source.bytesLeft = chunk.cksize - blockBytes;
    } else {
      mmioClose(file, 0);
      file = nullptr;
    }
    failure = StartPlayback(source);
  }
  if (failure != kPlaying) goto fail;
  CopyText(s.PlaybackPath, kTextSize, pathCopy);
  // Playing: the blocks, the file of a stream and the device are released by
  // FinishPlayback or StopPlayback.
  return kPlaying;

fail:
  // Whatever is held is released in one order: the data block, the device, the format
  // block, the file. A block that was never locked is only freed.
  if (hData) ReleaseGlobal(hData, LockedIf(data));
  if (deviceOpen) CloseDevice();
  if (hFormat) ReleaseLocal(hFormat, LockedIf(format));
  if (file) mmioClose(file, 0);
  if (errors == WaveErrors::Reported) {
    ReportWaveError(hwnd, path, failure, kNameFirst[failure]);
  } else {
    s.StepDue = 1;
    s.DeviceIdle = 1;
  }
  return failure;
}

UINT StartPlayback(const PlaybackSource& source) {
  ProgramState& s = g_State;
  const HWAVEOUT device = s.hWaveOut;
  const int pieces =
      source.pieceBytes > 0 ? static_cast<int>((source.bytes + source.pieceBytes - 1) / source.pieceBytes) : 1;
  UINT failure = kPlaying;
  HGLOBAL hHeader = nullptr, hBlocks = nullptr;
  WAVEHDR* headers = nullptr;
  PlaybackBlocks* blocks = nullptr;
  int prepared = 0, written = 0;

  if (!(hHeader = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, static_cast<DWORD>(pieces) * kHeaderBytes))) {
    failure = kHeaderAllocFailed;
    goto fail;
  }
  if (!(headers = static_cast<WAVEHDR*>(GlobalLock(hHeader)))) {
    failure = kHeaderLockFailed;
    goto fail;
  }
  s.lpWaveHeader = headers;
  if (!(hBlocks = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, kPlaybackRecordBytes))) {
    failure = kBlocksAllocFailed;
    goto fail;
  }
  if (!(blocks = static_cast<PlaybackBlocks*>(GlobalLock(hBlocks)))) {
    failure = kBlocksLockFailed;
    goto fail;
  }
  *blocks = PlaybackBlocks{hBlocks, hHeader, source.hData};
  blocks->file = source.file;
  blocks->bytesLeft = source.bytesLeft;
  blocks->pieceBytes = source.pieceBytes;
  blocks->pieces = static_cast<int16_t>(pieces);

  for (int i = 0; i < pieces; ++i) {
    WAVEHDR* header = headers + i;
    const DWORD offset = static_cast<DWORD>(i) * source.pieceBytes;
    header->lpData = source.data + offset;
    header->dwBufferLength = pieces == 1 ? source.bytes : std::min(source.pieceBytes, source.bytes - offset);
    header->dwUser = reinterpret_cast<DWORD_PTR>(blocks);
    header->dwFlags = 0;
    header->dwLoops = 0;
  }
  for (; prepared < pieces; ++prepared) {
    if (waveOutPrepareHeader(device, headers + prepared, kHeaderBytes) != 0) {
      failure = kPrepareFailed;
      goto fail;
    }
  }
  for (; written < pieces; ++written) {
    if (waveOutWrite(device, headers + written, kHeaderBytes) != 0) {
      failure = kWriteFailed;
      goto fail;
    }
    ++blocks->queued;
  }
  return kPlaying;

fail:
  // Pieces already with the device come back first; then, in reverse order of
  // acquisition, the headers' preparation and the two blocks built here.
  if (written > 0) waveOutReset(device);
  for (int i = 0; i < prepared; ++i) waveOutUnprepareHeader(device, headers + i, kHeaderBytes);
  if (hBlocks) ReleaseGlobal(hBlocks, LockedIf(blocks));
  if (hHeader) ReleaseGlobal(hHeader, LockedIf(headers));
  return failure;
}

void ReleasePlayback(PlaybackBlocks* blocks) {
  if (!blocks) return;
  // All three blocks are locked while a playback exists; the record goes last, as it
  // names the others.
  HGLOBAL hBlocks = blocks->hBlocks, hHeader = blocks->hHeader, hData = blocks->hData;
  if (blocks->file) mmioClose(blocks->file, 0);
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
  if (!s.settings.NoMessageOnError) {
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
  auto* blocks = reinterpret_cast<PlaybackBlocks*>(header->dwUser);
  if (header->dwFlags & WHDR_NOTPLAYED) blocks->notHeard = 1;
  --blocks->queued;
  // A streamed sound goes on with its next piece in the buffer just given back; one
  // that was not heard is not fed further: its queued pieces come back unheard too.
  if (blocks->file && !blocks->notHeard && RefillPiece(hDevice, blocks, header)) return kPlaybackGoesOn;
  if (blocks->queued > 0) return kPlaybackGoesOn;
  const int heard = blocks->notHeard ? 0 : 1;  // read before the record is freed
  WAVEHDR* headers = g_State.lpWaveHeader;
  for (int i = 0; i < blocks->pieces; ++i) waveOutUnprepareHeader(hDevice, headers + i, kHeaderBytes);
  ReleasePlayback(blocks);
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
  WAVEHDR* headers = s.lpWaveHeader;
  auto* blocks = reinterpret_cast<PlaybackBlocks*>(headers->dwUser);
  for (int i = 0; i < blocks->pieces; ++i) waveOutUnprepareHeader(s.hWaveOut, headers + i, kHeaderBytes);
  // The program is ending, or the alarm was stopped: releasing the blocks (and a
  // stream's file) here leaves nothing behind.
  CloseDevice();
  ReleasePlayback(blocks);
  s.lpWaveHeader = nullptr;
}

void SoundLikely(LikelySound reason, int likely) {
  ProgramState& s = g_State;
  const uint8_t before = s.SoundLikelyReasons;
  s.SoundLikelyReasons = static_cast<uint8_t>(likely ? before | reason : before & ~reason);
  // A reason that begins again renews the device's hold; the last one ending starts
  // its cool-down.
  if (likely) waveOutReady(WAVE_MAPPER, 1);
  else if (before != 0 && s.SoundLikelyReasons == 0) waveOutReady(WAVE_MAPPER, 0);
}

void SoundLikelyNow() {
  waveOutReady(WAVE_MAPPER, 1);
  if (g_State.SoundLikelyReasons == 0) waveOutReady(WAVE_MAPPER, 0);
}
