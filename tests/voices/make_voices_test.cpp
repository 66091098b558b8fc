// The voice-set generator as a whole: runs of make_voices with espeak-ng into temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/voices/run_program.h"

namespace {

// Names each case of a table by its Name field.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& param) const {
    return param.param.Name;
  }
};

namespace fs = std::filesystem;
using voicetests::RunProgram;
using voicetests::RunResult;
using Bytes = std::vector<unsigned char>;

// Every required voice file of the five languages, written out from the vocabulary's lists.
const std::set<std::string>& RequiredNames() {
  static const std::set<std::string> names = [] {
    const std::map<std::string, std::vector<std::string>> tokens = {
        {"ge", {"_0",  "_1",  "_1b", "_2",  "_3",  "_4",  "_5",  "_6",  "_7",  "_8",     "_9",   "_10",
                "_11", "_12", "_14", "_16", "_17", "_20", "_30", "_40", "_50", "_esist", "_uhr", "_und"}},
        {"en", {"_0",  "_1",  "_2",  "_3",  "_4",  "_5",  "_6",  "_7",    "_8",     "_9", "_10", "_10b", "_11",
                "_12", "_13", "_15", "_20", "_30", "_40", "_50", "_itis", "_oclck", "_o", "_am", "_pm"}},
        {"fr", {"_0",  "_1",  "_1b", "_2",  "_3",  "_4",  "_5",  "_6",  "_7",  "_8",     "_9",  "_10",    "_11",
                "_12", "_13", "_14", "_15", "_16", "_20", "_30", "_40", "_50", "_ilest", "_et", "_heure", "_sheur"}},
        {"sw", {"_0",  "_1",  "_1b", "_2",  "_3",  "_4",  "_5",  "_6",  "_7",  "_8",  "_9",     "_10", "_11",
                "_12", "_13", "_14", "_15", "_16", "_17", "_18", "_19", "_20", "_40", "_klock", "_och"}},
        {"jp", {"_0", "_1", "_2", "_3", "_4", "_5", "_6", "_7", "_8", "_9", "_10", "_ji", "_fun", "_desu"}},
    };
    std::set<std::string> all;
    for (const auto& [code, list] : tokens)
      for (const std::string& token : list) all.insert(code + token + ".wav");
    return all;
  }();
  return names;
}

// The natural words of the five languages, which the shipped table also holds.
const std::set<std::string>& NaturalNames() {
  static const std::set<std::string> names = [] {
    const std::map<std::string, std::vector<std::string>> tokens = {
        {"ge", {"_13", "_15", "_18", "_19"}},
        {"en", {"_14", "_16", "_17", "_18", "_19", "_hundred"}},
        {"fr", {"_6z", "_9v", "_10z", "_17", "_18", "_19", "_19v", "_20n", "_midi", "_minuit"}},
        {"sw", {"_21", "_30", "_50"}},
        {"jp", {"_4ji", "_7ji", "_9ji", "_1pun", "_3pun", "_4pun", "_6pun", "_8pun", "_10pun", "_am", "_pm"}},
    };
    std::set<std::string> all;
    for (const auto& [code, list] : tokens)
      for (const std::string& token : list) all.insert(code + token + ".wav");
    return all;
  }();
  return names;
}

