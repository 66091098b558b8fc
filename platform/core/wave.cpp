// waveOut*: fault points and argument checks in front of the back end's wave device.
#include <algorithm>

#include "platform/api.h"
#include "platform/backend.h"
#include "platform/faults.h"

namespace {
// Looked up on every call rather than kept, so each function below goes to whichever back end is
// current at that moment.
WaveDevice& Device() { return CurrentBackend().Device(); }
}  // namespace

MMRESULT waveOutOpen(HWAVEOUT* out, UINT, const WAVEFORMAT* format, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  if (!format) return MMSYSERR_INVALPARAM;
  // The caller hands a block of at least a PCMWAVEFORMAT (16 bytes).
  const PCMWAVEFORMAT& pcm = *reinterpret_cast<const PCMWAVEFORMAT*>(format);
  // A query opens nothing, so it is answered before `out` and the callback are checked; both may
  // be null here.
  if (flags & WAVE_FORMAT_QUERY) {
    if (FaultFires(Fault::WaveQuery)) return WAVERR_BADFORMAT;
    return Device().Query(pcm);
  }
  if (!out) return MMSYSERR_INVALPARAM;
  *out = nullptr;
  if (FaultFires(Fault::WaveOpen)) return MMSYSERR_ALLOCATED;
  // *out has been null since before the fault point, so these early returns leave no stale handle.
  // Only a window callback is accepted, because Open takes the value as an HWND.
  if (!(flags & CALLBACK_WINDOW) || !callback) return MMSYSERR_INVALPARAM;
  return Device().Open(out, pcm, reinterpret_cast<HWND>(callback));
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  if (!device || !header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (FaultFires(Fault::WavePrepare)) return MMSYSERR_NOMEM;
  MMRESULT r = Device().Prepare(device, header);
  // Clearing WHDR_DONE keeps a header that is prepared again from looking as if it had already
  // been played.
  if (r == MMSYSERR_NOERROR) header->dwFlags = (header->dwFlags | WHDR_PREPARED) & ~WHDR_DONE;
  return r;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
  if (!device || !header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  // Comes before the fault point, so an unprepared header gives WAVERR_UNPREPARED even when a
  // write fault is set.
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (FaultFires(Fault::WaveWrite)) return MMSYSERR_NOMEM;
  return Device().Write(device, header);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  if (!device || !header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  // A header that is not prepared counts as success, so clean-up code may call this twice.
  if (!(header->dwFlags & WHDR_PREPARED)) return MMSYSERR_NOERROR;
  MMRESULT r = Device().Unprepare(device, header);
  // When the device refuses, the flag stays set and a later call reaches the device again.
  if (r == MMSYSERR_NOERROR) header->dwFlags &= ~WHDR_PREPARED;
  return r;
}

MMRESULT waveOutReset(HWAVEOUT device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  return Device().Reset(device);
}

MMRESULT waveOutClose(HWAVEOUT device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  return Device().Close(device);
}

MMRESULT waveOutSetVolume(UINT deviceId, DWORD percent) {
  if (deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  // The volume is a percentage, not a pair of channel levels; 250 becomes 100.
  return Device().SetOpenVolume(percent > 100 ? 100u : static_cast<unsigned>(percent));
}

BOOL PhoneCallActive() { return Device().PhoneCallActive() ? 1 : 0; }

MMRESULT waveOutReady(UINT deviceId, BOOL likely) {
  if (deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  Device().Ready(likely != 0);
  return MMSYSERR_NOERROR;
}

DWORD waveOutStartLead(UINT deviceId) {
  if (deviceId != WAVE_MAPPER) return 0;
  const int64_t lead = Device().StartLeadMs();
  // The clamp also makes the cast sound: a lead of -5 gives 0 instead of wrapping to a huge DWORD.
  return static_cast<DWORD>(std::clamp<int64_t>(lead, 0, kMaxStartLeadMs));
}

MMRESULT waveOutReadyForMinute(UINT deviceId) {
  if (deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  Backend& backend = CurrentBackend();
  // The device gets a length of time, not a point in time: with the next minute at 61000 and the
  // count at 58500 it is 2500 ms.
  backend.Device().ReadyAhead(backend.NextMinuteMs() - backend.MonotonicMs());
  return MMSYSERR_NOERROR;
}
