// The program's entry and the main window's procedure.
#pragma once

#include "platform/api.h"

// Creates the main window and the speak button, reads the settings, checks the
// voices, starts the timers and runs the message loop. Returns the quit code, or 0
// when start-up fails.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
LRESULT WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
