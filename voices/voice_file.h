// Reads, trims, writes and checks the WAVE files of a generated voice set.
//
// The voice-set generator (make_voices.cpp) turns each word espeak-ng speaks into
// one voice file with these procedures. They work on whole files held in memory and
// never touch the disk; every function is pure and gives the same result for the
// same input on every machine (integer arithmetic only).
//
// A voice file is a RIFF form "WAVE" holding a 16-byte "fmt " chunk (PCM, tag 1,
// one channel, 16 bits, the rate of the voice) followed by one "data" chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voices {

// PCM samples of one word and their rate.
struct Sound {
  uint32_t SampleRate = 0;       // frames per second, e.g. 22050
  std::vector<int16_t> Samples;  // mono, 16-bit
};

// How TrimSilence cuts a word: a sample at or above Threshold in magnitude is sound,
// below it silence. The margins keep a little of the silence around the sound, and
// the fades ramp those margins from and to zero so that a join never clicks. The
// margins are short, because a gap inside a number ("twenty" + "one") is heard as a
// stop of its own. A word that begins with a burst (its first AbruptOnsetMs reach
// AbruptOnsetLevel, as the t of "two" does) keeps ClosureMs of silence before it instead:
// espeak-ng starts such a burst right after digital silence, and without the silence of
// a closure before it the burst is not heard as a t.
struct TrimRule {
  int Threshold = 64;          // of 32767, about -54 dBFS: espeak-ng pads its words with zeros
  int LeadMarginMs = 2;        // kept before the first sound
  int ClosureMs = 20;          // kept before the first sound when it starts abruptly
  int AbruptOnsetMs = 2;       // how much of the start decides whether it is abrupt
  int AbruptOnsetLevel = 800;  // the magnitude that makes a start abrupt, about -32 dBFS
  int TailMarginMs = 2;        // kept after the last sound
  int FadeInMs = 2;            // linear ramp from zero over the start of what is kept
  int FadeOutMs = 2;           // linear ramp to zero over the end of what is kept
};

// How LevelSound evens out the words of one language: the loudest WindowMs of every word
// is brought to TargetRms, and no sample may pass PeakLimit (both of 32767).
struct LevelRule {
  int TargetRms = 4625;  // about -17 dBFS
  int WindowMs = 50;
  int PeakLimit = 28000;  // about -1.4 dBFS, below the -1 dBFS that a voice file may reach
};

// How FallAtEnd lowers the pitch over the end of a word: over its last LengthMs the word is
// played ever more slowly, until at its very end it sounds EndPerMille / 1000 of its own
// pitch (749: five semitones lower).
struct FallRule {
  int LengthMs = 200;
  int EndPerMille = 749;
};

// The root mean square of the loudest `windowMs` of `sound` (a window at every sample),
// in sample units; the whole sound when it is shorter than the window; 0 when empty.
int LoudestRms(const Sound& sound, int windowMs);

// The largest sample magnitude of `sound`.
int PeakLevel(const Sound& sound);

// Scales `sound` so that its loudest window has the rule's target, then brings any
// stretch whose peaks would pass PeakLimit down to it with a gain that falls and rises
// again smoothly over a few milliseconds (a limiter with look-ahead), so that nothing
// clips and the words' levels stay together. Integer arithmetic only.
void LevelSound(Sound& sound, const LevelRule& rule = LevelRule());

// The gain, in units of 1/65536, that brings a loudest window of `rms` to the rule's
// target; 0 for a silent sound (rms 0).
int64_t GainToTarget(int rms, const LevelRule& rule = LevelRule());

// Scales `sound` by gain / 65536 with LevelSound's limiter, so that no sample passes the
// rule's PeakLimit. LevelSound is ScaleSound with the gain of the sound's own loudest
// window; the generator gives the words cut from sentences one gain per language, so that
// they keep the loudness they have relative to each other. A gain of 0 or less changes
// nothing.
void ScaleSound(Sound& sound, int64_t gain, const LevelRule& rule = LevelRule());

// Gives the end of `sound` the pitch fall of a statement, for a voice that ends a statement
// on a level pitch: the last LengthMs are resampled (linear interpolation) with a step that
// falls evenly from one sample to EndPerMille / 1000 of a sample, which lowers the pitch by
// that much and makes the end a little longer. The first and last samples stay as they were
// (a trimmed word keeps starting and ending at zero). Integer arithmetic only.
void FallAtEnd(Sound& sound, const FallRule& rule = FallRule());

// Reads a RIFF WAVE file of 16-bit mono PCM into `sound`, skipping unknown chunks and
// respecting odd-size padding. A "data" chunk whose size runs past the end of the bytes
// (the header espeak-ng writes when it streams) is cut to the whole samples present.
// Returns an empty text on success, else what is wrong.
std::string ReadSpeech(const std::vector<unsigned char>& bytes, Sound& sound);

// Cuts the silence at both ends of `sound` by `rule`. Returns false, leaving `sound`
// unchanged, when it holds no sample at or above the threshold.
bool TrimSilence(Sound& sound, const TrimRule& rule = TrimRule());

// The bytes of a voice file holding `sound`: a 44-byte header, then the samples.
std::vector<unsigned char> EncodeWave(const Sound& sound);

// Checks a voice file as the program's player reads it and as a voice set needs it:
// a RIFF form "WAVE" whose size matches the file; a "fmt " chunk with tag 1 (PCM),
// one channel, 16 bits and consistent rate fields before the "data" chunk; chunks that
// stay inside the file; a "data" chunk that is not empty, holds whole samples and never
// reaches full scale (no clipping). Returns an empty text when the file is good, else
// what is wrong.
std::string CheckVoiceFile(const std::vector<unsigned char>& bytes);

}  // namespace voices
