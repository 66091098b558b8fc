// Named fault points: a test arms one to make the Nth call of an operation fail.
//
// Every platform operation that can fail asks FaultFires(point) first and fails as
// the real operation would when it answers true. Nothing is armed by default; the
// check is one load and compare of a global counter then.
#pragma once

enum class Fault {
  RegisterClass,
  CreateWindow,
  SetTimer,
  LocalAlloc,
  LocalLock,
  GlobalAlloc,
  GlobalLock,
  MmioOpen,
  MmioDescend,
  MmioRead,
  WaveQuery,  // waveOutOpen with WAVE_FORMAT_QUERY
  WaveOpen,   // waveOutOpen for playback
  WavePrepare,
  WaveWrite,
  GetWindowsDirectory,
  ProfileWrite,  // WritePrivateProfileString
  FindFile,      // FindFirstNormalFile
  CurrentDirectory,
  DialogBox,
  Count
};

enum class FaultMode { Once, FromThenOn };

// Arms `point`: the `nth` call from now on (1 = the next call) fails; with
// FromThenOn every later call fails too.
void ArmFault(Fault point, int nth, FaultMode mode = FaultMode::Once);
void DisarmFault(Fault point);
void DisarmAllFaults();
// How many times `point` was asked since the last DisarmAllFaults / ResetFaultCounts.
int FaultCalls(Fault point);
// How many failures `point` has injected.
int FaultsInjected(Fault point);
void ResetFaultCounts();
const char* FaultName(Fault point);

// Called by the platform operations. True when this call must fail.
bool FaultFires(Fault point);
