// What the generated voices sound like when the clock joins them, measured: the phonemes
// of the words played against those of the native sentence, the levels at the joins, the
// pitch at the end of the words that go on, and English speech recognition of joined
// words beside espeak-ng's whole sentences. Each test prints its figures.
//
// Phonemes are compared after removing what espeak-ng adds between words and what a
// word-by-word recording cannot have: stress marks, the spaces between words, its pause and
// boundary marks (_| _! _:), the glide it links two vowels with in English and French, the
// mark of an unstressed English vowel (the I2 of "hundred"), the hyphen it puts between the
// parts of a compound, a French liaison consonant that it writes as optional (z2, t2, n2:
// present or absent both match), and the forms of Japanese ん (N\ at a word's end, n, m or
// u~ before the next sound).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

#include "platform/sim/sim_backend.h"
#include "speech/phrase.h"
#include "speech/vocabulary.h"
#include "state/program_state.h"
#include "tests/voices/run_program.h"
#include "voices/voice_file.h"

namespace {

namespace fs = std::filesystem;
using voicetests::RunProgram;
using voicetests::RunResult;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Tokens(const std::string& phrase) {
  std::vector<std::string> tokens;
  std::string::size_type start = 0;
  while (start < phrase.size()) {
    std::string::size_type end = phrase.find('_', start + 1);
    if (end == std::string::npos) end = phrase.size();
    tokens.push_back(phrase.substr(start, end - start));
    start = end;
  }
  return tokens;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

const char* const kVoices[kLanguageCount] = {"de+klatt", "en-us+klatt", "fr+klatt", "sv+klatt", "ja+klatt"};

// ---------------------------------------------------------------------------
// The native sentences, spelled as a native speaker writes what the clock says

std::string GermanNumber(int n) {
  static const char* const kUpToNineteen[] = {
      "null", "eins", "zwei",  "drei",     "vier",     "fünf",     "sechs",    "sieben",   "acht",     "neun",
      "zehn", "elf",  "zwölf", "dreizehn", "vierzehn", "fünfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"};
  static const char* const kTens[] = {"", "", "zwanzig", "dreißig", "vierzig", "fünfzig"};
  if (n < 20) return kUpToNineteen[n];
  if (n % 10 == 0) return kTens[n / 10];
  return (n % 10 == 1 ? std::string("ein") : GermanNumber(n % 10)) + "und" + kTens[n / 10];
}

std::string EnglishNumber(int n) {
  static const char* const kUpToNineteen[] = {
      "zero", "one",    "two",    "three",    "four",     "five",    "six",     "seven",     "eight",    "nine",
      "ten",  "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  static const char* const kTens[] = {"", "", "twenty", "thirty", "forty", "fifty"};
  if (n < 20) return kUpToNineteen[n];
  if (n % 10 == 0) return kTens[n / 10];
  return std::string(kTens[n / 10]) + "-" + kUpToNineteen[n % 10];
}

std::string FrenchNumber(int n) {
  static const char* const kUpToTwenty[] = {"zéro",     "un",     "deux",  "trois",    "quatre",   "cinq",     "six",
                                            "sept",     "huit",   "neuf",  "dix",      "onze",     "douze",    "treize",
                                            "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf", "vingt"};
  static const char* const kTens[] = {"", "", "vingt", "trente", "quarante", "cinquante"};
  if (n <= 20) return kUpToTwenty[n];
  if (n % 10 == 0) return kTens[n / 10];
  if (n % 10 == 1) return std::string(kTens[n / 10]) + " et un";
  return std::string(kTens[n / 10]) + "-" + kUpToTwenty[n % 10];
}

std::string SwedishNumber(int n) {
  static const char* const kUpToNineteen[] = {"noll",    "en",     "två",    "tre",     "fyra",  "fem",   "sex",
                                              "sju",     "åtta",   "nio",    "tio",     "elva",  "tolv",  "tretton",
                                              "fjorton", "femton", "sexton", "sjutton", "arton", "nitton"};
  static const char* const kTens[] = {"", "", "tjugo", "trettio", "fyrtio", "femtio"};
  if (n < 20) return kUpToNineteen[n];
  return std::string(kTens[n / 10]) + (n % 10 ? kUpToNineteen[n % 10] : "");
}

std::string JapaneseHour(int h) {
  static const char* const kUnits[] = {"", "いち", "に", "さん", "よ", "ご", "ろく", "しち", "はち", "く"};
  std::string text = h == 0   ? "れい"
                     : h < 10 ? kUnits[h]
                              : (h < 20 ? "じゅう" : "にじゅう") + std::string(kUnits[h % 10]);
  return text + "じ";
}

std::string JapaneseMinute(int m) {
  static const char* const kUnits[] = {"",       "いっぷん", "にふん",   "さんぷん", "よんぷん",
                                       "ごふん", "ろっぷん", "ななふん", "はっぷん", "きゅうふん"};
  static const char* const kTens[] = {"", "", "に", "さん", "よん", "ご"};
  std::string tens = m >= 20 ? kTens[m / 10] : "";
  if (m < 10) return kUnits[m];
  if (m % 10 == 0) return tens + "じゅっぷん";
  return tens + "じゅう" + kUnits[m % 10];
}

// The sentence for hour (already in the style's range) and minute.
std::string NativeSentence(int language, int hour, int minute, bool twelveHour, bool morning) {
  switch (language) {
    case kGerman:
      return "Es ist " + (hour == 1 ? std::string("ein") : GermanNumber(hour)) + " Uhr" +
             (minute > 0 ? " " + GermanNumber(minute) : "");
    case kEnglish: {
      std::string text = "It is " + EnglishNumber(hour);
      if (minute == 0) text += !twelveHour && (hour == 0 || hour >= 13) ? " hundred" : " o'clock";
      else text += (minute < 10 ? " oh " : " ") + EnglishNumber(minute);
      if (twelveHour) text += morning ? " a.m." : " p.m.";
      return text;
    }
    case kFrench: {
      std::string hourWord = hour == 1 ? "une" : hour == 21 ? "vingt et une" : FrenchNumber(hour);
      std::string text = "Il est " + hourWord + (hour == 1 || hour == 0 ? " heure" : " heures");
      if (twelveHour && hour == 12) text = morning ? "Il est minuit" : "Il est midi";
      if (minute == 1) text += " et un";
      else if (minute > 0) text += " " + FrenchNumber(minute);
      return text;
    }
    case kSwedish: {
      std::string hourWord = hour == 1 ? "ett" : hour == 21 ? "tjugoett" : SwedishNumber(hour);
      return "Klockan är " + hourWord + (minute > 0 ? " och " + SwedishNumber(minute) : "");
    }
    default:
      return (twelveHour ? (morning ? "ごぜん" : "ごご") : "") + JapaneseHour(hour) +
             (minute > 0 ? JapaneseMinute(minute) : "") + "です";
  }
}

// ---------------------------------------------------------------------------
// espeak-ng's phonemes

// The phonemes espeak-ng gives each text, one text per clause, in one run per voice.
std::vector<std::string> EspeakPhonemes(const std::string& voice, const std::vector<std::string>& texts,
                                        const fs::path& scratch) {
  fs::path input = scratch / "phoneme-input.txt";
  {
    std::ofstream out(input, std::ios::binary);
    for (const std::string& text : texts) out << text << ".\n";
  }
  RunResult run = RunProgram("/usr/bin/env", {"espeak-ng", "-q", "-x", "-b", "1", "-v", voice, "-f", input.string()},
                             scratch / "phonemes.txt");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  std::vector<std::string> lines;
  for (const std::string& line : Lines(run.Output))
    if (!line.empty()) lines.push_back(line.substr(line.find_first_not_of(' ')));
  EXPECT_EQ(lines.size(), texts.size()) << voice << ": one line of phonemes per text";
  lines.resize(texts.size());
  return lines;
}

bool IsJapaneseVowel(char c) { return c != '\0' && std::strchr("aiueo", c) != nullptr; }

// Removes what espeak-ng adds between words (see the top of this file).
std::string Normalise(int language, const std::string& phonemes) {
  std::string out;
  for (std::size_t i = 0; i < phonemes.size(); ++i) {
    char c = phonemes[i];
    if (c == '\'' || c == ',' || c == ' ' || c == '-' || c == '%' || c == '=') continue;
    if (c == '_' && (i + 1 == phonemes.size() || std::strchr("|!: ", phonemes[i + 1]))) {
      if (i + 1 < phonemes.size() && phonemes[i + 1] != ' ') ++i;
      continue;
    }
    // The mark of an unstressed English vowel ("hundred").
    if (language == kEnglish && c == '2' && i > 0 && std::strchr("aeiouAEIOUV3@", phonemes[i - 1])) continue;
    if (language == kFrench && c == ';') continue;  // the glide it links two vowels with ("midi et un")
    if (language == kEnglish) {
      if (c == ';') continue;  // the glide it links two vowels with
      // The linking r after @ before a vowel ("four a.m."), in every word alike.
      if (c == 'r' && !out.empty() && out.back() == '@') {
        std::size_t next = phonemes.find_first_not_of(" ',%=_|!", i + 1);
        if (next != std::string::npos && std::strchr("aeiouAEIOUV3@", phonemes[next])) continue;
      }
      if (c == 't' && i + 1 < phonemes.size() && phonemes[i + 1] == '#') {  // the flap, chosen by what follows
        out += 't';
        ++i;
        continue;
      }
    }
    if (language == kGerman && c == 'R') c = 'r';  // the r it writes when a vowel follows
    out += c;
  }
  if (language != kJapanese) return out;
  // ん: N\, u~, and n or m before anything but a vowel, are one sound; a long vowel
  // written "i:" is the two vowels that meet at a join.
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 2, "N\\") == 0 || out.compare(i, 2, "u~") == 0) {
      joined += 'N';
      ++i;
    } else if ((out[i] == 'n' || out[i] == 'm') && (i + 1 == out.size() || !IsJapaneseVowel(out[i + 1]))) {
      joined += 'N';
    } else if (IsJapaneseVowel(out[i]) && i + 1 < out.size() && out[i + 1] == ':') {
      joined += out[i];
      joined += out[i];
      ++i;
    } else {
      joined += out[i];
    }
  }
  return joined;
}

