// The generator's WAVE procedures: reading espeak-ng's output, trimming, encoding and checking.
#include "voices/voice_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/riff.h"

namespace {

// Names each case of a table by its Name field.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& param) const {
    return param.param.Name;
  }
};

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  return ToBytes(riff::PcmFormat(tag, channels, rate, bits));
}

Bytes SampleBody(const std::vector<int16_t>& samples) { return ToBytes(riff::SampleBytes(samples)); }

struct Chunk {
  const char* Tag;
  Bytes Body;
  bool Pad = true;                     // add RIFF's pad byte after an odd-sized body
  uint32_t DeclaredSize = UINT32_MAX;  // UINT32_MAX: the body's size
};

// A RIFF file of the given form holding `chunks`; riffSizeDelta falsifies the RIFF size.
Bytes Riff(const std::vector<Chunk>& chunks, const char* form = "WAVE", int riffSizeDelta = 0) {
  std::string body;
  for (const Chunk& chunk : chunks) {
    const std::string text = ToText(chunk.Body);
    if (chunk.Pad && chunk.DeclaredSize == UINT32_MAX) {
      body += riff::Chunk(chunk.Tag, text);
    } else {
      body += riff::ChunkClaiming(
          chunk.Tag, chunk.DeclaredSize == UINT32_MAX ? static_cast<uint32_t>(text.size()) : chunk.DeclaredSize, text);
      if (chunk.Pad && text.size() % 2 != 0) body += '\0';
    }
  }
  return ToBytes(riff::Form("RIFF", form, body, static_cast<int64_t>(4 + body.size()) + riffSizeDelta));
}

const Bytes kMonoFormat = FormatBody(1, 1, 22050, 16);
const Bytes kSomeSamples = SampleBody({0, 120, -300, 5000, -32000, 32000, 0});

struct CheckCase {
  const char* Name;
  Bytes File;
  const char* Problem;  // a part of the expected complaint; "" for a good file
};

class CheckVoiceFileTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckVoiceFileTest, JudgesTheFile) {
  const CheckCase& c = GetParam();
  std::string problem = voices::CheckVoiceFile(c.File);
  if (std::string(c.Problem).empty()) EXPECT_EQ(problem, "");
  else EXPECT_NE(problem.find(c.Problem), std::string::npos) << "complaint: \"" << problem << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CheckVoiceFileTest,
    testing::Values(
        CheckCase{"Good", Riff({{"fmt ", kMonoFormat}, {"data", kSomeSamples}}), ""},
        CheckCase{"UnknownOddChunkWithPadBeforeData",
                  Riff({{"fmt ", kMonoFormat}, {"LIST", Bytes(5, 'x')}, {"data", kSomeSamples}}), ""},
        CheckCase{"NotRiff",
                  [] {
                    Bytes b = Riff({{"fmt ", kMonoFormat}, {"data", kSomeSamples}});
                    b[3] = 'X';
                    return b;
                  }(),
                  "not a RIFF WAVE"},
        CheckCase{"OtherForm", Riff({{"fmt ", kMonoFormat}, {"data", kSomeSamples}}, "AVI "), "not a RIFF WAVE"},
        CheckCase{"ShorterThanAHeader", Bytes{'R', 'I', 'F', 'F'}, "not a RIFF WAVE"},
        CheckCase{"RiffSizeWrong", Riff({{"fmt ", kMonoFormat}, {"data", kSomeSamples}}, "WAVE", 2), "RIFF size"},
        CheckCase{"NoFormatChunk", Riff({{"data", kSomeSamples}}), "comes before"},
        CheckCase{"DataBeforeFormat", Riff({{"data", kSomeSamples}, {"fmt ", kMonoFormat}}), "comes before"},
        CheckCase{"FormatOnly", Riff({{"fmt ", kMonoFormat}}), "no \"data\""},
        CheckCase{"NoChunks", Riff({}), "no \"fmt \""},
        CheckCase{"FloatTag", Riff({{"fmt ", FormatBody(3, 1, 22050, 16)}, {"data", kSomeSamples}}), "tag is not 1"},
        CheckCase{"AdpcmTag", Riff({{"fmt ", FormatBody(2, 1, 22050, 16)}, {"data", kSomeSamples}}), "tag is not 1"},
        CheckCase{"Stereo", Riff({{"fmt ", FormatBody(1, 2, 22050, 16)}, {"data", kSomeSamples}}), "16-bit mono"},
        CheckCase{"EightBit", Riff({{"fmt ", FormatBody(1, 1, 22050, 8)}, {"data", kSomeSamples}}), "16-bit mono"},
        CheckCase{"ShortFormat",
                  Riff({{"fmt ", Bytes(kMonoFormat.begin(), kMonoFormat.begin() + 14)}, {"data", kSomeSamples}}),
                  "too short"},
        CheckCase{"BadByteRate",
                  [] {
                    Bytes format = kMonoFormat;
                    format[8] ^= 1;  // bytes per second no longer rate * 2
                    return Riff({{"fmt ", format}, {"data", kSomeSamples}});
                  }(),
                  "rate fields"},
        CheckCase{"EmptyData", Riff({{"fmt ", kMonoFormat}, {"data", {}}}), "empty"},
        CheckCase{"HalfSample", Riff({{"fmt ", kMonoFormat}, {"data", Bytes{1, 2, 3}}}), "partial sample"},
        CheckCase{"ClippedHigh", Riff({{"fmt ", kMonoFormat}, {"data", SampleBody({0, 32767, 0})}}), "clipped"},
        CheckCase{"ClippedLow", Riff({{"fmt ", kMonoFormat}, {"data", SampleBody({0, -32768, 0})}}), "clipped"},
        CheckCase{"DataSizePastEnd", Riff({{"fmt ", kMonoFormat}, {"data", kSomeSamples, true, 1000}}), "past the end"},
        CheckCase{"ChunkAfterDataIgnored",
                  Riff({{"fmt ", kMonoFormat}, {"data", kSomeSamples}, {"LIST", Bytes(1, 'x'), false}}), ""}),
    CaseName());