// The ending forms: every word that ends some announcements and goes on in others,
// spoken a second time as a statement ends, for the words the table holds.
const std::set<std::string>& EndingNames() {
  static const std::set<std::string> names = [] {
    const std::vector<std::string> numbers = {"_1",  "_2",  "_3",  "_4",  "_5",  "_6",  "_7",  "_8",
                                              "_9",  "_10", "_11", "_12", "_13", "_14", "_15", "_16",
                                              "_17", "_18", "_19", "_20", "_30", "_40", "_50"};
    const std::map<std::string, std::vector<std::string>> extra = {
        {"ge", {"_uhr"}},
        {"en", {"_10b", "_oclck"}},
        {"fr", {"_20n", "_heure", "_sheur", "_midi", "_minuit"}},
        {"sw", {"_0", "_1b", "_21"}},
    };
    std::set<std::string> all;
    for (const auto& [code, list] : extra) {
      for (const std::string& token : numbers) all.insert(code + token + ".end.wav");
      for (const std::string& token : list) all.insert(code + token + ".end.wav");
    }
    for (const char* token :
         {"_ji", "_fun", "_1pun", "_3pun", "_4pun", "_6pun", "_8pun", "_10pun", "_4ji", "_7ji", "_9ji"})
      all.insert(std::string("jp") + token + ".end.wav");
    return all;
  }();
  return names;
}

// The word file that an ending form is the other form of.
std::string WordOfEnding(const std::string& ending) { return ending.substr(0, ending.size() - 8) + ".wav"; }

// The whole default set: required and natural words, and their ending forms.
const std::set<std::string>& ExpectedNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> all = RequiredNames();
    all.insert(NaturalNames().begin(), NaturalNames().end());
    all.insert(EndingNames().begin(), EndingNames().end());
    return all;
  }();
  return names;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "hh-voices-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

std::map<std::string, Bytes> Contents(const fs::path& folder) {
  std::map<std::string, Bytes> contents;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    contents[entry.path().filename().string()] = ReadBytes(entry.path());
  return contents;
}

// One folder per test: the runs' output file sits in `scratch`, the sets in `sets`, so
// that `sets` holds nothing but what the generator leaves behind.
class MakeVoices : public testing::Test {
 protected:
  fs::path Sets() const { return sets_.Path(); }

  RunResult Generate(const fs::path& output, const std::vector<std::string>& options = {},
                     const std::string& words = HH_VOICE_WORDS, const char* path = nullptr) {
    std::vector<std::string> arguments = options;
    arguments.push_back(words);
    arguments.push_back(output.string());
    return RunProgram(HH_MAKE_VOICES, arguments, scratch_.Path() / "output.txt", path);
  }

  // A copy of the shipped word table with the first `from` in it replaced by `to`.
  fs::path EditedWords(const std::string& from, const std::string& to) {
    std::string words = ReadText(HH_VOICE_WORDS);
    std::string::size_type at = words.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) words.replace(at, from.size(), to);
    fs::path file = scratch_.Path() / ("words-" + std::to_string(++edits_) + ".tsv");
    WriteText(file, words);
    return file;
  }

  fs::path Scratch() const { return scratch_.Path(); }

 private:
  TempFolder scratch_, sets_;
  int edits_ = 0;
};

uint16_t Get16(const Bytes& b, std::size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t Get32(const Bytes& b, std::size_t at) {
  return static_cast<uint32_t>(Get16(b, at)) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16);
}
std::string Tag(const Bytes& b, std::size_t at) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
}

// What one voice file holds, read with a RIFF walk of its own.
struct VoiceFile {
  std::vector<std::string> Chunks;  // chunk tags in file order
  uint16_t FormatTag = 0, Channels = 0, BitsPerSample = 0, BlockAlign = 0;
  uint32_t SampleRate = 0, ByteRate = 0;
  std::vector<int16_t> Samples;
};

