// The built-in alarm sound: made by the program itself, so it needs no file at all.
//
// PlayAlarmTone computes the samples into a playback's data block and starts them with
// StartPlayback, as PlayWave starts a file: the completion arrives as MM_WOM_DONE and
// FinishPlayback releases it. It shows no message.
#pragma once

#include "platform/api.h"

// Starts the built-in alarm sound. Returns 1 when it plays (hWaveOut open), 0 when the
// device or memory refused it; then nothing is held and no flag has changed.
int PlayAlarmTone();
// The samples of the built-in sound: 16-bit mono at kAlarmToneRate Hz.
constexpr DWORD kAlarmToneRate = 22050;
// Bytes of samples of the whole sound.
DWORD AlarmToneBytes();
// Writes AlarmToneBytes() bytes of samples into `out`.
void MakeAlarmTone(char* out);
