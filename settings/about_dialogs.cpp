// The About and Author boxes: texts from the string table, closed only by their button.
#include "settings/about_dialogs.h"

#include "resources/resources.h"
#include "state/program_state.h"

void SetStarText(HWND dialog, int id, const char* text) {
  char copy[kTextSize];
  CopyText(copy, sizeof copy, text);
  for (char* p = copy; *p; ++p)
    if (*p == '*') *p = '\n';
  SendDlgItemMessage(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy));
}

BOOL APPABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    char text[kTextSize];
    LoadString(g_State.hInstance, IDS_TITLE, text, kTextSize);
    SetStarText(dialog, IDC_TITLE_TEXT, text);
    LoadString(g_State.hInstance, IDS_CONTACT, text, kTextSize);
    SetStarText(dialog, IDC_ADDRESS, text);
    return 1;
  }
  // Escape (command 2) does nothing: only the button closes the box.
  if (message == WM_COMMAND && wParam == IDOK) EndDialog(dialog, 1);
  return 0;
}

BOOL APPAUTHOR(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    char text[kTextSize];
    LoadString(g_State.hInstance, IDS_AUTHOR, text, kTextSize);
    SetStarText(dialog, IDC_AUTHOR_TEXT, text);
    return 1;
  }
  if (message == WM_COMMAND && wParam == IDOK) EndDialog(dialog, 1);
  return 0;
}
