/*
 * Speaks a whole sentence with flite and cuts out the samples of a chosen run of its words, so
 * they keep the sound they have between their neighbours. Words are found by position: tokens are
 * counted in the text, then matched against flite's own token list, whose segments give the times
 * to cut at. Failures come back as a message, success as an empty string, and the caller's sound
 * is written only on success.
 */
#include "voices/flite_words.h"

#include <flite/flite.h>

#include <cmath>

extern "C" cst_voice* register_cmu_us_slt(const char* voxdir);

namespace voices {

namespace {

// The voice, registered once; flite keeps it for the life of the program.
cst_voice* SltVoice() {
  // A static local is initialised on the first call only, so flite_init runs once, before the
  // voice is registered.
  static cst_voice* voice = [] {
    flite_init();
    return register_cmu_us_slt(nullptr);
  }();
  return voice;
}

// Counts runs of non-space characters; repeated, leading or trailing spaces add nothing. Only ' '
// separates, so a tab or newline belongs to a token.
std::size_t CountTokens(const std::string& text) {
  std::size_t count = 0;
  bool inToken = false;
  for (char c : text) {
    bool blank = c == ' ';
    if (!blank && !inToken) ++count;
    inToken = !blank;
  }
  return count;
}

// The sample at `seconds` of a wave of `rate`, rounded to the nearest.
std::size_t SampleAt(float seconds, int rate) {
  return seconds <= 0 ? 0 : static_cast<std::size_t>(std::lround(double(seconds) * rate));
}

}  // namespace

bool IsFliteVoice(const std::string& name) { return name == "slt"; }

std::string FliteWords(const std::string& voice, const std::string& before, const std::string& words,
                       const std::string& after, Sound& sound) {
  if (!IsFliteVoice(voice)) return "flite has no voice \"" + voice + "\" here (slt)";
  // With before "say the" and words "red cat", firstToken is 2 and tokenCount 2, which selects
  // tokens 2 and 3.
  const std::size_t firstToken = CountTokens(before), tokenCount = CountTokens(words);
  std::string sentence = before;
  for (const std::string* part : {&words, &after})
    if (!part->empty()) sentence += (sentence.empty() ? "" : " ") + *part;
  if (tokenCount == 0) return "no words to speak";

  cst_utterance* utterance = flite_synth_text(sentence.c_str(), SltVoice());
  if (utterance == nullptr) return "flite could not speak \"" + sentence + "\"";
  std::string problem;
  cst_wave* wave = utt_wave(utterance);
  const cst_item* first = nullptr;  // the first segment of the words
  const cst_item* last = nullptr;   // their last segment
  std::size_t index = 0;
  for (cst_item* token = relation_head(utt_relation(utterance, "Token")); token; token = item_next(token), ++index) {
    // Skips rather than stops, so that index ends as flite's total token count for the check
    // below.
    if (index < firstToken || index >= firstToken + tokenCount) continue;
    for (cst_item* word = item_daughter(token); word; word = item_next(word)) {
      cst_item* structure = item_as(word, "SylStructure");
      for (cst_item* syllable = structure ? item_daughter(structure) : nullptr; syllable;
           syllable = item_next(syllable))
        for (cst_item* segment = item_daughter(syllable); segment; segment = item_next(segment)) {
          // Viewed in the Segment relation, the item's predecessor is the previous sound of the
          // utterance, even across a syllable or word boundary.
          if (first == nullptr) first = item_as(segment, "Segment");
          last = item_as(segment, "Segment");
        }
    }
  }
  if (index != CountTokens(sentence)) problem = "flite read \"" + sentence + "\" as another number of words";
  else if (wave == nullptr || first == nullptr || last == nullptr) problem = "flite gave no sound for the words";
  if (problem.empty()) {
    const int rate = cst_wave_sample_rate(wave);
    const std::size_t total = static_cast<std::size_t>(cst_wave_num_samples(wave));
    const cst_item* previous = item_prev(first);
    // The words start where the previous segment ends, or at 0 without one: an end of 0.25 s at
    // 16000 Hz gives sample 4000.
    std::size_t from = std::min(total, previous ? SampleAt(item_feat_float(previous, "end"), rate) : 0);
    std::size_t to = std::min(total, SampleAt(item_feat_float(last, "end"), rate));
    if (from >= to) problem = "flite gave no time to the words";
    if (problem.empty()) {
      const short* samples = cst_wave_samples(wave);
      sound.SampleRate = static_cast<uint32_t>(rate);
      sound.Samples.assign(samples + from, samples + to);
    }
  }
  // The samples were copied above, since the wave goes with its utterance.
  delete_utterance(utterance);
  return problem;
}

}  // namespace voices
