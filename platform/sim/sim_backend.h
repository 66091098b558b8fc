// The simulation back end: virtual clock, timers in virtual time, a wave device whose
// sounds last their real duration in virtual time, a scripted user, and a record of
// everything a person would have seen and heard.
//
// A test resets the platform, sets the start time, scripts the user, and runs the
// program from WinMain; the run ends at the stop time, when the simulated user closes
// the main window (and, if the program still runs, the platform ends it).
#pragma once

#include <queue>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/input.h"
#include "platform/wave_readiness.h"

// The wave device of the simulation.
class SimWaveDevice : public WaveDevice {
 public:
  struct Playback {
    std::string file;  // the file open (mmioOpen) when the device was opened; empty for none
    int64_t startMs;
    int64_t endMs;              // -1 while playing
    bool stopped;               // ended by waveOutReset
    std::vector<char> samples;  // the first kKeptSampleBytes of them
    PCMWAVEFORMAT format;
    bool heard = true;      // false: given back with WHDR_NOTPLAYED
    unsigned volume = 100;  // percent of a volume slider the sound was played at
    bool ready = false;     // the device was ready as it began (its first sample came at once)
  };
  // A time during which the device was ready (waveOutReady, waveOutReadyForMinute).
  struct ReadyPeriod {
    int64_t fromMs;
    int64_t untilMs;  // -1: still ready at the end of the record
    bool operator==(const ReadyPeriod&) const = default;
  };

  // A long streamed sound keeps only its start in the record.
  static constexpr size_t kKeptSampleBytes = 32u << 20;

  explicit SimWaveDevice(class SimBackend& sim) : sim_(sim) {}

  MMRESULT Query(const PCMWAVEFORMAT& format) override;
  MMRESULT Open(HWAVEOUT* out, const PCMWAVEFORMAT& format, HWND notify) override;
  MMRESULT Prepare(HWAVEOUT device, WAVEHDR* header) override;
  MMRESULT Write(HWAVEOUT device, WAVEHDR* header) override;
  MMRESULT Unprepare(HWAVEOUT device, WAVEHDR* header) override;
  MMRESULT Reset(HWAVEOUT device) override;
  MMRESULT Close(HWAVEOUT device) override;
  MMRESULT SetOpenVolume(unsigned percent) override {
    openVolume_ = percent;
    return MMSYSERR_NOERROR;
  }
  bool PhoneCallActive() override { return phoneCall; }
  int OpenStreams() const override { return static_cast<int>(streams_.size()); }
  void Ready(bool likely) override;
  void ReadyAhead(int64_t inMs) override;
  int64_t StartLeadMs() override { return startLatencyMs; }
  // When the device was ready, up to `untilMs`, from the calls it had; readiness
  // costs the simulated program no wake-up (a real device's own thread times it).
  std::vector<ReadyPeriod> ReadyPeriods(int64_t untilMs) const;

  // Whether the simulated sound server has a call under way; a test sets it.
  bool phoneCall = false;
  // The simulated server's path: a sound's first sample is heard this long after the
  // write that begins it (its Playback's startMs), and the device reports it as its
  // start lead. 0 by default: heard at once.
  int64_t startLatencyMs = 0;

  // Which formats the device can play; by default PCM with 8 or 16 bits, 1 or 2
  // channels, 8000 to 48000 Hz.
  std::function<bool(const PCMWAVEFORMAT&)> playable;
  // Whether a sound of this file (empty for a sound that no file was opened for) is
  // heard; one that is not is given back at its end with WHDR_NOTPLAYED, as a device
  // does whose server went away. Null: every sound is heard.
  std::function<bool(const std::string& file)> heard;
  const std::vector<Playback>& Playbacks() const { return playbacks_; }
  // Forgets the playbacks so far, and the readiness calls with them (ReadyPeriods then
  // begins at this time).
  void ClearPlaybacks();
  std::string lastOpenedFile;

 private:
  struct Stream {
    PCMWAVEFORMAT format;
    HWND notify;
    unsigned volume = 100;
    // Written and not given back yet, in order; each plays after the one before it, so
    // that a sound written in pieces plays on without a gap and is one Playback.
    std::deque<WAVEHDR*> queued;
    int64_t queuedEndMs = 0;  // when the last queued buffer ends
    uint64_t generation = 0;  // bumped by Reset so a pending completion is dropped
    size_t playback = 0;      // index into playbacks_ of the sound under way
    std::string file;         // the file opened for this stream's sound; empty for none
  };
  struct ReadyCall {
    int64_t ms;
    bool ahead;    // waveOutReadyForMinute; else waveOutReady
    bool likely;   // waveOutReady's argument
    int64_t inMs;  // waveOutReadyForMinute: when the minute begins
  };
  SimBackend& sim_;
  WaveReadiness readiness_;
  std::vector<ReadyCall> readyCalls_;  // since readyBaseMs_, whose state readyBase_ holds
  WaveReadiness readyBase_;
  int64_t readyBaseMs_ = 0;
  std::map<HWAVEOUT, Stream> streams_;
  std::vector<Playback> playbacks_;
  uintptr_t nextHandle_ = 0x1000;
  unsigned openVolume_ = 100;
};

class SimBackend : public Backend {
 public:
  enum class EntryKind { WindowText, PlayStart, PlayEnd, MessageBox, ProfileWrite, DialogShown, FileDialog, Timer };
  struct Entry {
    int64_t ms;  // virtual ms since the start
    EntryKind kind;
    std::string text;   // window text, file played, box text, "section/key=value", dialog template name
    std::string extra;  // box caption, profile file
    HWND window;        // window whose text changed; owner of a box
    UINT type;          // box type (icon)
  };

