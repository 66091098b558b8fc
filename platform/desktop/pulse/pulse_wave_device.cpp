// Plays wave buffers on a PulseAudio server: the device's calls, over the connection
// (pulse_connection.h) and the streams (pulse_stream.h).
//
// Locking: every public call holds the threaded main loop's lock for its whole run;
// every callback runs on the main loop's thread with that lock held. So the state of
// the device, its connection and its streams is touched by one thread at a time.
// Waits (for the connection or for a stream to get ready) release the lock inside
// pa_threaded_mainloop_wait and are bounded by a timer event.
#include "platform/desktop/pulse/pulse_wave_device.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "platform/desktop/pulse/pulse_connection.h"
#include "platform/desktop/pulse/pulse_stream.h"

namespace {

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

}  // namespace

pa_volume_t PulseVolumeFromPercent(unsigned percent) {
  if (percent >= 100) return PA_VOLUME_NORM;
  // A desktop slider's percent is linear in pa_volume_t, whose scale is cubic in the
  // amplitude: 50 % is 0.125 of the amplitude, -18 dB.
  return static_cast<pa_volume_t>(static_cast<uint64_t>(PA_VOLUME_NORM) * percent / 100);
}

struct PulseWaveDevice::Impl {
  explicit Impl(Options deviceOptions)
      : options(std::move(deviceOptions)), connection(options), streams(connection, options) {
    connection.dropStreams = [this] {
      streams.ForgetReadyTimer();
      while (!streams.streams.empty()) streams.FailStream(streams.streams.back().get());
    };
  }

  // Makes the stream of the expected sound, owned by nobody, waiting for its Open.
  void MakeExpectedStream() {
    connection.connected = nullptr;
    PulseHandle expected{};
    expected.sampleFormat = expectedFormat;
    expected.volume = expectedVolume;
    expected.ahead = true;
    PulseStream* st = streams.StreamFor(&expected);
    if (!st) return;
    st->owner = nullptr;
    connection.RestartTimer(st->graceTimer, MsToUsec(kExpectedSoundMs), PulseStreams::OnGraceOver, st);
  }

  PulseHandle* Find(HWAVEOUT id) {
    auto it = handles.find(id);
    return it == handles.end() ? nullptr : it->second.get();
  }

  Options options;
  PulseConnection connection;
  PulseStreams streams;
  std::map<HWAVEOUT, std::unique_ptr<PulseHandle>> handles;
  unsigned openVolume = 100;        // for the handles opened next
  pa_sample_spec expectedFormat{};  // ExpectSound's, until its stream is made
  unsigned expectedVolume = 100;
};

PulseWaveDevice::PulseWaveDevice() : PulseWaveDevice(Options{}) {}

PulseWaveDevice::PulseWaveDevice(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  PulseConnection& c = impl_->connection;
  if (c.StartLoop() && impl_->options.connectAtStart) {
    PulseLock lock(c.loop);
    // A failure here is not remembered: the first sound tries again.
    if (!c.BeginConnecting()) c.DropContext();
  }
}

