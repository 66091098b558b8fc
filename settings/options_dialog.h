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
// Lets the user choose the alarm WAV file, starting in the folder of `named` (the
// WAV-file box's text), or the home folder when it names none. Returns 1 with the
// chosen file in `target` (kTextSize bytes); 0, `target` unchanged, when nothing was
// chosen.
int SelectWaveFile(HWND owner, const char* named, char* target);
// Replaces "A".."Z" by "a".."z" in place; every other byte stays.
char* LowercaseText(char* text);
