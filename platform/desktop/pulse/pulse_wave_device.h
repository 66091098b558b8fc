// The wave output device of the desktop back end, playing on a PulseAudio server
// (or on PipeWire through pipewire-pulse).
//
// One threaded main loop and one server connection (context) serve the whole life of
// the device; each opened device handle plays on a server stream. The main loop's
// thread does the streaming and posts each finished buffer to the handle's window as
// MM_WOM_DONE (wParam the handle, lParam the header). Every other call runs on the
// program's thread and returns within a bounded time, whatever the server does:
//
// - Connecting: on the first Open, or, with `connectAtStart`, at once in
//   the background, so that the server is reached while the program starts; the
//   first call then waits only for what is left of the attempt.
// - A new stream: Open returns once it is connected, and the server sets it up
//   while the program goes on; the first sound written to it goes out in one write
//   the moment it is set up.
// - No server: the connection attempt gives up after `connectTimeoutMs`, and for
//   `retryIntervalMs` afterwards every Open fails at once. The next call after that
//   tries again, so a server that comes back is used again. Query needs no server.
// - Server gone mid-sound (stream or connection failed): the sound counts as ended
//   unheard, its completion is posted at once with WHDR_NOTPLAYED. A server that
//   stops taking samples (it hangs, or its output is suspended) is detected by a
//   watchdog and treated the same way.
// - Problem() tells in words why the last attempt failed, naming the server tried.
//
// Joins between consecutive sounds: a closed handle's stream stays connected for
// `graceMs`, and an Open of the same format within that time continues on it, so the
// next sound's first sample follows the last one's without a gap. For that to
// happen the completion of a sound is posted shortly before its last sample is
// heard, as soon as at most `leadMs` of it is left in the server's buffer; every
// sample is still played (a closed stream is drained before it is disconnected), and
// Reset still silences at once.
//
// Between announcements: after the grace time the stream is played out and corked,
// and kept for the next sound of its format and volume (`keepStream`). A corked
// stream asks nothing of the server and the server nothing of it: the sound thread
// sleeps, and the sink may suspend. The next announcement starts on it without a new
// stream, which a server must first set up and link before it plays. Only one stream
// is kept; a sound of another format replaces it.
#pragma once

#include <pulse/volume.h>

#include <memory>
#include <string>

#include "platform/backend.h"

// The server's volume for a desktop slider's percent (0..100): PA_VOLUME_NORM * p / 100,
// which is pa_sw_volume_from_linear((p / 100)^3); 50 is about -18 dB.
pa_volume_t PulseVolumeFromPercent(unsigned percent);

class PulseWaveDevice final : public WaveDevice {
 public:
  struct Options {
    std::string server;           // empty: PULSE_SERVER or the session's server
    std::string sink;             // empty: the server's default sink
    std::string applicationName;  // what the server shows of the program; empty: its file's name
    std::string iconName;         // the program's icon in the desktop's icon theme; empty: none
    int connectTimeoutMs = 400;   // for reaching the server and for a stream to get ready
    int retryIntervalMs = 2000;   // after a failed connection, calls fail at once this long
    int bufferMs = 50;            // latency a stream is made for (its sink plays a quarter of it ahead)
    int leadMs = 20;              // a sound completes when this much of it is left unread
    int graceMs = 250;            // how long a closed stream waits for the next sound
    bool keepStream = true;       // after the grace time, keep the stream corked instead of ending it
    int stallMs = 3000;           // a stream that makes no progress this long has failed
    bool connectAtStart = false;  // begin reaching the server when the device is made
  };

  PulseWaveDevice();
  explicit PulseWaveDevice(Options options);
  ~PulseWaveDevice() override;
  PulseWaveDevice(const PulseWaveDevice&) = delete;
  PulseWaveDevice& operator=(const PulseWaveDevice&) = delete;

