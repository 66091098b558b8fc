// Reads, trims, writes and checks the WAVE files of a generated voice set.
#include "voices/voice_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace voices {

namespace {

// The low byte comes first, as RIFF stores it, so the result does not depend on the byte order of
// the machine.
uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Read32(const unsigned char* p) {
  // Each byte is widened to unsigned 32 bits before its shift; a promoted int would overflow when
  // a top byte of 0x80 or more moves up by 24.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(std::vector<unsigned char>& out, uint16_t value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(std::vector<unsigned char>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

void PutTag(std::vector<unsigned char>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(tag[i]));
}

// The length test comes first, so both comparisons stay inside the buffer. Bytes 4 to 7, the RIFF
// size, are not looked at here; CheckVoiceFile compares them itself.
bool IsRiffWave(const std::vector<unsigned char>& bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

// Number of samples in `milliseconds` at `rate`, without overflow for any 32-bit rate.
std::size_t Frames(uint32_t rate, int milliseconds) {
  // Rounds down: 2 ms at 22050 gives 44, not 44.1. A low rate can therefore give 0, which is why
  // callers that divide by the result or need at least one sample raise it to 1.
  return milliseconds <= 0 ? 0 : static_cast<std::size_t>(uint64_t{rate} * static_cast<uint64_t>(milliseconds) / 1000);
}

// Scales samples[index] by numerator / denominator (0 <= numerator <= denominator).
void Scale(std::vector<int16_t>& samples, std::size_t index, std::size_t numerator, std::size_t denominator) {
  long long scaled =
      static_cast<long long>(samples[index]) * static_cast<long long>(numerator) / static_cast<long long>(denominator);
  samples[index] = static_cast<int16_t>(scaled);
}

// Finds the root rounded down, one binary digit per pass, without floating point. For 10, bit
// starts at 4: 10 >= 4 leaves 6 and root 4; then bit is 1: 6 >= 5 leaves 1 and root 2 + 1 = 3. For
// 0, bit shifts down to 0 at once and the root is 0.
uint64_t IntegerSqrt(uint64_t value) {
  uint64_t root = 0, bit = uint64_t{1} << 62;
  while (bit > value) bit >>= 2;
  while (bit != 0) {
    if (value >= root + bit) {
      value -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return root;
}

}  // namespace

// Keeps a running sum of squares over a sliding window, so the cost does not grow with the window
// length. Comparing sums is enough because the windows all have the same length; the division and
// root are done once, at the end.
int LoudestRms(const Sound& sound, int windowMs) {
  const std::vector<int16_t>& samples = sound.Samples;
  if (samples.empty()) return 0;
  // The lower bound of 1 keeps the final division valid, and the upper bound makes a short sound
  // count as one window. The empty case must have returned already, or the bounds would cross.
  std::size_t window = std::clamp<std::size_t>(Frames(sound.SampleRate, windowMs), 1, samples.size());
  uint64_t sum = 0, loudest = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    sum += static_cast<uint64_t>(int64_t{samples[i]} * samples[i]);
    // Takes out the square that has just left the window. It was added in an earlier pass, so the
    // unsigned sum cannot drop below zero.
    if (i >= window) sum -= static_cast<uint64_t>(int64_t{samples[i - window]} * samples[i - window]);
    if (i + 1 >= window) loudest = std::max(loudest, sum);
  }
  return static_cast<int>(IntegerSqrt(loudest / window));
}

int PeakLevel(const Sound& sound) {
  int peak = 0;
  // The sample is widened before abs, so -32768 gives 32768, which 16 bits could not hold.
  for (int16_t sample : sound.Samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
  return peak;
}

// Gains are in units of 1/65536.
constexpr int64_t kUnityGain = 65536;

// A target of 4625 and an rms of 9250 give 32768, which halves the sound. The 0 returned for
// silence makes ScaleSound leave the samples alone.
int64_t GainToTarget(int rms, const LevelRule& rule) {
  return rms <= 0 ? 0 : int64_t{rule.TargetRms} * kUnityGain / rms;
}

void LevelSound(Sound& sound, const LevelRule& rule) {
  int rms = LoudestRms(sound, rule.WindowMs);
  if (rms == 0) return;
  ScaleSound(sound, GainToTarget(rms, rule), rule);
}

void ScaleSound(Sound& sound, int64_t gain, const LevelRule& rule) {
  std::vector<int16_t>& samples = sound.Samples;
  if (gain <= 0) return;
  constexpr int64_t kUnity = kUnityGain;
  // The gain each sample may have so that it stays at or below the limit.
  std::vector<int64_t> allowed(samples.size(), gain);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    int64_t magnitude = std::abs(static_cast<int64_t>(samples[i]));
    // With a limit of 28000, a gain of 131072 (double) would take a sample of 20000 to 40000, so
    // it may have only 28000 * 65536 / 20000 = 91750, which yields 27999. A zero sample never gets
    // here, so the division has a nonzero divisor.
    if (magnitude * gain > int64_t{rule.PeakLimit} * kUnity) allowed[i] = int64_t{rule.PeakLimit} * kUnity / magnitude;
  }
  // Each reduction spreads over `ramp` samples before and after it, falling and rising
  // linearly, so that the limiter adds no click; a sample takes the smallest gain that
  // any nearby reduction asks of it.
  std::size_t ramp = std::max<std::size_t>(1, Frames(sound.SampleRate, 5));
  std::vector<int64_t> applied(samples.size(), gain);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (allowed[i] >= gain) continue;
    std::size_t from = i >= ramp ? i - ramp : 0, to = std::min(samples.size() - 1, i + ramp);
    for (std::size_t j = from; j <= to; ++j) {
      std::size_t distance = j > i ? j - i : i - j;
      // The gain is allowed[i] at the peak itself and is back at the full gain `ramp` samples
      // away. With 91750 allowed, a full gain of 131072 and a ramp of 110, a sample 55 away gets
      // 111411.
      int64_t g = allowed[i] + (gain - allowed[i]) * static_cast<int64_t>(distance) / static_cast<int64_t>(ramp);
      // Overlapping reductions combine by minimum, not by product. Since distance 0 is included,
      // no sample ends up with more than its own allowed gain.
      applied[j] = std::min(applied[j], g);
    }
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    int64_t value = int64_t{samples[i]} * applied[i] / kUnity;
    samples[i] = static_cast<int16_t>(std::clamp<int64_t>(value, -rule.PeakLimit, rule.PeakLimit));
  }
}

std::string ReadSpeech(const std::vector<unsigned char>& bytes, Sound& sound) {
  if (!IsRiffWave(bytes)) return "not a RIFF WAVE file";
  bool haveFormat = false;
  uint32_t rate = 0;
  std::size_t position = 12;
  // The position never passes the end of the bytes, because a chunk that claims more than is
  // available ends the walk; otherwise this unsigned subtraction would wrap.
  while (bytes.size() - position >= 8) {
    const unsigned char* chunk = bytes.data() + position;
    uint32_t size = Read32(chunk + 4);
    std::size_t available = bytes.size() - position - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The fields read below end 24 bytes into the chunk, which is its 8-byte header plus 16.
      if (size < 16 || size > available) return "bad \"fmt \" chunk";
      uint16_t tag = Read16(chunk + 8), channels = Read16(chunk + 10), bits = Read16(chunk + 22);
      rate = Read32(chunk + 12);
      if (tag != 1 || channels != 1 || bits != 16 || rate == 0)
        return "not 16-bit mono PCM (tag " + std::to_string(tag) + ", " + std::to_string(channels) + " channels, " +
               std::to_string(bits) + " bits, rate " + std::to_string(rate) + ")";
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return "\"data\" chunk before \"fmt \" chunk";
      // The division drops a trailing odd byte. `sound` is first written below, so every error
      // return leaves it unchanged.
      std::size_t count = std::min<std::size_t>(size, available) / 2;
      sound.SampleRate = rate;
      sound.Samples.resize(count);
      for (std::size_t i = 0; i < count; ++i) sound.Samples[i] = static_cast<int16_t>(Read16(chunk + 8 + 2 * i));
      return "";
    }
    if (size > available) break;
    position += 8 + static_cast<std::size_t>(size);
    if ((size & 1) != 0 && position < bytes.size()) ++position;  // RIFF pads odd chunks
  }
  return haveFormat ? "no \"data\" chunk" : "no \"fmt \" chunk";
}

