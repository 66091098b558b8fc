// The built-in alarm sound, computed by the program and played without any file.
#include "sound/alarm_tone.h"

#include <cmath>
#include <cstdint>

#include "sound/wave_player.h"
#include "state/program_state.h"

namespace {

// Four rounds of four short beeps, alternating between two pitches, with a pause after
// each round: about six seconds that wake a sleeper and tell the alarm from speech.
constexpr int kRounds = 4;
constexpr int kBeepsPerRound = 4;
constexpr DWORD kBeepSamples = kAlarmToneRate * 120 / 1000;
constexpr DWORD kGapSamples = kAlarmToneRate * 80 / 1000;
constexpr DWORD kPauseSamples = kAlarmToneRate * 700 / 1000;
constexpr DWORD kFadeSamples = kAlarmToneRate * 5 / 1000;  // no clicks at the edges
constexpr double kPitchHz[2] = {880.0, 1320.0};
constexpr double kAmplitude = 0.5 * 32767.0;
constexpr double kPi = 3.14159265358979323846;

constexpr DWORD kRoundSamples = kBeepsPerRound * (kBeepSamples + kGapSamples) + kPauseSamples;
constexpr DWORD kToneSamples = kRounds * kRoundSamples;
}  // namespace

DWORD AlarmToneBytes() { return kToneSamples * 2; }

void MakeAlarmTone(char* out) {
  for (DWORD i = 0; i < kToneSamples; ++i) {
    const DWORD inRound = i % kRoundSamples;
    const DWORD beep = inRound / (kBeepSamples + kGapSamples);
    const DWORD inBeep = inRound % (kBeepSamples + kGapSamples);
    double value = 0.0;
    if (beep < kBeepsPerRound && inBeep < kBeepSamples) {
      double envelope = 1.0;
      if (inBeep < kFadeSamples) envelope = static_cast<double>(inBeep) / kFadeSamples;
      if (kBeepSamples - inBeep < kFadeSamples) envelope = static_cast<double>(kBeepSamples - inBeep) / kFadeSamples;
      const double t = static_cast<double>(inBeep) / kAlarmToneRate;
      value = kAmplitude * envelope * std::sin(2.0 * kPi * kPitchHz[beep % 2] * t);
    }
    const auto sample = static_cast<int16_t>(std::lround(value));
    out[2 * i] = static_cast<char>(static_cast<uint16_t>(sample) & 0xFF);
    out[2 * i + 1] = static_cast<char>(static_cast<uint16_t>(sample) >> 8);
  }
}

int PlayAlarmTone() {
  ProgramState& s = g_State;
  PCMWAVEFORMAT format{};
  format.wf.wFormatTag = WAVE_FORMAT_PCM;
  format.wf.nChannels = 1;
  format.wf.nSamplesPerSec = kAlarmToneRate;
  format.wf.nAvgBytesPerSec = kAlarmToneRate * 2;
  format.wf.nBlockAlign = 2;
  format.wBitsPerSample = 16;
  PlaybackSource source;
  source.bytes = AlarmToneBytes();

  // At the alarm's own volume, as its file would play.
  waveOutSetVolume(WAVE_MAPPER, static_cast<DWORD>(s.settings.AlarmVolume < 0 ? 0 : s.settings.AlarmVolume));
  if (waveOutOpen(&s.hWaveOut, WAVE_MAPPER, &format.wf, reinterpret_cast<DWORD_PTR>(s.hwndMain), 0, CALLBACK_WINDOW) !=
      0) {
    s.hWaveOut = nullptr;
    return 0;
  }
  // The samples in a data block, started as every sound is; FinishPlayback releases them.
  if ((source.hData = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, source.bytes)) &&
      (source.data = static_cast<char*>(GlobalLock(source.hData)))) {
    MakeAlarmTone(source.data);
    if (StartPlayback(source) == 0) {
      s.PlaybackPath[0] = '\0';
      return 1;
    }
  }
  // In reverse order of acquisition; a block whose lock failed is only freed.
  if (source.hData) {
    if (source.data) GlobalUnlock(source.hData);
    GlobalFree(source.hData);
  }
  waveOutClose(s.hWaveOut);
  s.hWaveOut = nullptr;
  return 0;
}
