// Language availability: which languages have all their voice files in VoiceFolder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/api.h"

// Tests every required voice file of every language, clears LanguageAvailable of the
// incomplete ones, moves Language to the highest-numbered complete language when a
// file of the current one was missing, and returns 1 when any language is complete.
// Overwrites WordFileName. Shows nothing.
int16_t ScanLanguages();
// 1 when `path` names an existing normal file (wildcards allowed in its last part).
int16_t FileExists(const char* path);
// The voice file the sequencer plays for `token` from `folder` in `language`: for the
// last word of an announcement its ending form (EndingFileName) when the folder holds
// it, else the word's own file (VoiceFileName). Writes the bare name to `name` and the
// path to `path` (both kTextSize).
void ChooseWordFile(char* name, char* path, const char* folder, int language, const char* token, bool last);

// Looks for the voice files in the folders of GetVoiceFolder, in order, and keeps the
// first folder where a language is complete as VoiceFolder, scanned by ScanLanguages
// from the Language the settings asked for. Returns 1 then. Returns 0 when no folder
// holds a complete language; `report` (may be null) then reads "Voice folders
// tried:" and one line per folder with its reason: too long, cannot be read, does
// not exist, is not a folder, or how many voice files it lacks.
int16_t FindVoiceFolder(char* report, size_t reportSize);
// The string id of what keeps voice files from being found in `folder`, whose
// GetVoiceFolder result was `length`; 0 when nothing does.
UINT VoiceFolderProblem(UINT length, const char* folder);
// How many of the required voice files of all languages `folder` (ending in "/")
// lacks; `required` (may be null) receives how many there are in all.
int CountMissingVoiceFiles(const char* folder, int* required);
