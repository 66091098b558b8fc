// The Options dialog procedure and its helpers.
//
// The interval box is clamped and the time box read when they lose the focus, and
// also on OK, so that Enter never stores a value the clock cannot use; a text that is
// no time is refused with a message, and the alarm keeps its time. The WAV
// box is tested when it loses the focus, and OK refuses an alarm that is on without
// an existing file. "Select..." has the cancel id 2, so Escape
// opens the file dialog instead of closing the box; OK is the only way out.
#include "settings/options_dialog.h"

#include <cstring>

#include "resources/resources.h"
#include "settings/settings_file.h"
#include "settings/time_box.h"
#include "speech/languages.h"
#include "state/message_box.h"
#include "state/program_state.h"

namespace {

struct LanguageButton {
  int id;
  int language;
};
// The order in which the buttons are enabled and read.
constexpr LanguageButton kLanguageButtons[] = {
    {IDC_ENGLISH, kEnglish}, {IDC_GERMAN, kGerman},   {IDC_JAPANESE, kJapanese},
    {IDC_FRENCH, kFrench},   {IDC_SWEDISH, kSwedish},
};

constexpr int kAlarmControls[] = {IDC_TIME_LABEL, IDC_ALARM_TIME, IDC_WAVE_LABEL, IDC_ALARM_WAVE, IDC_SELECT};

void SetCheck(HWND dialog, int id, int checked) { SendDlgItemMessage(dialog, id, BM_SETCHECK, checked ? 1 : 0, 0); }
int IsChecked(HWND dialog, int id) { return SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0) ? 1 : 0; }