TEST(EncodeWave, WritesACheckedPcmFileThatReadsBack) {
  voices::Sound sound{16000, {0, 1, -1, 1200, -1200, 0}};
  Bytes file = voices::EncodeWave(sound);
  ASSERT_EQ(file.size(), 44u + 12u);
  EXPECT_EQ(voices::CheckVoiceFile(file), "");
  voices::Sound back;
  ASSERT_EQ(voices::ReadSpeech(file, back), "");
  EXPECT_EQ(back.SampleRate, 16000u);
  EXPECT_EQ(back.Samples, sound.Samples);
}

TEST(ReadSpeech, CutsAStreamingDataSizeToTheSamplesPresent) {
  // espeak-ng writing to a pipe cannot know its length and declares a huge "data" chunk.
  Bytes file = Riff({{"fmt ", kMonoFormat}, {"data", SampleBody({5, 6, 7}), true, 0x7FFFF000}});
  file.push_back(0x42);  // half a sample at the end is dropped
  voices::Sound sound;
  ASSERT_EQ(voices::ReadSpeech(file, sound), "");
  EXPECT_EQ(sound.SampleRate, 22050u);
  EXPECT_EQ(sound.Samples, (std::vector<int16_t>{5, 6, 7}));
}

TEST(ReadSpeech, SkipsUnknownChunksWithTheirPadding) {
  Bytes file = Riff({{"LIST", Bytes(3, 'x')}, {"fmt ", kMonoFormat}, {"fact", Bytes(4, 0)}, {"data", SampleBody({9})}});
  voices::Sound sound;
  ASSERT_EQ(voices::ReadSpeech(file, sound), "");
  EXPECT_EQ(sound.Samples, (std::vector<int16_t>{9}));
}

struct ReadFailure {
  const char* Name;
  Bytes File;
};

class ReadSpeechRefuses : public testing::TestWithParam<ReadFailure> {};

