// The wave device's server streams: made, fed, completed, kept between sounds.
#include "platform/desktop/pulse/pulse_stream.h"

#include <algorithm>
#include <string>

namespace {

// How much of the waiting sounds one feed hands over at most, beyond what the server
// asked for: a spoken word whole; a long sound (an alarm file) in pieces of this length.
constexpr int kFeedAheadMs = 1000;

// The server asks for more data each time this much of a stream has been played, and
// each request wakes the sound thread. A word is handed over whole when it is written,
// so the requests matter only for a long sound, which is fed a piece per request.
constexpr int kRequestMs = 1000;

}  // namespace

// A stream for `handle`: the waiting or kept stream of the same format when there
// is one, else a new stream, which starts only when the previous sound has been heard.
PulseStream* PulseStreams::StreamFor(PulseHandle* handle) {
  PulseStream* previous = nullptr;
  for (auto& candidate : streams) {
    PulseStream* st = candidate.get();
    if (st->owner) continue;
    // A stream still being set up (one made ahead for an expected sound) is taken as
    // it is: the sounds written to it go out once it is ready.
    const bool usable = Healthy(st) || st->state == StreamState::kSettingUp;
    if (st->state != StreamState::kFinalDrain && st->state != StreamState::kParking && usable &&
        SameSpec(st->sampleFormat, handle->sampleFormat) && st->volume == handle->volume) {
      connection.FreeTimer(st->graceTimer);
      if (st->state == StreamState::kKept) st->state = StreamState::kCorked;
      if (st->state == StreamState::kReady) {  // running: plays at once
        st->state = StreamState::kPlaying;
        st->fromReady = true;
      }
      st->owner = handle;
      return st;
    }
    previous = st;
  }
  for (auto& candidate : streams)
    if (!candidate->owner && candidate->state != StreamState::kFinalDrain) BeginFinalDrain(candidate.get());
  // BeginFinalDrain may have ended a stream that was not ready.
  if (previous && std::none_of(streams.begin(), streams.end(),
                               [previous](const std::unique_ptr<PulseStream>& s) { return s.get() == previous; }))
    previous = nullptr;
  return NewStream(handle, previous);
}

PulseStream* PulseStreams::NewStream(PulseHandle* handle, PulseStream* previous) {
  pa_channel_map map;
  pa_channel_map_init_extend(&map, handle->sampleFormat.channels, PA_CHANNEL_MAP_WAVEEX);
  pa_stream* s = pa_stream_new(connection.context, "Speech", &handle->sampleFormat, &map);
  if (!s) return nullptr;

  auto owned = std::make_unique<PulseStream>();
  PulseStream* st = owned.get();
  st->set = this;
  st->stream = s;
  st->sampleFormat = handle->sampleFormat;
  st->volume = handle->volume;
  st->owner = handle;
  st->startAfter = previous;
  streams.push_back(std::move(owned));
  pa_stream_set_state_callback(s, OnStreamState, st);
  pa_stream_set_write_callback(s, OnWritable, st);
  pa_stream_set_underflow_callback(s, OnUnderflow, st);
  pa_stream_set_started_callback(s, OnStarted, st);

  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  // With PA_STREAM_ADJUST_LATENCY both PulseAudio and pipewire-pulse give the sink
  // (tlength - 2 minreq) / 2 and the stream's queue the rest: this tlength leaves the
  // sink a quarter of bufferMs, what the server's default minreq (a quarter of
  // tlength) gives for a tlength of bufferMs, so that Reset still silences at once,
  // while the server asks for data only once per kRequestMs played instead of every
  // few milliseconds.
  attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(MsToUsec(kRequestMs), &handle->sampleFormat));
  attr.tlength =
      static_cast<uint32_t>(pa_usec_to_bytes(MsToUsec(2 * kRequestMs + options.bufferMs / 2), &handle->sampleFormat));
  // A pre-buffer of one frame: an underrun pauses the stream instead of letting its
  // read index run ahead. A stream that waits for the one before it is made corked
  // and started only once its first data has been handed over (MaybeStart), so it
  // does not start on its first frame and run dry before the rest has arrived. One
  // that waits for nothing is made running: nothing is written to it before the
  // server has set it up, and then its first word goes out in one write (SetUp), so
  // the server starts it with the word in hand, without a cork and an uncork that
  // each cost a round trip and, on a server that mixes in fixed quanta, a cycle. A
  // stream made ahead of an expected sound is corked too: left running and empty, a
  // server that mixes in fixed quanta (PipeWire) would let its read index run ahead
  // and put silence into the word written later.
  attr.prebuf = static_cast<uint32_t>(pa_frame_size(&handle->sampleFormat));
  attr.fragsize = static_cast<uint32_t>(-1);
  // No automatic timing updates: they would wake the sound thread many times a
  // minute for a kept stream too. Timing is asked for while sounds are queued
  // (RequestTiming).
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                              (previous || handle->ahead ? PA_STREAM_START_CORKED : 0));
  const char* sink = options.sink.empty() ? nullptr : options.sink.c_str();
  // At 100 no volume is given, so the server's own choice (a volume the user set for
  // the program on the desktop) stays in force.
  pa_cvolume volume;
  const pa_cvolume* streamVolume = nullptr;
  if (st->volume < 100) {
    pa_cvolume_set(&volume, handle->sampleFormat.channels, PulseVolumeFromPercent(st->volume));
    streamVolume = &volume;
  }
  if (pa_stream_connect_playback(s, sink, &attr, flags, streamVolume, nullptr) < 0) {
    DestroyStream(st);
    return nullptr;
  }
  // The caller does not wait for the server: the stream takes the sounds written
  // meanwhile, and SetUp hands them over once the server is done.
  st->setUpTimer = connection.NewTimer(MsToUsec(options.connectTimeoutMs), OnSetUpTimeout, st);
  return st;
}

