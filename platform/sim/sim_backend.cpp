// The simulation back end: virtual time, scripted user, simulated wave device, record.
#include "platform/sim/sim_backend.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/inspection.h"
#include "platform/window_model.h"

// ---------------------------------------------------------------------------
// Wave device
// ---------------------------------------------------------------------------
namespace {
bool DefaultPlayable(const PCMWAVEFORMAT& f) {
  return f.wf.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         (f.wf.nChannels == 1 || f.wf.nChannels == 2) && f.wf.nSamplesPerSec >= 8000 && f.wf.nSamplesPerSec <= 48000;
}

// Length of a buffer in ms, rounded up so that a partial millisecond still counts: 1000 bytes at
// 11025 bytes a second are 90.7 ms and give 91. The product is taken in 64 bits because bytes *
// 1000 passes 32 bits beyond about 4.3 MB.
int64_t DurationMs(const PCMWAVEFORMAT& f, DWORD bytes) {
  uint64_t perSecond = f.wf.nAvgBytesPerSec;
  // A format that leaves the average rate at zero gets it from its other fields, with the bits of
  // a sample rounded up to whole bytes.
  if (perSecond == 0)
    perSecond = static_cast<uint64_t>(f.wf.nSamplesPerSec) * f.wf.nChannels * ((f.wBitsPerSample + 7u) / 8u);
  // Still zero when the sample rate, channels or bits are zero; 1 ms avoids the division by zero
  // and lets the buffer end.
  if (perSecond == 0) return 1;
  return static_cast<int64_t>((static_cast<uint64_t>(bytes) * 1000 + perSecond - 1) / perSecond);
}
}  // namespace

