// The vocabulary: languages, number words 0..59, fixed words and the required voice files.
//
// All of it is constant data of fixed layout; lookups are direct indexing. A token is
// an underscore followed by non-underscore characters ("_itis", "_1b"); a token string
// is tokens with nothing between them. The file of token T in language L is
// LanguageTable[L].code + T + ".wav".
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/language_index.h"

constexpr int kCodeCell = 4;
constexpr int kQuestionCell = 25;
constexpr int kDatePatternCell = 6;
constexpr int kNumberWordCell = 12;
constexpr int kRequiredSlots = 26;
constexpr int kRequiredSlotCell = 9;
// A required or natural word's file name: code (2) + token (at most 8) + ".wav" + NUL.
constexpr int kVoiceFileNameSize = 2 + (kRequiredSlotCell - 1) + 4 + 1;

struct LanguageEntry {
  char code[kCodeCell];                // voice file prefix: "ge", "en", "fr", "sw", "jp"
  char question[kQuestionCell];        // speak button text, UTF-8
  char datePattern[kDatePatternCell];  // five characters: d, m, y and separators
};

extern const LanguageEntry LanguageTable[kLanguageCount];
// English names of the languages ("German", ...), for reports in English (the voice
// tests); the command line shows the string table's, in the interface's language.
extern const char* const LanguageNames[kLanguageCount];
// Row n (0..59), column language: the token string that says n.
extern const char (&NumberWords)[60][kLanguageCount][kNumberWordCell];
// Per language, the tokens whose voice files must all exist; empty slots come last.
extern const char RequiredWords[kLanguageCount][kRequiredSlots][kRequiredSlotCell];

// Natural words: whole words and native forms that a voice set may hold besides its
// required words (German "dreizehn" for "drei zehn", Japanese "よじ" for "よん じ").
// Phrase composition uses each one whose file is present, unless NoNaturalPhrasing
// is set; the language scan never asks for them. Empty slots come last.
constexpr int kNaturalSlots = 12;
extern const char NaturalWords[kLanguageCount][kNaturalSlots][kRequiredSlotCell];

// Ending words: the words that end some announcements and go on to another word in
// others. A voice set may hold each one's ending form (EndingFileName) besides its own
// file: the same word spoken as a statement ends, which the sequencer plays when the
// word is the last of an announcement. The language scan never asks for them.
constexpr int kEndingSlots = 28;
extern const char EndingWords[kLanguageCount][kEndingSlots][kRequiredSlotCell];
// Final words: the words that end every announcement they are in ("a.m.", "です", English
// "hundred"), spoken as a statement ends in their own file. Empty slots come last.
constexpr int kFinalSlots = 3;
extern const char FinalWords[kLanguageCount][kFinalSlots][kRequiredSlotCell];

// Whether `language` is the index of a row of LanguageTable.
constexpr bool IsLanguage(int language) { return language >= 0 && language < kLanguageCount; }
// The language a Language setting speaks: itself, or German (the first row) for a
// value that names no language, so that a damaged setting still speaks and labels
// the button.
constexpr int SpokenLanguage(int language) { return IsLanguage(language) ? language : kGerman; }
// The row of a Language setting: LanguageTable[SpokenLanguage(language)].
const LanguageEntry& LanguageOf(int language);
// The voice file name of `token` in `language` (LanguageOf's row): code + token + ".wav".
char* VoiceFileName(char* out, size_t size, int language, const char* token);
// The ending form of `token`'s voice file: code + token + ".end.wav", the same word
// spoken as a statement ends. A voice set may hold it beside the word's own file; the
// sequencer plays it for the last word of an announcement (ChooseWordFile).
char* EndingFileName(char* out, size_t size, int language, const char* token);
// The length of the word at the start of a token string: one token, or a lone "_"
// when an underscore follows it; 0 at the string's end.
int WordLength(const char* text);