// The server has set the stream up: what was written meanwhile goes out, whole.
void PulseStreams::SetUp(PulseStream* st) {
  connection.FreeTimer(st->setUpTimer);
  st->state = pa_stream_is_corked(st->stream) == 1 ? StreamState::kCorked : StreamState::kPlaying;
  if (st->sounds.empty()) return;
  KickWatchdog(st);
  size_t writable = pa_stream_writable_size(st->stream);
  if (writable == static_cast<size_t>(-1)) writable = 0;
  // As for a stream that has not started (Write): more than the server asks for.
  writable = std::max(writable, pa_usec_to_bytes(MsToUsec(2 * options.bufferMs), &st->sampleFormat));
  Feed(st, writable, Whole::Yes);
  if (Contains(st)) CheckCompletion(st);  // a sound with nothing to play is done at once
}

// A server that accepts a connection but does not set up a stream in time is not
// answering: the stream's sounds end unheard, and the next sound connects afresh.
void PulseStreams::OnSetUpTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* st = static_cast<PulseStream*>(userdata);
  PulseStreams* self = st->set;
  self->connection.FreeTimer(st->setUpTimer);
  self->connection.contextSuspect = true;
  self->connection.problem = "the sound server (" + self->connection.ServerName() + ") set up no stream in time";
  self->FailStream(st);
}

bool PulseStreams::Contains(const PulseStream* st) const {
  return std::any_of(streams.begin(), streams.end(),
                     [st](const std::unique_ptr<PulseStream>& s) { return s.get() == st; });
}

// Starts a corked stream once the stream before it has finished and data of its
// own has been handed over: the server then holds a whole write, not one frame.
void PulseStreams::MaybeStart(PulseStream* st) {
  if (st->state != StreamState::kCorked || st->startAfter || !Healthy(st)) return;
  if (std::none_of(st->sounds.begin(), st->sounds.end(), [](const PulseSound& s) { return s.sent > 0; })) return;
  SetCorked(st, false);
}

// Corks a played-out stream to keep it (kKept), or starts a corked one (kPlaying).
void PulseStreams::SetCorked(PulseStream* st, bool corked) {
  st->state = corked ? StreamState::kKept : StreamState::kPlaying;
  if (!corked) st->timingStale = true;
  pa_operation* op = pa_stream_cork(st->stream, corked ? 1 : 0, nullptr, nullptr);
  if (op) pa_operation_unref(op);
}

