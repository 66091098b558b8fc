// The wave device's server streams: making them, feeding them the written buffers,
// completing each buffer, and keeping a stream between sounds.
//
// Locking: as the connection's (pulse_connection.h): every call holds the main loop's
// lock, every callback runs on the loop's thread with it held.
//
// Positions: a stream's bytes are counted from its creation. A sound's end is the
// byte position after its last sample; it has been read by the server once the
// stream's read index has passed it. Because a stream is created with a small
// pre-buffer, the server never moves the read index past the write index (an
// underrun pauses the stream), so these counts stay in step with the server's, also
// across the pauses of a kept stream (played out before it is corked).
//
// Timing: the stream's timing is not updated automatically (that would wake the
// thread many times a minute even for a kept, corked stream); it is asked for when a
// sound begins on a stream that has just started (new, uncorked, or run dry and
// going on) and on an underrun. While the stream plays on, the library's
// interpolation of the last answer tells the lead timer where the server reads, so a
// word that follows another costs no round trip. Each sound is handed over whole (a
// long one in pieces of a second), and the server asks for more only once a second of
// playing: the sound thread wakes a few times per word, not every few milliseconds.
//
// Ownership: PulseStreams owns every stream. A stream belongs to one handle (`owner`)
// while the handle is open, or to nobody once the handle is closed: then it waits
// `graceMs` for the next sound, is kept, or drains and ends. The grace timer is set
// on the sound thread as the last sound completes, just before the program closes
// the handle and opens the next word's, so that the common Close and Open make no
// timer of their own and wake nobody; a handle closed later gets its full grace time.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/desktop/pulse/pulse_connection.h"
#include "platform/wave_readiness.h"

struct PulseStream;
struct PulseStreams;

// One opened device handle.
struct PulseHandle {
  HWAVEOUT id;
  HWND notify;
  pa_sample_spec sampleFormat;
  unsigned volume = 100;          // percent of a volume slider, for the streams it plays on
  PulseStream* stream = nullptr;  // null after Reset (made again on the next Write) or failure
  bool failed = false;            // the stream failed: further writes are refused
  bool ahead = false;             // stands for an expected sound: its stream is made corked
};

// One written buffer, from Write until its completion.
struct PulseSound {
  WAVEHDR* header;
  uint32_t length;  // bytes played: the buffer cut to whole frames
  uint32_t sent;    // bytes handed to the server so far
  uint64_t end;     // stream position after its last byte
  uint64_t skip;    // bytes its first write seeks ahead: where the server reads (NoteOvershoot)
};

// Where a server stream is in its life. A stream is made kSettingUp and ends from
// any state (destroyed: it failed, it was reset, or its final drain is done). The
// other transitions:
//
//   kSettingUp -> kPlaying  the server has set it up and no stream before it is
//                           still playing: it was connected running, and what was
//                           written meanwhile goes out at once, so the server starts
//                           it with its first word in hand
//   kSettingUp -> kCorked   the same while the stream before it still plays, or for
//                           a stream made ahead of an expected sound: it was
//                           connected corked
//   kCorked  -> kPlaying    its first data is handed over and the stream before it
//                           has finished (MaybeStart uncorks it)
//   kCorked  -> kKept       the grace time after Close ends before it ever started
//   kPlaying -> kRanDry     an underrun with every sound sent: drained so that a
//                           server mixing in fixed quanta plays the last one
//   kRanDry  -> kPlaying    the next Write
//   kPlaying, kRanDry -> kParking   the grace time after Close ends (keepStream)
//   kParking -> kKept       its drain is done: corked and kept
//   kKept    -> kCorked     taken up again by a handle of its format and volume
//   kKept    -> kReady      the device became ready (`readiness`): uncorked, empty
//   kCorked, kPlaying, kRanDry -> kReady   the grace time after Close ends while
//                           the device is ready: left running instead of parked
//   kParking -> kReady      its drain is done while the device is ready
//   kReady   -> kPlaying    taken up by a handle: its first sample plays at once
//   kReady   -> kParking    the device cooled down: played out, then corked
//   any but kFinalDrain -> kFinalDrain   replaced by another stream, not to be
//                           kept, or the device ends: played out, then destroyed
//
// Readiness is the device's, not a stream's: PulseStreams owns the one record of it
// and its timer, and moves the one waiting stream between kKept and kReady.
enum class StreamState : uint8_t {
  kSettingUp,   // connected, not yet set up by the server; sounds written wait for it
  kCorked,      // held corked by the server, not started (new, or kept and taken up)
  kPlaying,     // started: plays what it is given
  kRanDry,      // started, everything played, drained after the underrun
  kParking,     // draining after the grace time, to be corked and kept
  kKept,        // drained and corked, kept for the next sound
  kReady,       // kept running (uncorked), waiting for the next sound while one is likely
  kFinalDrain,  // draining before it is disconnected
};

