// The More options dialog: quiet hours, volumes, calls, the repeating alarm and the
// time after it (the section "Extras" of the settings file).
//
// Boxes are checked as they are left (times to hh:mm, volumes to 0..100, the repeat
// to 0..30) and again on OK, which takes every control, saves the section at once
// and ends the dialog with 1. Cancel (or Escape) ends it with 0 and changes nothing.
#pragma once

#include "platform/api.h"

// The dialog procedure of the "EXTRAS" template.
BOOL APPEXTRAS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