// Asks the server where it reads; the answer completes what it has read. One
// question at a time: asked again while an answer is on its way (which may tell of
// the time before a start), the question goes out once more when that answer is in.
void PulseStreams::RequestTiming(PulseStream* st) {
  if (!Healthy(st)) return;
  if (st->timingOperation) {
    st->timingAgain = true;
    return;
  }
  st->timingAgain = false;
  st->timingOperation = pa_stream_update_timing_info(
      st->stream,
      [](pa_stream*, int, void* data) {
        auto* stream = static_cast<PulseStream*>(data);
        PulseStreams* self = stream->set;
        pa_operation_unref(stream->timingOperation);
        stream->timingOperation = nullptr;
        self->NoteOvershoot(stream);
        self->CheckCompletion(stream);
        if (self->Contains(stream) && stream->timingAgain) self->RequestTiming(stream);
      },
      st);
  if (!st->timingOperation) CheckCompletion(st);
}

// A server that mixes in fixed quanta (PipeWire) plays a drained stream's last
// quantum out with silence and moves its read index past the end of the data: a sound
// written next at the write index would lose its first samples, up to a quantum. So a
// played-out stream's timing is looked at, and the next sound is written where the
// server reads (Feed), its position counted from there.
void PulseStreams::NoteOvershoot(PulseStream* st) {
  if (!st->sounds.empty()) return;
  const pa_timing_info* timing = pa_stream_get_timing_info(st->stream);
  if (!timing || timing->read_index_corrupt || timing->write_index_corrupt) return;
  const int64_t ahead = timing->read_index - timing->write_index;
  if (ahead <= 0 || static_cast<uint64_t>(timing->write_index) != st->queuedEnd) return;
  const size_t frame = pa_frame_size(&st->sampleFormat);
  st->skipAhead = static_cast<uint64_t>(ahead) - static_cast<uint64_t>(ahead) % frame;
}

// Disconnects and forgets a stream; its unplayed data is dropped.
void PulseStreams::DestroyStream(PulseStream* st) {
  connection.FreeTimer(st->leadTimer);
  connection.FreeTimer(st->graceTimer);
  connection.FreeTimer(st->watchdog);
  connection.FreeTimer(st->drainTimer);
  connection.FreeTimer(st->setUpTimer);
  PulseConnection::CancelOperation(st->drainOperation);
  PulseConnection::CancelOperation(st->timingOperation);
  if (st->stream) {
    pa_stream_set_state_callback(st->stream, nullptr, nullptr);
    pa_stream_set_write_callback(st->stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(st->stream, nullptr, nullptr);
    pa_stream_set_started_callback(st->stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(st->stream))) pa_stream_disconnect(st->stream);
    pa_stream_unref(st->stream);
    st->stream = nullptr;
  }
  if (st->owner) st->owner->stream = nullptr;
  for (auto& other : streams) {
    if (other->startAfter == st) {
      other->startAfter = nullptr;
      MaybeStart(other.get());
    }
  }
  streams.erase(std::remove_if(streams.begin(), streams.end(),
                               [st](const std::unique_ptr<PulseStream>& s) { return s.get() == st; }),
                streams.end());
}

// The stream can play no more: each of its sounds ends unheard; the owner is told.
void PulseStreams::FailStream(PulseStream* st) {
  if (!st->sounds.empty() && connection.problem.empty())
    connection.problem =
        "the connection to the sound server (" + connection.ServerName() + ") was lost during the sound";
  while (!st->sounds.empty()) CompleteFirst(st, Notice::Post, Heard::No);
  if (st->owner) st->owner->failed = true;
  DestroyStream(st);
}

