// Reads and writes the settings in Horavox.ini, with defaults and fallbacks.
#include "settings/settings_file.h"

#include "resources/resources.h"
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

int16_t Flag(int16_t value, int16_t fallback) { return (value == 0 || value == 1) ? value : fallback; }
int16_t InRange(int16_t value, int16_t low, int16_t high, int16_t fallback) {
  return (value >= low && value <= high) ? value : fallback;
}

// A time key as the alarm time is read: cut to the same length, then hh:mm; a text
// that is no time gives the default, never some other time.
void ReadTime(const char* section, const char* key, const char* defaultText, char* out, const char* path) {
  GetPrivateProfileString(section, key, defaultText, out, kAlarmTimeFileSize, path);
  if (!NormalizeTime(out)) CopyText(out, kAlarmTimeSize, defaultText);
}

constexpr const char* kExtras = "Extras";

// The section "Extras": each key validated on its own, with its default as fallback.
void LoadExtras(Settings& set, const char* path) {
  set.QuietHoursEnabled = Flag(ReadInt(kExtras, "Quiet_Hours_Enabled", 0, path), 0);
  ReadTime(kExtras, "Quiet_From", "22:00", set.QuietFrom, path);
  ReadTime(kExtras, "Quiet_Until", "07:00", set.QuietUntil, path);
  set.SpeechVolume = InRange(ReadInt(kExtras, "Speech_Volume", kFullVolume, path), 0, kFullVolume, kFullVolume);
  set.AlarmVolume = InRange(ReadInt(kExtras, "Alarm_Volume", kFullVolume, path), 0, kFullVolume, kFullVolume);
  set.SilentDuringCalls = Flag(ReadInt(kExtras, "Silent_During_Calls", 1, path), 1);
  set.AlarmRepeat = InRange(ReadInt(kExtras, "Alarm_Repeat", 0, path), 0, kMaxAlarmRepeat, 0);
  set.SpeakAfterAlarm = Flag(ReadInt(kExtras, "Speak_After_Alarm", 0, path), 0);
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

void WriteInt(const char* section, const char* key, int value, char* buffer, const char* path) {
  FormatText(buffer, kTextSize, "%d", value);
  WritePrivateProfileString(section, key, buffer, path);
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

}  // namespace

int GetWindowsDir(char* buffer) {
  UINT n = GetWindowsDirectory(buffer, kTextSize);
  return (n >= 1 && n <= static_cast<UINT>(kTextSize)) ? 1 : 0;
}

namespace {

void ReadAlarmWave(const char* section, char* wave, const char* path) {
  // File names are bytes here: a name that exists as stored is used as stored, whatever
  // its bytes. Only one that does not is tried as the Windows-1252 text of an earlier
  // version. A relative name is tested against the current directory, the voice folder.
  GetPrivateProfileStoredString(section, "Alarm_Wave", "", wave, kTextSize, path);
  if (FileExists(wave)) return;
  char converted[kTextSize];
  GetPrivateProfileString(section, "Alarm_Wave", "", converted, kTextSize, path);
  if (FileExists(converted)) CopyText(wave, kTextSize, converted);
}

}  // namespace

void LoadSettings(HWND owner) {
  Settings& set = g_State.settings;
  char path[kTextSize] = "";
  char directory[kTextSize] = "";
  if (!BuildSettingsPath(path, directory)) {
    ShowStringMessage(owner, IDS_NO_WINDOWS_DIR, MB_ICONEXCLAMATION);
    return;
  }
  // One update around the ten reads: the file is read and parsed once, not per key.
  BeginProfileUpdate(path);
  set.TwelveHourDisplay = Flag(ReadInt("General", "Twelve-Hour-Display", 0, path), 0);
  set.Interval = ReadInt("General", "Interval", 1, path);
  if (set.Interval > 60 || set.Interval < 0) set.Interval = 1;
  set.Language = ReadInt("General", "Language", 0, path);
  if (!IsLanguage(set.Language)) set.Language = kGerman;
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
  set.AlarmEnabled = Flag(ReadInt("Alarm", "Alarm_Enabled", 0, path), 0);
  ReadAlarmWave("Alarm", set.AlarmWave, path);
  // A file that is missing now (a drive not mounted yet) keeps the alarm on: it is
  // reported at start-up, and the alarm rings with the built-in sound if the file is
  // still missing then. Only an alarm without any file is off.
  if (set.AlarmWave[0] == '\0') set.AlarmEnabled = 0;
  ReadTime("Alarm", "Alarm_Time", "12:00", set.AlarmTime, path);
  set.NoItIs = Flag(ReadInt("Miscellaneous", "NoItIs", 0, path), 0);
  set.NoTimeAtStartUp = Flag(ReadInt("Miscellaneous", "NoTimeAtStartUp", 0, path), 0);
  set.NoMessageOnError = Flag(ReadInt("Miscellaneous", "NoMessageOnError", 1, path), 1);
  set.ShowCurrentDate = Flag(ReadInt("Miscellaneous", "ShowCurrentDate", 0, path), 0);
  // NoNaturalPhrasing has no control in the Options dialog and is never written: the
  // file keeps what its user wrote there.
  set.NoNaturalPhrasing = Flag(ReadInt("Miscellaneous", "NoNaturalPhrasing", 0, path), 0);
  LoadExtras(set, path);
  EndProfileUpdate(path);  // nothing was written: the file is left as it is
}

void SaveSettings(HWND owner) {
  const Settings& set = g_State.settings;
  char path[kTextSize] = "";
  char value[kTextSize] = "";
  // Written without checks: the checks of loading apply at the next start. The ten
  // keys reach the file together or not at all, so that a crash or a full disk while
  // saving never leaves a mixture of old and new settings.
  if (!BeginSettingsUpdate(owner, path)) return;
  WriteInt("General", "Twelve-Hour-Display", set.TwelveHourDisplay, value, path);
  WriteInt("General", "Interval", set.Interval, value, path);
  WriteInt("General", "Language", set.Language, value, path);
  WriteInt("Alarm", "Alarm_Enabled", set.AlarmEnabled, value, path);
  WritePrivateProfileString("Alarm", "Alarm_Wave", set.AlarmWave, path);
  WritePrivateProfileString("Alarm", "Alarm_Time", set.AlarmTime, path);
  WriteInt("Miscellaneous", "NoItIs", set.NoItIs, value, path);
  WriteInt("Miscellaneous", "NoTimeAtStartUp", set.NoTimeAtStartUp, value, path);
  WriteInt("Miscellaneous", "NoMessageOnError", set.NoMessageOnError, value, path);
  WriteInt("Miscellaneous", "ShowCurrentDate", set.ShowCurrentDate, value, path);
  EndSettingsUpdate(owner, path);
}

void SaveExtras(HWND owner) {
  const Settings& set = g_State.settings;
  char path[kTextSize] = "";
  char value[kTextSize] = "";
  if (!BeginSettingsUpdate(owner, path)) return;
  WriteInt(kExtras, "Quiet_Hours_Enabled", set.QuietHoursEnabled, value, path);
  WritePrivateProfileString(kExtras, "Quiet_From", set.QuietFrom, path);
  WritePrivateProfileString(kExtras, "Quiet_Until", set.QuietUntil, path);
  WriteInt(kExtras, "Speech_Volume", set.SpeechVolume, value, path);
  WriteInt(kExtras, "Alarm_Volume", set.AlarmVolume, value, path);
  WriteInt(kExtras, "Silent_During_Calls", set.SilentDuringCalls, value, path);
  WriteInt(kExtras, "Alarm_Repeat", set.AlarmRepeat, value, path);
  WriteInt(kExtras, "Speak_After_Alarm", set.SpeakAfterAlarm, value, path);
  EndSettingsUpdate(owner, path);
}

int NormalizeTime(char* text) {
  int hour = 0;
  int minute = 0;
  if (!ReadTypedTime(text, &hour, &minute)) return 0;
  FormatText(text, kHourMinuteSize, "%02d:%02d", hour, minute);
  return 1;
}
