// The back end a contract test suite runs against: the simulation or the desktop.
#pragma once

#include <memory>

#include "platform/backend.h"

// Makes the back end of this test executable; each suite links one implementation.
std::unique_ptr<Backend> MakeContractBackend();
// Whether time passes for real (the desktop) or virtually (the simulation).
bool ContractBackendIsRealTime();

// A wave device that refuses every format: the contract tests play no sound.
class RefusingWaveDevice : public WaveDevice {
 public:
  MMRESULT Query(const PCMWAVEFORMAT&) override { return WAVERR_BADFORMAT; }
  MMRESULT Open(HWAVEOUT*, const PCMWAVEFORMAT&, HWND) override { return WAVERR_BADFORMAT; }
  MMRESULT Prepare(HWAVEOUT, WAVEHDR*) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT Write(HWAVEOUT, WAVEHDR*) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT Unprepare(HWAVEOUT, WAVEHDR*) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT Reset(HWAVEOUT) override { return MMSYSERR_INVALHANDLE; }
  MMRESULT Close(HWAVEOUT) override { return MMSYSERR_INVALHANDLE; }
  int OpenStreams() const override { return 0; }
};