void PulseStreams::OnStreamState(pa_stream* s, void* userdata) {
  auto* st = static_cast<PulseStream*>(userdata);
  PulseStreams* self = st->set;
  pa_threaded_mainloop_signal(self->connection.loop, 0);
  const pa_stream_state_t state = pa_stream_get_state(s);
  if (!PA_STREAM_IS_GOOD(state)) self->FailStream(st);
  else if (state == PA_STREAM_READY && st->state == StreamState::kSettingUp) self->SetUp(st);
}

// --- Feeding and completion ----------------------------------------------------

void PulseStreams::OnWritable(pa_stream*, size_t bytes, void* userdata) {
  auto* st = static_cast<PulseStream*>(userdata);
  st->set->Feed(st, bytes);
}

// Hands the waiting sounds to the server, in order: at least `bytes`, and a word
// whole. Each write wakes the server and this thread, so a sound goes in as few
// writes as the server's buffer allows (kFeedAheadMs at a time; a longer sound in
// pieces of that length, one per request of the server) instead of one per request.
void PulseStreams::Feed(PulseStream* st, size_t bytes, Whole whole) {
  if (!Healthy(st)) return;
  if (whole == Whole::Yes) {
    size_t unsent = 0;
    for (const PulseSound& sound : st->sounds) unsent += sound.length - sound.sent;
    if (unsent <= pa_usec_to_bytes(MsToUsec(kFeedAheadMs), &st->sampleFormat)) bytes = std::max(bytes, unsent);
  }
  bool progressed = false;
  bool begun = false;  // a sound's first bytes went out
  for (PulseSound& sound : st->sounds) {
    if (bytes == 0) break;
    if (sound.sent == sound.length) continue;
    size_t chunk = std::min<size_t>(bytes, sound.length - sound.sent);
    // Copied by the library: the program may free the buffer as soon as its
    // completion is posted, which can be before the server has played it.
    // The first bytes after a played-out stream go where the server reads (NoteOvershoot).
    const auto seek = static_cast<int64_t>(sound.sent == 0 ? sound.skip : 0);
    if (pa_stream_write(st->stream, sound.header->lpData + sound.sent, chunk, nullptr, seek, PA_SEEK_RELATIVE) < 0) {
      FailStream(st);
      return;
    }
    if (sound.sent == 0 && st->fromReady) {  // the server's "started" notice times its start
      st->fromReady = false;
      st->writtenAt = pa_rtclock_now();
    }
    begun = begun || sound.sent == 0;
    sound.sent += static_cast<uint32_t>(chunk);
    bytes -= chunk;
    progressed = true;
  }
  if (progressed) {
    KickWatchdog(st);
    MaybeStart(st);
    // Where the server reads is asked as a sound begins on a stream that has just
    // started: from then on the library's interpolation tells when each end is near
    // (CheckCompletion), for the words that follow too.
    const bool stale = begun && st->timingStale;
    if (stale) {
      st->timingStale = false;
      RequestTiming(st);
    }
    // The timing at hand may already tell that sounds are done, unless it is stale:
    // the library's interpolation runs on from a start even while the server waits
    // on an empty stream (a ready one), so it would put the sound's end long past.
    // The answer asked for completes what it tells.
    if (!stale && Contains(st)) CheckCompletion(st);
  }
}

void PulseStreams::CompleteFirst(PulseStream* st, Notice notice, Heard heard) {
  WAVEHDR* header = st->sounds.front().header;
  st->sounds.pop_front();
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE | (heard == Heard::No ? WHDR_NOTPLAYED : 0);
  if (notice == Notice::Post && st->owner)
    PostMessage(st->owner->notify, MM_WOM_DONE, reinterpret_cast<WPARAM>(st->owner->id),
                reinterpret_cast<LPARAM>(header));
}

// Completes every fully sent sound of which at most `leadMs` is left unread by the
// server, and sets the lead timer for the next one.
void PulseStreams::CheckCompletion(PulseStream* st, Slack slack) {
  connection.FreeTimer(st->leadTimer);
  while (!st->sounds.empty()) {
    const PulseSound& first = st->sounds.front();
    if (first.sent < first.length) break;  // more of it to hand over first
    pa_usec_t wait = 0;
    if (!Unread(st, first.end, slack, &wait)) {
      st->leadTimer = connection.NewTimer(wait, OnLeadTimer, st);
      break;
    }
    CompleteFirst(st, Notice::Post);
    // The program closes the handle and opens the next word's in a moment: the grace
    // time is set here, on this thread, so that neither call has to wake it.
    if (st->sounds.empty()) connection.RestartTimer(st->graceTimer, MsToUsec(options.graceMs), OnGraceOver, st);
  }
  if (st->sounds.empty()) connection.FreeTimer(st->watchdog);
}

