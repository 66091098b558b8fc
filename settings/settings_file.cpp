// Reads and writes the settings in Horavox.ini, row by row of the settings table.
#include "settings/settings_file.h"

#include <string_view>

#include "resources/resources.h"
#include "settings/settings_table.h"
#include "speech/languages.h"
#include "speech/vocabulary.h"
#include "state/message_box.h"
#include "state/program_state.h"
#include "state/time_of_day.h"

namespace {

// Builds directory + "/" + file name into `path`; 0 when it does not fit, which is
// treated like an unavailable directory.
int BuildSettingsPath(char* path, char* directory) {
  if (!GetWindowsDir(directory)) return 0;
  if (TextLength(directory) + 1 + TextLength(kSettingsFileName) >= static_cast<size_t>(kTextSize)) return 0;
  FormatText(path, kTextSize, "%s/%s", directory, kSettingsFileName);
  return 1;
}

int16_t ReadInt(const char* section, const char* key, int defaultValue, const char* path) {
  return static_cast<int16_t>(GetPrivateProfileInt(section, key, defaultValue, path));
}

// The language of the user's locale (LC_ALL, LC_MESSAGES, LANG), or -1 when the
// program does not speak it.
int16_t LocaleLanguage() {
  constexpr const char* kLocaleCodes[kLanguageCount] = {"de", "en", "fr", "sv", "ja"};
  char code[8] = "";
  if (GetUserLanguage(code, sizeof code) == 0) return -1;
  for (int i = 0; i < kLanguageCount; ++i)
    if (code[0] == kLocaleCodes[i][0] && code[1] == kLocaleCodes[i][1] && code[2] == '\0')
      return static_cast<int16_t>(i);
  return -1;
}

// Section names of the table, with room for an instance number ("Alarm9").
constexpr int kSectionNameSize = 64;

// Reads `row` of `instance` into the settings; an unusable value becomes the row's default.
void ReadRow(const SettingRow& row, int instance, const char* path) {
  Settings& set = g_State.settings;
  char section[kSectionNameSize];
  SettingSectionName(row, instance, section, kSectionNameSize);
  if (!IsTextSetting(row)) {
    NumberOf(row, set, instance) = AcceptedNumber(row, ReadInt(section, row.key, row.defaultNumber, path));
    return;
  }
  char* text = TextOf(row, set, instance);
  const int size = row.fileSize ? row.fileSize : row.field.size;
  if (row.form == SettingText::kFileName) {
    // File names are bytes here: a name that exists as stored is used as stored,
    // whatever its bytes. Only one that does not is tried as the Windows-1252 text
    // of an earlier version. A name whose file is missing either way is kept as stored.
    GetPrivateProfileStoredString(section, row.key, row.defaultText, text, size, path);
    char converted[kTextSize];
    if (!FileExists(text) && size <= kTextSize) {
      GetPrivateProfileString(section, row.key, row.defaultText, converted, size, path);
      if (FileExists(converted)) CopyText(text, static_cast<size_t>(size), converted);
    }
  } else {
    GetPrivateProfileString(section, row.key, row.defaultText, text, size, path);
  }
  if (row.check && !row.check(text, row.field.size))
    CopyText(text, static_cast<size_t>(row.field.size), row.defaultText);
}

// Writes `row` of `instance` as the settings hold it: a number as "%d", a text unchanged.
void WriteRow(const SettingRow& row, int instance, const char* path) {
  Settings& set = g_State.settings;
  char section[kSectionNameSize];
  char value[kTextSize];
  SettingSectionName(row, instance, section, kSectionNameSize);
  const char* text = value;
  if (IsTextSetting(row)) text = TextOf(row, set, instance);
  else FormatText(value, kTextSize, "%d", NumberOf(row, set, instance));
  WritePrivateProfileString(section, row.key, text, path);
}

// Tells the user that the settings file could not be written and why; the settings
// in memory stay as the dialog set them.
void ShowNotSaved(HWND owner, const char* path) {
  char format[kTextSize] = "";
  char reason[kTextSize] = "";
  char message[2 * kTextSize + kTextSize] = "";
  LoadString(g_State.hInstance, IDS_NOT_SAVED, format, kTextSize);
  if (ProfileErrorText(reason, kTextSize) == 0) CopyText(reason, sizeof reason, "unknown error");
  FormatText(message, sizeof message, format, path, reason);
  MessageBox(owner, message, kAppName, MB_OK | MB_ICONEXCLAMATION);
}

// Starts one update of the settings file, whose full name goes to `path`; 0 after the
// message that the settings folder cannot be had.
int BeginSettingsUpdate(HWND owner, char* path) {
  char directory[kTextSize] = "";
  if (!BuildSettingsPath(path, directory)) {
    ShowStringMessage(owner, IDS_NO_WINDOWS_DIR, MB_ICONEXCLAMATION);
    return 0;
  }
  BeginProfileUpdate(path);
  return 1;
}

// Ends the update: its writes reach the file together or not at all, and a save that
// fails is told to the user, who would otherwise lose the settings at the next start.
void EndSettingsUpdate(HWND owner, const char* path) {
  if (!EndProfileUpdate(path)) ShowNotSaved(owner, path);
}

// Writes every row of `page` in one update. Written without checks: the checks of
// loading apply at the next start. The keys reach the file together or not at all, so
// that a crash or a full disk while saving never leaves a mixture of old and new settings.
template <class Wanted>
void SaveRows(HWND owner, Wanted&& wanted) {
  char path[kTextSize] = "";
  if (!BeginSettingsUpdate(owner, path)) return;
  ForEachSetting([&](const SettingRow& row, int instance) {
    if (wanted(row)) WriteRow(row, instance, path);
  });
  EndSettingsUpdate(owner, path);
}

void SavePage(HWND owner, SettingsPage page) {
  SaveRows(owner, [page](const SettingRow& row) { return row.page == page; });
}

}  // namespace

