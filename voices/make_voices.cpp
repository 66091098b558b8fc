// Generates HourHerald's default voice sets: one trimmed 16-bit mono WAVE file per word with espeak-ng
// (or flite's slt voice, where the words file names it).
//
// Usage: make_voices [--espeak PROGRAM] [--engine CODE=COMMAND]... [--jobs N] WORDS_FILE OUTPUT_FOLDER
//
// --engine names another speech engine for the words of one language: COMMAND is a
// program and its arguments, apart by spaces, in which {text} stands for the text to speak
// and {wav} for the WAVE file to write ("en=flite -voice slt -t {text} -o {wav}"). It is
// run without a shell, once per word, and the word is spoken alone (the voice field of the
// words file is not used, and its sentences are not: a word is cut from a sentence only
// where espeak-ng reports nothing but the word). The text is given as the words file
// holds it, so a table for another engine holds plain texts ([[...]] is espeak-ng's).
//
// WORDS_FILE holds one line per word: language code, token, voice, the text to
// speak (or [[phonemes]]) and, optionally, the sentence the word is cut from and the
// sentence its ending form is cut from, separated by tabs; '#' starts a comment line.
// A sentence marks the word's place with one "*" ("It is * oh five"); an ending form's
// sentence ends with it ("It is ten twenty *"). It must name every word that every
// language needs, and may name natural words (NaturalWords) besides; no other word and
// none twice.
//
// The voice is an espeak-ng voice ("de+klatt"), or "flite:slt" for flite's slt voice,
// which the generator has built in: flite speaks the whole sentence, the word included, and
// the word is cut out at the times flite gives its segments (from the end of the segment
// before the word to the end of its last), so that it keeps the sentence's melody and pace;
// a word without a sentence is spoken alone as "text," or "text.". flite's texts are plain
// words.
//
// Each word is spoken by espeak-ng into a scratch file. A word with a sentence is spoken
// inside it, the rest of the sentence silent (SSML prosody volume "silent"), so that it
// has the melody, pace and loudness it has there: the sentence's fall, an opening "It is"
// short and soft. A word without one is spoken alone with the intonation of a clause that
// goes on, or of a statement's end for the words that end every announcement
// (FinalWords). A word that ends some announcements (EndingWords) is spoken a second
// time, at a statement's end, into its ending form CODE TOKEN.end.wav. The silence at
// both ends is cut away (keeping a few milliseconds and fading them so that nothing
// clicks, and the silence of a closure before a word that starts with a burst); a
// Japanese word that ends an announcement is given the falling end of a statement
// (espeak-ng's Japanese voice ends statements on a level pitch). The words cut from
// sentences keep their loudness relative to each other: one gain per language brings
// their median loudest 50 ms to the target level; a word spoken alone is brought to it
// by itself; no peak passes -1 dBFS. The result is written as RIFF WAVE PCM, 16-bit
// mono, at the rate of the voice. Every written file is read back and checked as the
// player will read it.
//
// The set is built in a hidden work folder beside OUTPUT_FOLDER and moved into place
// only when all files have been written and checked, so OUTPUT_FOLDER is either
// the complete new set, or left as it was. An existing OUTPUT_FOLDER is replaced
// only when it holds nothing but .wav files (an earlier set).
//
// The output depends only on the words file and the espeak-ng and flite installations:
// the same input gives the same bytes.
//
// Exit status: 0 when the set is in place, 1 when generation failed (the reason is
// on stderr), 2 for a usage error.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "speech/vocabulary.h"
#include "voices/flite_words.h"
#include "voices/voice_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int MaxJobs = 32;  // upper bound for --jobs

// One line of the words file.
struct WordLine {
  std::string Code;            // language code, e.g. "en"
  std::string Token;           // e.g. "_itis"
  std::string Voice;           // espeak-ng voice, e.g. "de+klatt", or flite's, "flite:slt"
  std::string Text;            // what to speak: words, or [[phonemes]]
  std::string Sentence;        // the sentence the word's own file is cut from, "*" its place; or empty
  std::string EndingSentence;  // the sentence its ending form is cut from, ending in "*"; or empty
  int LineNumber = 0;          // in the words file, for messages
  bool Ending = false;         // the word's ending form, spoken as a statement ends
  bool Final = false;          // a word that ends every announcement it is in

