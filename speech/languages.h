// Language availability: which languages have all their voice files in VoiceFolder.
#pragma once

#include <cstdint>

// Tests every required voice file of every language, clears LanguageAvailable of the
// incomplete ones, moves Language to the highest-numbered complete language when a
// file of the current one was missing, and returns 1 when any language is complete.
// Overwrites WordFileName. Shows nothing.
int16_t ScanLanguages();
// 1 when `path` names an existing normal file (wildcards allowed in its last part).
int16_t FileExists(const char* path);
