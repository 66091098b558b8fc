// The About and Author boxes.
#pragma once

#include "platform/api.h"

BOOL APPABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL APPAUTHOR(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Puts `text` into control `id`, each "*" turned into a line break.
void SetStarText(HWND dialog, int id, const char* text);
