// How a back end (or the simulation's scripted user) hands user input to the core.
//
// Input is queued and acted upon inside the message loop, as the platform's input
// messages would be: the dialog manager (Tab, Enter, Escape, mnemonics, radio groups,
// focus changes with EN_KILLFOCUS) runs in the core for every back end alike.
// Disabled windows take no input.
#pragma once

#include <string>

#include "platform/api.h"
#include "platform/text_encoding.h"
#include "platform/window_model.h"

enum KeyModifier : unsigned { KeyShift = 1, KeyAlt = 2, KeyCtrl = 4 };

// A mouse click on a control: it takes the focus (buttons and edits), then acts.
void InputClick(HWND control);
// A key pressed in a top-level window (the focused control gets it first):
// VK_TAB, VK_RETURN, VK_ESCAPE, VK_SPACE, the arrows, or a letter with KeyAlt for
// a mnemonic ('a'..'z', '0'..'9').
void InputKey(HWND topLevel, UINT key, unsigned modifiers = 0);
// The focus moves to `control` (a click into an edit box, say).
void InputFocus(HWND control);
// The pointer came over `control` (over true) or left it. Only tells: nothing moves.
void InputPointer(HWND control, bool over);
// The desktop's keyboard focus came to `control` (has true) or left it: the control
// holds its window's focus and that window is the desktop's active one (not told for
// the focus a click gives, which the click reports). Only tells; InputFocus moves the
// focus.
void InputKeyboardFocus(HWND control, bool has);
// The text of an edit box is now `text` (the user typed or deleted).
void InputEditText(HWND edit, const std::string& text);
// A command of the window's system menu (or its stand-in) was chosen.
void InputSystemCommand(HWND window, UINT id);
// The user asked to close the window (title-bar close button, Alt+F4).
void InputClose(HWND window);
// The program is asked to end (a termination signal): `window`, the main window, is
// destroyed as "Close" destroys it, even while a dialog or a message box is open.
void InputEnd(HWND window);
// The window was minimized or restored by the user.
void InputMinimized(HWND window, bool minimized);

// Ends a shown message box (its OK button, Enter or Escape).
void CloseMessageBox(MessageBoxState* box);
// Ends a shown file-open dialog; `path` is the chosen file's full path when accepted.
void FinishFileDialog(FileDialogState* dialog, bool accepted, const std::string& path);
