// Named fault points: counts every call of an operation that can fail and injects the armed failures.
//
// Each point keeps how often it was asked and how many failures it injected, plus an
// optional arming: "fail the Nth call from now, once or from then on". When nothing is
// armed anywhere, FaultFires costs one counter increment and one load and compare of
// the global number of armed points.
//
// Arming with nth < 1 disarms the point, so that a fault walk that counts its way past
// the last call cannot fail a call by accident.
#include "platform/faults.h"

#include <atomic>

namespace {

constexpr int kPointCount = static_cast<int>(Fault::Count);

struct FaultPoint {
  std::atomic<int> calls{0};     // asked since the last reset of the counts
  std::atomic<int> injected{0};  // failures injected since the last reset of the counts
  int countdown = 0;             // calls left until the armed failure; 0 when not armed
  FaultMode mode = FaultMode::Once;
  bool failing = false;  // FromThenOn has fired: every later call fails
};

FaultPoint g_points[kPointCount];
// Number of points armed or failing; FaultFires takes the fast path while it is 0.
std::atomic<int> g_armedPoints{0};

bool Valid(Fault point) {
  const int index = static_cast<int>(point);
  return index >= 0 && index < kPointCount;
}

FaultPoint& At(Fault point) { return g_points[static_cast<int>(point)]; }

void Disarm(FaultPoint& p) {
  if (p.countdown > 0 || p.failing) g_armedPoints.fetch_sub(1, std::memory_order_relaxed);
  p.countdown = 0;
  p.failing = false;
}

}  // namespace

void ArmFault(Fault point, int nth, FaultMode mode) {
  if (!Valid(point)) return;
  FaultPoint& p = At(point);
  Disarm(p);
  if (nth < 1) return;
  p.countdown = nth;
  p.mode = mode;
  g_armedPoints.fetch_add(1, std::memory_order_relaxed);
}

void DisarmFault(Fault point) {
  if (!Valid(point)) return;
  Disarm(At(point));
}

void DisarmAllFaults() {
  for (FaultPoint& p : g_points) Disarm(p);
  ResetFaultCounts();
}

int FaultCalls(Fault point) { return Valid(point) ? At(point).calls.load(std::memory_order_relaxed) : 0; }

int FaultsInjected(Fault point) { return Valid(point) ? At(point).injected.load(std::memory_order_relaxed) : 0; }

void ResetFaultCounts() {
  for (FaultPoint& p : g_points) {
    p.calls.store(0, std::memory_order_relaxed);
    p.injected.store(0, std::memory_order_relaxed);
  }
}

const char* FaultName(Fault point) {
  switch (point) {
    case Fault::RegisterClass: return "RegisterClass";
    case Fault::CreateWindow: return "CreateWindow";
    case Fault::SetTimer: return "SetTimer";
    case Fault::LocalAlloc: return "LocalAlloc";
    case Fault::LocalLock: return "LocalLock";
    case Fault::GlobalAlloc: return "GlobalAlloc";
    case Fault::GlobalLock: return "GlobalLock";
    case Fault::MmioOpen: return "MmioOpen";
    case Fault::MmioDescend: return "MmioDescend";
    case Fault::MmioRead: return "MmioRead";
    case Fault::WaveQuery: return "WaveQuery";
    case Fault::WaveOpen: return "WaveOpen";
    case Fault::WavePrepare: return "WavePrepare";
    case Fault::WaveWrite: return "WaveWrite";
    case Fault::GetWindowsDirectory: return "GetWindowsDirectory";
    case Fault::ProfileWrite: return "ProfileWrite";
    case Fault::FindFile: return "FindFile";
    case Fault::CurrentDirectory: return "CurrentDirectory";
    case Fault::DialogBox: return "DialogBox";
    case Fault::Count: break;
  }
  return "unknown";
}

bool FaultFires(Fault point) {
  if (!Valid(point)) return false;
  FaultPoint& p = At(point);
  p.calls.fetch_add(1, std::memory_order_relaxed);
  if (g_armedPoints.load(std::memory_order_relaxed) == 0) return false;

  bool fires = false;
  if (p.failing) {
    fires = true;
  } else if (p.countdown > 0 && --p.countdown == 0) {
    fires = true;
    if (p.mode == FaultMode::FromThenOn) {
      p.failing = true;  // stays counted in g_armedPoints
    } else {
      g_armedPoints.fetch_sub(1, std::memory_order_relaxed);
    }
  }
  if (fires) p.injected.fetch_add(1, std::memory_order_relaxed);
  return fires;
}