  SimBackend();
  ~SimBackend() override;

  // --- Set-up ----------------------------------------------------------
  // Resets the platform, installs this back end and sets the local wall clock.
  void Start(int year, int month, int day, int hour, int minute, int second);
  // The run ends this many virtual ms after the start.
  void StopAfterMs(int64_t ms) { stopMs_ = ms; }
  // The run ends at this time of day (the first one after the start).
  void StopAtClock(int hour, int minute, int second) { stopMs_ = MsAtClock(hour, minute, second); }
  // Virtual ms from the start to the first moment the clock shows hh:mm:ss.
  int64_t MsAtClock(int hour, int minute, int second) const;
  int64_t NowMs() const { return nowMs_; }
  // The local wall clock now, as ms since 1970 read as local time.
  int64_t LocalWallMs() const { return startEpochMs_ + wallOffsetMs_ + nowMs_; }
  // Waits that moved the virtual clock on: the program's wake-ups for its timers and
  // for the device's completions, since the start.
  int64_t Wakeups() const { return wakeups_; }

  // --- Scripted user ---------------------------------------------------
  // Runs `action` at the virtual time `ms` after the start (inside the message loop).
  void At(int64_t ms, std::function<void()> action);
  void AtClock(int hour, int minute, int second, std::function<void()> action) {
    At(MsAtClock(hour, minute, second), std::move(action));
  }
  // Actions on the window that takes input now (the innermost dialog, else the main window).
  void Click(int controlId);
  void Type(int controlId, const std::string& text);  // the edit box gets the focus and the text
  void Key(UINT key, unsigned modifiers = 0);
  // The pointer comes over the control or leaves it; its window's keyboard focus on
  // the control comes or goes with the desktop's (the window activated or left).
  void Point(int controlId, bool over);
  void KeyboardFocus(int controlId, bool has);
  void SystemCommand(UINT id);
  void CloseMainWindow();
  void CloseTopMessageBox();
  // How long the simulated user takes to close a message box; -1: never by itself.
  int64_t messageBoxCloseMs = 1000;
  // Answers for the next file-open dialogs, in order: a full path, or "" to cancel.
  // With no answer left the dialog is cancelled.
  std::vector<std::string> fileChoices;
  int64_t fileDialogMs = 500;

  // Moves the wall clock (not the timers' monotonic clock) by `ms`: a clock change,
  // or the time lost in a suspend; the program is told as a desktop's is.
  void ShiftWallClock(int64_t ms);
  // Moves the local time by `ms` without changing the time in UTC: a change between
  // summer and winter time (no notice: the zone's rules say so at a minute's start),
  // or of the time zone (ChangeNotice::Told: the program is told, as when the user
  // chooses another zone).
  enum class ChangeNotice { None, Told };
  void ChangeUtcOffset(int64_t ms, ChangeNotice notice);

  // --- Record ----------------------------------------------------------
  const std::vector<Entry>& Record() const { return record_; }
  // Forgets the record so far, for long runs that check it as they go. (The device's
  // playbacks are cleared on their own with Wave().ClearPlaybacks(), when none plays.)
  void ClearRecord() { std::vector<Entry>().swap(record_); }
  std::vector<Entry> Entries(EntryKind kind) const;
  // Texts given to the main window, in order.
  std::vector<std::string> Captions() const;
  // Base names of the files played, in order.
  std::vector<std::string> PlayedFiles() const;
  SimWaveDevice& Wave() { return device_; }
  const SimWaveDevice& Wave() const { return device_; }
  // Finds a control of a top-level window by id (the active window by default).
  static HWND Control(int controlId, HWND topLevel = nullptr);

  // --- Backend ---------------------------------------------------------
  void ReadClock(ClockReading* out) override;
  void ReadClockAhead(int64_t aheadMs, ClockReading* out) override;
  int64_t MonotonicMs() override { return nowMs_; }
  int64_t NextMinuteMs() override;
  void WaitForEvents(int64_t deadlineMs) override;
  void Wake() override {}
  void WindowChanged(HWND window, WindowChange change) override;
  void DialogShown(HWND dialog) override;
  void MessageBoxOpened(MessageBoxState* box) override;
  void FileDialogOpened(FileDialogState* dialog) override;
  void FileOpened(const char* path) override { device_.lastOpenedFile = path; }
  void ProfileWritten(const char* file, const char* section, const char* key, const char* value) override;
  WaveDevice& Device() override { return device_; }

  void AddEntry(EntryKind kind, std::string text, std::string extra = {}, HWND window = nullptr, UINT type = 0);
  // Schedules an internal event (device completions).
  void Schedule(int64_t ms, std::function<void()> action);

 private:
  struct Event {
    int64_t ms;
    uint64_t seq;
    std::function<void()> action;
    bool operator>(const Event& o) const { return ms != o.ms ? ms > o.ms : seq > o.seq; }
  };
  void StopRun();

  std::priority_queue<Event, std::vector<Event>, std::greater<Event>> events_;
  uint64_t seq_ = 0;
  int64_t nowMs_ = 0;
  int64_t wakeups_ = 0;
  int64_t stopMs_ = 60'000;
  bool stopped_ = false;
  int stopRounds_ = 0;
  int64_t startEpochMs_ = 0;  // wall clock at the start, as ms since 1970 (treated as local)
  int64_t wallOffsetMs_ = 0;
  int64_t utcOffsetMs_ = 0;  // local time minus UTC
  std::vector<Entry> record_;
  SimWaveDevice device_;
};
