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
#include "settings/settings_dialog.h"
#include "settings/settings_file.h"
#include "speech/languages.h"
#include "state/message_box.h"
#include "state/program_state.h"

namespace {

constexpr int kAlarmControls[] = {IDC_TIME_LABEL, IDC_ALARM_TIME, IDC_WAVE_LABEL, IDC_ALARM_WAVE, IDC_SELECT};

// The interval box as it is left or stepped by "+" (+1) or "-" (-1): clamped, shown,
// and in force at once.
void TakeInterval(HWND dialog, int step) {
  g_State.settings.Interval = TakeBox(dialog, *FindSettingByControl(SettingsPage::kOptions, IDC_INTERVAL), step);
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

void OnOk(HWND dialog) {
  if (!AlarmFileUsable(dialog)) return;
  if (!TakeSettingControls(dialog, SettingsPage::kOptions)) return;
  SaveSettings(dialog);
  g_State.LastShownMinute = -1;  // the caption is rewritten at once
  EndDialog(dialog, 1);
}

// The language buttons: only those of available languages are enabled. No language
// at all ends the dialog at once.
void FillLanguageButtons(HWND dialog, const SettingRow& row) {
  if (ScanLanguages()) {
    int available = 0;
    for (const SettingButton& b : row.buttons) available += EnableLanguageButton(dialog, b.id, b.value);
    if (available == kLanguageCount) EnableWindow(GetDlgItem(dialog, IDC_LANG_NOTE), 0);
  } else {
    ShowStringMessage(dialog, IDS_NO_LANGUAGE, MB_ICONSTOP);
    EndDialog(dialog, 1);
  }
}

BOOL OnInitDialog(HWND dialog) {
  g_State.WaveBoxRefused = 0;
  FillSettingControls(dialog, SettingsPage::kOptions, FillLanguageButtons);
  UpdateAlarmControls(dialog);
  // The focus starts on the alarm check box, though the language buttons come first in
  // the Tab order.
  SetFocus(GetDlgItem(dialog, IDC_ALARM_ENABLED));
  return 0;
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

namespace {

// The folder of the file that `named` names into `folder` (kTextSize bytes): the part
// before its last "/", the current directory for a name without one, and empty for an
// empty name (the platform then opens the home folder).
void FolderOfNamedFile(const char* named, char* folder) {
  folder[0] = '\0';
  if (named[0] == '\0') return;
  size_t slash = TextLength(named);
  while (slash > 0 && named[slash - 1] != '/') --slash;
  if (slash == 0) {
    if (GetCurrentDirectory(kTextSize, folder) == 0) folder[0] = '\0';
    return;
  }
  const size_t length = slash == 1 ? 1 : slash - 1;  // the root keeps its "/"
  if (length >= static_cast<size_t>(kTextSize)) return;
  CopyText(folder, length + 1, named);
}

}  // namespace

int SelectWaveFile(HWND owner, const char* named, char* target) {
  char file[kTextSize] = "";
  char folder[kTextSize] = "";
  char fileTitle[kTextSize] = "";
  char title[kTextSize] = "";
  LoadString(g_State.hInstance, IDS_SELECT_WAV, title, kTextSize);
  // The filter list: the two descriptions in the interface's language, each followed
  // by its pattern, every text NUL-terminated and the list ended by an empty one.
  char filter[3 * kTextSize] = "";
  size_t used = 0;
  for (const char* part : {"", "*.wav", "", "*.*"}) {
    char text[kTextSize];
    if (part[0] == '\0') LoadString(g_State.hInstance, used == 0 ? IDS_FILTER_SOUND : IDS_FILTER_ALL, text, kTextSize);
    else CopyText(text, kTextSize, part);
    const size_t length = TextLength(text) + 1;
    if (used + length + 1 > sizeof filter) break;
    std::memcpy(filter + used, text, length);
    used += length;
  }
  filter[used] = '\0';

  OPENFILENAME request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.lpstrFilter = filter;
  request.nFilterIndex = 1;
  request.lpstrFile = file;
  request.nMaxFile = kTextSize;
  request.lpstrFileTitle = fileTitle;
  request.nMaxFileTitle = kTextSize;
  // Where the user looks for a sound: beside the one named, not among the voices.
  FolderOfNamedFile(named, folder);
  request.lpstrInitialDir = folder;
  request.lpstrTitle = title;
  // Without OFN_NOCHANGEDIR the chosen file's folder becomes the current directory.
  request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileName(&request)) return 0;

  char chosen[kTextSize];
  UINT length = GetCurrentDirectory(kTextSize, chosen);
  if (length == 0) return 0;
  if (chosen[length - 1] != '/') AppendText(chosen, kTextSize, "/");
  if (TextLength(chosen) + TextLength(fileTitle) >= static_cast<size_t>(kTextSize)) return 0;
  AppendText(chosen, kTextSize, fileTitle);
  CopyText(target, kTextSize, chosen);
  return 1;
}

BOOL APPOPTIONS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  char waveText[kTextSize] = "";
  if (message == WM_INITDIALOG) return OnInitDialog(dialog);
  // Up and Down in the interval box step it as "+" and "-" do.
  if (message == WM_VSCROLL) {
    if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, IDC_INTERVAL)) return 0;
    TakeInterval(dialog, wParam == SB_LINEUP ? +1 : -1);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  WORD code = HIWORD(lParam);
  const int id = static_cast<int>(wParam);
  // A refusal holds until the user does something else: types in the box, or uses
  // another control.
  const bool waveFocusOnly = id == IDC_ALARM_WAVE && (code == EN_KILLFOCUS || code == EN_SETFOCUS);
  if (id != IDOK && !waveFocusOnly) g_State.WaveBoxRefused = 0;
  switch (static_cast<int>(wParam)) {
    case IDOK: OnOk(dialog); return 1;
    case IDC_SELECT:
      // A cancelled choice leaves the box as the user left it.
      GetItemText(dialog, IDC_ALARM_WAVE, waveText, kTextSize);
      if (SelectWaveFile(dialog, waveText, g_State.settings.AlarmWave)) {
        LowercaseIfSameFile(g_State.settings.AlarmWave);
        SetItemText(dialog, IDC_ALARM_WAVE, g_State.settings.AlarmWave);
      }
      return 1;
    case IDC_PLUS: TakeInterval(dialog, +1); return 1;
    case IDC_MINUS: TakeInterval(dialog, -1); return 1;
    case IDC_INTERVAL:
      if (code == EN_KILLFOCUS) TakeInterval(dialog, 0);
      return 1;
    case IDC_ALARM_ENABLED:
      if (code == BN_CLICKED) UpdateAlarmControls(dialog);
      return 1;
    case IDC_ALARM_TIME:
      if (code == EN_KILLFOCUS) TakeBox(dialog, *FindSettingByControl(SettingsPage::kOptions, IDC_ALARM_TIME));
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