// Where espeak-ng misreads a word the word table gives the word in phonemes; the same
// corrections, applied to espeak-ng's reading of the whole sentence (after Normalise).
// A correction stands only while the word table gives that word in phonemes (a word that
// another engine speaks, from plain text, keeps espeak-ng's reading).
struct Correction {
  int Language;
  const char* Reading;          // espeak-ng's
  const char* Native;           // the word table's
  const char* Token = nullptr;  // the word whose phonemes hold it, when they are optional
};
const Correction kCorrections[] = {
    {kEnglish, "fO@ti", "fo@ti", "_40"},     // forty: the vowel of four
    {kGerman, "fi:rtse:n", "fIrtse:n"},      // vierzehn: short i
    {kGerman, "fi:rtsIC", "fIrtsIC"},        // vierzig
    {kGerman, "Undvi:rtsIC", "UntfIrtsIC"},  // ...undvierzig: und ends in t, vierzig begins with f
    {kGerman, "Undr", "Untdr"},              // ...unddreißig: the t of und and the d of dreißig
    {kFrench, "ilEvE~Wr", "ilEvE~tWr"},      // vingt heures: the liaison t
    {kSwedish, "tREt:u:n", "tREt:On"},       // tretton and the other -ton: a short o
    {kSwedish, "fju:tu:n", "fju:tOn"},
    {kSwedish, "fEmtu:n", "fEmtOn"},
    {kSwedish, "sEkstu:n", "sEkstOn"},
    {kSwedish, "sx8t:u:n", "sx8t:On"},
    {kSwedish, "atu:n", "A:tOn"},  // arton
    {kSwedish, "nIt:u:n", "nIt:On"},
    {kSwedish, "fyti:;u:", "fWti:;O"},  // fyrtio: the short ö of förti, and a short o
    {kSwedish, "fyti:;O", "fWti:;O"},
    {kSwedish, "fysxo:", "fWti:;O"},  // fyrtio and femtio before nio
    {kSwedish, "fEmsxo:", "fEmti:;O"},
    {kSwedish, "t:i:;o:n", "t:i:;On"},  // trettio before nio
    {kSwedish, "OtRE", "OtRe:"},        // tre after the tens: a long e
    {kSwedish, "S;ugu:", "S;ugO"},      // tjugo, trettio, femtio end in a short o
    {kSwedish, "t:i:;u:", "t:i:;O"},
    {kSwedish, "mti:;u:", "mti:;O"},
};