MMRESULT SimWaveDevice::Query(const PCMWAVEFORMAT& format) {
  bool ok = playable ? playable(format) : DefaultPlayable(format);
  return ok ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

MMRESULT SimWaveDevice::Open(HWAVEOUT* out, const PCMWAVEFORMAT& format, HWND notify) {
  // The sound of this open belongs to the file the player holds open while it opens
  // the device; a sound made without a file has none.
  std::string file;
  // lastOpenedFile keeps its value after the file is closed, so the count of open files decides
  // whether the name belongs to this sound.
  if (OpenMmioFiles() > 0) file = lastOpenedFile;
  if (Query(format) != MMSYSERR_NOERROR) return WAVERR_BADFORMAT;
  // Handles only count up and are not used again, so a completion still scheduled for a closed
  // stream cannot find a newer stream under its handle.
  HWAVEOUT handle = reinterpret_cast<HWAVEOUT>(nextHandle_);
  nextHandle_ += 0x10;
  // The volume is fixed here: a later SetOpenVolume affects only streams opened after it.
  streams_[handle] = Stream{format, notify, openVolume_};
  streams_[handle].file = file;
  *out = handle;
  return MMSYSERR_NOERROR;
}

MMRESULT SimWaveDevice::Prepare(HWAVEOUT device, WAVEHDR*) {
  return streams_.count(device) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

// Queues the header and schedules its completion for the virtual time at which its last sample
// ends. The samples are copied for the record at once, but the header itself is used again by the
// completion or by Reset, so it must stay alive until it is given back.
MMRESULT SimWaveDevice::Write(HWAVEOUT device, WAVEHDR* header) {
  auto it = streams_.find(device);
  if (it == streams_.end()) return MMSYSERR_INVALHANDLE;
  Stream& stream = it->second;
  // Buffers are told apart by their header's address, so one header may stand in the queue only
  // once.
  if (std::find(stream.queued.begin(), stream.queued.end(), header) != stream.queued.end()) return WAVERR_STILLPLAYING;
  header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
  const int64_t now = sim_.NowMs();
  // An empty queue decides that a new Playback begins. With a latency of 50, a 200 ms buffer
  // written at 1000 starts at 1050 and ends at 1250; a 300 ms buffer written at 1100 joins the
  // same Playback and ends at 1550. Written after 1250 has been handled, it would be a second
  // Playback.
  if (stream.queued.empty()) {
    // A new sound: nothing of this stream is playing.
    Playback p{stream.file,   now + startLatencyMs, -1, false, {}, stream.format, true,
               stream.volume, readiness_.Ready(now)};
    p.heard = !heard || heard(stream.file);
    playbacks_.push_back(std::move(p));
    stream.playback = playbacks_.size() - 1;
    stream.queuedEndMs = now + startLatencyMs;
    sim_.AddEntry(SimBackend::EntryKind::PlayStart, stream.file);
  }
  Playback& playback = playbacks_[stream.playback];
  // Room left under kKeptSampleBytes. The inner min keeps the unsigned subtraction from wrapping,
  // and a full record gives 0, so nothing more is copied while the duration still counts in full.
  const size_t keep =
      std::min<size_t>(header->dwBufferLength, kKeptSampleBytes - std::min(kKeptSampleBytes, playback.samples.size()));
  playback.samples.insert(playback.samples.end(), header->lpData, header->lpData + keep);
  stream.queued.push_back(header);
  stream.queuedEndMs += DurationMs(stream.format, header->dwBufferLength);
  const bool played = playback.heard;
  const uint64_t generation = stream.generation;
  // The completion captures the handle and looks the stream up again, because the stream may have
  // been closed by then. The generation matters when a header is written again after a Reset:
  // without it the old event would find that header at the front and end it too early.
  sim_.Schedule(stream.queuedEndMs, [this, device, header, generation, played] {
    auto s = streams_.find(device);
    if (s == streams_.end() || s->second.generation != generation || s->second.queued.empty() ||
        s->second.queued.front() != header)
      return;
    s->second.queued.pop_front();
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE | (played ? 0 : WHDR_NOTPLAYED);
    // Only the last buffer ends the Playback; between the pieces of a streamed sound the queue is
    // not empty and endMs stays -1.
    if (s->second.queued.empty()) {
      playbacks_[s->second.playback].endMs = sim_.NowMs();
      sim_.AddEntry(SimBackend::EntryKind::PlayEnd, playbacks_[s->second.playback].file);
    }
    PostMessage(s->second.notify, MM_WOM_DONE, reinterpret_cast<WPARAM>(device), reinterpret_cast<LPARAM>(header));
  });
  return MMSYSERR_NOERROR;
}

MMRESULT SimWaveDevice::Unprepare(HWAVEOUT device, WAVEHDR* header) {
  auto it = streams_.find(device);
  if (it == streams_.end()) return MMSYSERR_INVALHANDLE;
  const auto& queued = it->second.queued;
  if (std::find(queued.begin(), queued.end(), header) != queued.end()) return WAVERR_STILLPLAYING;
  return MMSYSERR_NOERROR;
}

// Gives the queued buffers back by their flags alone, without posting MM_WOM_DONE. Their
// completion events stay scheduled, and the raised generation makes them do nothing when they run.
MMRESULT SimWaveDevice::Reset(HWAVEOUT device) {
  auto it = streams_.find(device);
  if (it == streams_.end()) return MMSYSERR_INVALHANDLE;
  Stream& stream = it->second;
  ++stream.generation;
  if (!stream.queued.empty()) {
    for (WAVEHDR* header : stream.queued) header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    stream.queued.clear();
    Playback& p = playbacks_[stream.playback];
    p.endMs = sim_.NowMs();
    p.stopped = true;
    sim_.AddEntry(SimBackend::EntryKind::PlayEnd, p.file, "stopped");
  }
  return MMSYSERR_NOERROR;
}

// A stream with queued buffers is refused, so a sound under way has to be ended with Reset first.
MMRESULT SimWaveDevice::Close(HWAVEOUT device) {
  auto it = streams_.find(device);
  if (it == streams_.end()) return MMSYSERR_INVALHANDLE;
  if (!it->second.queued.empty()) return WAVERR_STILLPLAYING;
  streams_.erase(it);
  return MMSYSERR_NOERROR;
}

void SimWaveDevice::Ready(bool likely) {
  readiness_.Likely(likely, sim_.NowMs());
  readyCalls_.push_back(ReadyCall{sim_.NowMs(), false, likely, 0});
}

void SimWaveDevice::ReadyAhead(int64_t inMs) {
  readiness_.DueIn(inMs, sim_.NowMs());
  readyCalls_.push_back(ReadyCall{sim_.NowMs(), true, false, inMs});
}

// Streams hold indexes into playbacks_, so no stream may have buffers queued here. The copy of
// readiness_ is the state from which ReadyPeriods replays the calls that follow.
void SimWaveDevice::ClearPlaybacks() {
  playbacks_.clear();
  readyCalls_.clear();
  readyBase_ = readiness_;
  readyBaseMs_ = sim_.NowMs();
}

// Replays the logged calls on a copy of the base state and notes each change of Ready. With
// Ready(true) at 1000 and Ready(false) at 5000, the hold until 31000 is cut to 8000, which gives
// the period 1000 to 8000.
std::vector<SimWaveDevice::ReadyPeriod> SimWaveDevice::ReadyPeriods(int64_t untilMs) const {
  std::vector<ReadyPeriod> periods;
  WaveReadiness replay = readyBase_;
  bool ready = false;
  int64_t at = readyBaseMs_;
  auto look = [&](int64_t ms) {
    const bool now = replay.Ready(ms);
    if (now && !ready) periods.push_back(ReadyPeriod{ms, -1});
    if (!now && ready) periods.back().untilMs = ms;
    ready = now;
  };
  look(at);
  // Visits every time at which readiness may change by itself, up to ms. NextChange returns only
  // times later than the one given, so the loop ends.
  auto advanceTo = [&](int64_t ms) {
    for (int64_t next = replay.NextChange(at); next >= 0 && next <= ms; next = replay.NextChange(at)) {
      at = next;
      look(at);
    }
    at = ms;
  };
  for (const ReadyCall& call : readyCalls_) {
    if (call.ms > untilMs) break;
    // Changes before the call must be seen with the state as it was then, since the call may move
    // or replace the times they depend on.
    advanceTo(call.ms);
    if (call.ahead) replay.DueIn(call.inMs, call.ms);
    else replay.Likely(call.likely, call.ms);
    look(call.ms);
  }
  advanceTo(untilMs);
  return periods;
}

// ---------------------------------------------------------------------------
// Back end
// ---------------------------------------------------------------------------
SimBackend::SimBackend() : device_(*this) {}

SimBackend::~SimBackend() {
  // Another back end installed in the meantime is left in place, and the platform is not reset
  // under it.
  if (CurrentBackendOrNull() == this) {
    ResetPlatform();
    InstallBackend(nullptr);
  }
}

// Call this before scripting the user: it drops scheduled events, and AtClock and StopAtClock
// compute from the start time set here. The stop time itself is kept from before.
void SimBackend::Start(int year, int month, int day, int hour, int minute, int second) {
  InstallBackend(this);
  ResetPlatform();
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // timegm reads the fields without a time zone, so the zone of the machine running the test has
  // no effect.
  startEpochMs_ = static_cast<int64_t>(timegm(&t)) * 1000;
  nowMs_ = 0;
  wakeups_ = 0;
  wallOffsetMs_ = 0;
  utcOffsetMs_ = 0;
  stopped_ = false;
  stopRounds_ = 0;
  events_ = {};
  record_.clear();
  // Comes after nowMs_ is set to 0, because it takes the current time as the start of the
  // readiness record.
  device_.ClearPlaybacks();
}

// Counts from the current wall clock and wraps past midnight: at 23:50:00, a target of 00:10:00
// gives -85200 s, plus a day 1200 s. The time showing now gives nowMs_ itself. A later clock shift
// does not move a result already used for scheduling.
int64_t SimBackend::MsAtClock(int hour, int minute, int second) const {
  int64_t wall = startEpochMs_ + wallOffsetMs_ + nowMs_;
  int64_t dayMs = 86'400'000;
  int64_t sinceMidnight = ((wall % dayMs) + dayMs) % dayMs;
  int64_t target = (static_cast<int64_t>(hour) * 3600 + minute * 60 + second) * 1000;
  int64_t delta = target - sinceMidnight;
  if (delta < 0) delta += dayMs;
  return nowMs_ + delta;
}

void SimBackend::ShiftWallClock(int64_t ms) {
  wallOffsetMs_ += ms;
  WallClockChanged();
}

// Both offsets move together, so local time minus the UTC offset, which is UTC, stays the same.
void SimBackend::ChangeUtcOffset(int64_t ms, ChangeNotice notice) {
  wallOffsetMs_ += ms;
  utcOffsetMs_ += ms;
  if (notice == ChangeNotice::Told) WallClockChanged();
}

// The result is in virtual ms and always lies ahead: 25 s into a minute it is 35 s away, and
// exactly on a minute a full 60 s.
int64_t SimBackend::NextMinuteMs() {
  const int64_t minuteMs = 60'000;
  const int64_t intoMinute = ((LocalWallMs() % minuteMs) + minuteMs) % minuteMs;
  return nowMs_ + (minuteMs - intoMinute);
}

void SimBackend::ReadClock(ClockReading* out) { ReadClockAhead(0, out); }

// The simulated zone changes its offset only when a test says so: ahead at today's.
void SimBackend::ReadClockAhead(int64_t aheadMs, ClockReading* out) {
  int64_t wallMs = LocalWallMs() + aheadMs;
  // Rounds down before 1970 as well: -1 ms becomes second -1, where plain division would give 0.
  // The value is already local time, hence gmtime_r below.
  std::time_t seconds = static_cast<std::time_t>(wallMs >= 0 ? wallMs / 1000 : (wallMs - 999) / 1000);
  std::tm t{};
  gmtime_r(&seconds, &t);
  SetClockReading(t, out);
  out->utcOffset = static_cast<int16_t>(utcOffsetMs_ / 60'000);
}

void SimBackend::At(int64_t ms, std::function<void()> action) { Schedule(ms, std::move(action)); }

void SimBackend::Schedule(int64_t ms, std::function<void()> action) {
  // A time already past becomes now, and seq_ keeps events of the same time in the order they were
  // scheduled.
  events_.push(Event{ms < nowMs_ ? nowMs_ : ms, seq_++, std::move(action)});
}

// Virtual time moves only here: it jumps to the earlier of the deadline (negative for none) and
// the first event, then runs what is due. Once the run has stopped, each call only takes another
// closing step and scheduled events no longer run.
void SimBackend::WaitForEvents(int64_t deadlineMs) {
  if (stopped_) {
    StopRun();
    return;
  }
  int64_t target = deadlineMs;
  if (!events_.empty() && (target < 0 || events_.top().ms < target)) target = events_.top().ms;
  // Nothing left to wait for, or only something after the stop time: with a stop at 60000, a
  // deadline of 70000 ends the run at 60000. An event due exactly at the stop time still runs.
  if (target < 0 || target > stopMs_) {
    nowMs_ = target < 0 ? stopMs_ : (stopMs_ > nowMs_ ? stopMs_ : nowMs_);
    stopped_ = true;
    StopRun();
    return;
  }
  if (target > nowMs_) {
    nowMs_ = target;
    ++wakeups_;
  }
  // The event is copied and removed before it runs, because its action may schedule others and so
  // rearrange the queue. Those due now run in this same loop.
  while (!events_.empty() && events_.top().ms <= nowMs_) {
    Event e = events_.top();
    events_.pop();
    e.action();
  }
}

// Ends the run: the user closes what is open and then the main window; should the
// program still go on, the platform ends its message loop.
void SimBackend::StopRun() {
  ++stopRounds_;
  for (MessageBoxState* box : OpenMessageBoxes()) CloseMessageBox(box);
  if (FileDialogState* dialog = OpenFileDialog()) FinishFileDialog(dialog, false, "");
  HWND main = MainWindow();
  // The first round asks the main window to close, the next two leave the program time to finish,
  // and from the fourth on the loop is told to quit.
  if (stopRounds_ == 1 && main) {
    PostMessage(main, WM_CLOSE, 0, 0);
  } else if (stopRounds_ > 3) {
    PostQuitMessage(0);
  }
}

// Searches direct children only. The scripted actions below do nothing when it returns null, so a
// wrong id passes silently.
HWND SimBackend::Control(int controlId, HWND topLevel) {
  HWND top = topLevel ? topLevel : ActiveWindow();
  if (!top) return nullptr;
  for (HWND c : top->children)
    if (c->id == controlId) return c;
  return nullptr;
}

void SimBackend::Click(int controlId) {
  if (HWND c = Control(controlId)) InputClick(c);
}

void SimBackend::Point(int controlId, bool over) {
  if (HWND c = Control(controlId)) InputPointer(c, over);
}

void SimBackend::KeyboardFocus(int controlId, bool has) {
  if (HWND c = Control(controlId)) InputKeyboardFocus(c, has);
}

void SimBackend::Type(int controlId, const std::string& text) {
  if (HWND c = Control(controlId)) InputEditText(c, text);
}

void SimBackend::Key(UINT key, unsigned modifiers) {
  if (HWND top = ActiveWindow()) InputKey(top, key, modifiers);
}

void SimBackend::SystemCommand(UINT id) {
  if (HWND main = MainWindow()) InputSystemCommand(main, id);
}

void SimBackend::CloseMainWindow() {
  if (HWND main = MainWindow()) InputClose(main);
}

void SimBackend::CloseTopMessageBox() {
  if (!OpenMessageBoxes().empty()) CloseMessageBox(OpenMessageBoxes().back());
}

void SimBackend::AddEntry(EntryKind kind, std::string text, std::string extra, HWND window, UINT type) {
  record_.push_back(Entry{nowMs_, kind, std::move(text), std::move(extra), window, type});
}

void SimBackend::WindowChanged(HWND window, WindowChange change) {
  // Only top-level windows are recorded; text set in a control is not.
  if (change == WindowChange::Text && !window->parent) AddEntry(EntryKind::WindowText, window->text, {}, window);
}

void SimBackend::DialogShown(HWND dialog) {
  AddEntry(EntryKind::DialogShown, dialog->dialogTemplate ? dialog->dialogTemplate->name : "", {}, dialog);
}

void SimBackend::MessageBoxOpened(MessageBoxState* box) {
  AddEntry(EntryKind::MessageBox, box->text, box->caption, box->owner, box->type);
  if (messageBoxCloseMs < 0) return;
  // The box may have been closed before this runs, so its pointer is only compared with the open
  // boxes until it is found among them.
  Schedule(nowMs_ + messageBoxCloseMs, [box] {
    for (MessageBoxState* open : OpenMessageBoxes())
      if (open == box) CloseMessageBox(box);
  });
}

// The answer is taken from the list and recorded as the dialog opens, but given only after
// fileDialogMs, and only if this dialog is still the open one.
void SimBackend::FileDialogOpened(FileDialogState* dialog) {
  std::string choice;
  if (!fileChoices.empty()) {
    choice = fileChoices.front();
    fileChoices.erase(fileChoices.begin());
  }
  AddEntry(EntryKind::FileDialog, choice, dialog->request->lpstrTitle ? dialog->request->lpstrTitle : "");
  Schedule(nowMs_ + fileDialogMs, [dialog, choice] {
    if (OpenFileDialog() == dialog) FinishFileDialog(dialog, !choice.empty(), choice);
  });
}

void SimBackend::ProfileWritten(const char* file, const char* section, const char* key, const char* value) {
  AddEntry(EntryKind::ProfileWrite, std::string(section) + "/" + key + "=" + value, file);
}

std::vector<SimBackend::Entry> SimBackend::Entries(EntryKind kind) const {
  std::vector<Entry> out;
  for (const Entry& e : record_)
    if (e.kind == kind) out.push_back(e);
  return out;
}

std::vector<std::string> SimBackend::Captions() const {
  std::vector<std::string> out;
  HWND main = MainWindow();
  // With no main window, as after it has closed, the texts of all recorded top-level windows are
  // returned.
  for (const Entry& e : record_)
    if (e.kind == EntryKind::WindowText && (!main || e.window == main)) out.push_back(e.text);
  return out;
}

// One name for each Playback, so a sound made without a file appears as an empty string.
std::vector<std::string> SimBackend::PlayedFiles() const {
  std::vector<std::string> out;
  for (const auto& p : device_.Playbacks()) {
    size_t slash = p.file.rfind('/');
    out.push_back(slash == std::string::npos ? p.file : p.file.substr(slash + 1));
  }
  return out;
}
