// What the core needs from a back end: clock, waiting, views, boxes and the wave device.
//
// Exactly one Backend is installed (InstallBackend) before the program starts. The
// core calls it on the program's thread only, with one exception: Wake() may be
// called from any thread (PostMessage from a device thread).
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/api.h"
#include "platform/window_model.h"

// The wave output device behind waveOut*. The core checks fault points and handle
// validity; the device does the work. When a written buffer has been played the
// device calls PostMessage(notify, MM_WOM_DONE, (WPARAM)device, (LPARAM)header),
// from any thread.
class WaveDevice {
 public:
  virtual ~WaveDevice() = default;
  // Whether the format can be played, without opening anything.
  virtual MMRESULT Query(const PCMWAVEFORMAT& format) = 0;
  virtual MMRESULT Open(HWAVEOUT* out, const PCMWAVEFORMAT& format, HWND notify) = 0;
  virtual MMRESULT Prepare(HWAVEOUT device, WAVEHDR* header) = 0;
  virtual MMRESULT Write(HWAVEOUT device, WAVEHDR* header) = 0;
  virtual MMRESULT Unprepare(HWAVEOUT device, WAVEHDR* header) = 0;
  // Stops at once; a header still queued is marked done; no MM_WOM_DONE need follow.
  virtual MMRESULT Reset(HWAVEOUT device) = 0;
  virtual MMRESULT Close(HWAVEOUT device) = 0;
  // The volume of the handles opened after the call, 0..100 percent of a desktop
  // volume slider (the core has clamped it); 100 until it is called.
  virtual MMRESULT SetOpenVolume(unsigned percent) = 0;
  // Whether the sound server plays a stream whose role is "phone" (a call). A device
  // that cannot tell says false.
  virtual bool PhoneCallActive() { return false; }
  // Readiness (platform/wave_readiness.h keeps its times): a reason for a sound soon
  // began or goes on (likely), or the last one ended; a sound is due `inMs` from now.
  // A device without a stream to keep ready ignores both.
  virtual void Ready(bool /*likely*/) {}
  virtual void ReadyAhead(int64_t /*inMs*/) {}
  // The time from a write to the ready device to its first sample being played, in
  // ms, as far as the device can tell; 0 for at once or unknown.
  virtual int64_t StartLeadMs() { return 0; }
  // Streams currently open (for leak checks in tests).
  virtual int OpenStreams() const = 0;
};

enum class WindowChange { Text, Enabled, Check, Focus, Visible, Menu, Minimized };

class Backend {
 public:
  virtual ~Backend() = default;

  // --- Clock -------------------------------------------------------------
  virtual void ReadClock(ClockReading* out) = 0;  // local wall-clock time
  // What ReadClock will read `aheadMs` from now, by the zone's rules known now. By
  // default the reading now moved on by the nearest whole seconds, at its present
  // offset from UTC.
  virtual void ReadClockAhead(int64_t aheadMs, ClockReading* out);
  virtual int64_t MonotonicMs() = 0;  // for timers; never goes back
  // The monotonic ms at which the local wall clock next begins a minute (for
  // SetMinuteTimer): after MonotonicMs(), at most a minute (and a ms) later. A back end
  // whose wall clock is changed (set, resumed, another time zone) calls
  // WallClockChanged() below. By default from ReadClock's whole seconds.
  virtual int64_t NextMinuteMs();

  // --- Waiting -----------------------------------------------------------
  // Blocks until input or a posted message may have arrived, or until the monotonic
  // time `deadlineMs` (-1: no deadline). Called by GetMessage and the modal loops
  // when the queue is empty and no timer is due. A back end delivers user input here
  // through platform/input.h.
  virtual void WaitForEvents(int64_t deadlineMs) = 0;
  // Interrupts WaitForEvents; thread-safe.
  virtual void Wake() = 0;

  // --- Views (all optional) ---------------------------------------------
  virtual void WindowCreated(HWND) {}
  virtual void WindowChanged(HWND, WindowChange) {}
  virtual void WindowDestroyed(HWND) {}
  // A dialog's controls exist and WM_INITDIALOG has run: show it.
  virtual void DialogShown(HWND) {}
  // A modal message box opens; the core then dispatches messages until something
  // calls CloseMessageBox(box) (platform/input.h).
  virtual void MessageBoxOpened(MessageBoxState* box) = 0;
  virtual void MessageBoxClosed(MessageBoxState*) {}
  // A file-open dialog opens; the core dispatches messages until FinishFileDialog.
  virtual void FileDialogOpened(FileDialogState* dialog) = 0;

  // A diagnostic line for whoever started the program (OutputDebugString): standard
  // error by default.
  virtual void DebugOutput(const char* text);

  // --- Observations, for the simulation's record (optional) ---------------
  virtual void FileOpened(const char* /*path*/) {}  // mmioOpen succeeded
  virtual void ProfileWritten(const char* /*file*/, const char* /*section*/, const char* /*key*/,
                              const char* /*value*/) {}

  // --- Sound -------------------------------------------------------------
  virtual WaveDevice& Device() = 0;
};

// For a back end whose toolkit runs an event loop of its own inside WaitForEvents (a
// warning box or a context menu of the toolkit's own dialogs): while that loop runs,
// the core's loop cannot, so the back end keeps the program's messages flowing with
// these two, on the program's thread.
// When the core next has something to dispatch: 0 when a message is queued, else the
// monotonic ms of the first timer; -1 for nothing (no timer, or the quit is pending).
int64_t NextMessageDueMs();
// Dispatches the messages queued now and the timers due now, each once, as the core's
// own loop would; stops at the quit message, which stays for the core's loop.
void DispatchPendingMessages();

// For a back end, on the program's thread, when the wall clock was changed (set
// forward or back, resumed from sleep, another time zone): posts WM_TIMECHANGE to
// every top-level window and makes every minute timer come at once.
void WallClockChanged();

// For a back end's clock: the date and time of day of `t` (as localtime_r or gmtime_r
// give them) into `out`; its utcOffset is left as it is.
void SetClockReading(const std::tm& t, ClockReading* out);

// Installs the back end the core uses; the caller keeps ownership.
void InstallBackend(Backend* backend);
Backend& CurrentBackend();
// The installed back end, or null before InstallBackend (platform unit tests).
Backend* CurrentBackendOrNull();
// What tests inspect and reset (ResetPlatform, leak counts) is in platform/inspection.h.