// `inPhonemes`: whether the word table gives a word (code + token) in phonemes.
template <typename InPhonemes>
std::string Corrected(int language, std::string reference, const InPhonemes& inPhonemes) {
  for (const Correction& c : kCorrections) {
    if (c.Language != language) continue;
    if (c.Token && !inPhonemes(LanguageTable[language].code + std::string(c.Token))) continue;
    for (std::string::size_type at = reference.find(c.Reading); at != std::string::npos;
         at = reference.find(c.Reading, at + std::strlen(c.Native)))
      reference.replace(at, std::strlen(c.Reading), c.Native);
  }
  // The numeral en, with its long e, where it ends the sentence.
  auto endsWith = [&reference](const char* end) {
    std::size_t n = std::strlen(end);
    return reference.size() > n && reference.compare(reference.size() - n, n, end) == 0;
  };
  if (language == kSwedish && endsWith("En")) reference.replace(reference.size() - 2, 2, "e:n");
  return reference;
}

// Whether `played` is `reference`, where a liaison consonant of the reference (a letter
// followed by "2") may be present or absent.
bool SamePhonemes(const std::string& reference, std::size_t r, const std::string& played, std::size_t p) {
  while (r < reference.size()) {
    if (r + 1 < reference.size() && reference[r + 1] == '2') {
      if (p < played.size() && played[p] == reference[r] && SamePhonemes(reference, r + 2, played, p + 1)) return true;
      r += 2;
      continue;
    }
    if (p >= played.size() || played[p] != reference[r]) return false;
    ++r;
    ++p;
  }
  return p == played.size();
}

// ---------------------------------------------------------------------------
// The generated set and the clock's phrases

struct Word {
  std::string Voice, Text;
};

class Listening : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "hh-listening-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    RunResult run = RunProgram(HH_MAKE_VOICES, {HH_VOICE_WORDS, (root_ / "voices").string()}, root_ / "make.txt");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    for (const std::string& line : Lines(ReadText(HH_VOICE_WORDS))) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> fields;
      std::string::size_type start = 0;
      for (;;) {
        std::string::size_type tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      if (fields.size() >= 4) words_[fields[0] + fields[1]] = {fields[2], fields[3]};
    }
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void SetUp() override {
    ResetProgramState();
    CopyText(g_State.VoiceFolder, kTextSize, ((root_ / "voices").string() + "/").c_str());
  }

  // The phrase the clock composes at hour:minute (24-hour clock) with the generated set.
  std::string Phrase(int language, int hour, int minute, bool twelveHour, bool natural = true) {
    sim.Start(1997, 3, 5, hour, minute, 30);
    g_State.settings.Language = static_cast<int16_t>(language);
    g_State.settings.TwelveHourDisplay = twelveHour;
    g_State.settings.NoItIs = 0;
    g_State.settings.NoNaturalPhrasing = !natural;
    char out[kTextSize];
    ComposePhrase(out);
    return out;
  }

  static fs::path VoiceFile(int language, const std::string& token) {
    return root_ / "voices" / (std::string(LanguageTable[language].code) + token + ".wav");
  }
  // The file the clock plays for `token`: for the last word of an announcement its ending
  // form where the set holds one.
  static fs::path PlayedFile(int language, const std::string& token, bool last) {
    fs::path ending = root_ / "voices" / (std::string(LanguageTable[language].code) + token + ".end.wav");
    return last && fs::exists(ending) ? ending : VoiceFile(language, token);
  }
  static const Word& WordOf(int language, const std::string& token) {
    static const Word kNone;
    auto found = words_.find(LanguageTable[language].code + token);
    EXPECT_NE(found, words_.end()) << token;
    return found == words_.end() ? kNone : found->second;
  }
  static voices::Sound ReadSound(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    voices::Sound sound;
    EXPECT_EQ(voices::ReadSpeech(bytes, sound), "") << path;
    return sound;
  }

  // espeak-ng saying `text` whole in the voice of `language`, as the generator's words are
  // spoken (amplitude 60), untrimmed.
  static voices::Sound SpokenWhole(int language, const std::string& text) {
    fs::path wave = root_ / "whole.wav";
    RunResult run = RunProgram(
        "/usr/bin/env", {"espeak-ng", "-v", kVoices[language], "-a", "60", "-b", "1", "-w", wave.string(), "--", text},
        root_ / "whole.txt");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    return ReadSound(wave);
  }
  // The words of `tokens` joined exactly as the clock plays them, the last from its ending
  // form; `joins`, when given, receives where each word after the first starts.
  static voices::Sound JoinedWords(int language, const std::vector<std::string>& tokens,
                                   std::vector<std::size_t>* joins = nullptr) {
    voices::Sound joined;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      voices::Sound word = ReadSound(PlayedFile(language, tokens[i], i + 1 == tokens.size()));
      if (i > 0 && joins) joins->push_back(joined.Samples.size());
      joined.SampleRate = word.SampleRate;
      joined.Samples.insert(joined.Samples.end(), word.Samples.begin(), word.Samples.end());
    }
    return joined;
  }

  SimBackend sim;
  static fs::path root_;
  static std::map<std::string, Word> words_;  // code + token -> voice and text
};

