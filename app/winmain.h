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
// Reads the settings file and finds the voice folder (FindVoiceFolder: the current
// directory first). When no folder holds a complete language it writes "No language
// available!" with the folders tried to standard error and shows it in a box, and
// returns 0; otherwise 1.
int ReadVoicesAndSettings();
// Whether the start-up announcement is spoken: not with NoTimeAtStartUp, not in quiet
// hours (a call is looked at before each word). The settings must have been read.
int StartUpAnnouncementDue();
// Before the window exists, for the wave device to make its stream ahead: reads the
// settings and finds the voice folder as WinMain does and, when the start-up
// announcement is due, writes the format of its first word's file and the speech
// volume (0..100) and returns 1; otherwise 0. Shows nothing itself (a failure it
// meets is left to WinMain, which reads everything again); the state it fills is
// filled anew by WinMain.
int StartUpWordFormat(HINSTANCE instance, PCMWAVEFORMAT* format, unsigned* volumePercent);
