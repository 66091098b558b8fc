// The More options dialog procedure.
#include "settings/extras_dialog.h"

#include "resources/resources.h"
#include "settings/settings_file.h"
#include "settings/time_box.h"
#include "state/program_state.h"

namespace {

constexpr int kQuietControls[] = {IDC_QUIET_FROM_LABEL, IDC_QUIET_FROM, IDC_QUIET_UNTIL_LABEL, IDC_QUIET_UNTIL};

void SetCheck(HWND dialog, int id, int checked) { SendDlgItemMessage(dialog, id, BM_SETCHECK, checked ? 1 : 0, 0); }
int16_t IsChecked(HWND dialog, int id) { return SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0) ? 1 : 0; }

void GetItemText(HWND dialog, int id, char* buffer, int size) {
  SendDlgItemMessage(dialog, id, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
}
void SetItemText(HWND dialog, int id, const char* text) {
  SendDlgItemMessage(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void SetNumber(HWND dialog, int id, int value, char* buffer) {
  FormatText(buffer, kTextSize, "%d", value);
  SetItemText(dialog, id, buffer);
}

// The number in a box, clamped to low..high; the box shows what was taken.
int16_t TakeNumber(HWND dialog, int id, int low, int high, char* buffer) {
  GetItemText(dialog, id, buffer, kTextSize);
  long value = TextToNumber(buffer);
  value = value < low ? low : value > high ? high : value;
  SetNumber(dialog, id, static_cast<int>(value), buffer);
  return static_cast<int16_t>(value);
}

void UpdateQuietControls(HWND dialog) {
  BOOL on = IsChecked(dialog, IDC_QUIET_ENABLED);
  for (int id : kQuietControls) EnableWindow(GetDlgItem(dialog, id), on);
}

void OnInitDialog(HWND dialog, char* buffer) {
  const Settings& set = g_State.settings;
  SetCheck(dialog, IDC_QUIET_ENABLED, set.QuietHoursEnabled);
  SetItemText(dialog, IDC_QUIET_FROM, set.QuietFrom);
  SetItemText(dialog, IDC_QUIET_UNTIL, set.QuietUntil);
  SetNumber(dialog, IDC_SPEECH_VOLUME, set.SpeechVolume, buffer);
  SetNumber(dialog, IDC_ALARM_VOLUME, set.AlarmVolume, buffer);
  SetCheck(dialog, IDC_SILENT_CALLS, set.SilentDuringCalls);
  SetNumber(dialog, IDC_ALARM_REPEAT, set.AlarmRepeat, buffer);
  SetCheck(dialog, IDC_SPEAK_AFTER_ALARM, set.SpeakAfterAlarm);
  UpdateQuietControls(dialog);
}

// Enter comes without the box being left, so every box is checked here again.
void OnOk(HWND dialog, char* buffer) {
  Settings& set = g_State.settings;
  // A text that is no time keeps the dialog open on its box, which shows the kept time.
  char from[kAlarmTimeSize] = "";
  char until[kAlarmTimeSize] = "";
  if (!TakeTimeBox(dialog, IDC_QUIET_FROM, set.QuietFrom, from)) {
    SetFocus(GetDlgItem(dialog, IDC_QUIET_FROM));
    return;
  }
  if (!TakeTimeBox(dialog, IDC_QUIET_UNTIL, set.QuietUntil, until)) {
    SetFocus(GetDlgItem(dialog, IDC_QUIET_UNTIL));
    return;
  }
  set.QuietHoursEnabled = IsChecked(dialog, IDC_QUIET_ENABLED);
  CopyText(set.QuietFrom, kAlarmTimeSize, from);
  CopyText(set.QuietUntil, kAlarmTimeSize, until);
  set.SpeechVolume = TakeNumber(dialog, IDC_SPEECH_VOLUME, 0, kFullVolume, buffer);
  set.AlarmVolume = TakeNumber(dialog, IDC_ALARM_VOLUME, 0, kFullVolume, buffer);
  set.SilentDuringCalls = IsChecked(dialog, IDC_SILENT_CALLS);
  set.AlarmRepeat = TakeNumber(dialog, IDC_ALARM_REPEAT, 0, kMaxAlarmRepeat, buffer);
  set.SpeakAfterAlarm = IsChecked(dialog, IDC_SPEAK_AFTER_ALARM);
  SaveExtras(dialog);
  EndDialog(dialog, 1);
}

}  // namespace

BOOL APPEXTRAS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  char buffer[kTextSize] = "";
  if (message == WM_INITDIALOG) {
    OnInitDialog(dialog, buffer);
    return 1;  // the dialog manager focuses the first tab stop, the quiet hours box
  }
  if (message != WM_COMMAND) return 0;
  WORD code = HIWORD(lParam);
  switch (static_cast<int>(wParam)) {
    case IDOK: OnOk(dialog, buffer); return 1;
    case IDCANCEL: EndDialog(dialog, 0); return 1;
    case IDC_QUIET_ENABLED:
      if (code == BN_CLICKED) UpdateQuietControls(dialog);
      return 1;
    case IDC_QUIET_FROM:
      if (code == EN_KILLFOCUS) TakeTimeBox(dialog, IDC_QUIET_FROM, g_State.settings.QuietFrom, nullptr);
      return 1;
    case IDC_QUIET_UNTIL:
      if (code == EN_KILLFOCUS) TakeTimeBox(dialog, IDC_QUIET_UNTIL, g_State.settings.QuietUntil, nullptr);
      return 1;
    case IDC_SPEECH_VOLUME:
    case IDC_ALARM_VOLUME:
      if (code == EN_KILLFOCUS) TakeNumber(dialog, static_cast<int>(wParam), 0, kFullVolume, buffer);
      return 1;
    case IDC_ALARM_REPEAT:
      if (code == EN_KILLFOCUS) TakeNumber(dialog, IDC_ALARM_REPEAT, 0, kMaxAlarmRepeat, buffer);
      return 1;
    default: return 0;
  }
}
