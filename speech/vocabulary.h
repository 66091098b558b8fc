// The vocabulary: languages, number words 0..59, fixed words and the required voice files.
//
// All of it is constant data of fixed layout; lookups are direct indexing. A token is
// an underscore followed by non-underscore characters ("_itis", "_1b"); a token string
// is tokens with nothing between them. The file of token T in language L is
// LanguageTable[L].code + T + ".wav".
#pragma once

#include <cstdint>

constexpr int kCodeCell = 4;
constexpr int kQuestionCell = 25;
constexpr int kDatePatternCell = 6;
constexpr int kNumberWordCell = 12;
constexpr int kRequiredSlots = 26;
constexpr int kRequiredSlotCell = 9;

struct LanguageEntry {
  char code[kCodeCell];                // voice file prefix: "ge", "en", "fr", "sw", "jp"
  char question[kQuestionCell];        // speak button text, Windows-1252
  char datePattern[kDatePatternCell];  // five characters: d, m, y and separators
};

extern const LanguageEntry LanguageTable[5];
// Row n (0..59), column language: the token string that says n.
extern const char (&NumberWords)[60][5][kNumberWordCell];
// Per language, the tokens whose voice files must all exist; empty slots come last.
extern const char RequiredWords[5][kRequiredSlots][kRequiredSlotCell];

// Natural words: whole words and native forms that a voice set may hold besides its
// required words (German "dreizehn" for "drei zehn", Japanese "よじ" for "よん じ").
// Phrase composition uses each one whose file is present, unless NoNaturalPhrasing
// is set; the language scan never asks for them. Empty slots come last.
constexpr int kNaturalSlots = 12;
extern const char NaturalWords[5][kNaturalSlots][kRequiredSlotCell];
