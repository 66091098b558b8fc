// The wave device's connection to a PulseAudio server: reaching it, reaching it again,
// and the calls under way.
#include "platform/desktop/pulse/pulse_connection.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {

bool IsPhoneStream(const pa_sink_input_info* info) {
  const char* role = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_MEDIA_ROLE) : nullptr;
  return role && std::strcmp(role, "phone") == 0;
}

}  // namespace

bool PulseConnection::StartLoop() {
  loop = pa_threaded_mainloop_new();
  if (!loop) return false;
  pa_threaded_mainloop_set_name(loop, "hh-sound");
  api = pa_threaded_mainloop_get_api(loop);
  if (pa_threaded_mainloop_start(loop) < 0) {
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    api = nullptr;
    return false;
  }
  return true;
}

void PulseConnection::StopLoop() {
  pa_threaded_mainloop_stop(loop);
  pa_threaded_mainloop_free(loop);
  loop = nullptr;
  api = nullptr;
}

pa_time_event* PulseConnection::NewTimer(pa_usec_t fromNow, pa_time_event_cb_t callback, void* userdata) {
  return pa_context_rttime_new(context, pa_rtclock_now() + fromNow, callback, userdata);
}

void PulseConnection::RestartTimer(pa_time_event*& timer, pa_usec_t fromNow, pa_time_event_cb_t callback,
                                   void* userdata) {
  if (timer) pa_context_rttime_restart(context, timer, pa_rtclock_now() + fromNow);
  else timer = NewTimer(fromNow, callback, userdata);
}

void PulseConnection::FreeTimer(pa_time_event*& timer) {
  if (timer) api->time_free(timer);
  timer = nullptr;
}

void PulseConnection::CancelOperation(pa_operation*& operation) {
  if (operation) {
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
  }
  operation = nullptr;
}

// The server a connection goes to, as a user can look it up.
std::string PulseConnection::ServerName() const {
  if (!options.server.empty()) return options.server;
  if (const char* fromEnvironment = std::getenv("PULSE_SERVER"); fromEnvironment && *fromEnvironment)
    return std::string(fromEnvironment) + " (from PULSE_SERVER)";
  std::string name = "the session's default server";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    name += std::string(" (unix:") + runtime + "/pulse/native)";
  return name;
}

std::string PulseConnection::Unreached() const { return "no sound server was reached; tried " + ServerName(); }

void PulseConnection::OnContextState(pa_context* c, void* userdata) {
  auto* self = static_cast<PulseConnection*>(userdata);
  // However the connection was begun (at start or on demand), the calls are watched
  // from the moment it is up.
  if (pa_context_get_state(c) == PA_CONTEXT_READY && !self->watchingInputs) self->WatchSinkInputs();
  if (pa_context_get_state(c) == PA_CONTEXT_READY && self->connected) self->connected();
  // The streams of a failed connection fail through their own callbacks.
  pa_threaded_mainloop_signal(self->loop, 0);
}

void PulseConnection::DropContext() {
  if (dropStreams) dropStreams();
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
bool PulseConnection::EnsureContext() {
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
bool PulseConnection::BeginConnecting() {
  pa_proplist* properties = pa_proplist_new();
  // Left unset, the library names the program after its file.
  if (!options.applicationName.empty())
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, options.applicationName.c_str());
  if (!options.iconName.empty()) pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, options.iconName.c_str());
  context = pa_context_new_with_proplist(
      api, options.applicationName.empty() ? nullptr : options.applicationName.c_str(), properties);
  pa_proplist_free(properties);
  if (!context) return false;
  pa_context_set_state_callback(context, OnContextState, this);
  const char* server = options.server.empty() ? nullptr : options.server.c_str();
  return pa_context_connect(context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

// The file of the server's socket, for an address that is one local socket: the
// address given, PULSE_SERVER, or the session's server in XDG_RUNTIME_DIR. Empty for
// other addresses (a network server, a list of servers).
std::string PulseConnection::SocketPath() const {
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
bool PulseConnection::RefusedByAServerThatIsThere() const {
  if (pa_context_errno(context) != PA_ERR_CONNECTIONREFUSED) return false;
  const std::string path = SocketPath();
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Waits for the connection under way. One that is refused while the server's socket
// is there is tried again after a growing pause, all within the connection time-out.
bool PulseConnection::WaitForContext() {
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

// --- Calls: sink inputs with the role "phone" ---------------------------------

void PulseConnection::OnSinkInputInfo(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
  auto* self = static_cast<PulseConnection*>(userdata);
  if (eol) return;
  if (IsPhoneStream(info)) self->phoneInputs.insert(info->index);
  else self->phoneInputs.erase(info->index);
}

void PulseConnection::OnSinkInputList(pa_context* c, const pa_sink_input_info* info, int eol, void* userdata) {
  auto* self = static_cast<PulseConnection*>(userdata);
  if (!eol) {
    OnSinkInputInfo(c, info, eol, userdata);
    return;
  }
  self->inputsKnown = true;
  if (self->listOperation) pa_operation_unref(self->listOperation);
  self->listOperation = nullptr;
  pa_threaded_mainloop_signal(self->loop, 0);
}

void PulseConnection::OnSubscription(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* userdata) {
  auto* self = static_cast<PulseConnection*>(userdata);
  if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
  const auto event = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (event == PA_SUBSCRIPTION_EVENT_REMOVE) {
    self->phoneInputs.erase(index);
    return;
  }
  // Only a new stream is looked at: a stream's role is given when it is made, and a
  // playing stream changes (volume, cork, latency) many times, each of which would
  // cost a round trip and the parsing of all its properties, also for the clock's
  // own stream at every start and stop of an announcement.
  if (event != PA_SUBSCRIPTION_EVENT_NEW) return;
  pa_operation* op = pa_context_get_sink_input_info(c, index, OnSinkInputInfo, self);
  if (op) pa_operation_unref(op);
}

// Subscribes to the sink inputs first and then lists them, so that no stream that
// appears in between is missed.
void PulseConnection::WatchSinkInputs() {
  watchingInputs = true;
  pa_context_set_subscribe_callback(context, OnSubscription, this);
  pa_operation* op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr);
  if (op) pa_operation_unref(op);
  listOperation = pa_context_get_sink_input_info_list(context, OnSinkInputList, this);
}

bool PulseConnection::GiveUpConnecting(const std::string& why) {
  problem = why;
  DropContext();
  retryAfter = pa_rtclock_now() + MsToUsec(options.retryIntervalMs);
  return false;
}

bool PulseConnection::PhoneCallActive() {
  if (!EnsureContext()) return false;
  // Right after connecting, the first list is on its way.
  if (!inputsKnown) WaitFor([this] { return inputsKnown || !context; }, options.connectTimeoutMs);
  return !phoneInputs.empty();
}
