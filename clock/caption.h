// The caption clock: time, 12-hour suffix and date in the main window's title.
#pragma once

#include "platform/api.h"

// Rewrites the caption of `hwnd` when the minute differs from LastShownMinute.
void UpdateCaption(HWND hwnd);
// The date part: empty when ShowCurrentDate is 0, else a space and the five pattern
// elements of the Language. `out` holds at least 12 bytes; returns `out`.
char* FormatDate(char* out);