bool TrimSilence(Sound& sound, const TrimRule& rule) {
  const std::vector<int16_t>& samples = sound.Samples;
  auto loud = [&rule](int16_t sample) { return std::abs(static_cast<int>(sample)) >= rule.Threshold; };
  auto first = std::find_if(samples.begin(), samples.end(), loud);
  if (first == samples.end()) return false;
  auto last = std::find_if(samples.rbegin(), samples.rend(), loud);

  std::size_t firstIndex = static_cast<std::size_t>(first - samples.begin());
  // With 10 samples and the last loud one at index 6, the reverse search stops after 3 steps and
  // this gives 7.
  std::size_t endIndex = samples.size() - static_cast<std::size_t>(last - samples.rbegin());  // one past the last
  std::size_t onsetEnd =
      std::min(samples.size(), firstIndex + std::max<std::size_t>(1, Frames(sound.SampleRate, rule.AbruptOnsetMs)));
  bool abrupt = std::any_of(samples.begin() + static_cast<std::ptrdiff_t>(firstIndex),
                            samples.begin() + static_cast<std::ptrdiff_t>(onsetEnd), [&rule](int16_t sample) {
                              return std::abs(static_cast<int>(sample)) >= rule.AbruptOnsetLevel;
                            });
  std::size_t lead = Frames(sound.SampleRate, abrupt ? rule.ClosureMs : rule.LeadMarginMs);
  // The margin is capped by what precedes the sound, so the unsigned subtraction cannot wrap.
  std::size_t start = firstIndex - std::min(firstIndex, lead);
  std::size_t end = std::min(samples.size(), endIndex + Frames(sound.SampleRate, rule.TailMarginMs));
  std::vector<int16_t> kept(samples.begin() + static_cast<std::ptrdiff_t>(start),
                            samples.begin() + static_cast<std::ptrdiff_t>(end));

  // The ramps reach full level only at their far end, so the first and the last
  // sample kept are always 0.
  std::size_t fadeIn = std::min(kept.size(), Frames(sound.SampleRate, rule.FadeInMs));
  for (std::size_t i = 0; i < fadeIn; ++i) Scale(kept, i, i, fadeIn);
  std::size_t fadeOut = std::min(kept.size(), Frames(sound.SampleRate, rule.FadeOutMs));
  // Runs backwards from the last sample. In a word shorter than both fades together, the ramps
  // overlap and their factors multiply.
  for (std::size_t i = 0; i < fadeOut; ++i) Scale(kept, kept.size() - 1 - i, i, fadeOut);
  sound.Samples = std::move(kept);
  return true;
}

