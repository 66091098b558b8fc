// The test sound format and the tone that every sound test plays: interleaved
// 16-bit stereo at 44100 Hz, the test server's sink format, which a stream of it
// records unchanged.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace test_sound {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

// A tone of `hz` of which no frame is silent (the channels are a quarter period
// apart), so that it can be found exactly in a recording.
inline std::vector<int16_t> Tone(double hz, double seconds) {
  auto frames = static_cast<size_t>(seconds * kRate);
  std::vector<int16_t> out(frames * kChannels);
  for (size_t i = 0; i < frames; ++i) {
    double phase = 2 * std::numbers::pi * hz * static_cast<double>(i) / kRate + 0.3;
    out[2 * i] = static_cast<int16_t>(std::lround(9000 * std::sin(phase)));
    out[2 * i + 1] = static_cast<int16_t>(std::lround(7000 * std::cos(phase)));
  }
  return out;
}

}  // namespace test_sound
