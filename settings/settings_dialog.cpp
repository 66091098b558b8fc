// Reads and writes the settings dialogs' controls after the settings table.
#include "settings/settings_dialog.h"

#include "settings/time_box.h"

void SetCheck(HWND dialog, int id, int checked) { SendDlgItemMessage(dialog, id, BM_SETCHECK, checked ? 1 : 0, 0); }
// Any non-zero check state becomes 1, so the result can go straight into a setting or be compared
// with 1 and 0.
int16_t IsChecked(HWND dialog, int id) { return SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0) ? 1 : 0; }

// `size` counts the terminating NUL, as WM_GETTEXT defines it, so callers pass the whole buffer's
// size.
void GetItemText(HWND dialog, int id, char* buffer, int size) {
  SendDlgItemMessage(dialog, id, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
}
void SetItemText(HWND dialog, int id, const char* text) {
  SendDlgItemMessage(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}
void SetItemNumber(HWND dialog, int id, int value) {
  char text[kTextSize];
  FormatText(text, kTextSize, "%d", value);
  SetItemText(dialog, id, text);
}

// Walks the settings table and shows the stored value of each row on `page`. Button rows go to
// `fillButtons`, which may be null: More options passes none, and such rows are then left alone.
void FillSettingControls(HWND dialog, SettingsPage page, FillButtons fillButtons) {
  Settings& set = g_State.settings;
  ForEachSetting([&](const SettingRow& row, int instance) {
    if (row.page != page) return;
    switch (row.control) {
      case SettingControl::kCheckBox:
        SetCheck(dialog, row.controlId, NumberOf(row, set, instance) != 0);
        // A row with an inverse control drives a pair: the value 0 clears the first and checks the
        // second, any other value does the opposite.
        if (row.inverseControlId) SetCheck(dialog, row.inverseControlId, NumberOf(row, set, instance) == 0);
        break;
      case SettingControl::kNumberBox: SetItemNumber(dialog, row.controlId, NumberOf(row, set, instance)); break;
      case SettingControl::kTimeBox:
      case SettingControl::kTextBox: SetItemText(dialog, row.controlId, TextOf(row, set, instance)); break;
      case SettingControl::kButtons:
        if (fillButtons) fillButtons(dialog, row);
        break;
      case SettingControl::kNone: break;
    }
  });
}

int TakeSettingControls(HWND dialog, SettingsPage page) {
  Settings& set = g_State.settings;
  // Enter leaves a box unread: every time box is read first, and a text that is no time
  // keeps the dialog open on its box, with nothing taken.
  int refused = 0;
  ForEachSetting([&](const SettingRow& row, int instance) {
    // After the first refusal the remaining boxes are not tested, so the user gets one message and
    // the focus goes to the box it is about.
    if (refused || row.page != page || row.control != SettingControl::kTimeBox) return;
    if (!TakeTimeBox(dialog, row.controlId, TextOf(row, set, instance), nullptr)) refused = row.controlId;
  });
  if (refused) {
    SetFocus(GetDlgItem(dialog, refused));
    return 0;
  }
  // From here on nothing is refused: numbers are clamped instead, so a volume typed as 150 is
  // stored as 100.
  ForEachSetting([&](const SettingRow& row, int instance) {
    if (row.page != page) return;
    char text[kTextSize] = "";
    switch (row.control) {
      case SettingControl::kCheckBox: NumberOf(row, set, instance) = IsChecked(dialog, row.controlId); break;
      case SettingControl::kNumberBox:
        GetItemText(dialog, row.controlId, text, kTextSize);
        NumberOf(row, set, instance) = ClampedNumber(row, TextToNumber(text));
        break;
      case SettingControl::kTimeBox:
        // The box shows hh:mm or the kept time now, so this takes it without a message.
        TakeTimeBox(dialog, row.controlId, TextOf(row, set, instance), TextOf(row, set, instance));
        break;
      case SettingControl::kTextBox:
        GetItemText(dialog, row.controlId, TextOf(row, set, instance), row.field.size);
        break;
      case SettingControl::kButtons:
        // With no button checked the setting keeps its value.
        for (const SettingButton& button : row.buttons)
          if (IsChecked(dialog, button.id)) NumberOf(row, set, instance) = button.value;
        break;
      case SettingControl::kNone: break;
    }
  });
  return 1;
}

// Only a number box gives a meaningful result, and it is not stored here: Options puts it into
// Interval itself, while More options ignores it, so that Cancel changes nothing.
int16_t TakeBox(HWND dialog, const SettingRow& row, int step) {
  if (row.control == SettingControl::kNumberBox) {
    char text[kTextSize] = "";
    GetItemText(dialog, row.controlId, text, kTextSize);
    long value = TextToNumber(text);
    // Only the sign of `step` counts. The clamp comes after the step: with a range of 0..100, 100
    // stays at 100 on "+", and a typed 150 becomes 149 on "-" and then 100.
    if (step > 0 && value < row.high) ++value;
    if (step < 0 && value > row.low) --value;
    const int16_t taken = ClampedNumber(row, value);
    SetItemNumber(dialog, row.controlId, taken);
    return taken;
  }
  if (row.control == SettingControl::kTimeBox)
    TakeTimeBox(dialog, row.controlId, TextOf(row, g_State.settings), nullptr);
  return 0;
}
