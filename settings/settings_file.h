// The settings file Horavox.ini in the settings ("Windows") directory.
//
// LoadSettings reads all settings once at start-up, replacing an unusable value by
// its fallback; SaveSettings writes the ten of the Options dialog each time it is
// confirmed, SaveExtras the eight of the section "Extras" each time the More options
// dialog is. Other keys and sections of the file are kept.
#pragma once

#include "platform/api.h"

void LoadSettings(HWND owner);
void SaveSettings(HWND owner);
void SaveExtras(HWND owner);
// Fetches the settings directory into `buffer` (kTextSize bytes); 1 on success.
int GetWindowsDir(char* buffer);
// Rewrites `text` (at least 6 bytes) in place as hh:mm from its first four digits.
char* NormalizeTime(char* text);