int GetWindowsDir(char* buffer) {
  UINT n = GetWindowsDirectory(buffer, kTextSize);
  return (n >= 1 && n <= static_cast<UINT>(kTextSize)) ? 1 : 0;
}

void LoadSettings(HWND owner) {
  Settings& set = g_State.settings;
  char path[kTextSize] = "";
  char directory[kTextSize] = "";
  if (!BuildSettingsPath(path, directory)) {
    ShowStringMessage(owner, IDS_NO_WINDOWS_DIR, MB_ICONEXCLAMATION);
    return;
  }
  // One update around the reads: the file is read and parsed once, not per key.
  BeginProfileUpdate(path);
  ForEachSetting([&](const SettingRow& row, int instance) { ReadRow(row, instance, path); });
  // The one link between keys: an alarm without a file name is off. A file that is
  // missing now (a drive not mounted yet) keeps the alarm on: it is reported at
  // start-up, and the alarm rings with the built-in sound if it is still missing then.
  if (set.AlarmWave[0] == '\0') set.AlarmEnabled = 0;
  for (MoreAlarm& alarm : set.MoreAlarms)
    if (alarm.Wave[0] == '\0') alarm.Enabled = 0;
  // A first start, with no settings file yet, speaks the user's own language when the
  // voice folder has it (FindVoiceFolder falls back otherwise).
  g_State.LanguageFromLocale = 0;
  if (!FileExists(path)) {
    const int16_t local = LocaleLanguage();
    if (local >= 0) {
      set.Language = local;
      g_State.LanguageFromLocale = 1;
    }
  }
  EndProfileUpdate(path);  // nothing was written: the file is left as it is
}

void SaveSettings(HWND owner) { SavePage(owner, SettingsPage::kOptions); }

void SaveExtras(HWND owner) { SavePage(owner, SettingsPage::kExtras); }

void SaveAlarms(HWND owner) {
  SaveRows(owner, [](const SettingRow& row) { return std::string_view(row.section) == "Alarm"; });
}

int NormalizeTime(char* text) {
  int hour = 0;
  int minute = 0;
  if (!ReadTypedTime(text, &hour, &minute)) return 0;
  FormatText(text, kHourMinuteSize, "%02d:%02d", hour, minute);
  return 1;
}