TEST_P(ReadSpeechRefuses, FilesItCannotUse) {
  voices::Sound sound;
  EXPECT_NE(voices::ReadSpeech(GetParam().File, sound), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadSpeechRefuses,
    testing::Values(ReadFailure{"Empty", {}},
                    ReadFailure{"OtherForm", Riff({{"fmt ", kMonoFormat}, {"data", kSomeSamples}}, "AVI ")},
                    ReadFailure{"DataBeforeFormat", Riff({{"data", kSomeSamples}, {"fmt ", kMonoFormat}})},
                    ReadFailure{"Stereo", Riff({{"fmt ", FormatBody(1, 2, 22050, 16)}, {"data", kSomeSamples}})},
                    ReadFailure{"EightBit", Riff({{"fmt ", FormatBody(1, 1, 22050, 8)}, {"data", kSomeSamples}})},
                    ReadFailure{"Float", Riff({{"fmt ", FormatBody(3, 1, 22050, 16)}, {"data", kSomeSamples}})},
                    ReadFailure{"ZeroRate", Riff({{"fmt ", FormatBody(1, 1, 0, 16)}, {"data", kSomeSamples}})},
                    ReadFailure{"NoData", Riff({{"fmt ", kMonoFormat}})}),
    CaseName());

// At 1000 frames per second one sample is one millisecond, so the rule's margins and
// fades can be counted in samples: 2 before (20 before an abrupt start), 2 after, fade in
// over 2, out over 2.
constexpr uint32_t kMillisecondRate = 1000;

std::vector<int16_t> Burst(std::size_t length, int16_t level) {
  std::vector<int16_t> samples(length);
  for (std::size_t i = 0; i < length; ++i) samples[i] = static_cast<int16_t>(i % 2 == 0 ? level : -level);
  return samples;
}

// How much silence is kept before a sound, by how it starts: its first two samples
// (two milliseconds) decide, then a loud burst follows.
struct Onset {
  const char* Name;
  int16_t First, Second;
  std::size_t Lead;
};

class TrimSilenceOnset : public testing::TestWithParam<Onset> {};

TEST_P(TrimSilenceOnset, KeepsTheSoundWithShortFadedMargins) {
  const Onset& onset = GetParam();
  std::vector<int16_t> word = Burst(200, 3000);
  word[0] = onset.First;
  word[1] = onset.Second;
  voices::Sound sound{kMillisecondRate, std::vector<int16_t>(700, 0)};
  sound.Samples[690] = 20;  // faint noise below the threshold is silence
  sound.Samples.insert(sound.Samples.end(), word.begin(), word.end());
  sound.Samples.resize(sound.Samples.size() + 900, 0);
  sound.Samples[700 + 200 + 300] = -30;

  const std::vector<int16_t> silence(sound.Samples.begin() + 700 - static_cast<std::ptrdiff_t>(onset.Lead),
                                     sound.Samples.begin() + 700);

  ASSERT_TRUE(voices::TrimSilence(sound));
  ASSERT_EQ(sound.Samples.size(), onset.Lead + 200u + 2u);
  EXPECT_EQ(
      std::vector<int16_t>(sound.Samples.begin(), sound.Samples.begin() + static_cast<std::ptrdiff_t>(onset.Lead)),
      silence)
      << "the silence before the sound, as it was";
  EXPECT_EQ(std::vector<int16_t>(sound.Samples.begin() + static_cast<std::ptrdiff_t>(onset.Lead),
                                 sound.Samples.begin() + static_cast<std::ptrdiff_t>(onset.Lead) + 200),
            word)
      << "the fades must lie in the margins, not in the sound";
  EXPECT_EQ(sound.Samples.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, TrimSilenceOnset,
                         testing::Values(Onset{"Soft", 300, -799, 2}, Onset{"AbruptAtOnce", 3000, -3000, 20},
                                         Onset{"AbruptInTheSecondMillisecond", 300, -800, 20},
                                         Onset{"SoftJustBelowTheBurstLevel", 799, 799, 2}),
                         CaseName());

TEST(TrimSilence, KeepsWhatSilenceThereIsBeforeAnAbruptStart) {
  voices::Sound sound{kMillisecondRate, std::vector<int16_t>(7, 0)};
  std::vector<int16_t> burst = Burst(50, 3000);
  sound.Samples.insert(sound.Samples.end(), burst.begin(), burst.end());
  ASSERT_TRUE(voices::TrimSilence(sound));
  ASSERT_EQ(sound.Samples.size(), 7u + 50u);
  EXPECT_EQ(std::vector<int16_t>(sound.Samples.begin(), sound.Samples.begin() + 7), std::vector<int16_t>(7, 0));
  EXPECT_EQ(std::vector<int16_t>(sound.Samples.begin() + 7, sound.Samples.end() - 2),
            std::vector<int16_t>(burst.begin(), burst.end() - 2))
      << "the burst itself is kept as it is, up to the fade-out at the very end";
}

TEST(TrimSilence, FadesASoundThatStartsAndEndsAtTheEdges) {
  voices::Sound sound{kMillisecondRate, Burst(100, 8000)};
  ASSERT_TRUE(voices::TrimSilence(sound));
  ASSERT_EQ(sound.Samples.size(), 100u);
  EXPECT_EQ(sound.Samples.front(), 0);
  EXPECT_EQ(sound.Samples.back(), 0);
  EXPECT_EQ(std::abs(sound.Samples[1]), 4000) << "fade-in halfway";
  EXPECT_EQ(std::abs(sound.Samples[2]), 8000);
  EXPECT_EQ(std::abs(sound.Samples[100 - 3]), 8000);
  EXPECT_EQ(std::abs(sound.Samples[100 - 2]), 4000) << "fade-out halfway";
}

TEST(TrimSilence, CountsASampleAtTheThresholdAsSound) {
  voices::Sound sound{kMillisecondRate, std::vector<int16_t>(50, 0)};
  sound.Samples[20] = -64;
  ASSERT_TRUE(voices::TrimSilence(sound));
  EXPECT_EQ(sound.Samples.size(), 2u + 1u + 2u);
}

TEST(TrimSilence, RefusesPureSilenceAndLeavesItAlone) {
  voices::Sound sound{kMillisecondRate, std::vector<int16_t>(300, 63)};
  sound.Samples[10] = -63;
  std::vector<int16_t> before = sound.Samples;
  EXPECT_FALSE(voices::TrimSilence(sound));
  EXPECT_EQ(sound.Samples, before);

  voices::Sound empty{kMillisecondRate, {}};
  EXPECT_FALSE(voices::TrimSilence(empty));
}

}  // namespace

namespace {

// A sine of `amplitude` at `hz`, `ms` long at 16 kHz.
voices::Sound Sine(int amplitude, int hz, int ms) {
  voices::Sound sound;
  sound.SampleRate = 16000;
  for (int i = 0; i < 16 * ms; ++i)
    sound.Samples.push_back(static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / 16000.0)));
  return sound;
}

