// Plays wave buffers on a PulseAudio server: the connection, the streams, and the
// completion of each buffer.
//
// Locking: every public call holds the threaded main loop's lock for its whole run;
// every callback runs on the main loop's thread with that lock held. So the state
// below is touched by one thread at a time. Waits (for the connection or for a
// stream to get ready) release the lock inside pa_threaded_mainloop_wait and are
// bounded by a timer event.
//
// Positions: a stream's bytes are counted from its creation. A sound's end is the
// byte position after its last sample; it has been read by the server once the
// stream's read index has passed it. Because a stream is created with a small
// pre-buffer, the server never moves the read index past the write index (an
// underrun pauses the stream), so these counts stay in step with the server's, also
// across the pauses of a kept stream (played out before it is corked).
//
// Timing: the stream's timing is not updated automatically (that would wake the
// thread many times a minute even for a kept, corked stream); it is asked for after
// each write, at the lead timer and on an underrun, that is only while sounds are
// queued.
#include "platform/desktop/pulse/pulse_wave_device.h"

#include <sys/stat.h>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr pa_usec_t kUsecPerMs = 1000;

// Handles are numbers that are never reused, so that a late notice about a closed
// handle can never be taken for a newer one.
std::atomic<uintptr_t> nextHandleNumber{0x10};

bool SampleSpecOf(const PCMWAVEFORMAT& format, pa_sample_spec* sampleFormat) {
  if (format.wf.wFormatTag != WAVE_FORMAT_PCM) return false;
  switch (format.wBitsPerSample) {
    case 8: sampleFormat->format = PA_SAMPLE_U8; break;
    case 16: sampleFormat->format = PA_SAMPLE_S16LE; break;
    case 24: sampleFormat->format = PA_SAMPLE_S24LE; break;
    case 32: sampleFormat->format = PA_SAMPLE_S32LE; break;
    default: return false;
  }
  if (format.wf.nChannels < 1 || format.wf.nChannels > PA_CHANNELS_MAX) return false;
  sampleFormat->channels = static_cast<uint8_t>(format.wf.nChannels);
  sampleFormat->rate = format.wf.nSamplesPerSec;
  return pa_sample_spec_valid(sampleFormat) != 0;
}

pa_usec_t MsToUsec(int ms) { return static_cast<pa_usec_t>(ms > 0 ? ms : 0) * kUsecPerMs; }

bool IsPhoneStream(const pa_sink_input_info* info) {
  const char* role = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_MEDIA_ROLE) : nullptr;
  return role && std::strcmp(role, "phone") == 0;
}

}  // namespace

pa_volume_t PulseVolumeFromPercent(unsigned percent) {
  if (percent >= 100) return PA_VOLUME_NORM;
  // A desktop slider's percent is linear in pa_volume_t, whose scale is cubic in the
  // amplitude: 50 % is 0.125 of the amplitude, -18 dB.
  return static_cast<pa_volume_t>(static_cast<uint64_t>(PA_VOLUME_NORM) * percent / 100);
}

namespace {}  // namespace

struct PulseWaveDevice::Impl {
  struct Stream;

  // One opened device handle.
  struct Handle {
    HWAVEOUT id;
    HWND notify;
    pa_sample_spec sampleFormat;
    unsigned volume = 100;     // percent of a volume slider, for the streams it plays on
    Stream* stream = nullptr;  // null after Reset (made again on the next Write) or failure
    bool failed = false;       // the stream failed: further writes are refused
  };

  // One written buffer, from Write until its completion.
  struct Sound {
    WAVEHDR* header;
    uint32_t length;  // bytes played: the buffer cut to whole frames
    uint32_t sent;    // bytes handed to the server so far
    uint64_t end;     // stream position after its last byte
  };

  // One server stream, owned by a handle or, after Close, waiting for the next sound.
  struct Stream {
    Impl* impl = nullptr;
    pa_stream* stream = nullptr;
    pa_sample_spec sampleFormat{};
    unsigned volume = 100;  // percent it was connected with; 100 sets none
    Handle* owner = nullptr;
    std::deque<Sound> sounds;  // in order; only the first ones can be fully sent
    uint64_t queuedEnd = 0;    // position after the last sound written
    // Held corked by the server: a stream is made corked and starts once its first
    // data is there and `startAfter` (the stream before it) has finished; a kept
    // stream is corked again while it waits.
    bool corked = true;
    Stream* startAfter = nullptr;
    bool finalDrain = false;     // draining before it is disconnected
    bool parking = false;        // draining after the grace time, to be kept afterwards
    bool kept = false;           // drained and corked, kept for the next sound
    bool idleDrainSent = false;  // drained after an underrun, until the next Write
    pa_time_event* leadTimer = nullptr;
    pa_time_event* graceTimer = nullptr;
    pa_time_event* watchdog = nullptr;
    pa_time_event* drainTimer = nullptr;  // bounds the final drain
    pa_operation* drainOperation = nullptr;
    pa_operation* timingOperation = nullptr;
  };

