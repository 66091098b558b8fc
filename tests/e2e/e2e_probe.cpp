// The end-to-end tests' helper: writes tone WAVE files, finds the tones in a recording of the sound server, and closes a window.
//
//   e2e_probe tone FILE HZ MS       writes a 16-bit mono 22050 Hz PCM WAVE file holding
//                                   a sine tone of HZ lasting MS milliseconds
//   e2e_probe words RECORDING MAP   reads RECORDING (raw s16le, 2 channels, 44100 Hz, as
//                                   parec records the null sink's monitor) and MAP (lines
//                                   "NAME HZ") and prints one line per sound heard:
//                                   "START_MS END_MS SOUNDING_MS NAME", NAME "?" for a
//                                   sound that is none of the map's tones
//   e2e_probe level RECORDING FROM_MS TO_MS
//                                   prints the level of RECORDING (as for words) from
//                                   FROM_MS to TO_MS, in dB of full scale (RMS)
//   e2e_probe wavelevel FILE        prints the level of the samples of a 16-bit mono
//                                   WAVE file that tone wrote, in dB of full scale (RMS),
//                                   leaving out its 5 ms ramps
//   e2e_probe close WINDOW          sends WM_DELETE_WINDOW to the X window WINDOW (an id
//                                   in hex or decimal) on $DISPLAY, as a window manager
//                                   does when the user closes the window
//
// Exit status 0 on success, 1 on a failure (told on standard error), 2 on bad usage.
//
// The analysis cuts the recording into 10 ms frames. A frame whose level stays under
// kSilenceRms is silent; otherwise the map's tone with the most power in it (Goertzel)
// names the frame when that tone holds at least kPurity of the frame's energy, and
// the frame is "?" when none does (a voice, noise, two sounds mixed). Runs of one
// name shorter than kMinFrames frames are transitions (the edge of a tone, a frame
// holding the end of one word and the start of the next) and are dropped; runs of the
// same name separated only by silence or dropped frames for less than kJoinFrames are
// one sound, so that a buffer underrun does not split a word (a busy machine has held
// the clock's sound thread back for 130 ms in the middle of a word), and SOUNDING_MS
// counts only the frames that carry the tone: a word played twice in a row shows as
// one sound of twice its length.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/riff.h"

namespace {

constexpr int kVoiceRate = 22050;
constexpr int kRecordRate = 44100;
constexpr int kRecordChannels = 2;
constexpr int kFrameSamples = kRecordRate / 100;  // 10 ms
constexpr double kSilenceRms = 300.0;             // of 32767; the tones are at about 11600
constexpr double kPurity = 0.7;
constexpr int kMinFrames = 3;
constexpr int kJoinFrames = 50;

int Fail(const std::string& what) {
  std::fprintf(stderr, "e2e_probe: %s\n", what.c_str());
  return 1;
}

// A tone at half of full scale, with 5 ms ramps so that it starts and ends without a click.
int WriteTone(const char* path, double hz, int ms) {
  if (hz <= 0 || hz >= kVoiceRate / 2.0 || ms <= 0 || ms > 60000) return Fail("tone: bad frequency or length");
  const int frames = static_cast<int>(static_cast<int64_t>(ms) * kVoiceRate / 1000);
  const int ramp = kVoiceRate / 200;
  std::vector<int16_t> samples;
  samples.reserve(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    double gain = 1.0;
    if (i < ramp) gain = static_cast<double>(i) / ramp;
    if (frames - 1 - i < ramp) gain = std::min(gain, static_cast<double>(frames - 1 - i) / ramp);
    double sample = 16384.0 * gain * std::sin(2.0 * std::numbers::pi * hz * i / kVoiceRate);
    samples.push_back(static_cast<int16_t>(std::lround(sample)));
  }
  // 16-bit mono PCM at the voice rate.
  if (!riff::WriteFile(path, riff::PcmWave(riff::SampleBytes(samples), 1, kVoiceRate, 16)))
    return Fail(std::string("tone: cannot write ") + path);
  return 0;
}

struct Tone {
  std::string name;
  double hz;
};

// The share of the frame's energy that lies in the tone `hz`: 1 for a pure tone of
// that frequency that fills the frame, near 0 for one far from it.
double Purity(const std::vector<double>& x, size_t from, double hz, double energy) {
  const double w = 2.0 * std::numbers::pi * hz / kRecordRate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int n = 0; n < kFrameSamples; ++n) {
    double s0 = x[from + n] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2.0 * power / (kFrameSamples * energy);
}

struct Sound {
  int label;     // index into the map, or -1 for a sound none of the tones
  int first;     // first frame
  int last;      // last frame
  int sounding;  // frames carrying it
};

int FindWords(const char* recordingPath, const char* mapPath) {
  std::vector<Tone> tones;
  {
    std::ifstream map(mapPath);
    if (!map) return Fail(std::string("words: cannot read ") + mapPath);
    std::string line;
    while (std::getline(map, line)) {
      std::istringstream fields(line);
      Tone tone;
      if (fields >> tone.name >> tone.hz) tones.push_back(tone);
    }
    if (tones.empty()) return Fail("words: the map names no tone");
  }
  std::vector<double> mono;
  {
    std::ifstream in(recordingPath, std::ios::binary);
    if (!in) return Fail(std::string("words: cannot read ") + recordingPath);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t frames = bytes.size() / (2 * kRecordChannels);
    mono.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(&bytes[i * 2 * kRecordChannels]);
      auto left = static_cast<int16_t>(p[0] | (p[1] << 8));
      auto right = static_cast<int16_t>(p[2] | (p[3] << 8));
      mono[i] = (left + right) / 2.0;
    }
  }