// Reads a voice file; failures are reported through gtest as they are found.
VoiceFile ReadVoiceFile(const Bytes& b, const std::string& name) {
  VoiceFile file;
  if (b.size() < 12 || Tag(b, 0) != "RIFF" || Tag(b, 8) != "WAVE") {
    ADD_FAILURE() << name << ": not RIFF WAVE";
    return file;
  }
  EXPECT_EQ(Get32(b, 4), b.size() - 8) << name << ": RIFF size";
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    std::string tag = Tag(b, at);
    uint32_t size = Get32(b, at + 4);
    if (at + 8 + size > b.size()) {
      ADD_FAILURE() << name << ": chunk " << tag << " runs past the end";
      return file;
    }
    file.Chunks.push_back(tag);
    if (tag == "fmt " && size >= 16) {
      file.FormatTag = Get16(b, at + 8);
      file.Channels = Get16(b, at + 10);
      file.SampleRate = Get32(b, at + 12);
      file.ByteRate = Get32(b, at + 16);
      file.BlockAlign = Get16(b, at + 20);
      file.BitsPerSample = Get16(b, at + 22);
    } else if (tag == "data") {
      for (std::size_t i = 0; i + 1 < size; i += 2) file.Samples.push_back(static_cast<int16_t>(Get16(b, at + 8 + i)));
    }
    at += 8 + size + (size & 1);
  }
  EXPECT_EQ(at, b.size()) << name << ": bytes after the last chunk";
  return file;
}

// The sample rate espeak-ng itself gives `voice`.
uint32_t EspeakRate(const std::string& voice, const fs::path& scratch) {
  fs::path wave = scratch / ("rate-" + voice + ".wav");
  RunResult run =
      RunProgram("/usr/bin/env", {"espeak-ng", "-v", voice, "-w", wave.string(), "--", "a"}, scratch / "rate.txt");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  Bytes bytes = ReadBytes(wave);
  return bytes.size() >= 28 ? Get32(bytes, 24) : 0;
}

TEST_F(MakeVoices, WritesExactlyTheFilesOfEveryLanguage) {
  fs::path output = Sets() / "voices";
  RunResult run = Generate(output);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(RequiredNames().size(), 114u);
  EXPECT_EQ(NaturalNames().size(), 34u);
  EXPECT_EQ(EndingNames().size(), 24u + 25u + 28u + 26u + 11u);
  EXPECT_EQ(Names(output), ExpectedNames());
  EXPECT_EQ(Names(Sets()), std::set<std::string>{"voices"}) << "the work folder must be gone";
}

TEST_F(MakeVoices, EveryFileIsATrimmedPcmWaveAtTheVoicesOwnRate) {
  fs::path output = Sets() / "voices";
  RunResult run = Generate(output);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;

  const std::map<std::string, std::string> voiceOf = {
      {"ge", "de+klatt"}, {"fr", "fr+klatt"}, {"sw", "sv+klatt"}, {"jp", "ja+klatt"}};
  std::map<std::string, uint32_t> rateOf = {{"en", 16000}};  // flite's slt voice
  for (const auto& [code, voice] : voiceOf) rateOf[code] = EspeakRate(voice, Scratch());

  for (const std::string& name : ExpectedNames()) {
    SCOPED_TRACE(name);
    VoiceFile file = ReadVoiceFile(ReadBytes(output / name), name);
    EXPECT_EQ(file.Chunks, (std::vector<std::string>{"fmt ", "data"}));
    EXPECT_EQ(file.FormatTag, 1);
    EXPECT_EQ(file.Channels, 1);
    EXPECT_EQ(file.BitsPerSample, 16);
    EXPECT_EQ(file.BlockAlign, 2);
    EXPECT_EQ(file.SampleRate, rateOf[name.substr(0, 2)]);
    EXPECT_EQ(file.ByteRate, file.SampleRate * 2);
    ASSERT_FALSE(file.Samples.empty());
    ASSERT_NE(file.SampleRate, 0u);

    // A word, not a padded recording: it starts and ends at zero (faded), reaches sound
    // (magnitude 64 and more) within 21 ms of its start (the most is the closure kept
    // before an abrupt start) and keeps at most 3 ms after it.
    EXPECT_EQ(file.Samples.front(), 0);
    EXPECT_EQ(file.Samples.back(), 0);
    std::size_t first = 0, last = 0, peak = 0;
    bool clipped = false;
    for (std::size_t i = 0; i < file.Samples.size(); ++i) {
      std::size_t level = static_cast<std::size_t>(std::abs(static_cast<int>(file.Samples[i])));
      if (level >= 64) {
        if (peak == 0) first = i;
        last = i;
      }
      peak = std::max(peak, level);
      clipped = clipped || level >= 32767;
    }
    EXPECT_FALSE(clipped);
    EXPECT_GE(peak, 2000u) << "the word is nearly silent";
    EXPECT_LE(first * 1000, 21u * file.SampleRate) << "silence before the word";
    EXPECT_LE((file.Samples.size() - 1 - last) * 1000, 3u * file.SampleRate) << "silence after the word";
    std::size_t milliseconds = file.Samples.size() * 1000 / file.SampleRate;
    EXPECT_GE(milliseconds, 100u);
    EXPECT_LE(milliseconds, 1500u);
  }
}

