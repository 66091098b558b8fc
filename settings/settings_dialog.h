// The controls of the settings dialogs: reading and writing them, and filling and
// taking a dialog's settings after the settings table.
//
// A dialog names its page of the table (SettingsPage); these procedures fill each of
// the page's controls from the settings, check a box as it is left, and take every
// control into the settings on OK. Rows of kind kButtons are filled by the dialog
// itself (it decides which buttons are enabled); they are taken here.
#pragma once

#include "platform/api.h"
#include "settings/settings_table.h"

void SetCheck(HWND dialog, int id, int checked);
int16_t IsChecked(HWND dialog, int id);  // 1 when checked, else 0
void GetItemText(HWND dialog, int id, char* buffer, int size);
void SetItemText(HWND dialog, int id, const char* text);
void SetItemNumber(HWND dialog, int id, int value);  // shown as "%d"

// Sets every control of `page` from the settings, in the table's order; a kButtons row
// is handed to `fillButtons`.
using FillButtons = void (*)(HWND dialog, const SettingRow& row);
void FillSettingControls(HWND dialog, SettingsPage page, FillButtons fillButtons);
// Takes every control of `page` into the settings: a check box's state, a number box
// clamped to its row's range, a time box as TakeTimeBox reads it, a text as typed, the
// value of the last checked button (none checked: the setting stays). A time box whose
// text is no time is refused first (TakeTimeBox's message) and gets the focus; then
// nothing is taken and the result is 0, else 1.
int TakeSettingControls(HWND dialog, SettingsPage page);
// The box `row` as it is left: a number box clamped after `step` (+1, -1 or 0) is
// added, a time box as TakeTimeBox reads it (a text that is no time is refused and the
// box shows the setting again). Returns the number of a number box, else 0.
int16_t TakeBox(HWND dialog, const SettingRow& row, int step = 0);
