// Words cut out of sentences that flite speaks, at the times flite itself gives its segments.
//
// The voice-set generator has flite speak a whole sentence and keeps only the words of
// one place in it, so that they carry the melody, pace and loudness they have there.
// flite reports when each of its segments (phones and pauses) ends; a word runs from the
// end of the segment before its first to the end of its last. flite is deterministic:
// the same text gives the same samples.
#pragma once

#include <cstddef>
#include <string>

#include "voices/voice_file.h"

namespace voices {

// Whether flite's voice `name` is built into the generator ("slt").
bool IsFliteVoice(const std::string& name);

// Has flite's voice `voice` speak `before`, `words` and `after` as one text (blanks between
// them), and puts into `sound` the words of `words` alone, cut at flite's segment times:
// from the end of the segment before its first word to the end of its last word's last
// segment. Returns an empty text on success, else what is wrong (an unknown voice, a text
// flite reads as another number of words).
std::string FliteWords(const std::string& voice, const std::string& before, const std::string& words,
                       const std::string& after, Sound& sound);

}  // namespace voices
