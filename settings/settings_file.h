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
// Fetches the settings directory into `buffer` (kTextSize bytes); 1 on success.
int GetWindowsDir(char* buffer);
// Rewrites `text` (at least 6 bytes) in place as hh:mm. Hour and minute are the
// fields on either side of a colon or dot ("7:30", "7.30", "07:30" give 07:30); one or
// two digits alone are the hour ("9" gives 09:00); three or four digits alone are HMM
// or HHMM ("730" gives 07:30). Any other text gives its first four digits as HHMM,
// zeros on the right. Hours wrap at 24 and minutes at 60, without carrying.
char* NormalizeTime(char* text);
