// The languages the program speaks: how many there are, and the index of each.
//
// The index is the Language setting's value and the row of every per-language table
// (LanguageTable, NumberWords, RequiredWords, LanguageAvailable). A language added here
// needs its row in each of those tables, which are sized by kLanguageCount so that the
// compiler finds a row that is missing or one too many.
#pragma once

#include <cstdint>

constexpr int kLanguageCount = 5;
enum LanguageIndex : int16_t { kGerman = 0, kEnglish = 1, kFrench = 2, kSwedish = 3, kJapanese = 4 };