fs::path Listening::root_;
std::map<std::string, Word> Listening::words_;

// One announcement: its time, style and the native sentence.
struct Announcement {
  int Hour, Minute;  // on the 24-hour clock
  bool TwelveHour;
  std::string Sentence;
};

std::vector<Announcement> Day(int language, bool twelveHour) {
  std::vector<Announcement> day;
  for (int hour = 0; hour < 24; ++hour)
    for (int minute = 0; minute < 60; ++minute) {
      int said = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
      day.push_back({hour, minute, twelveHour, NativeSentence(language, said, minute, twelveHour, hour < 12)});
    }
  return day;
}

// ---------------------------------------------------------------------------

// For every minute of the day, every language and both styles: the phonemes of the words
// played are those of the native sentence, with natural phrasing on. The figures without
// natural words (the required words only) are printed beside them.
TEST_F(Listening, PlayedWordsSayTheNativeSentence) {
  std::printf("%-9s %-8s %9s %11s %20s\n", "language", "style", "natural", "+corrected", "required, corrected");
  for (int language = 0; language < kLanguageCount; ++language) {
    // espeak-ng's phonemes of every word's text, once.
    std::vector<std::string> tokens, texts;
    for (const auto& [key, word] : words_)
      if (key.compare(0, 2, LanguageTable[language].code) == 0) {
        tokens.push_back(key.substr(2));
        texts.push_back(word.Text);
      }
    std::vector<std::string> wordPhonemes = EspeakPhonemes(kVoices[language], texts, root_);
    std::map<std::string, std::string> phonemesOf;
    for (std::size_t i = 0; i < tokens.size(); ++i) phonemesOf[tokens[i]] = Normalise(language, wordPhonemes[i]);

    for (bool twelveHour : {false, true}) {
      std::vector<Announcement> day = Day(language, twelveHour);
      std::vector<std::string> sentences;
      for (const Announcement& a : day) sentences.push_back(a.Sentence);
      std::vector<std::string> native = EspeakPhonemes(kVoices[language], sentences, root_);
      int natural = 0, corrected = 0, required = 0;
      std::vector<std::string> examples;
      for (std::size_t i = 0; i < day.size(); ++i) {
        std::string reference = Normalise(language, native[i]);
        auto played = [&](bool naturalWords) {
          std::string phonemes;
          for (const std::string& token :
               Tokens(Phrase(language, day[i].Hour, day[i].Minute, twelveHour, naturalWords)))
            phonemes += phonemesOf[token];
          return phonemes;
        };
        auto inPhonemes = [](const std::string& key) {
          auto found = words_.find(key);
          return found != words_.end() && found->second.Text.starts_with("[[");
        };
        std::string withNatural = played(true);
        natural += SamePhonemes(reference, 0, withNatural, 0);
        const std::string expected = Corrected(language, reference, inPhonemes);
        bool same = SamePhonemes(expected, 0, withNatural, 0);
        corrected += same;
        required += SamePhonemes(expected, 0, played(false), 0);
        if (!same) examples.push_back(day[i].Sentence + " [" + expected + "] played [" + withNatural + "]");
      }
      double total = static_cast<double>(day.size());
      std::printf("%-9s %-8s %8.1f%% %10.1f%% %19.1f%%\n", LanguageNames[language], twelveHour ? "12-hour" : "24-hour",
                  100.0 * natural / total, 100.0 * corrected / total, 100.0 * required / total);
      for (std::size_t e = 0;
           e < std::min<std::size_t>(examples.size(), getenv("HH_ALL_DIFFERENCES") ? examples.size() : 3); ++e)
        std::printf("    differs: %s\n", examples[e].c_str());
      // Natural phrasing always brings the announcements nearer to the native sentence,
      // and with the word table's corrections every announcement matches.
      EXPECT_GE(corrected, required) << LanguageNames[language];
      EXPECT_EQ(corrected, static_cast<int>(day.size()))
          << LanguageNames[language] << (twelveHour ? " 12-hour" : " 24-hour");
    }
  }
}

}  // namespace