  std::string FileName() const { return Code + Token + (Ending ? ".end.wav" : ".wav"); }
};

struct Options {
  std::string EspeakProgram = "espeak-ng";
  std::map<std::string, std::vector<std::string>> Engines;  // language code -> command, {text} and {wav} in it
  unsigned Jobs = 0;                                        // 0: choose from the machine
  std::string WordsFile;
  std::string OutputFolder;
};

void Fail(const std::string& message) { std::fprintf(stderr, "make_voices: %s\n", message.c_str()); }

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// ---------------------------------------------------------------------------
// The words file

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The prefix of a voice field that names one of flite's voices ("flite:slt").
constexpr std::string_view kFlitePrefix = "flite:";

// flite's voice that speaks `word` ("slt"), or empty when espeak-ng speaks it.
std::string FliteVoiceOf(const WordLine& word) {
  return word.Voice.starts_with(kFlitePrefix) ? word.Voice.substr(kFlitePrefix.size()) : std::string();
}

bool IsVoiceName(const std::string& voice) {
  if (voice.starts_with(kFlitePrefix)) return voices::IsFliteVoice(voice.substr(kFlitePrefix.size()));
  if (voice.empty() || voice[0] == '-') return false;
  return std::all_of(voice.begin(), voice.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '+'; });
}

// The text goes to espeak-ng as one argument after "--", so no character can make it an
// option; control characters would only be read as pauses or commands by the synthesizer.
bool IsSpeakableText(const std::string& text) {
  if (text.empty()) return false;
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// What is wrong with a word's sentence: not one "*", control characters, or, for a
// sentence that must end with the word (`atEnd`), words after it. Empty when it is good
// or absent.
std::string SentenceProblem(const std::string& sentence, bool atEnd) {
  if (sentence.empty()) return {};
  std::string::size_type star = sentence.find('*');
  if (star == std::string::npos || sentence.find('*', star + 1) != std::string::npos)
    return "must mark the word's place with one \"*\"";
  if (!IsSpeakableText(sentence)) return "holds control characters";
  if (atEnd && sentence.find_first_not_of(' ', star + 1) != std::string::npos)
    return "must end with the word (\"*\" last): the word ends the announcement";
  return {};
}

// Reads the words file and checks that it names every required word exactly once.
bool ReadWords(const std::string& path, std::vector<WordLine>& words) {
  std::ifstream in(path);
  if (!in) {
    Fail("cannot read the words file " + path + ": " + std::strerror(errno));
    return false;
  }
  // The program's own lists: a set holds these files, and may hold the natural words.
  // Keys are code + "/" + token, so that no other split of a file name can match.
  std::map<std::string, std::string> required, natural;  // key -> file name
  std::set<std::string> ending, final;                   // keys
  for (int language = 0; language < kLanguageCount; ++language) {
    const std::string code = LanguageTable[language].code;
    for (const char* token : RequiredWords[language])
      if (token[0] != '\0') required[code + "/" + token] = code + token + ".wav";
    for (const char* token : NaturalWords[language])
      if (token[0] != '\0') natural[code + "/" + token] = code + token + ".wav";
    for (const char* token : EndingWords[language])
      if (token[0] != '\0') ending.insert(code + "/" + token);
    for (const char* token : FinalWords[language])
      if (token[0] != '\0') final.insert(code + "/" + token);
  }

  std::map<std::string, int> seen;  // code + token -> line number
  bool good = true;
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() < 4 || fields.size() > 6) {
      Fail(where +
           "expected 4 to 6 tab-separated fields (code, token, voice, text, sentence, ending sentence), found " +
           std::to_string(fields.size()));
      good = false;
      continue;
    }
    fields.resize(6);
    WordLine word{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], lineNumber};
    std::string key = word.Code + "/" + word.Token;
    if (!required.count(key) && !natural.count(key)) {
      Fail(where + "\"" + word.Code + "\" \"" + word.Token + "\" is not a word of the program");
      good = false;
    } else if (seen.count(key)) {
      Fail(where + word.FileName() + " is given twice (first on line " + std::to_string(seen[key]) + ")");
      good = false;
    } else if (!IsVoiceName(word.Voice)) {
      Fail(where + "\"" + word.Voice + "\" is not an espeak-ng voice name, nor flite's (flite:slt)");
      good = false;
    } else if (!IsSpeakableText(word.Text)) {
      Fail(where + "the text is empty or holds control characters");
      good = false;
    } else if (std::string problem = SentenceProblem(word.Sentence, final.count(key) > 0); !problem.empty()) {
      Fail(where + "the sentence " + problem);
      good = false;
    } else if (std::string endingProblem = SentenceProblem(word.EndingSentence, true); !endingProblem.empty()) {
      Fail(where + "the ending sentence " + endingProblem);
      good = false;
    } else if (!word.EndingSentence.empty() && !ending.count(key)) {
      Fail(where + word.Code + word.Token + ".wav has no ending form; leave out its ending sentence");
      good = false;
    } else {
      seen[key] = lineNumber;
      word.Final = final.count(key) > 0;
      words.push_back(word);
      if (ending.count(key)) {
        word.Ending = true;
        words.push_back(word);
      }
    }
  }
  if (in.bad()) {
    Fail("error reading " + path);
    return false;
  }
  for (const auto& [key, fileName] : required) {
    if (!seen.count(key)) {
      Fail(path + ": no line for " + fileName);
      good = false;
    }
  }
  return good;
}