voices::Sound Joined(const voices::Sound& a, const voices::Sound& b) {
  voices::Sound joined = a;
  joined.Samples.insert(joined.Samples.end(), b.Samples.begin(), b.Samples.end());
  return joined;
}

TEST(LoudestRms, IsTheLevelOfTheLoudestWindow) {
  // A sine's RMS is its amplitude / sqrt(2); a quiet stretch around it does not count.
  voices::Sound sound = Joined(Joined(Sine(1000, 200, 300), Sine(10000, 200, 100)), Sine(500, 200, 300));
  EXPECT_NEAR(voices::LoudestRms(sound, 50), 7071, 30);
  EXPECT_NEAR(voices::LoudestRms(Sine(10000, 200, 20), 50), 7071, 60) << "shorter than the window";
  EXPECT_EQ(voices::LoudestRms(voices::Sound{16000, {}}, 50), 0);
}

// Words of very different levels come out at one level, whatever their peaks.
TEST(LevelSound, BringsEveryWordToTheTargetWithoutPassingTheLimit) {
  const voices::LevelRule rule;
  struct Word {
    const char* Name;
    voices::Sound Sound;
  };
  // The last word has one narrow peak far above its body, as a plosive has.
  voices::Sound spiky = Sine(2000, 150, 400);
  for (int i = 3200; i < 3240; ++i) spiky.Samples[static_cast<size_t>(i)] = 30000;
  Word words[] = {{"quiet", Sine(300, 180, 400)},
                  {"loud", Sine(32000, 220, 400)},
                  {"quiet with a loud burst", Joined(Sine(200, 200, 300), Sine(20000, 200, 60))},
                  {"spiky", spiky}};
  for (Word& word : words) {
    SCOPED_TRACE(word.Name);
    voices::LevelSound(word.Sound, rule);
    EXPECT_LE(voices::PeakLevel(word.Sound), rule.PeakLimit);
    int rms = voices::LoudestRms(word.Sound, rule.WindowMs);
    // Within 1 dB of the target.
    EXPECT_GE(rms, rule.TargetRms * 891 / 1000);
    EXPECT_LE(rms, rule.TargetRms * 1122 / 1000);
  }
}

TEST(LevelSound, LimitsPeaksWithoutAJump) {
  // A sine so peaky for its level that the target gain would push it far past the limit.
  voices::Sound sound = Sine(30000, 200, 400);
  voices::LevelRule rule;
  rule.TargetRms = 30000;  // a gain of about 1.4
  voices::LevelSound(sound, rule);
  EXPECT_LE(voices::PeakLevel(sound), rule.PeakLimit);
  // Neighbouring samples of a 200 Hz sine at 16 kHz differ by at most 2 pi 200 / 16000 of
  // the amplitude; a gain that jumped from 1.4 to its limit would make a step of thousands.
  int largestStep = 0;
  for (size_t i = 1; i < sound.Samples.size(); ++i)
    largestStep = std::max(largestStep, std::abs(sound.Samples[i] - sound.Samples[i - 1]));
  EXPECT_LE(largestStep, static_cast<int>(1.25 * rule.PeakLimit * 2 * M_PI * 200 / 16000));
}

