// The program's entry and the main window's procedure.
#pragma once

#include "platform/api.h"

// Creates the main window and the speak button, reads the settings, checks the
// voices, starts the timers and runs the message loop. Returns the quit code, or 0
// when start-up fails.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
LRESULT WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The first steps of WinMain, shared with the command-line options that speak or play
// without showing the clock.
//
// Registers the main window's class with `procedure` (unless `previous` did) and
// creates the main window, hidden, with its speak button. 1 on success, 0 when any
// of the three fails.
int CreateMainWindow(HINSTANCE instance, HINSTANCE previous, WindowProc procedure);
// Takes the current directory as VoiceFolder, reads the settings file and scans the
// languages. When no language is complete it shows "No language available!" and
// returns 0; otherwise 1.
int ReadVoicesAndSettings();