// Writes a new file (never over an existing one), synced, with mode 0644.
bool WriteFileExclusive(const std::string& path, const std::vector<unsigned char>& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool good = fchmod(fd, 0644) == 0;  // same mode whatever the umask
  std::size_t done = 0;
  while (good && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) good = false;
    else done += static_cast<std::size_t>(n);
  }
  if (good && fdatasync(fd) != 0) good = false;
  if (close(fd) != 0) good = false;
  return good;
}

// ---------------------------------------------------------------------------
// Running espeak-ng

// Starts PROGRAM with the given arguments, stdin from /dev/null, stdout to /dev/null
// unless keepStdout, stderr inherited. Returns the child's id, or -1 with errno set.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, bool keepStdout) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!keepStdout) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  int error = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return child;
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended abnormally";
}

// Makes sure the synthesizer can be started at all before anything is written.
bool CheckEspeak(const std::string& program) {
  pid_t child = Spawn(program, {"--version"}, false);
  if (child < 0) {
    int error = errno;
    if (error == ENOENT) {
      if (program.find('/') == std::string::npos)
        Fail("espeak-ng is missing: \"" + program +
             "\" was not found on PATH. Install the espeak-ng package (scripts/setup does) "
             "or name the program with --espeak.");
      else Fail("espeak-ng is missing: " + program + " does not exist.");
    } else {
      Fail("cannot start espeak-ng (" + program + "): " + std::strerror(error));
    }
    return false;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      Fail(std::string("waiting for espeak-ng: ") + std::strerror(errno));
      return false;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("espeak-ng (" + program + ") does not work: \"" + program + " --version\" " + DescribeStatus(status));
    return false;
  }
  return true;
}

// The amplitude espeak-ng speaks at (its default is 100): low enough that no voice clips
// before the words are levelled.
constexpr const char* kEspeakAmplitude = "60";

