// A wave device with no driver: every format is refused and nothing opens.
//
// For runs that play no sound: the platform's own tests and the contract suites.
#pragma once

#include "platform/backend.h"

class NoWaveDevice : public WaveDevice {
 public:
  MMRESULT Query(const PCMWAVEFORMAT&) override { return MMSYSERR_NODRIVER; }
  MMRESULT Open(HWAVEOUT*, const PCMWAVEFORMAT&, HWND) override { return MMSYSERR_NODRIVER; }
  MMRESULT Prepare(HWAVEOUT, WAVEHDR*) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT Write(HWAVEOUT, WAVEHDR*) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT Unprepare(HWAVEOUT, WAVEHDR*) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT Reset(HWAVEOUT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT Close(HWAVEOUT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT SetOpenVolume(unsigned) override { return MMSYSERR_NODRIVER; }
  int OpenStreams() const override { return 0; }
  // It plays nothing, but reports this start lead (0 unless a test sets one).
  int64_t StartLeadMs() override { return startLeadMs; }
  int64_t startLeadMs = 0;
};