// True when at most the lead of the data before `end` is still unread by the
// server; otherwise false with the time to look again.
bool PulseStreams::Unread(PulseStream* st, uint64_t end, Slack slack, pa_usec_t* wait) {
  const pa_timing_info* timing = pa_stream_get_timing_info(st->stream);
  pa_usec_t played = 0;
  if (!timing || pa_stream_get_time(st->stream, &played) < 0) {
    *wait = 5 * kUsecPerMs;  // no timing yet; it comes with the first update
    return false;
  }
  if (timing->read_index >= 0 && static_cast<uint64_t>(timing->read_index) >= end) return true;
  // The interpolated playing position plus the sink's buffer is where the server
  // reads now. That interpolation never goes back, so after a ready stream waited
  // empty it has run on past where the server reads, which stood still: where the
  // server reads is also reckoned from the answer's read index and the time since,
  // and the earlier of the two is taken.
  const auto answered = static_cast<uint64_t>(std::max<int64_t>(timing->read_index, 0));
  const pa_usec_t fromAnswer = pa_bytes_to_usec(answered, &st->sampleFormat) + pa_timeval_age(&timing->timestamp);
  const pa_usec_t read = std::min(played + timing->sink_usec, fromAnswer);
  pa_usec_t endTime = pa_bytes_to_usec(end, &st->sampleFormat);
  pa_usec_t left = endTime > read ? endTime - read : 0;
  const pa_usec_t lead = MsToUsec(options.leadMs);
  // The lead timer was set by an earlier estimate, which the library's interpolation
  // corrects as the stream plays: one that wakes a little early completes the sound
  // all the same, instead of waking this thread again a few milliseconds later. The
  // next word then has a little more time to arrive; it still joins this one's last
  // sample.
  const pa_usec_t accepted = slack == Slack::OneLead ? 2 * lead : lead;
  if (left <= accepted) return true;
  *wait = std::max<pa_usec_t>(left - lead, kUsecPerMs);
  return false;
}

// Time to look again, by the interpolated timing of the sound's start: asking the
// server again would cost a round trip and two more wake-ups for each sound.
void PulseStreams::OnLeadTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* st = static_cast<PulseStream*>(userdata);
  st->set->connection.FreeTimer(st->leadTimer);
  // A stream that has no timing yet (nothing handed over, or the answer still on
  // its way) asks for it; the answer completes what it tells.
  if (!pa_stream_get_timing_info(st->stream)) st->set->RequestTiming(st);
  else st->set->CheckCompletion(st, Slack::OneLead);
}

// The server ran out of data: ask for fresh timing and complete what it read.
void PulseStreams::OnUnderflow(pa_stream*, void* userdata) {
  auto* st = static_cast<PulseStream*>(userdata);
  PulseStreams* self = st->set;
  if (!Healthy(st)) return;
  // A server that mixes in fixed quanta (PipeWire) keeps the last part of a
  // quantum until more data comes; when no more is coming, a drain plays it.
  if (st->state == StreamState::kPlaying &&
      std::all_of(st->sounds.begin(), st->sounds.end(), [](const PulseSound& s) { return s.sent == s.length; })) {
    st->state = StreamState::kRanDry;
    if (!st->drainOperation)
      st->drainOperation = pa_stream_drain(
          st->stream,
          [](pa_stream*, int, void* data) {
            auto* stream = static_cast<PulseStream*>(data);
            pa_operation_unref(stream->drainOperation);
            stream->drainOperation = nullptr;
            // Where the server reads now, past the data on a server that mixes in
            // quanta; the answer completes what it has read.
            stream->set->RequestTiming(stream);
          },
          st);
  }
  // A drain under way asks for the timing when it is done (a final drain ends the
  // stream): one answer, not two round trips that each wake this thread.
  if (!st->drainOperation) self->RequestTiming(st);
  // The stream is paused until more data comes; where it reads then is asked anew.
  st->timingStale = true;
}