// `text` as the content of an SSML element: the characters that start markup written as
// entities, so that they are spoken. Quotes mean nothing outside a tag and stay as they
// are: phoneme input ([[...]]) needs its stress marks ' and , and espeak-ng decodes no
// entity inside it.
std::string EscapeMarkup(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// The sentence a word of the set is spoken in: the ending sentence for its ending form,
// else its own; empty when it is spoken alone.
const std::string& SentenceOf(const WordLine& word) { return word.Ending ? word.EndingSentence : word.Sentence; }

// Trims blanks at both ends.
std::string Trimmed(const std::string& text) {
  std::string::size_type first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The speed (words per minute) espeak-ng speaks a language's sentences at when the words
// are cut from them; empty for its default, 175. Japanese is written without spaces, but
// a word is cut out only where the words are apart, and espeak-ng says a Japanese sentence
// with its words apart 15% slower than the same sentence written as one (1.51 s against
// 1.32 s for じゅう じ さん じゅっぷん です); at 205 the joined words keep the written
// sentence's pace.
std::string SentenceSpeed(const std::string& code) { return code == "jp" ? "205" : ""; }

std::vector<std::string> EspeakArguments(const WordLine& word, const std::string& rawPath) {
  // -z: no pause after the last word; -b 1: the text is UTF-8; "--": the text is never an option.
  std::vector<std::string> arguments = {"-v", word.Voice, "-a", kEspeakAmplitude, "-z", "-b", "1", "-w", rawPath};
  const std::string& sentence = SentenceOf(word);
  if (sentence.empty()) {
    // Alone: a word's own file with the comma's rising end of a clause that goes on; its
    // ending form, and a word that always ends, with the full stop's final fall. The pause
    // espeak-ng makes for either is cut away with the other silence.
    arguments.insert(arguments.end(), {"--", word.Text + (word.Ending || word.Final ? "." : ",")});
    return arguments;
  }
  // Inside its sentence (-m: SSML markup): the words before and after it are spoken with
  // no sound at all, so only the word is heard, with the pitch, length and loudness it has
  // there. The full stop is inside the silent part: after a tag, or after phonemes
  // ([[...]]), espeak-ng reads it as "dot". A sentence that ends with the word needs
  // none: espeak-ng ends the text as a statement, with the same fall. A tag right after
  // phonemes is read as text, so a space always comes before the next tag.
  std::string::size_type star = sentence.find('*');
  std::string before = Trimmed(sentence.substr(0, star)), after = Trimmed(sentence.substr(star + 1));
  std::string markup = "<speak>";
  if (!before.empty()) markup += "<prosody volume=\"silent\">" + EscapeMarkup(before) + "</prosody> ";
  markup += EscapeMarkup(word.Text);
  if (!after.empty()) markup += " <prosody volume=\"silent\">" + EscapeMarkup(after) + ".</prosody>";
  markup += " </speak>";
  if (std::string speed = SentenceSpeed(word.Code); !speed.empty()) arguments.insert(arguments.end(), {"-s", speed});
  arguments.insert(arguments.end(), {"-m", "--", markup});
  return arguments;
}

// The arguments of another engine's command for `word`: {text} and {wav} replaced in
// each argument after the program. The text ends as a clause that goes on or as a
// statement, as a word spoken alone by espeak-ng does.
std::vector<std::string> EngineArguments(const std::vector<std::string>& command, const WordLine& word,
                                         const std::string& rawPath) {
  const std::string text = word.Text + (word.Ending || word.Final ? "." : ",");
  std::vector<std::string> arguments;
  for (std::size_t i = 1; i < command.size(); ++i) {
    std::string argument;
    for (std::string::size_type at = 0; at < command[i].size();) {
      if (command[i].compare(at, 6, "{text}") == 0) argument += text, at += 6;
      else if (command[i].compare(at, 5, "{wav}") == 0) argument += rawPath, at += 5;
      else argument += command[i][at++];
    }
    arguments.push_back(argument);
  }
  return arguments;
}

// Has flite speak a word of its voice and writes it, untrimmed, into rawFolder. A word
// with a sentence is cut out of the whole sentence, spoken as a statement, at flite's own
// segment times; a word without one is spoken alone as a clause that goes on ("text,"), or
// as a statement ends ("text.") for its ending form and a word that always ends.
bool SpeakWithFlite(const WordLine& word, const std::string& rawFolder) {
  const std::string& sentence = SentenceOf(word);
  std::string before, words = word.Text + (word.Ending || word.Final ? "." : ","), after;
  if (!sentence.empty()) {
    std::string::size_type star = sentence.find('*');
    before = Trimmed(sentence.substr(0, star));
    after = Trimmed(sentence.substr(star + 1));
    words = word.Text;
    (after.empty() ? words : after) += ".";
  }
  voices::Sound sound;
  std::string problem = voices::FliteWords(FliteVoiceOf(word), before, words, after, sound);
  // flite speaks some 6 dB louder than espeak-ng at kEspeakAmplitude; halved, its words
  // reach the trim threshold where they are as faint against the level they are brought to.
  for (int16_t& sample : sound.Samples) sample = static_cast<int16_t>(sample / 2);
  const std::string path = rawFolder + "/" + word.FileName();
  if (problem.empty() && !WriteFileExclusive(path, voices::EncodeWave(sound)))
    problem = "cannot write " + path + ": " + std::strerror(errno);
  if (!problem.empty()) Fail(word.FileName() + " (line " + std::to_string(word.LineNumber) + "): " + problem);
  return problem.empty();
}

// Speaks every word into rawFolder: flite's here, one after the other (under 50 ms each),
// the rest with at most `jobs` synthesizers at a time.
bool SpeakAll(const Options& options, const std::vector<WordLine>& words, const std::string& rawFolder, unsigned jobs) {
  std::map<pid_t, const WordLine*> running;
  std::size_t next = 0;
  bool good = true;
  for (const WordLine& word : words)
    if (good && !FliteVoiceOf(word).empty() && !options.Engines.count(word.Code))
      good = SpeakWithFlite(word, rawFolder);
  while (running.size() > 0 || (good && next < words.size())) {
    while (good && next < words.size() && running.size() < jobs) {
      const WordLine& word = words[next++];
      const std::string rawPath = rawFolder + "/" + word.FileName();
      auto engine = options.Engines.find(word.Code);
      if (engine == options.Engines.end() && !FliteVoiceOf(word).empty()) continue;
      pid_t child = engine == options.Engines.end()
                        ? Spawn(options.EspeakProgram, EspeakArguments(word, rawPath), false)
                        : Spawn(engine->second[0], EngineArguments(engine->second, word, rawPath), false);
      if (child < 0) {
        Fail("cannot start espeak-ng for " + word.FileName() + ": " + std::strerror(errno));
        good = false;
        break;
      }
      running[child] = &word;
    }
    if (running.empty()) break;
    int status = 0;
    pid_t child = waitpid(-1, &status, 0);
    if (child < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("waiting for espeak-ng: ") + std::strerror(errno));
      return false;
    }
    auto found = running.find(child);
    if (found == running.end()) continue;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      const WordLine& word = *found->second;
      Fail("espeak-ng " + DescribeStatus(status) + " speaking " + word.FileName() + " (line " +
           std::to_string(word.LineNumber) + ", voice " + word.Voice + ")");
      good = false;
    }
    running.erase(found);
  }
  return good;
}