PulseWaveDevice::~PulseWaveDevice() {
  Impl& d = *impl_;
  PulseConnection& c = d.connection;
  PulseStreams& s = d.streams;
  if (!c.loop) return;
  {
    PulseLock lock(c.loop);
    // Sounds still queued at the end are dropped; what was already completed is
    // played out (bounded), so the program's last word is heard whole.
    s.ForgetReadyTimer();
    for (auto& st : s.streams) {
      st->owner = nullptr;
      st->sounds.clear();
    }
    d.handles.clear();
    std::vector<PulseStream*> waiting;
    for (auto& st : s.streams)
      if (st->state != StreamState::kFinalDrain) waiting.push_back(st.get());
    for (PulseStream* st : waiting)
      if (s.Contains(st)) s.BeginFinalDrain(st);
    if (c.context) c.WaitFor([&s] { return s.streams.empty(); }, 4 * d.options.bufferMs + 200);
    c.DropContext();
  }
  c.StopLoop();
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
  Impl& d = *impl_;
  PulseConnection& c = d.connection;
  if (!c.loop) return MMSYSERR_NODRIVER;
  PulseLock lock(c.loop);
  if (!c.EnsureContext()) return MMSYSERR_NODRIVER;
  auto handle = std::make_unique<PulseHandle>();
  handle->id = reinterpret_cast<HWAVEOUT>(nextHandleNumber.fetch_add(1));
  handle->notify = notify;
  handle->sampleFormat = sampleFormat;
  handle->volume = d.openVolume;
  PulseHandle* h = handle.get();
  d.handles.emplace(h->id, std::move(handle));
  h->stream = d.streams.StreamFor(h);
  if (!h->stream) {
    d.handles.erase(h->id);
    if (c.problem.empty()) c.problem = "the sound server (" + c.ServerName() + ") set up no stream in time";
    return MMSYSERR_ERROR;
  }
  c.problem.clear();
  *out = h->id;
  return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveDevice::Prepare(HWAVEOUT device, WAVEHDR* header) {
  if (!impl_->connection.loop) return MMSYSERR_INVALHANDLE;
  PulseLock lock(impl_->connection.loop);
  if (!impl_->Find(device)) return MMSYSERR_INVALHANDLE;
  if (!header || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveDevice::Write(HWAVEOUT device, WAVEHDR* header) {
  Impl& d = *impl_;
  PulseStreams& s = d.streams;
  if (!d.connection.loop) return MMSYSERR_INVALHANDLE;
  PulseLock lock(d.connection.loop);
  PulseHandle* h = d.Find(device);
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!header || !header->lpData) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  if (h->failed) return MMSYSERR_NODRIVER;
  if (!h->stream) {  // after a Reset
    if (!d.connection.EnsureContext()) return MMSYSERR_NODRIVER;
    h->stream = s.StreamFor(h);
    if (!h->stream) return MMSYSERR_ERROR;
  }
  PulseStream* st = h->stream;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  size_t frame = pa_frame_size(&st->sampleFormat);
  auto length = static_cast<uint32_t>(header->dwBufferLength - header->dwBufferLength % frame);
  // After a played-out stream the sound begins where the server reads.
  const uint64_t skip = st->sounds.empty() ? st->skipAhead : 0;
  st->skipAhead = 0;
  st->queuedEnd += skip + length;
  st->sounds.push_back(PulseSound{header, length, 0, st->queuedEnd, skip});
  if (st->state == StreamState::kRanDry) st->state = StreamState::kPlaying;
  s.KickWatchdog(st);
  size_t writable = pa_stream_writable_size(st->stream);
  if (writable == static_cast<size_t>(-1)) writable = 0;
  // A stream that has not started yet (new, or kept and corked) is given more than
  // it asks for: a server that mixes in fixed quanta takes one right after the start
  // and another soon after, and a start with only the target latency in hand can run
  // dry before the next request is answered.
  if (st->state == StreamState::kCorked)
    writable = std::max(writable, pa_usec_to_bytes(MsToUsec(2 * d.options.bufferMs), &st->sampleFormat));
  s.Feed(st, writable, PulseStreams::Whole::Yes);
  if (length == 0 && s.Contains(st)) s.CheckCompletion(st);  // nothing to play: done at once
  return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveDevice::Unprepare(HWAVEOUT device, WAVEHDR* header) {
  if (!impl_->connection.loop) return MMSYSERR_INVALHANDLE;
  PulseLock lock(impl_->connection.loop);
  if (!impl_->Find(device)) return MMSYSERR_INVALHANDLE;
  if (!header) return MMSYSERR_INVALPARAM;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveDevice::Reset(HWAVEOUT device) {
  Impl& d = *impl_;
  PulseStreams& s = d.streams;
  if (!d.connection.loop) return MMSYSERR_INVALHANDLE;
  PulseLock lock(d.connection.loop);
  PulseHandle* h = d.Find(device);
  if (!h) return MMSYSERR_INVALHANDLE;
  if (PulseStream* st = h->stream) {
    while (!st->sounds.empty()) s.CompleteFirst(st, PulseStreams::Notice::Silent);
    s.DestroyStream(st);
  }
  // What earlier sounds left in waiting streams stops too; a kept or ready stream
  // holds nothing.
  std::vector<PulseStream*> idle;
  for (auto& st : s.streams)
    if (!st->owner && st->state != StreamState::kKept && st->state != StreamState::kReady) idle.push_back(st.get());
  for (PulseStream* st : idle) s.DestroyStream(st);
  return MMSYSERR_NOERROR;
}

MMRESULT PulseWaveDevice::Close(HWAVEOUT device) {
  Impl& d = *impl_;
  PulseStreams& s = d.streams;
  if (!d.connection.loop) return MMSYSERR_INVALHANDLE;
  PulseLock lock(d.connection.loop);
  PulseHandle* h = d.Find(device);
  if (!h) return MMSYSERR_INVALHANDLE;
  if (PulseStream* st = h->stream) {
    if (!st->sounds.empty()) return WAVERR_STILLPLAYING;
    st->owner = nullptr;
    h->stream = nullptr;
    // Only the newest closed stream waits for a next sound.
    std::vector<PulseStream*> older;
    for (auto& other : s.streams)
      if (other.get() != st && !other->owner && other->state != StreamState::kFinalDrain) older.push_back(other.get());
    for (PulseStream* other : older) s.BeginFinalDrain(other);
    if (Healthy(st)) s.StartGrace(st);
    else s.DestroyStream(st);
  }
  d.handles.erase(device);
  return MMSYSERR_NOERROR;
}

int PulseWaveDevice::OpenStreams() const {
  if (!impl_->connection.loop) return 0;
  PulseLock lock(impl_->connection.loop);
  return static_cast<int>(impl_->handles.size());
}

int PulseWaveDevice::ServerStreams() const {
  if (!impl_->connection.loop) return 0;
  PulseLock lock(impl_->connection.loop);
  return static_cast<int>(impl_->streams.streams.size());
}

bool PulseWaveDevice::StreamKept() const {
  if (!impl_->connection.loop) return false;
  PulseLock lock(impl_->connection.loop);
  const auto& streams = impl_->streams.streams;
  return std::any_of(streams.begin(), streams.end(),
                     [](const std::unique_ptr<PulseStream>& st) { return st->state == StreamState::kKept; });
}

bool PulseWaveDevice::StreamReady() const {
  if (!impl_->connection.loop) return false;
  PulseLock lock(impl_->connection.loop);
  const auto& streams = impl_->streams.streams;
  return std::any_of(streams.begin(), streams.end(),
                     [](const std::unique_ptr<PulseStream>& st) { return st->state == StreamState::kReady; });
}

void PulseWaveDevice::Ready(bool likely) {
  if (!impl_->connection.loop) return;
  PulseLock lock(impl_->connection.loop);
  impl_->streams.Likely(likely);
}

void PulseWaveDevice::ReadyAhead(int64_t inMs) {
  if (!impl_->connection.loop) return;
  PulseLock lock(impl_->connection.loop);
  impl_->streams.DueIn(inMs);
}

int64_t PulseWaveDevice::StartLeadMs() {
  if (!impl_->connection.loop) return 0;
  PulseLock lock(impl_->connection.loop);
  return std::min(static_cast<int64_t>(impl_->streams.StartLeadUsec() / kUsecPerMs), kMaxLeadMs);
}

std::string PulseWaveDevice::Problem() const {
  if (!impl_->connection.loop) return "the sound library could not start its thread";
  PulseLock lock(impl_->connection.loop);
  return impl_->connection.problem;
}

bool PulseWaveDevice::Connected() const {
  if (!impl_->connection.loop) return false;
  PulseLock lock(impl_->connection.loop);
  return impl_->connection.Ready();
}

MMRESULT PulseWaveDevice::SetOpenVolume(unsigned percent) {
  if (!impl_->connection.loop) return MMSYSERR_NODRIVER;
  PulseLock lock(impl_->connection.loop);
  impl_->openVolume = percent > 100 ? 100 : percent;
  return MMSYSERR_NOERROR;
}

void PulseWaveDevice::ExpectSound(const PCMWAVEFORMAT& format, unsigned volumePercent) {
  Impl& d = *impl_;
  PulseConnection& c = d.connection;
  pa_sample_spec sampleFormat;
  if (!c.loop || !SampleSpecOf(format, &sampleFormat)) return;
  PulseLock lock(c.loop);
  d.expectedFormat = sampleFormat;
  d.expectedVolume = volumePercent > 100 ? 100 : volumePercent;
  if (c.Ready()) d.MakeExpectedStream();
  else if (c.context && PA_CONTEXT_IS_GOOD(pa_context_get_state(c.context)))
    c.connected = [&d] { d.MakeExpectedStream(); };
}

bool PulseWaveDevice::PhoneCallActive() {
  if (!impl_->connection.loop) return false;
  PulseLock lock(impl_->connection.loop);
  return impl_->connection.PhoneCallActive();
}