  Options options;
  pa_threaded_mainloop* loop = nullptr;
  pa_mainloop_api* api = nullptr;
  pa_context* context = nullptr;
  bool contextSuspect = false;  // a stream stalled: the server may hang; connect afresh
  pa_usec_t retryAfter = 0;     // rtclock time before which no connection is tried
  std::vector<std::unique_ptr<Stream>> streams;
  std::map<HWAVEOUT, std::unique_ptr<Handle>> handles;
  unsigned openVolume = 100;  // for the handles opened next

  // Calls: the indexes of the server's sink inputs whose media.role is "phone", kept
  // up to date by a subscription once the first list has arrived.
  std::set<uint32_t> phoneInputs;
  bool inputsKnown = false;
  bool watchingInputs = false;
  pa_operation* listOperation = nullptr;

  std::string problem;  // why the last connection or sound failed; empty after a success

  // --- Small helpers -------------------------------------------------------

  class Lock {
   public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  Handle* Find(HWAVEOUT id) {
    auto it = handles.find(id);
    return it == handles.end() ? nullptr : it->second.get();
  }

  pa_time_event* NewTimer(pa_usec_t fromNow, pa_time_event_cb_t callback, void* userdata) {
    return pa_context_rttime_new(context, pa_rtclock_now() + fromNow, callback, userdata);
  }
  void RestartTimer(pa_time_event*& timer, pa_usec_t fromNow, pa_time_event_cb_t callback, void* userdata) {
    if (timer) pa_context_rttime_restart(context, timer, pa_rtclock_now() + fromNow);
    else timer = NewTimer(fromNow, callback, userdata);
  }
  void FreeTimer(pa_time_event*& timer) {
    if (timer) api->time_free(timer);
    timer = nullptr;
  }
  static void CancelOperation(pa_operation*& operation) {
    if (operation) {
      pa_operation_cancel(operation);
      pa_operation_unref(operation);
    }
    operation = nullptr;
  }

  // Waits, releasing the lock, until `done()` holds or `ms` have passed. Returns done().
  template <typename Done>
  bool WaitFor(Done done, int ms) {
    struct Expiry {
      pa_threaded_mainloop* loop;
      bool expired = false;
    } expiry{loop};
    pa_time_event* timer = NewTimer(
        MsToUsec(ms),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
          auto* e = static_cast<Expiry*>(userdata);
          e->expired = true;
          pa_threaded_mainloop_signal(e->loop, 0);
        },
        &expiry);
    while (!done() && !expiry.expired) pa_threaded_mainloop_wait(loop);
    FreeTimer(timer);
    return done();
  }

  // --- The connection --------------------------------------------------------

  // The server a connection goes to, as a user can look it up.
  std::string ServerName() const {
    if (!options.server.empty()) return options.server;
    if (const char* fromEnvironment = std::getenv("PULSE_SERVER"); fromEnvironment && *fromEnvironment)
      return std::string(fromEnvironment) + " (from PULSE_SERVER)";
    std::string name = "the session's default server";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
      name += std::string(" (unix:") + runtime + "/pulse/native)";
    return name;
  }

  std::string Unreached() const { return "no sound server was reached; tried " + ServerName(); }

  static void OnContextState(pa_context* c, void* userdata) {
    auto* self = static_cast<Impl*>(userdata);
    // However the connection was begun (at start or on demand), the calls are watched
    // from the moment it is up.
    if (pa_context_get_state(c) == PA_CONTEXT_READY && !self->watchingInputs) self->WatchSinkInputs();
    // The streams of a failed connection fail through their own callbacks.
    pa_threaded_mainloop_signal(self->loop, 0);
  }

  void DropContext() {
    while (!streams.empty()) FailStream(streams.back().get());
    CancelOperation(listOperation);
    phoneInputs.clear();
    inputsKnown = false;
    watchingInputs = false;
    if (context) {
      pa_context_set_subscribe_callback(context, nullptr, nullptr);
      pa_context_set_state_callback(context, nullptr, nullptr);
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    context = nullptr;
    contextSuspect = false;
  }

  // Makes sure the connection is up; tries to make it when the retry time allows. A
  // connection begun earlier (connectAtStart) and still under way is waited for.
  bool EnsureContext() {
    if (context && contextSuspect) DropContext();
    if (context) {
      pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) return true;
      if (PA_CONTEXT_IS_GOOD(state)) return WaitForContext();
      DropContext();  // failed or ended: a context cannot be connected again
    }
    if (pa_rtclock_now() < retryAfter) return false;
    if (!BeginConnecting() && !context) return GiveUpConnecting(Unreached());
    return WaitForContext();
  }

