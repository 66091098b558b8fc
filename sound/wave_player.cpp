// Plays one WAVE file at a time on the wave output device.
#include "sound/wave_player.h"

#include <cstring>

#include "state/program_state.h"

namespace {

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr UINT kHeaderBytes = sizeof(WAVEHDR);

// Releases a locked global block: unlock, then free.
void ReleaseGlobal(HGLOBAL block) {
  GlobalUnlock(block);
  GlobalFree(block);
}

void ReleaseLocal(HLOCAL block) {
  LocalUnlock(block);
  LocalFree(block);
}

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

}  // namespace

void PlayWave(const char* path, int16_t volumePercent) {
  ProgramState& s = g_State;
  HWND hwnd = s.hwndMain;
  HLOCAL hFormat = nullptr;
  PCMWAVEFORMAT* format = nullptr;
  HGLOBAL hData = nullptr, hHeader = nullptr, hBlocks = nullptr;
  char* data = nullptr;
  WAVEHDR* header = nullptr;
  PlaybackBlocks* blocks = nullptr;
  MMCKINFO form{}, chunk{};
  char pathCopy[kTextSize];
  CopyText(pathCopy, sizeof pathCopy, path);

  // Each failure releases what is held at that point, in this order, then reports.
  HMMIO file = mmioOpen(pathCopy, nullptr, MMIO_READ | MMIO_ALLOCBUF);
  if (!file) return ReportWaveError(hwnd, path, 1, 0);

  form.fccType = kWave;
  if (mmioDescend(file, &form, nullptr, MMIO_FINDRIFF) != 0) {
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 2, 1);
  }
  chunk.ckid = kFmt;
  // A format chunk shorter than a PCMWAVEFORMAT cannot be read safely: it is as
  // corrupt as a missing one.
  if (mmioDescend(file, &chunk, &form, MMIO_FINDCHUNK) != 0 || chunk.cksize < sizeof(PCMWAVEFORMAT)) {
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 3, 1);
  }
  if (chunk.cksize >= 65536 || !(hFormat = LocalAlloc(LMEM_MOVEABLE, chunk.cksize))) {
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 4, 0);
  }
  if (!(format = static_cast<PCMWAVEFORMAT*>(LocalLock(hFormat)))) {
    LocalFree(hFormat);
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 5, 0);
  }
  if (mmioRead(file, reinterpret_cast<HPSTR>(format), static_cast<LONG>(chunk.cksize)) !=
      static_cast<LONG>(chunk.cksize)) {
    ReleaseLocal(hFormat);
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 6, 0);
  }
  if (format->wf.wFormatTag != WAVE_FORMAT_PCM) {
    ReleaseLocal(hFormat);
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 7, 1);
  }
  if (waveOutOpen(nullptr, WAVE_MAPPER, &format->wf, 0, 0, WAVE_FORMAT_QUERY) != 0) {
    ReleaseLocal(hFormat);
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 8, 0);
  }
  mmioAscend(file, &chunk, 0);
  chunk.ckid = kData;
  if (mmioDescend(file, &chunk, &form, MMIO_FINDCHUNK) != 0) {
    ReleaseLocal(hFormat);
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 9, 1);
  }
  if (chunk.cksize == 0) {
    ReleaseLocal(hFormat);
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 10, 1);
  }
  // The sound server applies the volume; the samples stay as the file has them. A
  // device that cannot take it plays the sound all the same.
  waveOutSetVolume(WAVE_MAPPER, static_cast<DWORD>(volumePercent < 0 ? 0 : volumePercent));
  if (waveOutOpen(&s.hWaveOut, WAVE_MAPPER, &format->wf, reinterpret_cast<DWORD_PTR>(hwnd), 0, CALLBACK_WINDOW) !=
      0) {
    s.hWaveOut = nullptr;
    ReleaseLocal(hFormat);
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 11, 0);
  }
  ReleaseLocal(hFormat);  // not needed once the device is open

  // A size the file cannot hold (a streaming recorder's placeholder 0xFFFFFFFF, a cut
  // file) would read short anyway: refuse it before allocating that much.
  if (chunk.cksize > mmioBytesLeft(file)) {
    CloseDevice();
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 14, 0);
  }
  if (!(hData = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, chunk.cksize))) {
    CloseDevice();
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 12, 0);
  }
  if (!(data = static_cast<char*>(GlobalLock(hData)))) {
    GlobalFree(hData);
    CloseDevice();
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 13, 0);
  }
  if (!ReadWhole(file, data, chunk.cksize)) {
    ReleaseGlobal(hData);
    CloseDevice();
    mmioClose(file, 0);
    return ReportWaveError(hwnd, path, 14, 0);
  }
  mmioClose(file, 0);

  if (!(hHeader = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, kHeaderBytes))) {
    ReleaseGlobal(hData);
    CloseDevice();
    return ReportWaveError(hwnd, path, 15, 0);
  }
  if (!(header = static_cast<WAVEHDR*>(GlobalLock(hHeader)))) {
    ReleaseGlobal(hData);
    GlobalFree(hHeader);
    CloseDevice();
    return ReportWaveError(hwnd, path, 16, 0);
  }
  s.lpWaveHeader = header;
  if (!(hBlocks = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, kPlaybackRecordBytes))) {
    ReleaseGlobal(hData);
    ReleaseGlobal(hHeader);
    CloseDevice();
    return ReportWaveError(hwnd, path, 17, 0);
  }
  if (!(blocks = static_cast<PlaybackBlocks*>(GlobalLock(hBlocks)))) {
    ReleaseGlobal(hData);
    ReleaseGlobal(hHeader);
    GlobalFree(hBlocks);
    CloseDevice();
    return ReportWaveError(hwnd, path, 18, 0);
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
    ReleaseGlobal(hData);
    ReleaseGlobal(hHeader);
    ReleaseGlobal(hBlocks);
    CloseDevice();
    return ReportWaveError(hwnd, path, 19, 0);
  }
  if (waveOutWrite(s.hWaveOut, header, kHeaderBytes) != 0) {
    waveOutUnprepareHeader(s.hWaveOut, header, kHeaderBytes);
    ReleaseGlobal(hData);
    ReleaseGlobal(hHeader);
    ReleaseGlobal(hBlocks);
    CloseDevice();
    return ReportWaveError(hwnd, path, 20, 0);
  }
}