// ---------------------------------------------------------------------------
// WAVE reading, trimming and writing

// Whether the voice of `word` ends a statement on a level pitch, as espeak-ng's Japanese
// voice does ("じ。" sounds as "じ,") and flite's slt nearly does (its last words fall by
// 0.4 semitones at their end, espeak-ng's English ones by 1.6): the generator then gives
// the words that end an announcement a statement's fall itself. flite's is two semitones
// over its last 120 ms (891 per mille): with the Japanese words' five over 200 ms, or three,
// the recogniser heard "fifteen" for "fifty" before some units said alone.
bool LevelAtStatementEnd(const WordLine& word) { return word.Code == "jp" || !FliteVoiceOf(word).empty(); }
voices::FallRule StatementFall(const WordLine& word) {
  return FliteVoiceOf(word).empty() ? voices::FallRule() : voices::FallRule{120, 891};
}

// Reads one raw espeak-ng file and trims it into `sound`; a Japanese word that ends an
// announcement gets its statement's fall.
bool PrepareSound(const WordLine& word, const std::string& rawFolder, voices::Sound& sound) {
  std::string name = word.FileName();
  std::string where = name + " (line " + std::to_string(word.LineNumber) + "): ";
  std::vector<unsigned char> raw;
  if (!ReadWholeFile(rawFolder + "/" + name, raw)) {
    Fail(where + "espeak-ng wrote no output");
    return false;
  }
  std::string problem = voices::ReadSpeech(raw, sound);
  if (!problem.empty()) {
    Fail(where + "espeak-ng output is unusable: " + problem);
    return false;
  }
  if (!voices::TrimSilence(sound)) {
    Fail(where + "espeak-ng produced only silence for \"" + word.Text + "\"");
    return false;
  }
  if ((word.Ending || word.Final) && LevelAtStatementEnd(word)) voices::FallAtEnd(sound, StatementFall(word));
  return true;
}