// The server started a stream that waited for data: after a write to a ready stream,
// how long it took is kept for the start lead.
void PulseStreams::OnStarted(pa_stream*, void* userdata) {
  auto* st = static_cast<PulseStream*>(userdata);
  PulseStreams* self = st->set;
  if (st->writtenAt == 0) return;
  const pa_usec_t now = pa_rtclock_now();
  if (now > st->writtenAt) {
    self->startDelays.push_back(now - st->writtenAt);
    if (self->startDelays.size() > kStartDelaysKept) self->startDelays.pop_front();
  }
  st->writtenAt = 0;
}

pa_usec_t PulseStreams::StartLeadUsec() const {
  if (startDelays.empty()) return 0;
  std::vector<pa_usec_t> sorted(startDelays.begin(), startDelays.end());
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(sorted.size() / 2), sorted.end());
  return sorted[sorted.size() / 2];
}

// A stream with sounds that makes no progress for `stallMs` has failed.
void PulseStreams::KickWatchdog(PulseStream* st) {
  connection.RestartTimer(st->watchdog, MsToUsec(options.bufferMs + options.stallMs), OnWatchdog, st);
}

void PulseStreams::OnWatchdog(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* st = static_cast<PulseStream*>(userdata);
  PulseStreams* self = st->set;
  self->connection.FreeTimer(st->watchdog);
  if (st->sounds.empty()) return;
  self->connection.contextSuspect = true;
  self->connection.problem = "the sound server (" + self->connection.ServerName() + ") took no samples for " +
                             std::to_string(self->options.stallMs) +
                             " ms: its output is suspended, or it does not answer";
  self->FailStream(st);
}

// --- Closing -------------------------------------------------------------------

void PulseStreams::StartGrace(PulseStream* st) {
  st->closedAt = pa_rtclock_now();
  if (!st->graceTimer) st->graceTimer = connection.NewTimer(MsToUsec(options.graceMs), OnGraceOver, st);
}

void PulseStreams::OnGraceOver(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* st = static_cast<PulseStream*>(userdata);
  PulseStreams* self = st->set;
  self->connection.FreeTimer(st->graceTimer);
  // Set at the last completion while the handle was still open: its Close, now or
  // later, starts the grace time.
  if (st->owner) return;
  // A handle closed a while after its last completion waits its whole grace time.
  const pa_usec_t end = st->closedAt + MsToUsec(self->options.graceMs);
  const pa_usec_t now = pa_rtclock_now();
  if (end > now + kUsecPerMs) {
    st->graceTimer = self->connection.NewTimer(end - now, OnGraceOver, st);
    return;
  }
  self->BeginParking(st);
}

// After the grace time: plays out what the stream still holds, then corks it and
// keeps it for the next sound. A corked stream asks nothing of the server, so the
// sink may suspend and the sound thread sleeps; the next sound needs no new stream
// that the server would first have to set up and link.
void PulseStreams::BeginParking(PulseStream* st) {
  if (!options.keepStream || !Healthy(st) || st->startAfter) {
    BeginFinalDrain(st);
    return;
  }
  if (ReadyNow() && st->state != StreamState::kReady) {  // a sound is likely soon: left running
    if (st->state == StreamState::kCorked) SetCorked(st, false);
    st->state = StreamState::kReady;
    return;
  }
  if (st->state == StreamState::kCorked) {  // never started: nothing to play out
    st->state = StreamState::kKept;
    return;
  }
  st->state = StreamState::kParking;
  PulseConnection::CancelOperation(st->drainOperation);  // the drain of a stream that ran dry
  st->drainOperation = pa_stream_drain(
      st->stream,
      [](pa_stream*, int success, void* data) {
        auto* stream = static_cast<PulseStream*>(data);
        PulseStreams* self = stream->set;
        pa_operation_unref(stream->drainOperation);
        stream->drainOperation = nullptr;
        self->connection.FreeTimer(stream->drainTimer);
        if (!success || !Healthy(stream)) {
          self->DestroyStream(stream);
          return;
        }
        self->SetCorked(stream, true);
        // Where the server reads now, past the data on a server that mixes in quanta.
        self->RequestTiming(stream);
        // The device became ready while it drained: running again at once.
        self->ApplyReadiness();
      },
      st);
  if (!st->drainOperation) {
    DestroyStream(st);
    return;
  }
  EndIfDrainNeverComes(st);
}

