// The Alarms dialog procedure.
#include "settings/alarms_dialog.h"

#include <cstring>

#include "resources/resources.h"
#include "settings/options_dialog.h"
#include "settings/settings_dialog.h"
#include "settings/settings_file.h"
#include "settings/time_box.h"
#include "sound/wave_player.h"
#include "speech/languages.h"
#include "speech/sequencer.h"
#include "state/message_box.h"
#include "state/program_state.h"

namespace {

// One alarm as the dialog edits it.
struct AlarmCopy {
  int16_t enabled = 0;
  char time[kAlarmTimeSize] = "12:00";
  char wave[kTextSize] = "";
  char days[kAlarmDaysSize] = "1111111";
};

// The settings' fields of alarm `index` (0 is [Alarm]).
struct AlarmFields {
  int16_t* enabled;
  char* time;
  char* wave;
  char* days;
};

AlarmFields FieldsOf(int index) {
  Settings& set = g_State.settings;
  if (index == 0) return {&set.AlarmEnabled, set.AlarmTime, set.AlarmWave, set.AlarmDays};
  MoreAlarm& alarm = set.MoreAlarms[index - 1];
  return {&alarm.Enabled, alarm.Time, alarm.Wave, alarm.Days};
}

// The copies while the dialog is open, and the alarm shown (0..8).
AlarmCopy g_Copies[kAlarmCount];
int g_Shown = 0;

bool IsSet(const AlarmCopy& alarm) { return alarm.enabled || alarm.wave[0] != '\0'; }

void LoadString(UINT id, char* text, int size = kTextSize) { ::LoadString(g_State.hInstance, id, text, size); }

// The alarm's days as the user reads them: "every day", "no day", or the short names.
void DaysText(const char* days, char* out) {
  if (std::strcmp(days, "1111111") == 0) return LoadString(IDS_ALARMS_EVERY_DAY, out);
  if (std::strcmp(days, "0000000") == 0) return LoadString(IDS_ALARMS_NO_DAY, out);
  char names[kTextSize] = "";
  LoadString(IDS_ALARMS_DAYS, names);
  out[0] = '\0';
  const char* name = names;
  for (int day = 0; day < 7 && *name; ++day) {
    const char* end = std::strchr(name, ',');
    if (!end) end = name + TextLength(name);
    if (days[day] == '1') {
      if (out[0] != '\0') AppendText(out, kTextSize, " ");
      const size_t used = TextLength(out);
      const size_t length = static_cast<size_t>(end - name);
      if (used + length + 1 < static_cast<size_t>(kTextSize)) {
        std::memcpy(out + used, name, length);
        out[used + length] = '\0';
      }
    }
    name = *end ? end + 1 : end;
  }
}

// Every alarm on a line of the summary, the one shown included as it is now.
void UpdateSummary(HWND dialog) {
  constexpr int kSummarySize = kAlarmCount * (2 * kTextSize);
  char summary[kSummarySize] = "";
  for (int i = 0; i < kAlarmCount; ++i) {
    const AlarmCopy& alarm = g_Copies[i];
    char line[2 * kTextSize] = "";
    char format[kTextSize] = "";
    if (!IsSet(alarm)) {
      LoadString(IDS_ALARMS_NOT_SET, format);
      FormatText(line, sizeof line, format, i + 1);
    } else {
      char state[kTextSize] = "", days[kTextSize] = "", file[kTextSize] = "";
      LoadString(alarm.enabled ? IDS_ALARMS_ON : IDS_ALARMS_OFF, state);
      DaysText(alarm.days, days);
      if (alarm.wave[0] == '\0') LoadString(IDS_ALARMS_NO_FILE, file);
      else CopyText(file, sizeof file, alarm.wave);
      LoadString(IDS_ALARMS_LINE, format);
      FormatText(line, sizeof line, format, i + 1, state, alarm.time, days, file);
    }
    if (i > 0) AppendText(summary, sizeof summary, "\n");
    AppendText(summary, sizeof summary, line);
  }
  SetItemText(dialog, IDC_ALARMS_LIST, summary);
}

void ShowAlarm(HWND dialog, int index) {
  g_Shown = index;
  const AlarmCopy& alarm = g_Copies[index];
  SetItemNumber(dialog, IDC_ALARMS_NUMBER, index + 1);
  SetCheck(dialog, IDC_ALARMS_ON, alarm.enabled);
  SetItemText(dialog, IDC_ALARMS_TIME, alarm.time);
  for (int day = 0; day < 7; ++day) SetCheck(dialog, IDC_ALARMS_DAY + day, alarm.days[day] == '1');
  SetItemText(dialog, IDC_ALARMS_WAVE, alarm.wave);
}

// The check boxes and the file box of the alarm shown, into its copy.
void TakeButtonsAndFile(HWND dialog) {
  AlarmCopy& alarm = g_Copies[g_Shown];
  alarm.enabled = IsChecked(dialog, IDC_ALARMS_ON);
  for (int day = 0; day < 7; ++day) alarm.days[day] = IsChecked(dialog, IDC_ALARMS_DAY + day) ? '1' : '0';
  alarm.days[7] = '\0';
  GetItemText(dialog, IDC_ALARMS_WAVE, alarm.wave, kTextSize);
}

// Every control of the alarm shown into its copy. A time box whose text is no time is
// refused (TakeTimeBox's message), gets the focus, and the result is 0.
int TakeShown(HWND dialog) {
  TakeButtonsAndFile(dialog);
  AlarmCopy& alarm = g_Copies[g_Shown];
  if (!TakeTimeBox(dialog, IDC_ALARMS_TIME, alarm.time, alarm.time)) {
    SetFocus(GetDlgItem(dialog, IDC_ALARMS_TIME));
    return 0;
  }
  return 1;
}

// The number box as it is left or stepped by "+" (+1) or "-" (-1), Up or Down: the
// alarm shown before is taken, and the one chosen shown. A refused time keeps it.
void ChooseAlarm(HWND dialog, int step) {
  char text[kTextSize] = "";
  GetItemText(dialog, IDC_ALARMS_NUMBER, text, kTextSize);
  long number = TextToNumber(text);
  number += step;
  if (number < 1) number = 1;
  if (number > kAlarmCount) number = kAlarmCount;
  if (!TakeShown(dialog)) {
    SetItemNumber(dialog, IDC_ALARMS_NUMBER, g_Shown + 1);
    return;
  }
  ShowAlarm(dialog, static_cast<int>(number) - 1);
  UpdateSummary(dialog);
}

void AddAlarm(HWND dialog) {
  if (!TakeShown(dialog)) return;
  for (int i = 0; i < kAlarmCount; ++i) {
    if (IsSet(g_Copies[i])) continue;
    g_Copies[i] = AlarmCopy{};
    g_Copies[i].enabled = 1;
    ShowAlarm(dialog, i);
    UpdateSummary(dialog);
    SetFocus(GetDlgItem(dialog, IDC_ALARMS_TIME));
    return;
  }
  // All nine are set: the focus goes to the number box, to choose one to change.
  SetFocus(GetDlgItem(dialog, IDC_ALARMS_NUMBER));
}

void RemoveAlarm(HWND dialog) {
  g_Copies[g_Shown] = AlarmCopy{};
  ShowAlarm(dialog, g_Shown);
  UpdateSummary(dialog);
}

void SetTryText(HWND dialog, UINT id) {
  char text[kTextSize] = "";
  LoadString(id, text);
  SetItemText(dialog, IDC_ALARMS_TRY, text);
}

// "Try": plays the file in the box at the alarm volume, as the alarm streams it; a
// second press stops it. While speech or the alarm sounds there is nothing to try.
void TryAlarm(HWND dialog) {
  ProgramState& s = g_State;
  if (StopAlarmTry()) return;
  if (s.hWaveOut || !s.DeviceIdle) return;
  char wave[kTextSize] = "";
  GetItemText(dialog, IDC_ALARMS_WAVE, wave, kTextSize);
  // Cleared first, as the alarm does: ticks dispatched while PlayWave works start no
  // other sound, and an alarm coming meanwhile waits for the end of the try.
  s.DeviceIdle = 0;
  s.TrySounding = 1;
  const UINT failure = PlayWave(wave, s.settings.AlarmVolume, WaveLoad::Streamed, WaveErrors::Returned);
  if (failure != 0) {
    // PlayWave has released the device and set DeviceIdle again; the user asked, so
    // the reason is shown whatever NoMessageOnError says.
    s.TrySounding = 0;
    ShowWaveError(dialog, wave, failure, WaveErrorNameFirst(failure), 0);
    ArmTickForDueStep();
    return;
  }
  SetTryText(dialog, IDS_ALARMS_STOP);
}

// An alarm that is on needs a file that exists, or the one it had (reported missing at
// start-up, kept so the alarm finds it once it is back). Otherwise that alarm is
// shown, the box says why and has the focus; the result is 0.
int FilesUsable(HWND dialog) {
  for (int i = 0; i < kAlarmCount; ++i) {
    const AlarmCopy& alarm = g_Copies[i];
    if (!alarm.enabled || FileExists(alarm.wave)) continue;
    if (alarm.wave[0] != '\0' && std::strcmp(alarm.wave, FieldsOf(i).wave) == 0) continue;
    ShowAlarm(dialog, i);
    ShowStringMessage(dialog, IDS_NO_FILE, MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(dialog, IDC_ALARMS_WAVE));
    return 0;
  }
  return 1;
}

void EndAlarmsDialog(HWND dialog, int result) {
  StopAlarmTry();
  g_State.hwndAlarmsDialog = nullptr;
  EndDialog(dialog, result);
}

void OnOk(HWND dialog) {
  if (!TakeShown(dialog) || !FilesUsable(dialog)) return;
  for (int i = 0; i < kAlarmCount; ++i) {
    const AlarmFields fields = FieldsOf(i);
    const AlarmCopy& alarm = g_Copies[i];
    *fields.enabled = alarm.enabled;
    CopyText(fields.time, kAlarmTimeSize, alarm.time);
    CopyText(fields.wave, kTextSize, alarm.wave);
    CopyText(fields.days, kAlarmDaysSize, alarm.days);
  }
  SaveAlarms(dialog);
  EndAlarmsDialog(dialog, 1);
}

BOOL OnInitDialog(HWND dialog) {
  g_State.hwndAlarmsDialog = dialog;
  for (int i = 0; i < kAlarmCount; ++i) {
    const AlarmFields fields = FieldsOf(i);
    AlarmCopy& alarm = g_Copies[i];
    alarm.enabled = *fields.enabled;
    CopyText(alarm.time, kAlarmTimeSize, fields.time[0] ? fields.time : "12:00");
    CopyText(alarm.wave, kTextSize, fields.wave);
    CopyText(alarm.days, kAlarmDaysSize, fields.days);
  }
  ShowAlarm(dialog, 0);
  UpdateSummary(dialog);
  return 1;  // the dialog manager focuses the first tab stop, the alarm number box
}

}  // namespace