// The root mean square of the loudest 50 ms of `samples`, in dB of full scale.
double LoudestLevelDb(const std::vector<int16_t>& samples, uint32_t rate) {
  std::size_t window = std::min<std::size_t>(samples.size(), rate / 20);
  double sum = 0, loudest = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    sum += double(samples[i]) * samples[i];
    if (i >= window) sum -= double(samples[i - window]) * samples[i - window];
    if (i + 1 >= window) loudest = std::max(loudest, sum);
  }
  return 10 * std::log10(loudest / double(window) / (32767.0 * 32767.0));
}

// The shipped table with the sentences left out of every line: each word spoken alone.
std::string WordsSpokenAlone() {
  std::string words = ReadText(HH_VOICE_WORDS), alone;
  std::string::size_type start = 0;
  while (start < words.size()) {
    std::string::size_type end = words.find('\n', start);
    if (end == std::string::npos) end = words.size();
    std::string line = words.substr(start, end - start);
    std::string::size_type tab = std::string::npos;
    for (int i = 0; i < 4 && line[0] != '#'; ++i) tab = line.find('\t', tab == std::string::npos ? 0 : tab + 1);
    if (line[0] != '#' && tab != std::string::npos) line.resize(tab);
    alone += line + "\n";
    start = end + 1;
  }
  return alone;
}