// One server stream, owned by a handle or, after Close, waiting for the next sound.
struct PulseStream {
  PulseStreams* set = nullptr;
  pa_stream* stream = nullptr;
  pa_sample_spec sampleFormat{};
  unsigned volume = 100;  // percent it was connected with; 100 sets none
  PulseHandle* owner = nullptr;
  std::deque<PulseSound> sounds;  // in order; only the first ones can be fully sent
  uint64_t queuedEnd = 0;         // position after the last sound written
  uint64_t skipAhead = 0;         // played out: the server reads this far past queuedEnd
  StreamState state = StreamState::kSettingUp;
  PulseStream* startAfter = nullptr;  // a new stream starts once this one has finished
  pa_time_event* leadTimer = nullptr;
  pa_time_event* graceTimer = nullptr;
  pa_usec_t closedAt = 0;    // rtclock time of its handle's Close
  bool fromReady = false;    // taken up running and empty: its first write's start is timed
  pa_usec_t writtenAt = 0;   // rtclock time of that write, until the server starts it
  bool timingStale = true;   // the last timing answer predates a start or an underrun
  bool timingAgain = false;  // asked again while an answer was on its way: ask once more
  pa_time_event* watchdog = nullptr;
  pa_time_event* drainTimer = nullptr;  // bounds a drain
  pa_time_event* setUpTimer = nullptr;  // bounds the server's setting it up
  pa_operation* drainOperation = nullptr;
  pa_operation* timingOperation = nullptr;
};

inline bool SameSpec(const pa_sample_spec& a, const pa_sample_spec& b) {
  return a.format == b.format && a.rate == b.rate && a.channels == b.channels;
}
inline bool Healthy(const PulseStream* st) { return st->stream && pa_stream_get_state(st->stream) == PA_STREAM_READY; }

struct PulseStreams {
  PulseStreams(PulseConnection& serverConnection, const PulseWaveDevice::Options& deviceOptions)
      : connection(serverConnection), options(deviceOptions) {}

  enum class Notice { Post, Silent };
  enum class Heard { Yes, No };

  // A stream for `handle`: the waiting or kept stream of the same format when there
  // is one, else a new stream, which starts only when the previous sound has been heard.
  // A new stream is returned as soon as it is connected, without waiting for the
  // server to set it up (kSettingUp); one the server does not set up within
  // connectTimeoutMs fails (FailStream), its sounds unheard. Null when the library
  // refuses to make or connect it.
  PulseStream* StreamFor(PulseHandle* handle);
  bool Contains(const PulseStream* st) const;
  // Hands up to `bytes` of the waiting sounds to the server, in order; with
  // Whole::Yes all of them when they come to at most a second (a newly written word).
  enum class Whole { No, Yes };
  void Feed(PulseStream* st, size_t bytes, Whole whole = Whole::No);
  // Completes the first sound: its header is marked done (and not played with
  // Heard::No), and with Notice::Post its owner's window is told.
  void CompleteFirst(PulseStream* st, Notice notice, Heard heard = Heard::Yes);
  // Completes every fully sent sound of which at most `leadMs` is left unread by the
  // server (with Slack::OneLead, as the lead timer looks, twice that), and sets the
  // lead timer for the next one.
  enum class Slack { None, OneLead };
  void CheckCompletion(PulseStream* st, Slack slack = Slack::None);
  // A stream with sounds that makes no progress for `stallMs` has failed.
  void KickWatchdog(PulseStream* st);
  // Plays out what the stream still holds, then disconnects it.
  void BeginFinalDrain(PulseStream* st);
  // Disconnects and forgets a stream; its unplayed data is dropped.
  void DestroyStream(PulseStream* st);
  // The stream can play no more: each of its sounds ends unheard; the owner is told.
  void FailStream(PulseStream* st);
  // With a timing answer of a played-out stream: how far the server reads past its data.
  void NoteOvershoot(PulseStream* st);
  // After the handle's Close: waits `graceMs` for the next sound, then parks the
  // stream (or ends it). The timer may already run from the last completion.
  void StartGrace(PulseStream* st);
  static void OnGraceOver(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata);
  // Readiness (platform/wave_readiness.h): a reason for a sound soon began or ended;
  // a sound is due `inMs` from now. Either moves the waiting stream to kReady or back.
  void Likely(bool likely);
  void DueIn(int64_t inMs);
  // Moves the waiting stream as readiness says now, and times the next change.
  void ApplyReadiness();
  bool ReadyNow() const;
  // The connection is going: its timer goes with it.
  void ForgetReadyTimer() { connection.FreeTimer(readyTimer); }

  PulseConnection& connection;
  const PulseWaveDevice::Options& options;
  std::vector<std::unique_ptr<PulseStream>> streams;
  WaveReadiness readiness;
  pa_time_event* readyTimer = nullptr;
  // How long the server took, at the last few starts on a ready stream, from the
  // write of a sound to starting it (its "started" notice), in rtclock usec, oldest
  // first: the device's start lead is their median (StartLeadUsec).
  std::deque<pa_usec_t> startDelays;
  static constexpr size_t kStartDelaysKept = 9;
  pa_usec_t StartLeadUsec() const;

 private:
  PulseStream* NewStream(PulseHandle* handle, PulseStream* previous);
  void MaybeStart(PulseStream* st);
  void SetCorked(PulseStream* st, bool corked);
  void RequestTiming(PulseStream* st);
  bool Unread(PulseStream* st, uint64_t end, Slack slack, pa_usec_t* wait);
  void BeginParking(PulseStream* st);
  void EndIfDrainNeverComes(PulseStream* st);
  static void OnStreamState(pa_stream* s, void* userdata);
  void SetUp(PulseStream* st);
  static void OnSetUpTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata);
  static void OnWritable(pa_stream*, size_t bytes, void* userdata);
  static void OnLeadTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata);
  static void OnUnderflow(pa_stream*, void* userdata);
  static void OnStarted(pa_stream*, void* userdata);
  static void OnWatchdog(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata);
};