int StopAlarmTry() {
  ProgramState& s = g_State;
  if (!s.TrySounding) return 0;
  s.TrySounding = 0;
  StopPlayback();  // its MM_WOM_DONE, if already posted, is dropped by FinishPlayback
  s.DeviceIdle = 1;
  s.StepDue = 1;
  if (s.hwndAlarmsDialog) SetTryText(s.hwndAlarmsDialog, IDS_ALARMS_TRY);
  ArmTickForDueStep();  // an announcement or an alarm held back by the try goes on
  return 1;
}

int AlarmTryEnded() {
  ProgramState& s = g_State;
  if (!s.TrySounding) return 0;
  s.TrySounding = 0;
  if (s.hwndAlarmsDialog) SetTryText(s.hwndAlarmsDialog, IDS_ALARMS_TRY);
  return 1;
}

BOOL APPALARMS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog(dialog);
  // Up and Down in the number box step it as "+" and "-" do.
  if (message == WM_VSCROLL) {
    if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, IDC_ALARMS_NUMBER)) return 0;
    ChooseAlarm(dialog, wParam == SB_LINEUP ? +1 : -1);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  const WORD code = HIWORD(lParam);
  const int id = static_cast<int>(wParam);
  char wave[kTextSize] = "";
  switch (id) {
    case IDOK: OnOk(dialog); return 1;
    case IDCANCEL: EndAlarmsDialog(dialog, 0); return 1;
    case IDC_ALARMS_PLUS: ChooseAlarm(dialog, +1); return 1;
    case IDC_ALARMS_MINUS: ChooseAlarm(dialog, -1); return 1;
    case IDC_ALARMS_NUMBER:
      if (code == EN_KILLFOCUS) ChooseAlarm(dialog, 0);
      return 1;
    case IDC_ALARMS_TIME:
      if (code == EN_KILLFOCUS && TakeTimeBox(dialog, IDC_ALARMS_TIME, g_Copies[g_Shown].time, g_Copies[g_Shown].time))
        UpdateSummary(dialog);
      return 1;
    case IDC_ALARMS_WAVE:
      if (code == EN_KILLFOCUS) {
        TakeButtonsAndFile(dialog);
        UpdateSummary(dialog);
      }
      return 1;
    case IDC_ALARMS_SELECT:
      // A cancelled choice leaves the box as the user left it.
      GetItemText(dialog, IDC_ALARMS_WAVE, wave, kTextSize);
      if (SelectWaveFile(dialog, wave, wave)) {
        SetItemText(dialog, IDC_ALARMS_WAVE, wave);
        TakeButtonsAndFile(dialog);
        UpdateSummary(dialog);
      }
      return 1;
    case IDC_ALARMS_TRY: TryAlarm(dialog); return 1;
    case IDC_ALARMS_ADD: AddAlarm(dialog); return 1;
    case IDC_ALARMS_REMOVE: RemoveAlarm(dialog); return 1;
    default: break;
  }
  if (id == IDC_ALARMS_ON || (id >= IDC_ALARMS_DAY && id < IDC_ALARMS_DAY + 7)) {
    if (code == BN_CLICKED) {
      TakeButtonsAndFile(dialog);
      UpdateSummary(dialog);
    }
    return 1;
  }
  return 0;
}