// Levels the trimmed words: those cut from sentences with one gain per language, the
// one that brings the median of their loudest 50 ms to the target, so that they keep
// the loudness they have relative to each other ("It is" softer than the numbers); a
// word spoken alone by itself.
void LevelAll(const std::vector<WordLine>& words, std::vector<voices::Sound>& sounds) {
  const voices::LevelRule rule;
  std::map<std::string, std::vector<int>> loudest;  // code -> the sentence words' loudest windows
  for (std::size_t i = 0; i < words.size(); ++i)
    if (!SentenceOf(words[i]).empty()) loudest[words[i].Code].push_back(voices::LoudestRms(sounds[i], rule.WindowMs));
  std::map<std::string, int64_t> gain;
  for (auto& [code, levels] : loudest) {
    std::sort(levels.begin(), levels.end());
    gain[code] = voices::GainToTarget(levels[levels.size() / 2], rule);
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (SentenceOf(words[i]).empty()) voices::LevelSound(sounds[i], rule);
    else voices::ScaleSound(sounds[i], gain[words[i].Code], rule);
  }
}

// Writes one levelled word into setFolder and checks the file as the player reads it.
bool WriteVoiceFile(const WordLine& word, const voices::Sound& sound, const std::string& setFolder) {
  std::string name = word.FileName();
  std::string where = name + " (line " + std::to_string(word.LineNumber) + "): ";
  std::string path = setFolder + "/" + name;
  if (!WriteFileExclusive(path, voices::EncodeWave(sound))) {
    Fail(where + "cannot write " + path + ": " + std::strerror(errno));
    return false;
  }
  std::vector<unsigned char> written;
  if (!ReadWholeFile(path, written)) {
    Fail(where + "cannot read back " + path);
    return false;
  }
  std::string problem = voices::CheckVoiceFile(written);
  if (!problem.empty()) {
    Fail(where + "generated file fails its check: " + problem);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Putting the set in place

// An existing output folder is replaced only when it is a real folder holding nothing but
// .wav files, so that a mistyped path never makes this program delete someone's files.
bool IsReplaceableSet(const fs::path& folder, std::string& problem) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(folder, error);
  if (!fs::is_directory(status)) {
    problem = "exists and is not a folder";
    return false;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error) || entry.is_symlink(error) || entry.path().extension() != ".wav") {
      problem = "holds " + entry.path().filename().string() + ", which is not a voice file";
      return false;
    }
  }
  if (error) {
    problem = "cannot be read: " + error.message();
    return false;
  }
  return true;
}

bool SyncFolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool good = fsync(fd) == 0;
  return close(fd) == 0 && good;
}