// Words given one gain keep their levels relative to each other: a word 6 dB softer than
// another stays 6 dB softer, and the louder one is still held below the limit.
TEST(ScaleSound, KeepsTheDifferenceBetweenWordsGivenOneGain) {
  const voices::LevelRule rule;
  voices::Sound soft = Sine(1000, 200, 300), loud = Sine(2000, 200, 300), peaky = Sine(9000, 200, 300);
  const int64_t gain = voices::GainToTarget(voices::LoudestRms(loud, rule.WindowMs), rule);
  EXPECT_EQ(voices::GainToTarget(0, rule), 0);
  for (voices::Sound* sound : {&soft, &loud, &peaky}) voices::ScaleSound(*sound, gain, rule);
  EXPECT_NEAR(voices::LoudestRms(loud, rule.WindowMs), rule.TargetRms, rule.TargetRms / 100);
  EXPECT_NEAR(voices::LoudestRms(soft, rule.WindowMs) * 2, voices::LoudestRms(loud, rule.WindowMs), 20);
  EXPECT_LE(voices::PeakLevel(peaky), rule.PeakLimit) << "scaled 4.5 times past the limit";
  voices::Sound untouched = Sine(1000, 200, 300), same = untouched;
  voices::ScaleSound(same, 0, rule);
  EXPECT_EQ(same.Samples, untouched.Samples) << "a gain of 0 changes nothing";
}

TEST(LevelSound, LeavesSilenceAlone) {
  voices::Sound silence{16000, std::vector<int16_t>(800, 0)};
  voices::LevelSound(silence);
  EXPECT_EQ(silence.Samples, std::vector<int16_t>(800, 0));
}

}  // namespace

namespace {

// The pitch of `samples` from `from` to `to`, from the time between its first and last
// upward zero crossing there.
double CrossingPitch(const std::vector<int16_t>& samples, std::size_t from, std::size_t to, uint32_t rate) {
  std::size_t first = 0, last = 0, crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : double(crossings - 1) * rate / double(last - first);
}

// A 200 Hz tone of 600 ms keeps its first 400 ms as they were; over its last 200 ms its
// pitch falls evenly to three quarters (the rule's 749 per mille) at the very end.
TEST(FallAtEnd, LowersThePitchOverTheEndOnly) {
  voices::Sound sound = Sine(8000, 200, 600);
  const std::vector<int16_t> before = sound.Samples;
  voices::FallAtEnd(sound);
  const std::size_t rate = sound.SampleRate, start = before.size() - 1 - rate / 5;
  ASSERT_GT(sound.Samples.size(), before.size());
  EXPECT_LT(sound.Samples.size(), before.size() + rate / 5) << "longer by the slowing down, about 29 ms";
  EXPECT_EQ(std::vector<int16_t>(sound.Samples.begin(), sound.Samples.begin() + static_cast<std::ptrdiff_t>(start)),
            std::vector<int16_t>(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(start)));
  EXPECT_EQ(sound.Samples.back(), before.back());
  const std::size_t end = sound.Samples.size();
  EXPECT_NEAR(CrossingPitch(sound.Samples, 0, start, sound.SampleRate), 200, 1);
  EXPECT_NEAR(CrossingPitch(sound.Samples, end - rate / 25, end, sound.SampleRate), 200 * 0.77, 4)
      << "the last 40 ms, near the end of the fall";
  EXPECT_NEAR(CrossingPitch(sound.Samples, start + rate / 20, start + rate / 10, sound.SampleRate), 200 * 0.91, 4)
      << "a quarter of the way down";
}

TEST(FallAtEnd, KeepsASoundShorterThanTheFallAndANullRuleAsTheyAre) {
  voices::Sound empty{16000, {}};
  voices::FallAtEnd(empty);
  EXPECT_TRUE(empty.Samples.empty());
  voices::Sound one{16000, {123}};
  voices::FallAtEnd(one);
  EXPECT_EQ(one.Samples, std::vector<int16_t>{123});
  voices::Sound level = Sine(8000, 200, 300);
  const std::vector<int16_t> before = level.Samples;
  voices::FallAtEnd(level, voices::FallRule{200, 1000});
  EXPECT_EQ(level.Samples, before) << "no fall asked";
  voices::Sound shortSound = Sine(8000, 200, 100);
  voices::FallAtEnd(shortSound);
  EXPECT_GT(shortSound.Samples.size(), std::size_t{1600}) << "a word shorter than the fall falls over its whole length";
}

}  // namespace