void FallAtEnd(Sound& sound, const FallRule& rule) {
  const std::vector<int16_t>& x = sound.Samples;
  // A fall to 0 would let the step shrink towards nothing, and 1000 or more would be no fall. Two
  // samples are the least that can be interpolated.
  if (x.size() < 2 || rule.EndPerMille <= 0 || rule.EndPerMille >= 1000) return;
  const std::size_t length = std::min(x.size() - 1, Frames(sound.SampleRate, rule.LengthMs));
  if (length == 0) return;
  const std::size_t start = x.size() - 1 - length;
  constexpr uint64_t kOne = uint64_t{1} << 16;  // one sample, in the 16.16 position
  const uint64_t lastStep = kOne * static_cast<uint64_t>(rule.EndPerMille) / 1000;
  std::vector<int16_t> out(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(start));
  uint64_t position = uint64_t{start} << 16;
  // Stops before the last sample, so that x[i + 1] below exists.
  while ((position >> 16) < x.size() - 1) {
    std::size_t i = static_cast<std::size_t>(position >> 16);
    long long fraction = static_cast<long long>(position & (kOne - 1));
    long long from = x[i], to = x[i + 1];
    out.push_back(static_cast<int16_t>(from + (to - from) * fraction / static_cast<long long>(kOne)));
    // The step shrinks with the distance from start. At 22050 and the default rule, length is 4410
    // and lastStep 49086, so halfway the step is 65536 - 16450 * 2205 / 4410 = 57311. It stays
    // above zero, so the loop ends.
    position += kOne - (kOne - lastStep) * (i - start) / length;
  }
  // The steps seldom land exactly on the last sample, so it is added unchanged.
  out.push_back(x.back());
  sound.Samples = std::move(out);
}

