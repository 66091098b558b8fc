// The wave device's connection to a PulseAudio server: the threaded main loop, the
// context, reaching the server again after a failure, timers on the loop, and the
// calls under way (the server's sink inputs whose media.role is "phone").
//
// Locking: the device holds the main loop's lock (Lock) around every call into this
// part, and every callback runs on the main loop's thread with the lock held; so the
// fields below are touched by one thread at a time. WaitFor releases the lock while
// it waits and is bounded by a timer.
//
// Ownership: the connection owns the loop and the context. The streams on it belong
// to PulseStreams (pulse_stream.h), which the connection asks to fail every stream
// (`dropStreams`) before it lets a context go.
#pragma once

#include <pulse/pulseaudio.h>

#include <functional>
#include <set>
#include <string>

#include "platform/desktop/pulse/pulse_wave_device.h"

constexpr pa_usec_t kUsecPerMs = 1000;
inline pa_usec_t MsToUsec(int ms) { return static_cast<pa_usec_t>(ms > 0 ? ms : 0) * kUsecPerMs; }

// Holds the main loop's lock for its scope.
class PulseLock {
 public:
  explicit PulseLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~PulseLock() { pa_threaded_mainloop_unlock(loop_); }
  PulseLock(const PulseLock&) = delete;
  PulseLock& operator=(const PulseLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

struct PulseConnection {
  explicit PulseConnection(const PulseWaveDevice::Options& deviceOptions) : options(deviceOptions) {}

  // Starts the main loop's thread; false when it could not (loop stays null).
  bool StartLoop();
  // Stops the thread and frees the loop; the context must have been dropped.
  void StopLoop();

  // Makes sure the connection is up; tries to make it when the retry time allows. A
  // connection begun earlier (connectAtStart) and still under way is waited for.
  bool EnsureContext();
  // Starts connecting to the server without waiting for the answer. A connection that
  // fails at once leaves its context failed, with the reason in pa_context_errno.
  bool BeginConnecting();
  // Fails every stream (dropStreams), then disconnects and forgets the context.
  void DropContext();
  bool Ready() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

  // The server a connection goes to, as a user can look it up.
  std::string ServerName() const;

  // Timers on the main loop; the context must be there to make one.
  pa_time_event* NewTimer(pa_usec_t fromNow, pa_time_event_cb_t callback, void* userdata);
  void RestartTimer(pa_time_event*& timer, pa_usec_t fromNow, pa_time_event_cb_t callback, void* userdata);
  void FreeTimer(pa_time_event*& timer);
  static void CancelOperation(pa_operation*& operation);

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

  // Whether a call is under way; waits for the first list right after connecting.
  bool PhoneCallActive();

  const PulseWaveDevice::Options& options;
  pa_threaded_mainloop* loop = nullptr;
  pa_mainloop_api* api = nullptr;
  pa_context* context = nullptr;
  bool contextSuspect = false;        // a stream stalled: the server may hang; connect afresh
  pa_usec_t retryAfter = 0;           // rtclock time before which no connection is tried
  std::function<void()> dropStreams;  // fails every stream on the context
  std::function<void()> connected;    // run on the loop's thread each time the connection is up

  // Calls: the indexes of the server's sink inputs whose media.role is "phone", kept
  // up to date by a subscription once the first list has arrived: a new sink input's
  // role is read once, a removed one is forgotten, and its changes are not looked at.
  std::set<uint32_t> phoneInputs;
  bool inputsKnown = false;
  bool watchingInputs = false;
  pa_operation* listOperation = nullptr;

  std::string problem;  // why the last connection or sound failed; empty after a success

 private:
  std::string Unreached() const;
  std::string SocketPath() const;
  bool RefusedByAServerThatIsThere() const;
  bool WaitForContext();
  bool GiveUpConnecting(const std::string& why);
  void WatchSinkInputs();
  static void OnContextState(pa_context* c, void* userdata);
  static void OnSinkInputInfo(pa_context*, const pa_sink_input_info* info, int eol, void* userdata);
  static void OnSinkInputList(pa_context* c, const pa_sink_input_info* info, int eol, void* userdata);
  static void OnSubscription(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* userdata);
};
