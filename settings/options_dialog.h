// The Options dialog: edits all ten settings and saves them when confirmed with OK.
#pragma once

#include "platform/api.h"

// The dialog procedure of the "OPTIONS" template.
BOOL APPOPTIONS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Enables the button of an available language and checks it when it is the current
// one; returns 1 when the language is available.
int EnableLanguageButton(HWND dialog, int id, int language);
// Enables or disables the five alarm controls after the alarm check box.
void UpdateAlarmControls(HWND dialog);
// Lets the user choose the alarm WAV file; `target` (kTextSize bytes) is unchanged
// when nothing was chosen.
void SelectWaveFile(HWND owner, char* target);
// Replaces "A".."Z" by "a".."z" in place; every other byte stays.
char* LowercaseText(char* text);
