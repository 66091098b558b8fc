// Layout of the program's resources: dialog templates, string table and images.
//
// The resources themselves are constant data in resources/; the program's instance
// handle (HINSTANCE) points at one ProgramResources record, and LoadString,
// DialogBox, LoadIcon and LoadBitmap look things up in it by id or name.
#pragma once

#include "platform/api.h"

// One control of a dialog template. Positions and sizes are in dialog units.
// For an SS_ICON static control, `text` is the icon's resource name.
struct ControlTemplate {
  const char* className;  // "BUTTON", "STATIC" or "EDIT"
  const char* text;       // UTF-8; "&" marks the mnemonic
  int id;                 // -1: no id
  DWORD style;            // WS_CHILD | WS_VISIBLE | kind and flags
  int x, y, width, height;
};

struct DialogTemplate {
  const char* name;     // "OPTIONS"
  const char* caption;  // null or empty: no title text
  DWORD style;          // WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME ...
  int x, y, width, height;
  const char* fontName;  // "MS Sans Serif", "Helv"
  int fontPoints;
  const ControlTemplate* controls;  // in template order, which is also the tab order
  int controlCount;
};

struct StringResource {
  UINT id;
  const char* text;  // UTF-8
};

// An icon or a bitmap, drawn as SVG. `file` is its path in the Qt resource system
// (":/icons/chimer.svg"); the simulation only uses the name and size.
struct ImageResource {
  const char* name;  // "CHIMER", "ORRIN_AND_TAVIA"
  const char* file;
  int width, height;  // pixels
  bool isBitmap;      // false: an icon
};

// What a desktop offers of the main window beside the window itself (its tray menu,
// what a screen reader says of its button). Every field may be left empty.
struct MainWindowResource {
  int buttonId;            // the main window's button that the tray menu's first entry clicks; 0 none
  const char* buttonText;  // that entry's text while the button has none yet (UTF-8)
  UINT buttonTwin;         // a system-menu command that does what the button does whenever
                           // it is in the menu: the tray menu does not offer it twice; 0 none
};

// What a desktop back end names and says for the program outside its windows: on
// standard error, in the file system, to the sound server and the translation files.
// The texts are string-table ids, loaded (and so translated) like every other text.
struct DesktopResource {
  // The command ("hourherald"): it heads each line on standard error and names the
  // private folders, the catalogues' files and folder and the installed icon.
  const char* commandName;
  UINT noWindow;          // the window cannot be shown; "%s" why
  UINT noWindowHint;      // what shows the time without a window
  UINT noLockFolder;      // no private folder for the lock: one program is not enforced
  UINT noLock;            // "%s" the lock file, "%s" why it cannot be had
  UINT unreachable;       // a later start cannot reach this program; "%s" why
  UINT reachedElsewhere;  // "%s" why the usual socket cannot be had, "%s" the one used instead
};

struct ProgramResources {
  const char* appName;  // "HourHerald"
  const StringResource* strings;
  int stringCount;
  const DialogTemplate* dialogs;
  int dialogCount;
  const ImageResource* images;
  int imageCount;
  MainWindowResource mainWindow{};
  DesktopResource desktop{};
};

// Lookups used by the core and the back ends; null when absent.
const StringResource* FindStringResource(HINSTANCE instance, UINT id);
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, const char* name);
const ImageResource* FindImageResource(HINSTANCE instance, const char* name);
