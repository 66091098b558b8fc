// The More options dialog procedure.
#include "settings/extras_dialog.h"

#include "resources/resources.h"
#include "settings/settings_dialog.h"
#include "settings/settings_file.h"
#include "state/program_state.h"

namespace {

// Fills a dialog from g_State.settings when it opens, and on OK copies the controls back, saves
// them and closes. In between, notifications only tidy the text of a box being left or switch the
// quiet hours controls on and off, so the settings stay as they were and Cancel has nothing to
// undo. One scratch buffer, made anew for each message, is handed down to the helpers that read,
// check and rewrite a box.
constexpr int kQuietControls[] = {IDC_QUIET_FROM_LABEL, IDC_QUIET_FROM, IDC_QUIET_UNTIL_LABEL, IDC_QUIET_UNTIL};

void UpdateQuietControls(HWND dialog) {
  // Reads the check box, not the setting, so it follows clicks that OK has not stored yet.
  BOOL on = IsChecked(dialog, IDC_QUIET_ENABLED);
  for (int id : kQuietControls) EnableWindow(GetDlgItem(dialog, id), on);
}

// Enter comes without the box being left, so every box is checked here again.
void OnOk(HWND dialog) {
  if (!TakeSettingControls(dialog, SettingsPage::kExtras)) return;
  SaveExtras(dialog);
  EndDialog(dialog, 1);
}

}  // namespace

BOOL APPEXTRAS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    FillSettingControls(dialog, SettingsPage::kExtras, nullptr);
    UpdateQuietControls(dialog);
    return 1;  // the dialog manager focuses the first tab stop, the quiet hours box
  }
  // Up and Down in a number box step it, as in the Options dialog's interval box.
  if (message == WM_VSCROLL) {
    for (const SettingRow& row : SettingRows()) {
      if (row.page != SettingsPage::kExtras || row.control != SettingControl::kNumberBox) continue;
      if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, row.controlId)) continue;
      TakeBox(dialog, row, wParam == SB_LINEUP ? +1 : -1);
      return 1;
    }
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  WORD code = HIWORD(lParam);
  const int id = static_cast<int>(wParam);
  switch (id) {
    case IDOK: OnOk(dialog); return 1;
    case IDCANCEL: EndDialog(dialog, 0); return 1;
    case IDC_QUIET_ENABLED:
      if (code == BN_CLICKED) UpdateQuietControls(dialog);
      return 1;
    default: break;
  }
  // The time and number boxes are checked as they are left.
  const SettingRow* row = FindSettingByControl(SettingsPage::kExtras, id);
  if (!row || (row->control != SettingControl::kTimeBox && row->control != SettingControl::kNumberBox)) return 0;
  if (code == EN_KILLFOCUS) TakeBox(dialog, *row);
  return 1;
}