// Plays out what the stream still holds, then disconnects it.
void PulseStreams::BeginFinalDrain(PulseStream* st) {
  connection.FreeTimer(st->graceTimer);
  connection.FreeTimer(st->drainTimer);
  PulseConnection::CancelOperation(st->drainOperation);  // a drain for keeping it: the one below replaces it
  // A corked stream never drains, and a ready one holds nothing to play (a drain of
  // a running, empty stream may not complete until the timeout): both end at once.
  const bool nothingToPlay =
      st->state == StreamState::kCorked || st->state == StreamState::kKept || st->state == StreamState::kReady;
  st->state = StreamState::kFinalDrain;
  if (!Healthy(st) || nothingToPlay) {
    DestroyStream(st);
    return;
  }
  st->drainOperation = pa_stream_drain(
      st->stream,
      [](pa_stream*, int, void* data) {
        auto* stream = static_cast<PulseStream*>(data);
        pa_operation_unref(stream->drainOperation);
        stream->drainOperation = nullptr;
        stream->set->DestroyStream(stream);
      },
      st);
  if (!st->drainOperation) {
    DestroyStream(st);
    return;
  }
  EndIfDrainNeverComes(st);
}

// A drain that never comes (a server that stopped answering) ends the stream all
// the same.
void PulseStreams::EndIfDrainNeverComes(PulseStream* st) {
  st->drainTimer = connection.NewTimer(
      MsToUsec(2 * options.bufferMs + options.stallMs),
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* stream = static_cast<PulseStream*>(data);
        stream->set->DestroyStream(stream);
      },
      st);
}

// --- Readiness -----------------------------------------------------------------

namespace {
int64_t RtclockMs() { return static_cast<int64_t>(pa_rtclock_now() / kUsecPerMs); }
}  // namespace

void PulseStreams::Likely(bool likely) {
  readiness.Likely(likely, RtclockMs());
  ApplyReadiness();
}

void PulseStreams::DueIn(int64_t inMs) {
  readiness.DueIn(inMs, RtclockMs());
  ApplyReadiness();
}

bool PulseStreams::ReadyNow() const { return readiness.Ready(RtclockMs()); }

// Only a waiting stream (no owner, no grace time running) moves: one in use is
// running anyway, and one in its grace time looks at readiness when the grace ends.
// A ready stream asks nothing of the server but keeps it running; a kept one lets it
// sleep.
void PulseStreams::ApplyReadiness() {
  connection.FreeTimer(readyTimer);
  const int64_t now = RtclockMs();
  const bool ready = readiness.Ready(now);
  std::vector<PulseStream*> waiting;
  for (auto& st : streams)
    if (!st->owner && !st->graceTimer) waiting.push_back(st.get());
  for (PulseStream* st : waiting) {
    if (!Contains(st) || !Healthy(st)) continue;
    if (ready && st->state == StreamState::kKept) {
      SetCorked(st, false);
      st->state = StreamState::kReady;
    } else if (!ready && st->state == StreamState::kReady) {
      BeginParking(st);
    }
  }
  const int64_t next = readiness.NextChange(now);
  if (next >= 0 && connection.context)
    readyTimer = connection.NewTimer(
        static_cast<pa_usec_t>(next - now) * kUsecPerMs,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
          static_cast<PulseStreams*>(userdata)->ApplyReadiness();
        },
        this);
}