  // Per frame: -2 silent, -1 an unknown sound, else the tone's index.
  const int frameCount = static_cast<int>(mono.size() / kFrameSamples);
  std::vector<int> labels(static_cast<size_t>(frameCount), -2);
  for (int f = 0; f < frameCount; ++f) {
    size_t from = static_cast<size_t>(f) * kFrameSamples;
    double energy = 0;
    for (int n = 0; n < kFrameSamples; ++n) energy += mono[from + n] * mono[from + n];
    if (std::sqrt(energy / kFrameSamples) < kSilenceRms) continue;
    int best = -1;
    double bestPurity = 0;
    for (size_t t = 0; t < tones.size(); ++t) {
      double purity = Purity(mono, from, tones[t].hz, energy);
      if (purity > bestPurity) bestPurity = purity, best = static_cast<int>(t);
    }
    labels[static_cast<size_t>(f)] = bestPurity >= kPurity ? best : -1;
  }

  // Runs of one label, transitions dropped, then runs of one label joined across short gaps.
  std::vector<Sound> sounds;
  for (int f = 0; f < frameCount;) {
    int label = labels[static_cast<size_t>(f)];
    int end = f;
    while (end < frameCount && labels[static_cast<size_t>(end)] == label) ++end;
    if (label != -2 && end - f >= kMinFrames) {
      if (!sounds.empty() && sounds.back().label == label && f - sounds.back().last - 1 < kJoinFrames) {
        sounds.back().last = end - 1;
        sounds.back().sounding += end - f;
      } else {
        sounds.push_back(Sound{label, f, end - 1, end - f});
      }
    }
    f = end;
  }
  for (const Sound& s : sounds) {
    std::printf("%d %d %d %s\n", s.first * 10, (s.last + 1) * 10, s.sounding * 10,
                s.label >= 0 ? tones[static_cast<size_t>(s.label)].name.c_str() : "?");
  }
  return 0;
}

double DbOfRms(double sumOfSquares, size_t count) {
  if (count == 0 || sumOfSquares <= 0) return -200.0;
  return 20.0 * std::log10(std::sqrt(sumOfSquares / static_cast<double>(count)) / 32767.0);
}

std::vector<char> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int16_t SampleAt(const std::vector<char>& bytes, size_t offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(&bytes[offset]);
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

int RecordingLevel(const char* recordingPath, int fromMs, int toMs) {
  std::vector<char> bytes = ReadBytes(recordingPath);
  const size_t frameBytes = 2 * kRecordChannels;
  size_t first = static_cast<size_t>(fromMs < 0 ? 0 : fromMs) * kRecordRate / 1000;
  size_t last = static_cast<size_t>(toMs < 0 ? 0 : toMs) * kRecordRate / 1000;
  last = std::min(last, bytes.size() / frameBytes);
  if (first >= last) return Fail("level: no samples in that span");
  double sum = 0;
  for (size_t i = first; i < last; ++i) {
    double mono = (SampleAt(bytes, i * frameBytes) + SampleAt(bytes, i * frameBytes + 2)) / 2.0;
    sum += mono * mono;
  }
  std::printf("%.2f\n", DbOfRms(sum, last - first));
  return 0;
}

int WaveLevel(const char* path) {
  std::vector<char> bytes = ReadBytes(path);
  constexpr size_t kHeader = 44;  // the layout tone writes
  if (bytes.size() <= kHeader) return Fail(std::string("wavelevel: cannot read ") + path);
  const size_t count = (bytes.size() - kHeader) / 2;
  const size_t ramp = kVoiceRate / 200;
  if (count <= 2 * ramp) return Fail("wavelevel: too short");
  double sum = 0;
  for (size_t i = ramp; i < count - ramp; ++i) {
    double sample = SampleAt(bytes, kHeader + 2 * i);
    sum += sample * sample;
  }
  std::printf("%.2f\n", DbOfRms(sum, count - 2 * ramp));
  return 0;
}

int CloseWindow(const char* windowText) {
  errno = 0;
  char* end = nullptr;
  unsigned long id = std::strtoul(windowText, &end, 0);
  if (errno != 0 || end == windowText || *end != '\0' || id == 0) return Fail("close: bad window id");
  Display* display = XOpenDisplay(nullptr);
  if (!display) return Fail("close: cannot open the display");
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(id);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  Status sent = XSendEvent(display, static_cast<Window>(id), False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent ? 0 : Fail("close: the event was not sent");
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "tone" && argc == 5) return WriteTone(argv[2], std::atof(argv[3]), std::atoi(argv[4]));
  if (command == "words" && argc == 4) return FindWords(argv[2], argv[3]);
  if (command == "close" && argc == 3) return CloseWindow(argv[2]);
  if (command == "level" && argc == 5) return RecordingLevel(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (command == "wavelevel" && argc == 3) return WaveLevel(argv[2]);
  std::fprintf(stderr,
               "usage: e2e_probe tone FILE HZ MS | words RECORDING MAP | level RECORDING FROM_MS TO_MS |"
               " wavelevel FILE | close WINDOW\n");
  return 2;
}