void GetItemText(HWND dialog, int id, char* buffer, int size) {
  SendDlgItemMessage(dialog, id, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
}
void SetItemText(HWND dialog, int id, const char* text) {
  SendDlgItemMessage(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

int16_t ClampInterval(long value) { return static_cast<int16_t>(value > 60 ? 60 : value < 0 ? 0 : value); }

// Reads the interval box, applies `step` and clamps; the box shows the result.
void TakeInterval(HWND dialog, long step, char* buffer) {
  GetItemText(dialog, IDC_INTERVAL, buffer, kTextSize);
  long value = TextToNumber(buffer);
  if (step > 0 && value < 60) ++value;
  if (step < 0 && value > 0) --value;
  g_State.settings.Interval = ClampInterval(value);
  FormatText(buffer, kTextSize, "%d", g_State.settings.Interval);
  SetItemText(dialog, IDC_INTERVAL, buffer);
}

// File names are case-sensitive here: the path is lowered only when the lowered
// name still names the same file.
void LowercaseIfSameFile(char* path) {
  char lowered[kTextSize];
  CopyText(lowered, sizeof lowered, path);
  LowercaseText(lowered);
  if (IsSameFile(lowered, path)) CopyText(path, kTextSize, lowered);
}

// The alarm's own file, missing since start-up (reported then): it is kept as it is,
// so that the alarm stays on and finds it once it is back.
bool IsKeptAlarmFile(const char* wave) { return wave[0] != '\0' && std::strcmp(wave, g_State.settings.AlarmWave) == 0; }

// An alarm that is on needs a file that exists (or keeps its own): otherwise OK says so, puts the focus
// on the WAV-file box and leaves the dialog open. Returns 1 when OK may go on.
int AlarmFileUsable(HWND dialog) {
  if (!IsChecked(dialog, IDC_ALARM_ENABLED)) return 1;
  char wave[kTextSize];
  GetItemText(dialog, IDC_ALARM_WAVE, wave, kTextSize);
  if (FileExists(wave) || IsKeptAlarmFile(wave)) return 1;
  if (!g_State.WaveBoxRefused) ShowStringMessage(dialog, IDS_NO_FILE, MB_ICONEXCLAMATION);
  g_State.WaveBoxRefused = 1;
  SetFocus(GetDlgItem(dialog, IDC_ALARM_WAVE));
  return 0;
}

void OnOk(HWND dialog, char* buffer) {
  if (!AlarmFileUsable(dialog)) return;
  Settings& set = g_State.settings;
  // Enter leaves the time box unread: a text that is no time is refused here too, and
  // the dialog stays open on the box, which shows the kept time again.
  char time[kAlarmTimeSize] = "";
  if (!TakeTimeBox(dialog, IDC_ALARM_TIME, set.AlarmTime, time)) {
    SetFocus(GetDlgItem(dialog, IDC_ALARM_TIME));
    return;
  }
  for (const LanguageButton& b : kLanguageButtons)
    if (IsChecked(dialog, b.id)) set.Language = static_cast<int16_t>(b.language);
  set.TwelveHourDisplay = static_cast<int16_t>(IsChecked(dialog, IDC_12HOUR));
  GetItemText(dialog, IDC_INTERVAL, buffer, kTextSize);
  set.Interval = ClampInterval(TextToNumber(buffer));
  set.AlarmEnabled = static_cast<int16_t>(IsChecked(dialog, IDC_ALARM_ENABLED));
  GetItemText(dialog, IDC_ALARM_WAVE, set.AlarmWave, kTextSize);
  CopyText(set.AlarmTime, kAlarmTimeSize, time);
  set.NoItIs = static_cast<int16_t>(IsChecked(dialog, IDC_NO_IT_IS));
  set.NoTimeAtStartUp = static_cast<int16_t>(IsChecked(dialog, IDC_NO_STARTUP));
  set.NoMessageOnError = static_cast<int16_t>(IsChecked(dialog, IDC_NO_MESSAGE));
  set.ShowCurrentDate = static_cast<int16_t>(IsChecked(dialog, IDC_SHOW_DATE));
  SaveSettings(dialog);
  g_State.LastShownMinute = -1;  // the caption is rewritten at once
  EndDialog(dialog, 1);
}

BOOL OnInitDialog(HWND dialog, char* buffer) {
  const Settings& set = g_State.settings;
  g_State.WaveBoxRefused = 0;
  SetCheck(dialog, IDC_12HOUR, set.TwelveHourDisplay != 0);
  SetCheck(dialog, IDC_24HOUR, set.TwelveHourDisplay == 0);
  FormatText(buffer, kTextSize, "%d", set.Interval);
  SetItemText(dialog, IDC_INTERVAL, buffer);
  if (ScanLanguages()) {
    int available = 0;
    for (const LanguageButton& b : kLanguageButtons) available += EnableLanguageButton(dialog, b.id, b.language);
    if (available == kLanguageCount) EnableWindow(GetDlgItem(dialog, IDC_LANG_NOTE), 0);
  } else {
    ShowStringMessage(dialog, IDS_NO_LANGUAGE, MB_ICONSTOP);
    EndDialog(dialog, 1);
  }
  SetCheck(dialog, IDC_ALARM_ENABLED, set.AlarmEnabled != 0);
  SetItemText(dialog, IDC_ALARM_WAVE, set.AlarmWave);
  SetItemText(dialog, IDC_ALARM_TIME, set.AlarmTime);
  SetCheck(dialog, IDC_NO_IT_IS, set.NoItIs != 0);
  SetCheck(dialog, IDC_NO_STARTUP, set.NoTimeAtStartUp != 0);
  SetCheck(dialog, IDC_NO_MESSAGE, set.NoMessageOnError != 0);
  SetCheck(dialog, IDC_SHOW_DATE, set.ShowCurrentDate != 0);
  UpdateAlarmControls(dialog);
  return 1;  // the dialog manager focuses the first tab stop, the alarm check box
}

}  // namespace

int EnableLanguageButton(HWND dialog, int id, int language) {
  if (g_State.LanguageAvailable[language] == 0) return 0;
  EnableWindow(GetDlgItem(dialog, id), 1);
  SetCheck(dialog, id, language == g_State.settings.Language);
  return 1;
}

void UpdateAlarmControls(HWND dialog) {
  BOOL on = IsChecked(dialog, IDC_ALARM_ENABLED) ? 1 : 0;
  for (int id : kAlarmControls) EnableWindow(GetDlgItem(dialog, id), on);
}

char* LowercaseText(char* text) {
  for (char* p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  return text;
}

void SelectWaveFile(HWND owner, char* target) {
  char file[kTextSize] = "";
  char fileTitle[kTextSize] = "";
  char title[kTextSize] = "";
  LoadString(g_State.hInstance, IDS_SELECT_WAV, title, kTextSize);
  static const char kFilter[] = "Sound files (*.WAV)\0*.wav\0All files (*.*)\0*.*\0";

  OPENFILENAME request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = kFilter;
  request.nFilterIndex = 1;
  request.lpstrFile = file;
  request.nMaxFile = kTextSize;
  request.lpstrFileTitle = fileTitle;
  request.nMaxFileTitle = kTextSize;
  request.lpstrInitialDir = g_State.VoiceFolder;
  request.lpstrTitle = title;
  // Without OFN_NOCHANGEDIR the chosen file's folder becomes the current directory.
  request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileName(&request)) return;

  char chosen[kTextSize];
  UINT length = GetCurrentDirectory(kTextSize, chosen);
  if (length == 0) return;
  if (chosen[length - 1] != '/') AppendText(chosen, kTextSize, "/");
  if (TextLength(chosen) + TextLength(fileTitle) >= static_cast<size_t>(kTextSize)) return;
  AppendText(chosen, kTextSize, fileTitle);
  CopyText(target, kTextSize, chosen);
}

BOOL APPOPTIONS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  char buffer[kTextSize] = "";
  char waveText[kTextSize] = "";
  if (message == WM_INITDIALOG) return OnInitDialog(dialog, buffer);
  if (message != WM_COMMAND) return 0;
  WORD code = HIWORD(lParam);
  const int id = static_cast<int>(wParam);
  // A refusal holds until the user does something else: types in the box, or uses
  // another control.
  const bool waveFocusOnly = id == IDC_ALARM_WAVE && (code == EN_KILLFOCUS || code == EN_SETFOCUS);
  if (id != IDOK && !waveFocusOnly) g_State.WaveBoxRefused = 0;
  switch (static_cast<int>(wParam)) {
    case IDOK: OnOk(dialog, buffer); return 1;
    case IDC_SELECT:
      SelectWaveFile(dialog, g_State.settings.AlarmWave);
      LowercaseIfSameFile(g_State.settings.AlarmWave);
      SetItemText(dialog, IDC_ALARM_WAVE, g_State.settings.AlarmWave);
      return 1;
    case IDC_PLUS: TakeInterval(dialog, +1, buffer); return 1;
    case IDC_MINUS: TakeInterval(dialog, -1, buffer); return 1;
    case IDC_INTERVAL:
      if (code == EN_KILLFOCUS) TakeInterval(dialog, 0, buffer);
      return 1;
    case IDC_ALARM_ENABLED:
      if (code == BN_CLICKED) UpdateAlarmControls(dialog);
      return 1;
    case IDC_ALARM_TIME:
      if (code == EN_KILLFOCUS) TakeTimeBox(dialog, IDC_ALARM_TIME, g_State.settings.AlarmTime, nullptr);
      return 1;
    case IDC_ALARM_WAVE:
      if (code == EN_KILLFOCUS) {
        GetItemText(dialog, IDC_ALARM_WAVE, waveText, kTextSize);
        if (IsKeptAlarmFile(waveText) && !FileExists(waveText)) {
          g_State.WaveBoxRefused = 0;
        } else if (FileExists(waveText)) {
          LowercaseIfSameFile(waveText);
          SetItemText(dialog, IDC_ALARM_WAVE, waveText);
          g_State.WaveBoxRefused = 0;
        } else {
          // An empty box that was just refused is not refused a second time on leaving it.
          if (!(g_State.WaveBoxRefused && waveText[0] == '\0'))
            ShowStringMessage(dialog, IDS_NO_FILE, MB_ICONEXCLAMATION);
          SetItemText(dialog, IDC_ALARM_WAVE, "");
          g_State.WaveBoxRefused = 1;
        }
      }
      return 1;
    default: return 0;
  }
}
