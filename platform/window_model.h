// The core's model of windows, controls, menus and modal boxes, shared with the back ends.
//
// The core owns every WindowObject; a back end may hang its own view on `view` and is
// told of every change through Backend (platform/backend.h). Back ends read these
// records but change them only through the input functions of platform/input.h, so
// that every rule of the dialog manager lives in one place.
#pragma once

#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/resource_types.h"

enum class WindowKind {
  Registered,  // a window of a class registered with RegisterClass
  Button,      // "BUTTON": push, default push, check box, radio button, group box
  Static,      // "STATIC": text or icon
  Edit,        // "EDIT"
  Dialog,      // a modal dialog built from a template
};

struct MenuItem {
  UINT flags;  // MF_STRING, MF_SEPARATOR or MF_BITMAP
  UINT id;
  std::string text;  // MF_STRING
  HBITMAP bitmap;    // MF_BITMAP
};

struct MenuObject {
  HWND owner;
  std::vector<MenuItem> items;
};

struct WindowObject {
  WindowKind kind = WindowKind::Registered;
  std::string className;
  WindowProc proc = nullptr;     // Registered windows
  DLGPROC dialogProc = nullptr;  // Dialogs
  std::string text;              // UTF-8
  DWORD style = 0;
  int id = -1;                              // control id; -1 none
  int x = 0, y = 0, width = 0, height = 0;  // pixels; for dialogs and their controls: dialog units
  bool dialogUnits = false;
  HWND parent = nullptr;       // child windows
  HWND owner = nullptr;        // top-level windows (dialogs)
  std::vector<HWND> children;  // in creation (template) order
  bool enabled = true;
  bool visible = false;
  bool minimized = false;
  int check = 0;                 // buttons: 0 unchecked, 1 checked
  HWND focus = nullptr;          // top-level: the child that has (or last had) the focus
  HICON icon = nullptr;          // main window class icon; SS_ICON static image
  HINSTANCE instance = nullptr;  // the resources of the program that made the window
  const DialogTemplate* dialogTemplate = nullptr;
  const ControlTemplate* controlTemplate = nullptr;
  MenuObject* systemMenu = nullptr;  // top-level registered windows
  bool modalEnded = false;           // dialogs: EndDialog was called
  int modalResult = 0;
  bool destroyed = false;
  void* view = nullptr;  // the back end's own object
};

// Button and static kinds of a window, from its style.
DWORD ButtonType(HWND w);  // BS_*
bool IsPushButton(HWND w);
bool IsDefaultPushButton(HWND w);
bool IsCheckBox(HWND w);
bool IsRadioButton(HWND w);
bool IsGroupBox(HWND w);
bool IsStaticIcon(HWND w);
// True when the window takes keyboard focus (buttons other than group boxes, edits).
bool TakesFocus(HWND w);

// The mnemonic letter of a text ("&Options..." -> 'o'), lower-cased; 0 when none.
char MnemonicOf(const std::string& text);

// Every top-level window that exists, in creation order.
const std::vector<HWND>& TopLevelWindows();
// The top-level window that takes input now: the innermost modal dialog, else the
// main (first registered) window; null before any exists.
HWND ActiveWindow();
// The first window of the registered class, or null.
HWND MainWindow();

// A modal message box while it is shown.
struct MessageBoxState {
  HWND owner;
  std::string text;  // UTF-8; "\n" breaks lines
  std::string caption;
  UINT type;            // MB_OK | MB_ICONSTOP or MB_ICONEXCLAMATION
  bool closed = false;  // set by CloseMessageBox
  void* view = nullptr;
};

// A file-open dialog while it is shown.
struct FileDialogState {
  OPENFILENAME* request;
  std::string chosenPath;  // set with FinishFileDialog when accepted
  bool finished = false;
  bool accepted = false;
  void* view = nullptr;
};

// The boxes currently open, innermost last.
const std::vector<MessageBoxState*>& OpenMessageBoxes();
FileDialogState* OpenFileDialog();

// What an HICON, HCURSOR, HBITMAP or HBRUSH points at.
struct GdiObject {
  enum Kind { Icon, Bitmap, Cursor, Brush } kind;
  const ImageResource* image;  // Icon and Bitmap; null for the stock ones
  int stockId;                 // Brush: LTGRAY_BRUSH; Cursor: 0 = the arrow
};
