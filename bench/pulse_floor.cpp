// The floor of any PulseAudio-protocol client at start-up: connects to the server,
// makes a playback stream in the test voices' format (s16le, 2 channels, 44100 Hz)
// and writes 200 ms of a tone the moment the stream is ready, then drains it and
// ends. It links libpulse alone, no Qt. The benchmark times its first sample from
// the start of its process, beside the clock's and the bare Qt window's paint.
#include <pulse/pulseaudio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

struct Player {
  pa_mainloop* loop = nullptr;
  std::vector<int16_t> tone;
};

void OnDrained(pa_stream*, int, void* userdata) { pa_mainloop_quit(static_cast<Player*>(userdata)->loop, 0); }

void OnStreamState(pa_stream* stream, void* userdata) {
  auto* player = static_cast<Player*>(userdata);
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      pa_stream_write(stream, player->tone.data(), player->tone.size() * sizeof(int16_t), nullptr, 0, PA_SEEK_RELATIVE);
      pa_operation_unref(pa_stream_drain(stream, OnDrained, player));
      break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: pa_mainloop_quit(player->loop, 1); break;
    default: break;
  }
}

void OnContextState(pa_context* context, void* userdata) {
  auto* player = static_cast<Player*>(userdata);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      const pa_sample_spec format = {PA_SAMPLE_S16LE, 44100, 2};
      pa_stream* stream = pa_stream_new(context, "tone", &format, nullptr);
      if (!stream) {
        pa_mainloop_quit(player->loop, 1);
        return;
      }
      // The server's own buffer sizes, with a pre-buffer of one frame: playing starts
      // with the first write.
      pa_buffer_attr attr;
      std::memset(&attr, 0xff, sizeof attr);
      attr.prebuf = static_cast<uint32_t>(pa_frame_size(&format));
      pa_stream_set_state_callback(stream, OnStreamState, player);
      if (pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
        pa_mainloop_quit(player->loop, 1);
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: pa_mainloop_quit(player->loop, 1); break;
    default: break;
  }
}

}  // namespace

int main() {
  Player player;
  constexpr int kFrames = 44100 / 5;
  player.tone.resize(2 * kFrames);
  // Starting at the phase of the first frame after zero, so that the very first
  // sample is already not silent.
  for (int i = 0; i < kFrames; ++i)
    player.tone[2 * i] = player.tone[2 * i + 1] =
        static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440.0 * (i + 1) / 44100));
  player.loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(player.loop), "hh_pulse_floor");
  pa_context_set_state_callback(context, OnContextState, &player);
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    std::fprintf(stderr, "hh_pulse_floor: %s\n", pa_strerror(pa_context_errno(context)));
    return 1;
  }
  int status = 1;
  pa_mainloop_run(player.loop, &status);
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(player.loop);
  return status;
}