// Moves the finished set from setFolder to output; an earlier set there goes to oldFolder.
bool MoveIntoPlace(const std::string& setFolder, const std::string& output, const std::string& oldFolder) {
  if (rename(setFolder.c_str(), output.c_str()) == 0) return true;
  if (errno != EEXIST && errno != ENOTEMPTY) {
    Fail("cannot move the set to " + output + ": " + std::strerror(errno));
    return false;
  }
  std::string problem;
  if (!IsReplaceableSet(output, problem)) {
    Fail(output + " " + problem + "; not replacing it. Remove it or choose another output folder.");
    return false;
  }
  // Swap the two folders in one step so that the output path always names a whole set.
  if (renameat2(AT_FDCWD, setFolder.c_str(), AT_FDCWD, output.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) {
    Fail("cannot replace " + output + ": " + std::strerror(errno));
    return false;
  }
  // A file system without the swap: move the old set away first.
  if (rename(output.c_str(), oldFolder.c_str()) != 0 || rename(setFolder.c_str(), output.c_str()) != 0) {
    Fail("cannot replace " + output + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if ((argument == "--espeak" || argument == "--jobs" || argument == "--engine") && i + 1 < argc) {
      std::string value = argv[++i];
      if (argument == "--engine") {
        // CODE=COMMAND: a program and its arguments apart by spaces, with {text} and {wav}.
        std::string::size_type equals = value.find('=');
        if (equals == std::string::npos || equals == 0) return false;
        std::vector<std::string> command;
        std::string::size_type start = equals + 1;
        while (start < value.size()) {
          std::string::size_type end = value.find(' ', start);
          if (end == std::string::npos) end = value.size();
          if (end > start) command.push_back(value.substr(start, end - start));
          start = end + 1;
        }
        std::string rest = value.substr(equals + 1);
        if (command.size() < 2 || rest.find("{text}") == std::string::npos || rest.find("{wav}") == std::string::npos ||
            command[0].find('{') != std::string::npos)
          return false;
        options.Engines[value.substr(0, equals)] = command;
      } else if (argument == "--espeak") {
        if (value.empty()) return false;
        options.EspeakProgram = value;
      } else {
        char* end = nullptr;
        long jobs = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || jobs < 1 || jobs > MaxJobs) return false;
        options.Jobs = static_cast<unsigned>(jobs);
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      return false;
    } else {
      positional.emplace_back(argument);
    }
  }
  if (positional.size() != 2 || positional[0].empty() || positional[1].empty()) return false;
  options.WordsFile = positional[0];
  options.OutputFolder = positional[1];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: make_voices [--espeak PROGRAM] [--engine CODE=COMMAND]... [--jobs N] WORDS_FILE "
                 "OUTPUT_FOLDER\n");
    return 2;
  }
  std::vector<WordLine> words;
  if (!ReadWords(options.WordsFile, words)) return 1;
  for (WordLine& word : words) {
    if (!options.Engines.count(word.Code)) continue;
    // Another engine reports no word boundaries: its words are spoken alone, by it (also
    // where the table names flite's voice).
    word.Sentence.clear();
    word.EndingSentence.clear();
    word.Voice = options.Engines[word.Code][0];
  }
  for (const auto& [code, command] : options.Engines) {
    bool known = false;
    for (const LanguageEntry& entry : LanguageTable) known = known || code == entry.code;
    if (!known) {
      Fail("--engine " + code + "=...: \"" + code + "\" is not a language code (ge en fr sw jp)");
      return 2;
    }
  }
  bool needsEspeak = false;
  for (const WordLine& word : words)
    needsEspeak = needsEspeak || (!options.Engines.count(word.Code) && FliteVoiceOf(word).empty());
  if (needsEspeak && !CheckEspeak(options.EspeakProgram)) return 1;

  fs::path output = fs::path(options.OutputFolder).lexically_normal();
  if (output.filename().empty()) output = output.parent_path();  // "voices/" names "voices"
  if (output.filename().empty() || output.filename() == "." || output.filename() == "..") {
    Fail("the output folder must be named, not \"" + options.OutputFolder + "\"");
    return 2;
  }
  fs::path parent = output.has_parent_path() ? output.parent_path() : fs::path(".");
  std::error_code error;
  if (!fs::is_directory(parent, error)) {
    Fail("the folder " + parent.string() + " for the output does not exist");
    return 1;
  }
  std::string workTemplate = (parent / ("." + output.filename().string() + ".work-XXXXXX")).string();
  if (mkdtemp(workTemplate.data()) == nullptr) {
    Fail("cannot make a work folder in " + parent.string() + ": " + std::strerror(errno));
    return 1;
  }
  const std::string work = workTemplate;
  const std::string rawFolder = work + "/raw", setFolder = work + "/set", oldFolder = work + "/old";

  unsigned jobs = options.Jobs;
  if (jobs == 0) jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);

  bool good =
      mkdir(rawFolder.c_str(), 0700) == 0 && mkdir(setFolder.c_str(), 0755) == 0 && chmod(setFolder.c_str(), 0755) == 0;
  if (!good) Fail("cannot make folders in " + work + ": " + std::strerror(errno));
  if (good) good = SpeakAll(options, words, rawFolder, jobs);
  std::vector<voices::Sound> sounds(words.size());
  for (std::size_t i = 0; good && i < words.size(); ++i) good = PrepareSound(words[i], rawFolder, sounds[i]);
  if (good) LevelAll(words, sounds);
  for (std::size_t i = 0; good && i < words.size(); ++i) good = WriteVoiceFile(words[i], sounds[i], setFolder);
  if (good) good = SyncFolder(setFolder);
  if (good) good = MoveIntoPlace(setFolder, output.string(), oldFolder);
  if (good) SyncFolder(parent.string());

  fs::remove_all(work, error);
  if (error) Fail("could not remove the work folder " + work + ": " + error.message());
  if (!good) return 1;
  std::printf("make_voices: %zu voice files in %s\n", words.size(), output.c_str());
  return 0;
}