void ReleasePlayback(PlaybackBlocks* blocks) {
  if (!blocks) return;
  HGLOBAL hBlocks = blocks->hBlocks, hHeader = blocks->hHeader, hData = blocks->hData;
  ReleaseGlobal(hData);
  ReleaseGlobal(hHeader);
  ReleaseGlobal(hBlocks);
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

void ReportWaveError(HWND hwnd, const char* path, UINT messageId, int nameFirst) {
  if (!g_State.settings.NoMessageOnError) {
    char message[kTextSize];
    char text[kTextSize];
    LoadString(g_State.hInstance, messageId, message, kTextSize);
    ComposeWaveError(text, path, message, nameFirst);
    // The box's loop dispatches ticks; StepDue and DeviceIdle stay 0 until it closes.
    MessageBox(hwnd, text, kAppName, MB_OK | MB_ICONEXCLAMATION);
  }
  g_State.StepDue = 1;
  g_State.DeviceIdle = 1;
}

void FinishPlayback(WPARAM device, LPARAM headerParam) {
  HWAVEOUT hDevice = reinterpret_cast<HWAVEOUT>(device);
  // A notice posted before StopPlayback cut its sound off names a device closed since
  // and a header already freed.
  if (hDevice == nullptr || hDevice != g_State.hWaveOut) return;
  WAVEHDR* header = reinterpret_cast<WAVEHDR*>(headerParam);
  waveOutUnprepareHeader(hDevice, header, kHeaderBytes);
  ReleasePlayback(reinterpret_cast<PlaybackBlocks*>(header->dwUser));
  waveOutClose(hDevice);
  g_State.hWaveOut = nullptr;
  g_State.DeviceIdle = 1;
  g_State.StepDue = 1;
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