std::vector<unsigned char> EncodeWave(const Sound& sound) {
  uint32_t dataSize = static_cast<uint32_t>(sound.Samples.size() * 2);
  std::vector<unsigned char> out;
  out.reserve(44 + std::size_t{dataSize});
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field: 4 bytes for "WAVE", 24 for the "fmt "
  // chunk and 8 for the "data" header make 36. The data size is even, so no pad byte is needed.
  Put32(out, 36 + dataSize);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, sound.SampleRate);
  Put32(out, sound.SampleRate * 2);  // bytes per second
  Put16(out, 2);                     // bytes per frame
  Put16(out, 16);                    // bits per sample
  PutTag(out, "data");
  Put32(out, dataSize);
  for (int16_t sample : sound.Samples) Put16(out, static_cast<uint16_t>(sample));
  return out;
}

// Stricter than ReadSpeech: a chunk past the end, a missing pad byte or a partial sample is an
// error here, where ReadSpeech tolerates a cut "data" chunk.
std::string CheckVoiceFile(const std::vector<unsigned char>& bytes) {
  if (!IsRiffWave(bytes)) return "not a RIFF WAVE file";
  if (Read32(bytes.data() + 4) != bytes.size() - 8) return "the RIFF size does not match the file";
  bool haveFormat = false;
  std::size_t position = 12;
  while (bytes.size() - position >= 8) {
    const unsigned char* chunk = bytes.data() + position;
    uint32_t size = Read32(chunk + 4);
    if (size > bytes.size() - position - 8) return "a chunk runs past the end of the file";
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) return "the \"fmt \" chunk is too short";
      if (Read16(chunk + 8) != 1) return "the format tag is not 1 (PCM)";
      if (Read16(chunk + 10) != 1 || Read16(chunk + 22) != 16) return "not 16-bit mono";
      uint32_t rate = Read32(chunk + 12);
      // One mono 16-bit frame takes 2 bytes, so the byte rate must be twice the sample rate and
      // the frame size 2.
      if (rate == 0 || Read32(chunk + 16) != rate * 2 || Read16(chunk + 20) != 2) return "inconsistent rate fields";
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return "the \"data\" chunk comes before the \"fmt \" chunk";
      if (size == 0) return "the \"data\" chunk is empty";
      if (size % 2 != 0) return "the \"data\" chunk holds a partial sample";
      for (std::size_t i = 0; i < size; i += 2) {
        int16_t sample = static_cast<int16_t>(Read16(chunk + 8 + i));
        if (sample == INT16_MAX || sample == INT16_MIN) return "clipped: samples at full scale";
      }
      // The first "data" chunk settles the result; chunks after it are not examined.
      return "";
    }
    position += 8 + static_cast<std::size_t>(size);
    if ((size & 1) != 0) {
      if (position >= bytes.size()) return "an odd-sized chunk lacks its pad byte";
      ++position;
    }
  }
  return haveFormat ? "no \"data\" chunk" : "no \"fmt \" chunk";
}

}  // namespace voices
