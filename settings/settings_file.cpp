// Reads and writes the settings in Horavox.ini, with defaults and fallbacks.
#include "settings/settings_file.h"

#include "app/program_state.h"
#include "resources/resources.h"
#include "speech/languages.h"

namespace {

void ShowNoDirectory(HWND owner, char* message) {
  LoadString(g_State.hInstance, IDS_NO_WINDOWS_DIR, message, kTextSize);
  MessageBox(owner, message, kAppName, MB_OK | MB_ICONEXCLAMATION);
}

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

int16_t Flag(int16_t value, int16_t fallback) { return (value == 0 || value == 1) ? value : fallback; }
int16_t InRange(int16_t value, int16_t low, int16_t high, int16_t fallback) {
  return (value >= low && value <= high) ? value : fallback;
}

// A time key as the alarm time is read: at most nine characters, then hh:mm.
void ReadTime(const char* section, const char* key, const char* defaultText, char* out, const char* path) {
  GetPrivateProfileString(section, key, defaultText, out, 10, path);
  NormalizeTime(out);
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

void WriteInt(const char* section, const char* key, int value, char* buffer, const char* path) {
  FormatText(buffer, kTextSize, "%d", value);
  WritePrivateProfileString(section, key, buffer, path);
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
  char message[kTextSize] = "";
  if (!BuildSettingsPath(path, directory)) {
    ShowNoDirectory(owner, message);
    return;
  }
  set.TwelveHourDisplay = Flag(ReadInt("General", "Twelve-Hour-Display", 0, path), 0);
  set.Interval = ReadInt("General", "Interval", 1, path);
  if (set.Interval > 60 || set.Interval < 0) set.Interval = 1;
  set.Language = ReadInt("General", "Language", 0, path);
  if (set.Language < 0 || set.Language > 4) set.Language = 0;
  set.AlarmEnabled = Flag(ReadInt("Alarm", "Alarm_Enabled", 0, path), 0);
  GetPrivateProfileString("Alarm", "Alarm_Wave", "", set.AlarmWave, kTextSize, path);
  // A relative name is tested against the current directory, the voice folder here.
  if (!FileExists(set.AlarmWave)) set.AlarmWave[0] = '\0';
  if (set.AlarmWave[0] == '\0') set.AlarmEnabled = 0;
  GetPrivateProfileString("Alarm", "Alarm_Time", "12:00", set.AlarmTime, 10, path);
  NormalizeTime(set.AlarmTime);
  set.NoItIs = Flag(ReadInt("Miscellaneous", "NoItIs", 0, path), 0);
  set.NoTimeAtStartUp = Flag(ReadInt("Miscellaneous", "NoTimeAtStartUp", 0, path), 0);
  set.NoMessageOnError = Flag(ReadInt("Miscellaneous", "NoMessageOnError", 1, path), 1);
  set.ShowCurrentDate = Flag(ReadInt("Miscellaneous", "ShowCurrentDate", 0, path), 0);
  LoadExtras(set, path);
}

void SaveSettings(HWND owner) {
  const Settings& set = g_State.settings;
  char path[kTextSize] = "";
  char directory[kTextSize] = "";
  char value[kTextSize] = "";
  if (!BuildSettingsPath(path, directory)) {
    ShowNoDirectory(owner, value);
    return;
  }
  // Written without checks: the checks of loading apply at the next start. The ten
  // keys reach the file together or not at all, so that a crash or a full disk while
  // saving never leaves a mixture of old and new settings.
  BeginProfileUpdate(path);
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
  EndProfileUpdate(path);
}

void SaveExtras(HWND owner) {
  const Settings& set = g_State.settings;
  char path[kTextSize] = "";
  char directory[kTextSize] = "";
  char value[kTextSize] = "";
  if (!BuildSettingsPath(path, directory)) {
    ShowNoDirectory(owner, value);
    return;
  }
  BeginProfileUpdate(path);
  WriteInt(kExtras, "Quiet_Hours_Enabled", set.QuietHoursEnabled, value, path);
  WritePrivateProfileString(kExtras, "Quiet_From", set.QuietFrom, path);
  WritePrivateProfileString(kExtras, "Quiet_Until", set.QuietUntil, path);
  WriteInt(kExtras, "Speech_Volume", set.SpeechVolume, value, path);
  WriteInt(kExtras, "Alarm_Volume", set.AlarmVolume, value, path);
  WriteInt(kExtras, "Silent_During_Calls", set.SilentDuringCalls, value, path);
  WriteInt(kExtras, "Alarm_Repeat", set.AlarmRepeat, value, path);
  WriteInt(kExtras, "Speak_After_Alarm", set.SpeakAfterAlarm, value, path);
  EndProfileUpdate(path);
}

char* NormalizeTime(char* text) {
  int digits[4];
  int count = 0;
  for (const char* p = text; *p && count < 4; ++p)
    if (*p >= '0' && *p <= '9') digits[count++] = *p - '0';
  while (count < 4) digits[count++] = 0;  // the zeros go on the right: 7 becomes 7000
  int hours = (10 * digits[0] + digits[1]) % 24;
  int minutes = (10 * digits[2] + digits[3]) % 60;
  FormatText(text, 6, "%02d:%02d", hours, minutes);
  return text;
}