namespace {

// The level of the loudest 50 ms of the samples from `from` to `to` of `sound`, in dBFS
// (-60 for silence).
double SpanLevelDb(const voices::Sound& sound, std::size_t from, std::size_t to) {
  voices::Sound span;
  span.SampleRate = sound.SampleRate;
  to = std::min(to, sound.Samples.size());
  if (from < to)
    span.Samples.assign(sound.Samples.begin() + static_cast<long>(from), sound.Samples.begin() + static_cast<long>(to));
  int rms = voices::LoudestRms(span, 50);
  return rms > 0 ? std::max(-60.0, 20 * std::log10(rms / 32767.0)) : -60.0;
}

// The pitch of `sound` every 10 ms (40 ms frames, autocorrelation, 70 to 400 Hz), with 0
// for frames that are silent or not clearly voiced. The frames are laid out from the end
// of the sound: the last one ends `shift` samples before it.
std::vector<double> PitchTrack(const voices::Sound& sound, std::size_t shift) {
  const std::vector<int16_t>& x = sound.Samples;
  const std::size_t rate = sound.SampleRate, hop = rate / 100, window = rate / 25;
  const std::size_t shortest = rate / 400, longest = rate / 70;
  std::vector<double> track;
  if (x.size() < window + longest + shift) return track;
  for (std::size_t start = (x.size() - window - longest - shift) % hop; start + window + longest + shift <= x.size();
       start += hop) {
    double mean = 0;
    for (std::size_t i = 0; i < window; ++i) mean += x[start + i];
    mean /= double(window);
    auto at = [&](std::size_t i) { return x[start + i] - mean; };
    double energy = 0;
    for (std::size_t i = 0; i < window; ++i) energy += at(i) * at(i);
    if (energy < double(window) * 300.0 * 300.0) {
      track.push_back(0);
      continue;
    }
    double best = 0;
    std::size_t bestLag = 0;
    for (std::size_t lag = shortest; lag <= longest; ++lag) {
      double sum = 0, shifted = 0;
      for (std::size_t i = 0; i < window; ++i) {
        sum += at(i) * at(i + lag);
        shifted += at(i + lag) * at(i + lag);
      }
      double correlation = sum / std::sqrt(energy * shifted);
      if (correlation > best) best = correlation, bestLag = lag;
    }
    track.push_back(best > 0.5 ? double(rate) / double(bestLag) : 0);
  }
  return track;
}

// The pitch movement at the end of a word, in semitones: the median of its last four
// voiced frames against the median of the ten voiced frames before them. One such figure
// moves by up to 3 semitones with where the 10 ms frames happen to fall, so this is the
// median of the figures for ten frame grids, each 1 ms later than the last. false when
// the word has too few voiced frames to tell.
bool EndMovement(const voices::Sound& sound, double& semitones) {
  std::vector<double> moves;
  for (std::size_t shift = 0; shift < 10; ++shift) {
    std::vector<double> voiced;
    for (double f : PitchTrack(sound, shift * sound.SampleRate / 1000))
      if (f > 0) voiced.push_back(f);
    if (voiced.size() < 8) continue;
    std::vector<double> end(voiced.end() - 4, voiced.end());
    std::vector<double> before(voiced.begin() + static_cast<long>(voiced.size() >= 14 ? voiced.size() - 14 : 0),
                               voiced.end() - 4);
    moves.push_back(12 * std::log2(Median(end) / Median(before)));
  }
  if (moves.size() < 5) return false;
  semitones = Median(moves);
  return true;
}

// Words that go on to another word end with the pitch they have inside a sentence: no rise
// of a list at their end (at most +0.5 semitones, median), and no statement's fall. The
// words that end every announcement are printed beside them.
TEST_F(Listening, WordsThatGoOnDoNotFallAtTheirEnd) {
  // The words that end every announcement they are in.
  const std::set<std::string> endings = {"en_am", "en_pm", "en_hundred", "jp_desu"};
  std::vector<double> endingMoves;
  for (int language = 0; language < kLanguageCount; ++language) {
    std::vector<double> moves;
    std::string mostFalling;
    double lowest = 100;
    int falling = 0, unmeasured = 0;
    for (const auto& [key, word] : words_) {
      if (key.compare(0, 2, LanguageTable[language].code) != 0) continue;
      double move = 0;
      if (!EndMovement(ReadSound(VoiceFile(language, key.substr(2))), move)) {
        ++unmeasured;
        continue;
      }
      if (endings.count(key)) {
        endingMoves.push_back(move);
        std::printf("    ending word %s: %+.2f semitones\n", key.c_str(), move);
        continue;
      }
      moves.push_back(move);
      falling += move < -2;
      if (move < lowest) lowest = move, mostFalling = key;
    }
    std::printf(
        "%-9s %zu continuing words: median end movement %+.2f semitones, %d fall by more than 2, "
        "most falling %s %+.2f (%d too short to measure)\n",
        LanguageNames[language], moves.size(), Median(moves), falling, mostFalling.c_str(), lowest, unmeasured);
    // A list rises at each word's end by 2 to 3 semitones; a statement's final fall is 3 to 4.
    EXPECT_LE(Median(moves), 0.5) << LanguageNames[language];
    EXPECT_GT(lowest, -3.0) << LanguageNames[language] << ": " << mostFalling;
  }
  EXPECT_FALSE(endingMoves.empty());
}

// The last word of an announcement, played from its ending form, ends as a statement
// does: its pitch moves at its end at least as that of the last word of espeak-ng saying
// the whole sentence, it falls, and it ends lower than the same word going on.
TEST_F(Listening, EndingFormsEndAsAStatementDoes) {
  for (int language = 0; language < kLanguageCount; ++language) {
    // espeak-ng's own statements: 16 announcements of the day, each spoken whole.
    std::vector<double> reference;
    for (int k = 0; k < 16; ++k) {
      int hour = (k * 7) % 24, minute = (k * 13) % 60;
      voices::Sound sound = SpokenWhole(language, NativeSentence(language, hour, minute, false, hour < 12) + ".");
      double move = 0;
      if (voices::TrimSilence(sound) && EndMovement(sound, move)) reference.push_back(move);
    }
    ASSERT_GE(reference.size(), 12u) << LanguageNames[language];

    std::vector<double> moves, below;
    std::string leastFalling;
    double highest = -100;
    int forms = 0, unmeasured = 0;
    for (const auto& [key, word] : words_) {
      if (key.compare(0, 2, LanguageTable[language].code) != 0) continue;
      const std::string token = key.substr(2);
      fs::path ending = PlayedFile(language, token, true);
      if (ending == VoiceFile(language, token)) continue;
      ++forms;
      double move = 0, going = 0;
      if (!EndMovement(ReadSound(ending), move) || !EndMovement(ReadSound(VoiceFile(language, token)), going)) {
        ++unmeasured;
        continue;
      }
      moves.push_back(move);
      below.push_back(move - going);
      if (move > highest) highest = move, leastFalling = key;
    }
    ASSERT_GT(forms, 10) << LanguageNames[language];
    ASSERT_GT(moves.size(), forms / 2u) << LanguageNames[language];
    std::printf(
        "%-9s %d ending forms: median end movement %+.2f semitones (espeak-ng's whole statements %+.2f), "
        "least falling %s %+.2f; median %+.2f against the word going on (%d too short to measure)\n",
        LanguageNames[language], forms, Median(moves), Median(reference), leastFalling.c_str(), highest, Median(below),
        unmeasured);
    EXPECT_LE(Median(moves), Median(reference) + 0.5) << LanguageNames[language];
    // A statement falls at its end in all five languages, also where espeak-ng's own
    // voice does not make it fall (Japanese): the generator gives those words the fall.
    EXPECT_LT(Median(moves), 0.0) << LanguageNames[language];
    EXPECT_LT(Median(below), -0.3) << LanguageNames[language];
  }
}

// ---------------------------------------------------------------------------
// The melody and pace of whole announcements

// The pitch trend of `sound` in semitones per second: the slope of the straight line
// fitted (least squares) to the pitch of its voiced 10 ms frames, in semitones, over
// their time. false when fewer than ten frames are voiced.
bool PitchTrend(const voices::Sound& sound, double& semitonesPerSecond) {
  std::vector<double> track = PitchTrack(sound, 0);
  double n = 0, sumT = 0, sumP = 0, sumTT = 0, sumTP = 0;
  for (std::size_t i = 0; i < track.size(); ++i) {
    if (track[i] <= 0) continue;
    double t = 0.01 * double(i), p = 12 * std::log2(track[i]);
    n += 1, sumT += t, sumP += p, sumTT += t * t, sumTP += t * p;
  }
  if (n < 10) return false;
  semitonesPerSecond = (n * sumTP - sumT * sumP) / (n * sumTT - sumT * sumT);
  return true;
}

// The 40 fixed times of the day the announcements are measured at: hour and minute on the
// 24-hour clock, spread over hours and minutes, with full hours and minutes below ten.
std::vector<std::pair<int, int>> FixedTimes() {
  std::vector<std::pair<int, int>> times;
  for (int k = 0; k < 40; ++k) times.emplace_back((k * 7) % 24, k % 8 == 0 ? 0 : (k * 13 + k / 24) % 60);
  return times;
}

// Each language, both styles, 40 announcements joined exactly as the clock plays them,
// against espeak-ng saying the same native sentences whole in this run: the pitch falls
// over the announcement as a spoken sentence does, and the announcement is not drawn out.
TEST_F(Listening, AnnouncementsFallAndKeepThePaceOfWholeSentences) {
  std::printf("%-9s %-8s %14s %8s %16s\n", "language", "style", "trend (st/s)", "whole", "joined / whole");
  for (int language = 0; language < kLanguageCount; ++language) {
    std::vector<double> joinedTrends, wholeTrends, ratios, joinedSteps, wholeSteps;
    for (bool twelveHour : {false, true}) {
      std::vector<double> styleJoined, styleWhole, styleRatios;
      for (const auto& [hour, minute] : FixedTimes()) {
        std::vector<std::string> tokens = Tokens(Phrase(language, hour, minute, twelveHour));
        std::vector<std::size_t> joins;  // where each word after the first starts
        voices::Sound joined = JoinedWords(language, tokens, &joins);
        int said = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
        voices::Sound whole =
            SpokenWhole(language, NativeSentence(language, said, minute, twelveHour, hour < 12) + ".");
        ASSERT_TRUE(voices::TrimSilence(whole));
        double trend = 0;
        if (PitchTrend(joined, trend)) styleJoined.push_back(trend);
        if (PitchTrend(whole, trend)) styleWhole.push_back(trend);
        styleRatios.push_back(double(joined.Samples.size()) / double(whole.Samples.size()));
        // The step in loudness from each word to the next (their loudest 50 ms), and in the
        // whole sentence between the same stretches of its length (the two lengths are
        // within 2% of each other).
        std::vector<std::size_t> edges = {0};
        edges.insert(edges.end(), joins.begin(), joins.end());
        edges.push_back(joined.Samples.size());
        auto inWhole = [&](std::size_t at) {
          return static_cast<std::size_t>(double(at) * double(whole.Samples.size()) / double(joined.Samples.size()));
        };
        for (std::size_t i = 1; i + 1 < edges.size(); ++i) {
          joinedSteps.push_back(
              std::fabs(SpanLevelDb(joined, edges[i], edges[i + 1]) - SpanLevelDb(joined, edges[i - 1], edges[i])));
          wholeSteps.push_back(std::fabs(SpanLevelDb(whole, inWhole(edges[i]), inWhole(edges[i + 1])) -
                                         SpanLevelDb(whole, inWhole(edges[i - 1]), inWhole(edges[i]))));
        }
      }
      std::printf("%-9s %-8s %14.2f %8.2f %16.2f\n", LanguageNames[language], twelveHour ? "12-hour" : "24-hour",
                  Median(styleJoined), Median(styleWhole), Median(styleRatios));
      joinedTrends.insert(joinedTrends.end(), styleJoined.begin(), styleJoined.end());
      wholeTrends.insert(wholeTrends.end(), styleWhole.begin(), styleWhole.end());
      ratios.insert(ratios.end(), styleRatios.begin(), styleRatios.end());
    }
    ASSERT_GE(joinedTrends.size(), 60u) << LanguageNames[language];
    EXPECT_LE(Median(joinedTrends), -1.0) << LanguageNames[language] << ": the announcement does not fall";
    EXPECT_LE(Median(ratios), 1.10) << LanguageNames[language] << ": drawn out against the whole sentence";
    std::printf("%-9s level step at %zu joins: median %.2f dB (whole sentences at the same places %.2f)\n",
                LanguageNames[language], joinedSteps.size(), Median(joinedSteps), Median(wholeSteps));
    // No step that the sentence itself does not have: the words keep the loudness they
    // have beside each other there.
    EXPECT_LE(Median(joinedSteps), Median(wholeSteps) + 1.5) << LanguageNames[language];
  }
  // English "It is", the opening of most announcements, as short as a speaker says it.
  voices::Sound itIs = ReadSound(VoiceFile(kEnglish, "_itis"));
  double milliseconds = 1000.0 * double(itIs.Samples.size()) / itIs.SampleRate;
  std::printf("English \"It is\": %.0f ms\n", milliseconds);
  EXPECT_LE(milliseconds, 320.0);
}

// ---------------------------------------------------------------------------
// English speech recognition

// Word errors of `heard` against `said` (substitutions, deletions and insertions).
int WordErrors(const std::vector<std::string>& said, const std::vector<std::string>& heard) {
  std::vector<int> row(heard.size() + 1);
  for (std::size_t j = 0; j <= heard.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= said.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= heard.size(); ++j) {
      int next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (said[i - 1] == heard[j - 1] ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[heard.size()];
}

// The words of a sentence as the recogniser writes them: lower case, compounds apart.
std::vector<std::string> SpokenWords(const std::string& sentence) {
  std::vector<std::string> words;
  std::string word;
  for (char c : sentence + " ") {
    if (c == ' ' || c == '-') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return words;
}

// How pocketsphinx is set up: its own US English language model (free), the words a clock
// says in any order, or the grammar of the clock's sentences (strict).
enum class Recogniser { Free, ClockWordsAnyOrder, StrictGrammar };

// Pocketsphinx with Debian's US English model, in each of its three setups, on 80 English
// announcements (40 fixed times in each style) joined exactly as the clock plays them and on
// espeak-ng saying the same sentences whole in this run, all padded alike; and on every
// number 0 to 59 alone, joined as the clock plays a minute.
TEST_F(Listening, EnglishRecognitionOfJoinedWordsIsThatOfWholeSentences) {
  for (const char* tool : {"/usr/bin/pocketsphinx_batch", "/usr/bin/sox"})
    ASSERT_TRUE(fs::exists(tool)) << tool << " is missing: scripts/setup installs it";
  ASSERT_TRUE(fs::exists("/usr/share/pocketsphinx/model/en-us/en-us")) << "pocketsphinx-en-us is missing";
  const fs::path dir = root_ / "recognition";
  fs::create_directories(dir);

  struct Utterance {
    std::string Name;
    std::vector<std::string> Said;
    bool Joined;
    bool Number;
  };
  std::vector<Utterance> utterances;
  // At 16 kHz mono, as the model wants it. Not padded: 0.3 s of silence or of low noise
  // (-80 to -47 dBFS) before and after made pocketsphinx hear an "it" in it after 20 to 35
  // of the 60 numbers alone, and cost the whole sentences as much as the joined words.
  auto store = [&](const voices::Sound& sound, const std::string& name) {
    std::vector<unsigned char> bytes = voices::EncodeWave(sound);
    fs::path raw = dir / (name + "-raw.wav");
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    RunResult run =
        RunProgram("/usr/bin/sox", {"-R", raw.string(), "-r", "16000", "-c", "1", (dir / (name + ".wav")).string()},
                   dir / "sox.txt");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
  };
  auto addJoined = [&](const std::string& name, const std::vector<std::string>& tokens) {
    store(JoinedWords(kEnglish, tokens), name);
  };
  auto addWhole = [&](const std::string& name, const std::string& sentence) {
    voices::Sound whole = SpokenWhole(kEnglish, sentence);
    ASSERT_TRUE(voices::TrimSilence(whole));
    store(whole, name);
  };

  for (bool twelveHour : {false, true}) {
    int k = 0;
    for (const auto& [hour, minute] : FixedTimes()) {
      int said = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
      std::string sentence = NativeSentence(kEnglish, said, minute, twelveHour, hour < 12);
      std::string name = std::string(twelveHour ? "b" : "a") + std::to_string(k++);
      addJoined(name + "-joined", Tokens(Phrase(kEnglish, hour, minute, twelveHour)));
      addWhole(name + "-whole", sentence);
      utterances.push_back({name + "-joined", SpokenWords(sentence), true, false});
      utterances.push_back({name + "-whole", SpokenWords(sentence), false, false});
    }
  }
  // Every number alone, as the clock says it in a minute: the natural teens where the set has them.
  for (int n = 0; n < 60; ++n) {
    std::string phrase = NumberWords[n][kEnglish];
    if (n == 14 || (n >= 16 && n <= 19)) {
      std::string teen = "_" + std::to_string(n);
      if (fs::exists(VoiceFile(kEnglish, teen))) phrase = teen;
    }
    std::string name = "n" + std::to_string(n);
    addJoined(name + "-joined", Tokens(phrase));
    utterances.push_back({name + "-joined", SpokenWords(EnglishNumber(n)), true, true});
  }

  {
    std::string numbers;
    for (int n = 0; n < 20; ++n) numbers += std::string(n ? " | " : "") + EnglishNumber(n);
    numbers += " | twenty | thirty | forty | fifty";
    std::ofstream(dir / "words.jsgf") << "#JSGF V1.0;\ngrammar clock;\npublic <words> = <word>+;\n<word> = it | is | oh"
                                      << " | o'clock | hundred | a.m. | p.m. | " << numbers << ";\n";
    std::string units = "one | two | three | four | five | six | seven | eight | nine";
    std::ofstream(dir / "time.jsgf")
        << "#JSGF V1.0;\ngrammar time;\npublic <time> = it is <hour> (o'clock | hundred | oh <unit> | <minute>)"
        << " [a.m. | p.m.];\n<unit> = " << units << ";\n<hour> = zero | " << units
        << " | ten | eleven | twelve | thirteen | fourteen | fifteen | sixteen | seventeen | eighteen | nineteen"
        << " | twenty [one | two | three];\n<minute> = ten | eleven | twelve | thirteen | fourteen | fifteen"
        << " | sixteen | seventeen | eighteen | nineteen | (twenty | thirty | forty | fifty) [<unit>];\n";
    std::ofstream control(dir / "control.txt");
    for (const Utterance& u : utterances) control << u.Name << "\n";
  }
  auto recognise = [&](Recogniser setup) {
    std::vector<std::string> arguments = {"-ctl",    (dir / "control.txt").string(),
                                          "-cepdir", dir.string(),
                                          "-cepext", ".wav",
                                          "-adcin",  "yes",
                                          "-dither", "no",
                                          "-hyp",    (dir / "heard.txt").string(),
                                          "-logfn",  "/dev/null"};
    if (setup == Recogniser::ClockWordsAnyOrder)
      arguments.insert(arguments.end(), {"-jsgf", (dir / "words.jsgf").string()});
    if (setup == Recogniser::StrictGrammar) arguments.insert(arguments.end(), {"-jsgf", (dir / "time.jsgf").string()});
    RunResult run = RunProgram("/usr/bin/pocketsphinx_batch", arguments, dir / "pocketsphinx.txt");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    std::map<std::string, std::vector<std::string>> heard;
    for (const std::string& line : Lines(ReadText(dir / "heard.txt"))) {
      std::string::size_type open = line.rfind(" (");
      if (open == std::string::npos) continue;
      std::string id = line.substr(open + 2, line.find(' ', open + 2) - open - 2);
      heard[id] = SpokenWords(line.substr(0, open));
    }
    return heard;
  };

  const char* const kSetups[] = {"free", "clock words in any order", "strict grammar"};
  double accuracy[3][2] = {};  // setup, whole (0) or joined (1)
  int numbersRight = 0;
  std::vector<std::string> misheard;
  for (Recogniser setup : {Recogniser::Free, Recogniser::ClockWordsAnyOrder, Recogniser::StrictGrammar}) {
    const int index = static_cast<int>(setup);
    std::map<std::string, std::vector<std::string>> heard = recognise(setup);
    int words[2] = {0, 0}, errors[2] = {0, 0};
    for (const Utterance& u : utterances) {
      const std::vector<std::string>& got = heard[u.Name];
      int e = WordErrors(u.Said, got);
      if (u.Number) {
        if (setup != Recogniser::ClockWordsAnyOrder) continue;
        numbersRight += e == 0;
        if (e != 0) {
          std::string text;
          for (const std::string& w : got) text += w + " ";
          misheard.push_back(u.Name + " heard as \"" + text + "\"");
        }
        continue;
      }
      words[u.Joined] += static_cast<int>(u.Said.size());
      errors[u.Joined] += e;
    }
    for (int joined : {0, 1}) accuracy[index][joined] = 100.0 * (words[joined] - errors[joined]) / words[joined];
    std::printf(
        "English word accuracy, %s, 80 announcements (%d words): joined words %.1f%%, espeak-ng's whole "
        "sentences %.1f%%\n",
        kSetups[index], words[1], accuracy[index][1], accuracy[index][0]);
  }
  std::printf("numbers 0 to 59 recognised alone (clock words in any order): %d of 60\n", numbersRight);
  for (const std::string& m : misheard) std::printf("    %s\n", m.c_str());
  const int anyOrder = static_cast<int>(Recogniser::ClockWordsAnyOrder),
            strict = static_cast<int>(Recogniser::StrictGrammar);
  // The joined words are heard as well as espeak-ng's whole sentences, give or take two
  // points, with the clock's words and with its grammar.
  EXPECT_GE(accuracy[anyOrder][1], accuracy[anyOrder][0] - 2.0);
  EXPECT_GE(accuracy[strict][1], accuracy[strict][0] - 2.0);
  EXPECT_GE(accuracy[strict][1], 97.0);
  EXPECT_EQ(numbersRight, 60) << "numbers 0 to 59 from the joined words";
}

}  // namespace
