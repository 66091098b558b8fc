// The settings file Horavox.ini in the settings ("Windows") directory.
//
// LoadSettings reads all settings once at start-up, replacing an unusable value by
// its fallback; SaveSettings writes the ten that the Options dialog edits each time it
// is confirmed (NoNaturalPhrasing is set in the file only), SaveExtras the eight of the
// section "Extras" each time the More options dialog is. Which keys these are, their
// defaults and accepted values are the rows of the settings table (settings_table.h).
// Other keys and sections of the file are kept.
#pragma once

#include "platform/api.h"

void LoadSettings(HWND owner);
void SaveSettings(HWND owner);
void SaveExtras(HWND owner);
// Writes the sections of all nine alarms, [Alarm] and [Alarm2] .. [Alarm9], each time
// the Alarms dialog is confirmed.
void SaveAlarms(HWND owner);
// Fetches the settings directory into `buffer` (kTextSize bytes); 1 on success.
int GetWindowsDir(char* buffer);
// Rewrites `text` (at least 6 bytes) in place as hh:mm when it is a time as a person
// types it (ReadTypedTime: "7:30", "7,30", "730", "19h30", "7:30 pm" and the like) and
// returns 1; returns 0 and leaves `text` as it is for any other text, so that a typo
// never becomes another time.
int NormalizeTime(char* text);