  // WAVERR_BADFORMAT for anything but PCM with 8, 16, 24 or 32 bits, 1 to 32
  // channels and a valid rate; MMSYSERR_NOERROR otherwise, with or without a server.
  MMRESULT Query(const PCMWAVEFORMAT& format) override;
  // As Query, then MMSYSERR_NODRIVER when no server can be reached, MMSYSERR_ERROR
  // when the library could make no stream. It does not wait for the server to set a
  // new stream up: sounds written meanwhile go out as soon as it has, and a stream
  // the server does not set up within connectTimeoutMs ends them unheard (its
  // completions posted with WHDR_NOTPLAYED, Problem() saying why).
  MMRESULT Open(HWAVEOUT* out, const PCMWAVEFORMAT& format, HWND notify) override;
  MMRESULT Prepare(HWAVEOUT device, WAVEHDR* header) override;
  // Queues the buffer as one sound. WAVERR_UNPREPARED, WAVERR_STILLPLAYING (already
  // queued), MMSYSERR_NODRIVER when the handle's stream has failed.
  MMRESULT Write(HWAVEOUT device, WAVEHDR* header) override;
  MMRESULT Unprepare(HWAVEOUT device, WAVEHDR* header) override;  // WAVERR_STILLPLAYING while queued
  MMRESULT Reset(HWAVEOUT device) override;
  MMRESULT Close(HWAVEOUT device) override;  // WAVERR_STILLPLAYING while a sound is queued
  int OpenStreams() const override;          // handles opened and not yet closed
  // The volume of the next handles: each plays on a stream connected with it (a
  // waiting stream of another volume is not continued). At 100 the stream is given
  // no volume of its own.
  MMRESULT SetOpenVolume(unsigned percent) override;
  // Whether a sink input of the server has the media.role "phone". The device keeps
  // the set of such streams from a subscription, so the answer costs no round trip
  // once connected; the first call connects (within connectTimeoutMs).
  bool PhoneCallActive() override;
  // Readiness (platform/wave_readiness.h): while a sound is likely soon the kept
  // stream is uncorked and empty, so that the next sound's first sample is heard at
  // once; when the device cools down it is corked again and the server may sleep. The
  // sound thread wakes only at the times readiness changes. Without a kept stream
  // (none made yet, or one in use) nothing changes now; a stream closed while the
  // device is ready is left running instead of being corked.
  void Ready(bool likely) override;
  void ReadyAhead(int64_t inMs) override;
  // How long the server takes to start a sound written to the ready stream: the
  // median of the last few such starts, from the write to the server's notice that
  // it started the stream (0 before the first), and at most kMaxLeadMs. A minute's
  // sound written this much ahead is started as the minute begins.
  //
  // Why at most a few ms: a server that mixes in fixed cycles (PipeWire, 23 ms at
  // 1024 frames) takes a written sound at its next cycle, and its cycles keep their
  // place against the wall clock's minutes from one minute to the next. So the start
  // of a minute's sound waits for the same part of a cycle every minute, and writing
  // it earlier by that wait only hands it to the cycle before, which begins before
  // the minute: the sound would start in the minute before the one it says. A lead
  // of a few ms can make it early by no more than that.
  int64_t StartLeadMs() override;
  static constexpr int64_t kMaxLeadMs = 5;

  // The first sound is due soon, in `format` at `volumePercent` (the start-up
  // announcement's first word): its stream is made as soon as the server is reached
  // (at once when it is), corked and empty, so that the server has set it up and
  // linked it to its output by the time the sound is written, and the sound's Open
  // takes it up as it takes up a kept stream. A stream no Open has taken after kExpectedSoundMs waits for the next
  // sound as a closed one does. Nothing happens for a format Query refuses, or when
  // no connection is up or under way (the first Open then connects as usual).
  void ExpectSound(const PCMWAVEFORMAT& format, unsigned volumePercent);
  static constexpr int kExpectedSoundMs = 1000;

  // Server streams held, counting those kept after Close for the next sound.
  int ServerStreams() const;
  // Whether a stream is kept corked for the next sound (after the grace time).
  bool StreamKept() const;
  // Whether a stream is kept running, ready for the next sound.
  bool StreamReady() const;
  // Whether the connection to the server is up, without trying to make it.
  bool Connected() const;
  // Why the last connection, open or sound failed, for a person to read ("no sound
  // server was reached; tried unix:/run/user/1000/pulse/native (from PULSE_SERVER)"); empty once an open
  // has succeeded since.
  std::string Problem() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