// The levels of a language's files: the lowest, the median and the highest loudest 50 ms.
struct Levels {
  std::vector<double> Values;
  double Median() const {
    std::vector<double> sorted = Values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

// Per language code, the level of every file of a set; no peak may reach -1 dBFS.
std::map<std::string, Levels> SetLevels(const fs::path& folder) {
  std::map<std::string, Levels> levels;
  for (const std::string& name : Names(folder)) {
    VoiceFile file = ReadVoiceFile(ReadBytes(folder / name), name);
    EXPECT_FALSE(file.Samples.empty()) << name;
    if (file.Samples.empty()) continue;
    levels[name.substr(0, 2)].Values.push_back(LoudestLevelDb(file.Samples, file.SampleRate));
    int peak = 0;
    for (int16_t sample : file.Samples) peak = std::max(peak, std::abs(int{sample}));
    EXPECT_LT(20 * std::log10(peak / 32767.0), -1.0) << name;
  }
  return levels;
}

// The words cut from sentences keep their loudness relative to each other, with one gain
// per language that brings their median to the target (-17 dBFS): "It is" is softer than
// the hour after it, as in the sentence. Words spoken alone are each brought to the target,
// so that their levels lie within 3 dB. No peak reaches -1 dBFS.
TEST_F(MakeVoices, EveryLanguageIsLevelledToOneTarget) {
  fs::path output = Sets() / "voices";
  RunResult run = Generate(output);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  std::map<std::string, Levels> cut = SetLevels(output);
  ASSERT_EQ(cut.size(), 5u);
  for (const auto& [code, levels] : cut) {
    std::printf("cut from sentences, %s: median %.2f dBFS\n", code.c_str(), levels.Median());
    EXPECT_NEAR(levels.Median(), -17.0, 1.0) << code;
  }
  VoiceFile itIs = ReadVoiceFile(ReadBytes(output / "en_itis.wav"), "en_itis.wav");
  VoiceFile nine = ReadVoiceFile(ReadBytes(output / "en_9.wav"), "en_9.wav");
  EXPECT_LT(LoudestLevelDb(itIs.Samples, itIs.SampleRate), LoudestLevelDb(nine.Samples, nine.SampleRate) - 2.0)
      << "\"It is\" as loud as the hour";

  fs::path table = Scratch() / "alone.tsv";
  WriteText(table, WordsSpokenAlone());
  fs::path aloneSet = Sets() / "alone";
  run = Generate(aloneSet, {}, table.string());
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  for (const auto& [code, levels] : SetLevels(aloneSet)) {
    auto [low, high] = std::minmax_element(levels.Values.begin(), levels.Values.end());
    std::printf("spoken alone, %s: spread %.2f dB (%.2f to %.2f dBFS)\n", code.c_str(), *high - *low, *low, *high);
    EXPECT_LE(*high - *low, 3.0) << code;
  }
}

TEST_F(MakeVoices, GivesTheSameBytesOnARerun) {
  RunResult first = Generate(Sets() / "first");
  ASSERT_EQ(first.ExitCode, 0) << first.Output;
  RunResult second = Generate(Sets() / "second", {"--jobs", "1"});
  ASSERT_EQ(second.ExitCode, 0) << second.Output;
  EXPECT_TRUE(Contents(Sets() / "first") == Contents(Sets() / "second"));
}

TEST_F(MakeVoices, ReplacesAnEarlierSetInPlace) {
  fs::path output = Sets() / "voices";
  ASSERT_EQ(Generate(output).ExitCode, 0);
  std::map<std::string, Bytes> fresh = Contents(output);
  WriteText(output / "en_itis.wav", "damaged");
  fs::remove(output / "jp_desu.wav");

  RunResult run = Generate(output);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_TRUE(Contents(output) == fresh);
  EXPECT_EQ(Names(Sets()), std::set<std::string>{"voices"});
}

// Ways to be without espeak-ng: none on the search path, or a named program that is not there.
struct MissingEspeak {
  const char* Name;
  std::vector<std::string> Options;
  bool EmptyPath;
};

class MakeVoicesWithoutEspeak : public MakeVoices, public testing::WithParamInterface<MissingEspeak> {};

TEST_P(MakeVoicesWithoutEspeak, SaysSoAndWritesNothing) {
  const MissingEspeak& c = GetParam();
  fs::path output = Sets() / "voices";
  std::string emptyFolder = (Scratch() / "empty-bin").string();
  fs::create_directory(emptyFolder);
  RunResult run = Generate(output, c.Options, HH_VOICE_WORDS, c.EmptyPath ? emptyFolder.c_str() : nullptr);
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_NE(run.ExitCode, -1) << run.Output;
  EXPECT_NE(run.Output.find("espeak-ng is missing"), std::string::npos) << run.Output;
  EXPECT_TRUE(Names(Sets()).empty()) << "no output folder and no work folder";
}

INSTANTIATE_TEST_SUITE_P(Ways, MakeVoicesWithoutEspeak,
                         testing::Values(MissingEspeak{"NotOnPath", {}, true},
                                         MissingEspeak{
                                             "NamedProgramMissing", {"--espeak", "/nonexistent/espeak-ng"}, false}),
                         CaseName());

// Word tables that cannot give a complete set: the run fails, says why, and leaves any
// earlier set untouched.
struct BadWords {
  const char* Name;
  const char* From;     // text of the shipped table ...
  const char* To;       // ... replaced by this
  const char* Message;  // a part of the expected complaint
};

class MakeVoicesWithBadWords : public MakeVoices, public testing::WithParamInterface<BadWords> {};

TEST_P(MakeVoicesWithBadWords, FailsAndLeavesNoSet) {
  const BadWords& c = GetParam();
  fs::path words = EditedWords(c.From, c.To);
  RunResult run = Generate(Sets() / "voices", {}, words.string());
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find(c.Message), std::string::npos) << run.Output;
  EXPECT_TRUE(Names(Sets()).empty()) << "no output folder and no work folder";
}

TEST_P(MakeVoicesWithBadWords, KeepsAnEarlierSetAsItWas) {
  const BadWords& c = GetParam();
  fs::path output = Sets() / "voices";
  ASSERT_EQ(Generate(output).ExitCode, 0);
  std::map<std::string, Bytes> earlier = Contents(output);
  RunResult run = Generate(output, {}, EditedWords(c.From, c.To).string());
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_TRUE(Contents(output) == earlier);
  EXPECT_EQ(Names(Sets()), std::set<std::string>{"voices"});
}

INSTANTIATE_TEST_SUITE_P(
    Tables, MakeVoicesWithBadWords,
    testing::Values(
        BadWords{"UnknownVoice", "ge\t_esist\tde+klatt\t", "ge\t_esist\txx+klatt\t", "speaking ge_esist.wav"},
        BadWords{"UnknownFliteVoice", "en\t_itis\tflite:slt\t", "en\t_itis\tflite:nobody\t", "nor flite's (flite:slt)"},
        BadWords{"SilentText", "fr\t_et\tfr+klatt\tet\t", "fr\t_et\tfr+klatt\t[[_]]\t", "only silence"},
        BadWords{"MissingWord",
                 "jp\t_fun\tja+klatt\t\xE3\x81\xB5\xE3\x82\x93\t\xE3\x81\x98\xE3\x82\x85\xE3\x81\x86 \xE3\x81\x98 "
                 "\xE3\x81\x94 * \xE3\x81\xA7\xE3\x81\x99\t\xE3\x81\x98\xE3\x82\x85\xE3\x81\x86 \xE3\x81\x98 "
                 "\xE3\x81\x94 *\n",
                 "", "no line for jp_fun.wav"},
        BadWords{"WordTwice", "ge\t_uhr\tde+klatt\tUhr\t", "ge\t_uhr\tde+klatt\tuhr\nge\t_uhr\tde+klatt\tUhr\t",
                 "given twice"},
        BadWords{"ForeignWord", "sw\t_och\tsv+klatt\toch\t", "sw\t_60\tsv+klatt\tsextio\nsw\t_och\tsv+klatt\toch\t",
                 "not a word of the program"},
        BadWords{"NaturalWordOfAnotherLanguage", "sw\t_och\tsv+klatt\toch\t",
                 "sw\t_4ji\tsv+klatt\tfyra\nsw\t_och\tsv+klatt\toch\t", "not a word of the program"},
        BadWords{"NaturalWordTwice", "ge\t_13\tde+klatt\tdreizehn\t",
                 "ge\t_13\tde+klatt\tdreizehn\nge\t_13\tde+klatt\tdreizehn\t", "given twice"},
        BadWords{"MissingField", "en\t_am\tflite:slt\ta.m.\tIt is ten oh five *\n", "en\t_am\tflite:slt\n",
                 "expected 4"},
        BadWords{"SentenceWithoutThePlace", "en\t_o\tflite:slt\toh\tIt is ten * five\n",
                 "en\t_o\tflite:slt\toh\tIt is ten five\n", "one \"*\""},
        BadWords{"SentenceWithTwoPlaces", "en\t_o\tflite:slt\toh\tIt is ten * five\n",
                 "en\t_o\tflite:slt\toh\tIt is ten * five *\n", "one \"*\""},
        BadWords{"FinalWordThatGoesOn", "en\t_am\tflite:slt\ta.m.\tIt is ten oh five *\n",
                 "en\t_am\tflite:slt\ta.m.\tIt is ten oh five * exactly\n", "must end with the word"},
        BadWords{"EndingSentenceThatGoesOn", "It is ten * a.m.\tIt is ten *\n", "It is ten * a.m.\tIt is * ten\n",
                 "must end with the word"},
        BadWords{"EndingSentenceOfAWordWithoutEndingForm", "en\t_o\tflite:slt\toh\tIt is ten * five\n",
                 "en\t_o\tflite:slt\toh\tIt is ten * five\tIt is ten *\n", "has no ending form"}),
    CaseName());

// A table of only the required words, as people made them before natural words existed,
// still gives a complete set of exactly those words.
TEST_F(MakeVoices, ATableWithoutNaturalWordsGivesTheRequiredSet) {
  std::string words = ReadText(HH_VOICE_WORDS), kept;
  std::string::size_type start = 0;
  int dropped = 0;
  while (start < words.size()) {
    std::string::size_type end = words.find('\n', start);
    if (end == std::string::npos) end = words.size() - 1;
    std::string line = words.substr(start, end + 1 - start);
    std::string::size_type tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
    bool natural = line[0] != '#' && tab != std::string::npos && tab2 != std::string::npos &&
                   NaturalNames().count(line.substr(0, tab) + line.substr(tab + 1, tab2 - tab - 1) + ".wav");
    if (natural) ++dropped;
    else kept += line;
    start = end + 1;
  }
  EXPECT_EQ(dropped, 34);
  fs::path table = Scratch() / "required.tsv";
  WriteText(table, kept);
  RunResult run = Generate(Sets() / "voices", {}, table.string());
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  // Ending forms only of the words the table holds.
  std::set<std::string> expected = RequiredNames();
  for (const std::string& ending : EndingNames())
    if (RequiredNames().count(WordOfEnding(ending))) expected.insert(ending);
  EXPECT_LT(expected.size(), RequiredNames().size() + EndingNames().size());
  EXPECT_EQ(Names(Sets() / "voices"), expected);
}

// The length of a voice file's sound in milliseconds.
std::size_t Milliseconds(const VoiceFile& file) {
  return file.SampleRate == 0 ? 0 : file.Samples.size() * 1000 / file.SampleRate;
}

// Another engine named for one language speaks that language's words, each alone, at its
// own rate; the other languages stay with espeak-ng. espeak-ng itself stands in for the
// other engine here, with an 11025 Hz voice file of its own making: the command's {text}
// and {wav} are single arguments, never read by a shell.
TEST_F(MakeVoices, AnotherEngineSpeaksTheWordsOfItsLanguage) {
  fs::path output = Sets() / "voices";
  fs::path script = Scratch() / "engine.sh";
  WriteText(script, "#!/bin/sh\nespeak-ng -v sv -w \"$2.full\" -- \"$1\" && sox -q \"$2.full\" -r 11025 \"$2\"\n");
  fs::permissions(script, fs::perms::owner_all);
  RunResult run = Generate(output, {"--engine", "sw=" + script.string() + " {text} {wav}"});
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(Names(output), ExpectedNames());
  VoiceFile swedish = ReadVoiceFile(ReadBytes(output / "sw_klock.wav"), "sw_klock.wav");
  VoiceFile english = ReadVoiceFile(ReadBytes(output / "en_itis.wav"), "en_itis.wav");
  EXPECT_EQ(swedish.SampleRate, 11025u);
  EXPECT_EQ(english.SampleRate, 16000u) << "flite's slt voice";
  for (const char* bad : {"xx=espeak-ng {text} {wav}", "sw=espeak-ng -w {wav}", "sw={text} {wav}", "=a {text} {wav}"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Generate(Sets() / "other", {"--engine", bad}).ExitCode, 2);
  }
}

// flite's slt voice speaks the shipped table's English words, each cut out of the whole
// sentence flite speaks at flite's own segment times: the English files are at flite's
// 16 kHz, and "It is" cut from before the hour is shorter than "It is" spoken alone.
TEST_F(MakeVoices, FliteCutsAWordOutOfItsSentence) {
  std::string words = ReadText(HH_VOICE_WORDS);
  const std::string itIs = "en\t_itis\tflite:slt\tIt is\t* ten twenty five\n";
  ASSERT_NE(words.find(itIs), std::string::npos);
  words.replace(words.find(itIs), itIs.size(), "en\t_itis\tflite:slt\tIt is\n");
  fs::path alone = Scratch() / "flite-alone.tsv";
  WriteText(alone, words);

  RunResult run = Generate(Sets() / "cut");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  for (const char* name : {"en_itis.wav", "en_5.wav", "en_5.end.wav", "en_am.wav"})
    EXPECT_EQ(ReadVoiceFile(ReadBytes(Sets() / "cut" / name), name).SampleRate, 16000u) << name;
  ASSERT_EQ(Generate(Sets() / "alone", {}, alone.string()).ExitCode, 0);
  VoiceFile cut = ReadVoiceFile(ReadBytes(Sets() / "cut" / "en_itis.wav"), "en_itis.wav");
  VoiceFile spokenAlone = ReadVoiceFile(ReadBytes(Sets() / "alone" / "en_itis.wav"), "en_itis.wav");
  EXPECT_LT(Milliseconds(cut) + 50, Milliseconds(spokenAlone));
  EXPECT_GE(Milliseconds(cut), 150u) << "both words, not a piece of them";
}

// An English ten that a unit follows ("fifty" of "fifty two") is cut from inside a number,
// and the cut keeps the whole ten, not a piece of it; its ending form is there too.
TEST_F(MakeVoices, EnglishTensBeforeAUnitAreCutWhole) {
  fs::path output = Sets() / "voices";
  RunResult run = Generate(output);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  for (const char* ten : {"_20", "_30", "_40", "_50"}) {
    SCOPED_TRACE(ten);
    std::string name = std::string("en") + ten;
    VoiceFile going = ReadVoiceFile(ReadBytes(output / (name + ".wav")), name + ".wav");
    VoiceFile ending = ReadVoiceFile(ReadBytes(output / (name + ".end.wav")), name + ".end.wav");
    EXPECT_GE(Milliseconds(going), 250u) << "the whole ten, not a piece of it";
    EXPECT_GE(Milliseconds(ending), 250u) << "the whole ten, not a piece of it";
  }
}

// The text of a word goes to espeak-ng as text, also where the generator speaks it inside
// markup: markup written in the words file is spoken, never obeyed. Obeyed, this one would
// silence the word and the generator would fail.
TEST_F(MakeVoices, MarkupInAWordsTextIsSpokenNotObeyed) {
  std::string words = ReadText(HH_VOICE_WORDS);
  const std::string line = "ge\t_50\tde+klatt\tfünfzig\t";
  std::string::size_type at = words.find(line);
  ASSERT_NE(at, std::string::npos) << "the table has no plain line for fünfzig";
  words.replace(at, line.size(), "ge\t_50\tde+klatt\t<prosody volume=\"silent\">fünfzig</prosody> &amp;\t");
  fs::path table = Scratch() / "markup.tsv";
  WriteText(table, words);
  RunResult run = Generate(Sets() / "voices", {}, table.string());
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  VoiceFile file = ReadVoiceFile(ReadBytes(Sets() / "voices" / "ge_50.wav"), "ge_50.wav");
  EXPECT_GE(Milliseconds(file), 1000u) << "the characters of the markup were not spoken";
}

TEST_F(MakeVoices, NeverReplacesAFolderOfOtherFiles) {
  fs::path output = Sets() / "voices";
  fs::create_directory(output);
  WriteText(output / "notes.txt", "mine");
  RunResult run = Generate(output);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Output.find("not replacing"), std::string::npos) << run.Output;
  EXPECT_EQ(Names(output), std::set<std::string>{"notes.txt"});
  EXPECT_EQ(ReadText(output / "notes.txt"), "mine");
  EXPECT_EQ(Names(Sets()), std::set<std::string>{"voices"});
}

}  // namespace
