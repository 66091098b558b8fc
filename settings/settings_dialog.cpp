// Reads and writes the settings dialogs' controls after the settings table.
#include "settings/settings_dialog.h"

namespace {

// A time box's text, `size` bytes of it, after the row's check, into `out` (kTextSize
// bytes); 0 when refused.
int TakeTime(HWND dialog, const SettingRow& row, char* out, int size) {
  GetItemText(dialog, row.controlId, out, size);
  return row.check ? row.check(out, kTextSize) : 1;
}

}  // namespace

void SetCheck(HWND dialog, int id, int checked) { SendDlgItemMessage(dialog, id, BM_SETCHECK, checked ? 1 : 0, 0); }
int16_t IsChecked(HWND dialog, int id) { return SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0) ? 1 : 0; }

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

void FillSettingControls(HWND dialog, SettingsPage page, FillButtons fillButtons) {
  Settings& set = g_State.settings;
  ForEachSetting([&](const SettingRow& row, int instance) {
    if (row.page != page) return;
    switch (row.control) {
      case SettingControl::kCheckBox:
        SetCheck(dialog, row.controlId, NumberOf(row, set, instance) != 0);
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

void TakeSettingControls(HWND dialog, SettingsPage page) {
  Settings& set = g_State.settings;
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
        if (TakeTime(dialog, row, text, row.boxSize ? row.boxSize : kTextSize))
          CopyText(TextOf(row, set, instance), static_cast<size_t>(row.field.size), text);
        break;
      case SettingControl::kTextBox:
        GetItemText(dialog, row.controlId, TextOf(row, set, instance), row.boxSize ? row.boxSize : row.field.size);
        break;
      case SettingControl::kButtons:
        for (const SettingButton& button : row.buttons)
          if (IsChecked(dialog, button.id)) NumberOf(row, set, instance) = button.value;
        break;
      case SettingControl::kNone: break;
    }
  });
}

int16_t TakeBox(HWND dialog, const SettingRow& row, int step) {
  char text[kTextSize] = "";
  if (row.control == SettingControl::kNumberBox) {
    GetItemText(dialog, row.controlId, text, kTextSize);
    long value = TextToNumber(text);
    if (step > 0 && value < row.high) ++value;
    if (step < 0 && value > row.low) --value;
    const int16_t taken = ClampedNumber(row, value);
    SetItemNumber(dialog, row.controlId, taken);
    return taken;
  }
  if (row.control == SettingControl::kTimeBox) {
    if (!TakeTime(dialog, row, text, kTextSize)) CopyText(text, kTextSize, TextOf(row, g_State.settings));
    SetItemText(dialog, row.controlId, text);
  }
  return 0;
}
