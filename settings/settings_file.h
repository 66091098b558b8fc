// The settings file Horavox.ini in the settings ("Windows") directory.
//
// LoadSettings reads all eleven settings once at start-up, replacing an unusable value by
// its fallback; SaveSettings writes the ten that the Options dialog edits each time it is
// confirmed (NoNaturalPhrasing is set in the file only).
// Other keys and sections of the file are kept.
#pragma once

#include "platform/api.h"

void LoadSettings(HWND owner);
void SaveSettings(HWND owner);
// Fetches the settings directory into `buffer` (kTextSize bytes); 1 on success.
int GetWindowsDir(char* buffer);
// Rewrites `text` (at least 6 bytes) in place as hh:mm from its first four digits.
char* NormalizeTime(char* text);