  // Starts connecting to the server without waiting for the answer. A connection that
  // fails at once leaves its context failed, with the reason in pa_context_errno.
  bool BeginConnecting() {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, options.applicationName.c_str());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "hourherald");
    context = pa_context_new_with_proplist(api, options.applicationName.c_str(), properties);
    pa_proplist_free(properties);
    if (!context) return false;
    pa_context_set_state_callback(context, OnContextState, this);
    const char* server = options.server.empty() ? nullptr : options.server.c_str();
    return pa_context_connect(context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  }

  // The file of the server's socket, for an address that is one local socket: the
  // address given, PULSE_SERVER, or the session's server in XDG_RUNTIME_DIR. Empty for
  // other addresses (a network server, a list of servers).
  std::string SocketPath() const {
    std::string address = options.server;
    if (address.empty()) {
      if (const char* fromEnvironment = std::getenv("PULSE_SERVER"); fromEnvironment && *fromEnvironment)
        address = fromEnvironment;
    }
    if (address.empty()) {
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      return runtime && *runtime ? std::string(runtime) + "/pulse/native" : std::string();
    }
    if (address.rfind("unix:", 0) == 0) address.erase(0, 5);
    if (address.empty() || address[0] != '/' || address.find_first_of(" \t") != std::string::npos) return {};
    return address;
  }

  // A server that is there but does not take its new connections fast enough (its
  // queue of them is short) refuses further ones for a moment, and the client library
  // reports that as refused, the same as no server at all. A socket file of that name
  // tells the two apart well enough to try again.
  bool RefusedByAServerThatIsThere() const {
    if (pa_context_errno(context) != PA_ERR_CONNECTIONREFUSED) return false;
    const std::string path = SocketPath();
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
  }

  // Waits for the connection under way. One that is refused while the server's socket
  // is there is tried again after a growing pause, all within the connection time-out.
  bool WaitForContext() {
    const pa_usec_t deadline = pa_rtclock_now() + MsToUsec(options.connectTimeoutMs);
    pa_usec_t pause = MsToUsec(10);
    for (;;) {
      const pa_usec_t now = pa_rtclock_now();
      const int leftMs = now < deadline ? static_cast<int>((deadline - now + kUsecPerMs - 1) / kUsecPerMs) : 0;
      bool settled = WaitFor(
          [this] {
            pa_context_state_t s = pa_context_get_state(context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
          },
          leftMs);
      if (settled && pa_context_get_state(context) == PA_CONTEXT_READY) {
        problem.clear();
        return true;
      }
      if (!settled)
        return GiveUpConnecting("no sound server was reached: " + ServerName() + " did not answer within " +
                                std::to_string(options.connectTimeoutMs) + " ms");
      if (!RefusedByAServerThatIsThere() || pa_rtclock_now() + pause >= deadline) return GiveUpConnecting(Unreached());
      // The failed context still serves the pause's timer; a new one replaces it after.
      WaitFor([] { return false; }, static_cast<int>(pause / kUsecPerMs));
      pause *= 2;
      DropContext();
      // A refusal can come at once, from the call itself: the wait above sees it.
      if (!BeginConnecting() && !context) return GiveUpConnecting(Unreached());
    }
  }

  // --- Calls: sink inputs with the role "phone" --------------------------------

  static void OnSinkInputInfo(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
    auto* self = static_cast<Impl*>(userdata);
    if (eol) return;
    if (IsPhoneStream(info)) self->phoneInputs.insert(info->index);
    else self->phoneInputs.erase(info->index);
  }

  static void OnSinkInputList(pa_context* c, const pa_sink_input_info* info, int eol, void* userdata) {
    auto* self = static_cast<Impl*>(userdata);
    if (!eol) {
      OnSinkInputInfo(c, info, eol, userdata);
      return;
    }
    self->inputsKnown = true;
    if (self->listOperation) pa_operation_unref(self->listOperation);
    self->listOperation = nullptr;
    pa_threaded_mainloop_signal(self->loop, 0);
  }

  static void OnSubscription(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* userdata) {
    auto* self = static_cast<Impl*>(userdata);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
      self->phoneInputs.erase(index);
      return;
    }
    // A new stream, or one whose properties changed: look at its role.
    pa_operation* op = pa_context_get_sink_input_info(c, index, OnSinkInputInfo, self);
    if (op) pa_operation_unref(op);
  }

  // Subscribes to the sink inputs first and then lists them, so that no stream that
  // appears in between is missed.
  void WatchSinkInputs() {
    watchingInputs = true;
    pa_context_set_subscribe_callback(context, OnSubscription, this);
    pa_operation* op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr);
    if (op) pa_operation_unref(op);
    listOperation = pa_context_get_sink_input_info_list(context, OnSinkInputList, this);
  }

  bool GiveUpConnecting(const std::string& why) {
    problem = why;
    DropContext();
    retryAfter = pa_rtclock_now() + MsToUsec(options.retryIntervalMs);
    return false;
  }

  // --- Streams -----------------------------------------------------------------

  static bool SameSpec(const pa_sample_spec& a, const pa_sample_spec& b) {
    return a.format == b.format && a.rate == b.rate && a.channels == b.channels;
  }

  static bool Healthy(const Stream* st) { return st->stream && pa_stream_get_state(st->stream) == PA_STREAM_READY; }

  // A stream for `handle`: the waiting or kept stream of the same format when there
  // is one, else a new stream, which starts only when the previous sound has been heard.
  Stream* StreamFor(Handle* handle) {
    Stream* previous = nullptr;
    for (auto& candidate : streams) {
      Stream* st = candidate.get();
      if (st->owner) continue;
      if (!st->finalDrain && !st->parking && Healthy(st) && SameSpec(st->sampleFormat, handle->sampleFormat) &&
          st->volume == handle->volume) {
        FreeTimer(st->graceTimer);
        st->kept = false;
        st->owner = handle;
        return st;
      }
      previous = st;
    }
    for (auto& candidate : streams)
      if (!candidate->owner && !candidate->finalDrain) BeginFinalDrain(candidate.get());
    // BeginFinalDrain may have ended a stream that was not ready.
    if (previous && std::none_of(streams.begin(), streams.end(),
                                 [previous](const std::unique_ptr<Stream>& s) { return s.get() == previous; }))
      previous = nullptr;
    return NewStream(handle, previous);
  }

  Stream* NewStream(Handle* handle, Stream* previous) {
    pa_channel_map map;
    pa_channel_map_init_extend(&map, handle->sampleFormat.channels, PA_CHANNEL_MAP_WAVEEX);
    pa_stream* s = pa_stream_new(context, "Speech", &handle->sampleFormat, &map);
    if (!s) return nullptr;

    auto owned = std::make_unique<Stream>();
    Stream* st = owned.get();
    st->impl = this;
    st->stream = s;
    st->sampleFormat = handle->sampleFormat;
    st->volume = handle->volume;
    st->owner = handle;
    st->startAfter = previous;
    streams.push_back(std::move(owned));
    pa_stream_set_state_callback(s, OnStreamState, st);
    pa_stream_set_write_callback(s, OnWritable, st);
    pa_stream_set_underflow_callback(s, OnUnderflow, st);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(MsToUsec(options.bufferMs), &handle->sampleFormat));
    // A pre-buffer of one frame: an underrun pauses the stream instead of letting its
    // read index run ahead. The stream is made corked and started only once its first
    // data has been handed over (MaybeStart), so it does not start on its first frame
    // and run dry before the rest has arrived.
    attr.prebuf = static_cast<uint32_t>(pa_frame_size(&handle->sampleFormat));
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    // No automatic timing updates: they would wake the sound thread many times a
    // minute for a kept stream too. Timing is asked for while sounds are queued
    // (RequestTiming).
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                PA_STREAM_START_CORKED);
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
    bool ready = WaitFor(
        [this, st] {
          if (!Contains(st)) return true;  // failed and gone
          pa_stream_state_t state = pa_stream_get_state(st->stream);
          return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        options.connectTimeoutMs);
    if (!Contains(st)) return nullptr;
    if (!ready || !Healthy(st)) {
      // A server that accepts a connection but does not set up a stream in time is
      // not answering; connect afresh next time.
      if (!ready) contextSuspect = true;
      DestroyStream(st);
      return nullptr;
    }
    return st;
  }

  bool Contains(const Stream* st) const {
    return std::any_of(streams.begin(), streams.end(),
                       [st](const std::unique_ptr<Stream>& s) { return s.get() == st; });
  }

  // Starts a corked stream once the stream before it has finished and data of its
  // own has been handed over: the server then holds a whole write, not one frame.
  void MaybeStart(Stream* st) {
    if (!st->corked || st->startAfter || !Healthy(st)) return;
    if (std::none_of(st->sounds.begin(), st->sounds.end(), [](const Sound& s) { return s.sent > 0; })) return;
    SetCorked(st, false);
  }

  void SetCorked(Stream* st, bool corked) {
    st->corked = corked;
    pa_operation* op = pa_stream_cork(st->stream, corked ? 1 : 0, nullptr, nullptr);
    if (op) pa_operation_unref(op);
  }

  // Asks the server where it reads; the answer completes what it has read. One
  // question at a time.
  void RequestTiming(Stream* st) {
    if (st->timingOperation || !Healthy(st)) return;
    st->timingOperation = pa_stream_update_timing_info(
        st->stream,
        [](pa_stream*, int, void* data) {
          auto* stream = static_cast<Stream*>(data);
          pa_operation_unref(stream->timingOperation);
          stream->timingOperation = nullptr;
          stream->impl->CheckCompletion(stream);
        },
        st);
    if (!st->timingOperation) CheckCompletion(st);
  }

  // Disconnects and forgets a stream; its unplayed data is dropped.
  void DestroyStream(Stream* st) {
    FreeTimer(st->leadTimer);
    FreeTimer(st->graceTimer);
    FreeTimer(st->watchdog);
    FreeTimer(st->drainTimer);
    CancelOperation(st->drainOperation);
    CancelOperation(st->timingOperation);
    if (st->stream) {
      pa_stream_set_state_callback(st->stream, nullptr, nullptr);
      pa_stream_set_write_callback(st->stream, nullptr, nullptr);
      pa_stream_set_underflow_callback(st->stream, nullptr, nullptr);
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
                                 [st](const std::unique_ptr<Stream>& s) { return s.get() == st; }),
                  streams.end());
  }

  // The stream can play no more: each of its sounds ends unheard; the owner is told.
  void FailStream(Stream* st) {
    if (!st->sounds.empty() && problem.empty())
      problem = "the connection to the sound server (" + ServerName() + ") was lost during the sound";
    while (!st->sounds.empty()) CompleteFirst(st, Notice::Post, Heard::No);
    if (st->owner) st->owner->failed = true;
    DestroyStream(st);
  }

  static void OnStreamState(pa_stream* s, void* userdata) {
    auto* st = static_cast<Stream*>(userdata);
    Impl* self = st->impl;
    pa_threaded_mainloop_signal(self->loop, 0);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) self->FailStream(st);
  }

  // --- Feeding and completion ----------------------------------------------------

  static void OnWritable(pa_stream*, size_t bytes, void* userdata) {
    auto* st = static_cast<Stream*>(userdata);
    st->impl->Feed(st, bytes);
  }

  // Hands up to `bytes` of the waiting sounds to the server, in order.
  void Feed(Stream* st, size_t bytes) {
    if (!Healthy(st)) return;
    bool progressed = false;
    for (Sound& sound : st->sounds) {
      if (bytes == 0) break;
      if (sound.sent == sound.length) continue;
      size_t chunk = std::min<size_t>(bytes, sound.length - sound.sent);
      // Copied by the library: the program may free the buffer as soon as its
      // completion is posted, which can be before the server has played it.
      if (pa_stream_write(st->stream, sound.header->lpData + sound.sent, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        FailStream(st);
        return;
      }
      sound.sent += static_cast<uint32_t>(chunk);
      bytes -= chunk;
      progressed = true;
    }
    if (progressed) {
      KickWatchdog(st);
      MaybeStart(st);
      RequestTiming(st);
      // The timing at hand may already tell that sounds are done.
      if (Contains(st)) CheckCompletion(st);
    }
  }

  enum class Notice { Post, Silent };

  enum class Heard { Yes, No };

  void CompleteFirst(Stream* st, Notice notice, Heard heard = Heard::Yes) {
    WAVEHDR* header = st->sounds.front().header;
    st->sounds.pop_front();
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE | (heard == Heard::No ? WHDR_NOTPLAYED : 0);
    if (notice == Notice::Post && st->owner)
      PostMessage(st->owner->notify, MM_WOM_DONE, reinterpret_cast<WPARAM>(st->owner->id),
                  reinterpret_cast<LPARAM>(header));
  }

  // Completes every fully sent sound of which at most `leadMs` is left unread by the
  // server, and sets the lead timer for the next one.
  void CheckCompletion(Stream* st) {
    FreeTimer(st->leadTimer);
    while (!st->sounds.empty()) {
      const Sound& first = st->sounds.front();
      if (first.sent < first.length) break;  // more of it to hand over first
      pa_usec_t wait = 0;
      if (!Unread(st, first.end, &wait)) {
        st->leadTimer = NewTimer(wait, OnLeadTimer, st);
        break;
      }
      CompleteFirst(st, Notice::Post);
    }
    if (st->sounds.empty()) FreeTimer(st->watchdog);
  }

  // True when at most the lead of the data before `end` is still unread by the
  // server; otherwise false with the time to look again.
  bool Unread(Stream* st, uint64_t end, pa_usec_t* wait) {
    const pa_timing_info* timing = pa_stream_get_timing_info(st->stream);
    pa_usec_t played = 0;
    if (!timing || pa_stream_get_time(st->stream, &played) < 0) {
      *wait = 5 * kUsecPerMs;  // no timing yet; it comes with the first update
      return false;
    }
    if (timing->read_index >= 0 && static_cast<uint64_t>(timing->read_index) >= end) return true;
    // The interpolated playing position plus the sink's buffer is where the server
    // reads now.
    pa_usec_t read = played + timing->sink_usec;
    pa_usec_t endTime = pa_bytes_to_usec(end, &st->sampleFormat);
    pa_usec_t left = endTime > read ? endTime - read : 0;
    pa_usec_t lead = MsToUsec(options.leadMs);
    if (left <= lead) return true;
    *wait = std::max<pa_usec_t>(left - lead, kUsecPerMs);
    return false;
  }

  // Time to look again: with fresh timing, as the stream's timing is not updated
  // on its own.
  static void OnLeadTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* st = static_cast<Stream*>(userdata);
    st->impl->FreeTimer(st->leadTimer);
    st->impl->RequestTiming(st);
  }

  // The server ran out of data: ask for fresh timing and complete what it read.
  static void OnUnderflow(pa_stream*, void* userdata) {
    auto* st = static_cast<Stream*>(userdata);
    Impl* self = st->impl;
    if (!Healthy(st)) return;
    // A server that mixes in fixed quanta (PipeWire) keeps the last part of a
    // quantum until more data comes; when no more is coming, a drain plays it.
    if (!st->idleDrainSent &&
        std::all_of(st->sounds.begin(), st->sounds.end(), [](const Sound& s) { return s.sent == s.length; })) {
      st->idleDrainSent = true;
      pa_operation* op = pa_stream_drain(st->stream, nullptr, nullptr);
      if (op) pa_operation_unref(op);
    }
    self->RequestTiming(st);
  }

  // A stream with sounds that makes no progress for `stallMs` has failed.
  void KickWatchdog(Stream* st) {
    RestartTimer(st->watchdog, MsToUsec(options.bufferMs + options.stallMs), OnWatchdog, st);
  }

  static void OnWatchdog(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* st = static_cast<Stream*>(userdata);
    Impl* self = st->impl;
    self->FreeTimer(st->watchdog);
    if (st->sounds.empty()) return;
    self->contextSuspect = true;
    self->problem = "the sound server (" + self->ServerName() + ") took no samples for " +
                    std::to_string(self->options.stallMs) + " ms: its output is suspended, or it does not answer";
    self->FailStream(st);
  }

  // --- Closing -------------------------------------------------------------------

  static void OnGraceOver(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* st = static_cast<Stream*>(userdata);
    st->impl->FreeTimer(st->graceTimer);
    st->impl->BeginParking(st);
  }

  // After the grace time: plays out what the stream still holds, then corks it and
  // keeps it for the next sound. A corked stream asks nothing of the server, so the
  // sink may suspend and the sound thread sleeps; the next sound needs no new stream
  // that the server would first have to set up and link.
  void BeginParking(Stream* st) {
    if (!options.keepStream || !Healthy(st) || st->startAfter) {
      BeginFinalDrain(st);
      return;
    }
    if (st->corked) {  // never started: nothing to play out
      st->kept = true;
      return;
    }
    st->parking = true;
    st->drainOperation = pa_stream_drain(
        st->stream,
        [](pa_stream*, int success, void* data) {
          auto* stream = static_cast<Stream*>(data);
          Impl* self = stream->impl;
          pa_operation_unref(stream->drainOperation);
          stream->drainOperation = nullptr;
          self->FreeTimer(stream->drainTimer);
          stream->parking = false;
          if (!success || !Healthy(stream)) {
            self->DestroyStream(stream);
            return;
          }
          self->SetCorked(stream, true);
          stream->kept = true;
        },
        st);
    if (!st->drainOperation) {
      DestroyStream(st);
      return;
    }
    EndIfDrainNeverComes(st);
  }

  // Plays out what the stream still holds, then disconnects it.
  void BeginFinalDrain(Stream* st) {
    FreeTimer(st->graceTimer);
    FreeTimer(st->drainTimer);
    CancelOperation(st->drainOperation);  // a drain for keeping it: the one below replaces it
    st->parking = false;
    st->kept = false;
    st->finalDrain = true;
    if (!Healthy(st) || st->corked) {
      DestroyStream(st);
      return;
    }
    st->drainOperation = pa_stream_drain(
        st->stream,
        [](pa_stream*, int, void* data) {
          auto* stream = static_cast<Stream*>(data);
          pa_operation_unref(stream->drainOperation);
          stream->drainOperation = nullptr;
          stream->impl->DestroyStream(stream);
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
  void EndIfDrainNeverComes(Stream* st) {
    st->drainTimer = NewTimer(
        MsToUsec(2 * options.bufferMs + options.stallMs),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
          auto* stream = static_cast<Stream*>(data);
          stream->impl->DestroyStream(stream);
        },
        st);
  }
};

PulseWaveDevice::PulseWaveDevice() : PulseWaveDevice(Options{}) {}

PulseWaveDevice::PulseWaveDevice(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->loop = pa_threaded_mainloop_new();
  if (impl_->loop) {
    pa_threaded_mainloop_set_name(impl_->loop, "hh-sound");
    impl_->api = pa_threaded_mainloop_get_api(impl_->loop);
    if (pa_threaded_mainloop_start(impl_->loop) < 0) {
      pa_threaded_mainloop_free(impl_->loop);
      impl_->loop = nullptr;
    }
  }
  if (impl_->loop && impl_->options.connectAtStart) {
    Impl::Lock lock(impl_->loop);
    // A failure here is not remembered: the first sound tries again.
    if (!impl_->BeginConnecting()) impl_->DropContext();
  }
}

PulseWaveDevice::~PulseWaveDevice() {
  Impl& d = *impl_;
  if (!d.loop) return;
  {
    Impl::Lock lock(d.loop);
    // Sounds still queued at the end are dropped; what was already completed is
    // played out (bounded), so the program's last word is heard whole.
    for (auto& st : d.streams) {
      st->owner = nullptr;
      st->sounds.clear();
    }
    d.handles.clear();
    std::vector<Impl::Stream*> waiting;
    for (auto& st : d.streams)
      if (!st->finalDrain) waiting.push_back(st.get());
    for (Impl::Stream* st : waiting)
      if (d.Contains(st)) d.BeginFinalDrain(st);
    if (d.context) d.WaitFor([&d] { return d.streams.empty(); }, 4 * d.options.bufferMs + 200);
    d.DropContext();
  }
  pa_threaded_mainloop_stop(d.loop);
  pa_threaded_mainloop_free(d.loop);
}

MMRESULT PulseWaveDevice::Query(const PCMWAVEFORMAT& format) {
  // The server converts every valid sample format, so the format alone decides; a
  // missing server is the open's failure, not the format's.
  pa_sample_spec sampleFormat;
  return SampleSpecOf(format, &sampleFormat) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

MMRESULT PulseWaveDevice::Open(HWAVEOUT* out, const PCMWAVEFORMAT& format, HWND notify) {
  if (!out) return MMSYSERR_INVALPARAM;
  pa_sample_spec sampleFormat;
  if (!SampleSpecOf(format, &sampleFormat)) return WAVERR_BADFORMAT;
  if (!impl_->loop) return MMSYSERR_NODRIVER;
  Impl& d = *impl_;
  Impl::Lock lock(d.loop);
  if (!d.EnsureContext()) return MMSYSERR_NODRIVER;
  auto handle = std::make_unique<Impl::Handle>();
  handle->id = reinterpret_cast<HWAVEOUT>(nextHandleNumber.fetch_add(1));
  handle->notify = notify;
  handle->sampleFormat = sampleFormat;
  handle->volume = d.openVolume;
  Impl::Handle* h = handle.get();
  d.handles.emplace(h->id, std::move(handle));
  h->stream = d.StreamFor(h);
  if (!h->stream) {
    d.handles.erase(h->id);
    if (d.problem.empty()) d.problem = "the sound server (" + d.ServerName() + ") set up no stream in time";
    return MMSYSERR_ERROR;
  }
  d.problem.clear();
  *out = h->id;
  return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveDevice::Prepare(HWAVEOUT device, WAVEHDR* header) {
  if (!impl_->loop) return MMSYSERR_INVALHANDLE;
  Impl::Lock lock(impl_->loop);
  if (!impl_->Find(device)) return MMSYSERR_INVALHANDLE;
  if (!header || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveDevice::Write(HWAVEOUT device, WAVEHDR* header) {
  if (!impl_->loop) return MMSYSERR_INVALHANDLE;
  Impl& d = *impl_;
  Impl::Lock lock(d.loop);
  Impl::Handle* h = d.Find(device);
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!header || !header->lpData) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  if (h->failed) return MMSYSERR_NODRIVER;
  if (!h->stream) {  // after a Reset
    if (!d.EnsureContext()) return MMSYSERR_NODRIVER;
    h->stream = d.StreamFor(h);
    if (!h->stream) return MMSYSERR_ERROR;
  }
  Impl::Stream* st = h->stream;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  size_t frame = pa_frame_size(&st->sampleFormat);
  auto length = static_cast<uint32_t>(header->dwBufferLength - header->dwBufferLength % frame);
  st->queuedEnd += length;
  st->sounds.push_back(Impl::Sound{header, length, 0, st->queuedEnd});
  st->idleDrainSent = false;
  d.KickWatchdog(st);
  size_t writable = pa_stream_writable_size(st->stream);
  if (writable == static_cast<size_t>(-1)) writable = 0;
  // A stream that has not started yet (new, or kept and corked) is given more than
  // it asks for: a server that mixes in fixed quanta takes one right after the start
  // and another soon after, and a start with only the target latency in hand can run
  // dry before the next request is answered.
  if (st->corked) writable = std::max(writable, pa_usec_to_bytes(MsToUsec(2 * d.options.bufferMs), &st->sampleFormat));
  d.Feed(st, writable);
  if (length == 0 && d.Contains(st)) d.CheckCompletion(st);  // nothing to play: done at once
  return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveDevice::Unprepare(HWAVEOUT device, WAVEHDR* header) {
  if (!impl_->loop) return MMSYSERR_INVALHANDLE;
  Impl::Lock lock(impl_->loop);
  if (!impl_->Find(device)) return MMSYSERR_INVALHANDLE;
  if (!header) return MMSYSERR_INVALPARAM;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveDevice::Reset(HWAVEOUT device) {
  if (!impl_->loop) return MMSYSERR_INVALHANDLE;
  Impl& d = *impl_;
  Impl::Lock lock(d.loop);
  Impl::Handle* h = d.Find(device);
  if (!h) return MMSYSERR_INVALHANDLE;
  if (Impl::Stream* st = h->stream) {
    while (!st->sounds.empty()) d.CompleteFirst(st, Impl::Notice::Silent);
    d.DestroyStream(st);
  }
  // What earlier sounds left in waiting streams stops too; a kept stream holds nothing.
  std::vector<Impl::Stream*> idle;
  for (auto& st : d.streams)
    if (!st->owner && !st->kept) idle.push_back(st.get());
  for (Impl::Stream* st : idle) d.DestroyStream(st);
  return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveDevice::Close(HWAVEOUT device) {
  if (!impl_->loop) return MMSYSERR_INVALHANDLE;
  Impl& d = *impl_;
  Impl::Lock lock(d.loop);
  Impl::Handle* h = d.Find(device);
  if (!h) return MMSYSERR_INVALHANDLE;
  if (Impl::Stream* st = h->stream) {
    if (!st->sounds.empty()) return WAVERR_STILLPLAYING;
    st->owner = nullptr;
    h->stream = nullptr;
    // Only the newest closed stream waits for a next sound.
    std::vector<Impl::Stream*> older;
    for (auto& other : d.streams)
      if (other.get() != st && !other->owner && !other->finalDrain) older.push_back(other.get());
    for (Impl::Stream* other : older) d.BeginFinalDrain(other);
    if (Impl::Healthy(st)) st->graceTimer = d.NewTimer(MsToUsec(d.options.graceMs), Impl::OnGraceOver, st);
    else d.DestroyStream(st);
  }
  d.handles.erase(device);
  return MMSYSERR_NOERROR;
}

int PulseWaveDevice::OpenStreams() const {
  if (!impl_->loop) return 0;
  Impl::Lock lock(impl_->loop);
  return static_cast<int>(impl_->handles.size());
}

int PulseWaveDevice::ServerStreams() const {
  if (!impl_->loop) return 0;
  Impl::Lock lock(impl_->loop);
  return static_cast<int>(impl_->streams.size());
}

bool PulseWaveDevice::StreamKept() const {
  if (!impl_->loop) return false;
  Impl::Lock lock(impl_->loop);
  return std::any_of(impl_->streams.begin(), impl_->streams.end(),
                     [](const std::unique_ptr<Impl::Stream>& st) { return st->kept; });
}

std::string PulseWaveDevice::Problem() const {
  if (!impl_->loop) return "the sound library could not start its thread";
  Impl::Lock lock(impl_->loop);
  return impl_->problem;
}

bool PulseWaveDevice::Connected() const {
  if (!impl_->loop) return false;
  Impl::Lock lock(impl_->loop);
  return impl_->context && pa_context_get_state(impl_->context) == PA_CONTEXT_READY;
}

MMRESULT PulseWaveDevice::SetOpenVolume(unsigned percent) {
  if (!impl_->loop) return MMSYSERR_NODRIVER;
  Impl::Lock lock(impl_->loop);
  impl_->openVolume = percent > 100 ? 100 : percent;
  return MMSYSERR_NOERROR;
}

bool PulseWaveDevice::PhoneCallActive() {
  if (!impl_->loop) return false;
  Impl& d = *impl_;
  Impl::Lock lock(d.loop);
  if (!d.EnsureContext()) return false;
  // Right after connecting, the first list is on its way.
  if (!d.inputsKnown) d.WaitFor([&d] { return d.inputsKnown || !d.context; }, d.options.connectTimeoutMs);
  return !d.phoneInputs.empty();
}
