// The one record of all program state, its persisted settings, and the program's constants.
//
// Every field has the width and initial value the program relies on; texts are
// fixed-size, NUL-terminated UTF-8 buffers. The record is reached directly by
// every module and touched only on the program's one thread.
//
// Writers: each group below is written by the module its heading names; a field
// that another module writes too says so ("Written by ..."), and every other
// module only reads it. The settings are written by settings/ (load, the dialogs).
#pragma once

#include <cstdint>

#include "platform/api.h"
#include "state/language_index.h"

// --- Constants -------------------------------------------------------------
constexpr const char* kAppName = "HourHerald";  // class name, initial title, message-box caption
constexpr const char* kSettingsFileName = "Horavox.ini";

// The tick: every 1 ms while a step of the sequencer is due, otherwise at the start of
// each minute of the wall clock (SetMinuteTimer), where the caption, the interval
// announcement and the alarm all fall due.
constexpr UINT TICK_TIMER = 9901;
constexpr UINT kFastTickMs = 1;
constexpr UINT kMinuteTick = MINUTE_TIMER_ELAPSE;  // StartTickTimer: at each new minute
// Set only while the alarm is due and none of its sounds could be started: it tries
// again this often.
constexpr UINT ALARM_TIMER = 9902;
constexpr UINT kAlarmRetryMs = 5000;
// Set on the tick before a minute with an interval announcement, to come once, the
// wave device's start lead before that minute (SetMinuteLeadTimer): the announcement
// starts then, so that its first sample is heard as the minute begins.
constexpr UINT LEAD_TIMER = 9903;

constexpr int IDC_SPEAK = 201;
constexpr UINT IDM_ABOUT = 257;
constexpr UINT IDM_OPTIONS = 258;
constexpr UINT IDM_AUTHOR = 260;
constexpr UINT IDM_MORE_OPTIONS = 259;  // "&More options...", below "&Options..."
constexpr UINT IDM_STOP_ALARM = 261;    // "&Stop alarm", at the top while an alarm rings or repeats
constexpr UINT IDM_ALARMS = 263;        // "A&larms...", below "&More options..."
constexpr UINT IDM_SNOOZE = 262;        // "S&nooze", below "&Stop alarm" while an alarm rings

// Buffer sizes, NUL included.
constexpr int kTextSize = 222;  // the program's general text size
constexpr int kCaptionSize = 30;
constexpr int kAlarmTimeSize = 16;
constexpr int kTimeTextSize = 9;        // "hh:mm:ss", the text of TimeOfDayText
constexpr int kHourMinuteSize = 6;      // "hh:mm", a normalised alarm time
constexpr int kAlarmTimeBoxSize = 15;   // what is taken of the Options dialog's time box
constexpr int kAlarmTimeFileSize = 10;  // what is read of Alarm_Time from the settings file
static_assert(kAlarmTimeBoxSize <= kAlarmTimeSize && kAlarmTimeFileSize <= kAlarmTimeSize);

constexpr int kAlarmCount = 9;            // [Alarm], then [Alarm2] .. [Alarm9]
constexpr int kAlarmDaysSize = 9;         // seven 0/1 (Monday first), room to refuse an eighth, NUL
constexpr int16_t kMaxSnooze = 30;        // minutes of Snooze_Minutes at most
constexpr int16_t kFullVolume = 100;      // percent of a desktop volume slider: the files' own level
constexpr int16_t kMaxAlarmRepeat = 30;   // minutes between the rings of a repeating alarm
constexpr int16_t kAlarmRepeatSpan = 60;  // minutes after the alarm time during which it repeats

// --- Persisted settings ------------------------------------------------------
// One of the alarms after the first, from a section [Alarm2] .. [Alarm9]; the keys mean
// what they mean in [Alarm].
struct MoreAlarm {
  int16_t Enabled = 0;                    // flag: this alarm is on
  char Wave[kTextSize] = "";              // its WAV file
  char Time[kAlarmTimeSize] = "12:00";    // hh:mm
  char Days[kAlarmDaysSize] = "1111111";  // the days it rings on, Monday first
};

// Written by settings/ (the load and the dialogs, row by row of settings_table), and
// Language also by the language scan (speech/languages), which moves it off a language
// whose voice files are gone; --play (app/command_line) clears NoMessageOnError for
// its own run.
struct Settings {
  int16_t Language = 0;                        // 0 German, 1 English, 2 French, 3 Swedish, 4 Japanese
  int16_t TwelveHourDisplay = 0;               // flag: 12-hour style in caption and English speech
  int16_t Interval = 1;                        // minutes between announcements; 0 = off
  int16_t AlarmEnabled = 0;                    // flag: alarm clock on
  char AlarmWave[kTextSize] = "";              // full path of the alarm WAV file
  char AlarmTime[kAlarmTimeSize] = "";         // alarm time, normally hh:mm
  char AlarmDays[kAlarmDaysSize] = "1111111";  // seven 0/1, Monday first: the days the alarm rings
  int16_t NoItIs = 0;                          // flag: leave out the introductory (Japanese: closing) word
  int16_t NoTimeAtStartUp = 0;                 // flag: no announcement at start-up
  int16_t NoMessageOnError = 1;                // flag: WAV errors are not shown
  int16_t ShowCurrentDate = 1;                 // flag: the caption shows the date
  int16_t NoNaturalPhrasing = 0;               // flag: speak only the required words, never the natural ones

  // Section "Extras". Off by default, except SilentDuringCalls; off, they change nothing.
  int16_t QuietHoursEnabled = 0;              // flag: no interval or start-up announcement in quiet hours
  char QuietFrom[kAlarmTimeSize] = "22:00";   // hh:mm, first minute of the quiet hours
  char QuietUntil[kAlarmTimeSize] = "07:00";  // hh:mm, first minute after them; may be past midnight
  int16_t SpeechVolume = kFullVolume;         // 0..100, slider percent of the spoken words' stream
  int16_t AlarmVolume = kFullVolume;          // 0..100, the same for the alarm sound
  int16_t SilentDuringCalls = 1;              // flag: no interval or start-up announcement during a call
  int16_t AlarmRepeat = 0;                    // 0: the alarm rings once; 1..30: again every n minutes
  int16_t SpeakAfterAlarm = 0;                // flag: the time is spoken after each ring
  int16_t SnoozeMinutes = 9;                  // 0: no snooze; 1..30: a snoozed ring rings again this much later

  // Sections [Alarm2] .. [Alarm9], edited by the Alarms dialog; [Alarm] above is the first alarm.
  MoreAlarm MoreAlarms[kAlarmCount - 1];
};

// When an alarm came at its time: its minute as LocalMinuteNumber and UtcMinuteNumber
// (state/time_of_day.h) count it, -1 for never, and GetTickCount then.
struct AlarmComing {
  int32_t local = -1;
  int32_t utc = -1;
  DWORD tick = 0;
};

// --- All program state ---------------------------------------------------
struct ProgramState {
  Settings settings;

  // Speech (speech/sequencer; the scan's fields speech/languages)
  // Written by the sequencer and by the command line's --speak, which runs instead of it.
  char PhraseText[kTextSize] = "";    // token string of the current or pending announcement
  int16_t PhrasePos = 0;              // offset of the next word in PhraseText; 0 = none under way
  int16_t WordLen = 0;                // length of the word being played
  char CurrentWord[kTextSize] = "";   // the word being played
  char WordFileName[kTextSize] = "";  // code + token + ".wav"; also the scan's path buffer
  char WordFilePath[kTextSize] = "";  // full path of the word's file
  char VoiceFolder[kTextSize] = "";   // folder of the voice files, ending in "/"
  int16_t LanguageAvailable[kLanguageCount] = {1, 1, 1, 1, 1};  // all voice files found (speech/languages)
  int16_t LanguageFromLocale = 0;  // flag: no settings file, Language is the user's locale's (settings/)
  // The two flags that hand the one device between speech and the alarm. StepDue is
  // cleared by the sequencer before it plays a word; DeviceIdle by the alarm before it
  // plays (and by --play, which plays as the alarm does). Both are set again by the
  // player when a sound ends or fails (sound/wave_player, FinishPlayback and its
  // reports), by the alarm's StopAlarm when it stops its own sound, and StepDue by
  // --speak as it starts its phrase.
  int16_t StepDue = 1;              // flag: the sequencer may take its next step
  int16_t DeviceIdle = 1;           // flag: no alarm sound is playing
  int16_t NotSpeaking = 1;          // flag: no announcement is being spoken
  int16_t LastIntervalMinute = -1;  // minute last examined by the interval trigger
  int32_t LastIntervalUtc = -1;     // its UTC minute number (UtcMinuteNumber), -1 for none
  int32_t LastAnnouncedLocal = -1;  // LocalMinuteNumber of the last interval announcement
  DWORD LastAnnouncedTick = 0;      // GetTickCount when it was composed
  UINT TickElapseMs = 0;            // elapse TICK_TIMER was last set to; 0 before start-up
  int16_t PhraseRequested = 0;      // flag: the phrase was asked for (button, the time after a
                                    // ring), so a call starting does not cut it off; written
                                    // by the sequencer and by --speak

  // Display and alarm (clock/caption, clock/alarm)
  // Written by the caption, and set to -1 by the Options dialog's OK (settings/).
  int16_t LastShownMinute = -1;              // 0..59 last written to the caption; -1 forces a rewrite
  char CaptionText[kCaptionSize] = "";       // caption text
  char LastAlarmCheck[kAlarmTimeSize] = "";  // hh:mm last examined by the alarm check
  int32_t LastAlarmLocal = -1;               // its LocalMinuteNumber, -1 before the first
  // When each alarm last came at its time, so that the same minute shown again (summer
  // time ending, a small correction of the clock) does not ring it twice.
  AlarmComing AlarmCame[kAlarmCount];
  // An alarm poll held back by speech or a sound since the last examined minute: the
  // minute of the first such poll (empty: none), and the wall-clock second of the day
  // and the tick count it came at, to tell a hold from a clock jump or a suspend.
  char AlarmHeldSince[kAlarmTimeSize] = "";
  int32_t AlarmHeldWallSecond = 0;  // 0..86399
  DWORD AlarmHeldTick = 0;          // GetTickCount

  // Bit i (0 = [Alarm]): alarm i has come and no sound of it has been heard yet. The
  // due alarms ring one after the other, the lowest first.
  int16_t AlarmDue = 0;
  DWORD AlarmDueTick = 0;     // GetTickCount when the first of them came; they are given up an hour later
  int16_t AlarmRinging = -1;  // the due alarm whose sounds are tried (0..8), -1 none yet
  int16_t AlarmAttempts = 0;  // for AlarmRinging: 0 nothing tried, 1 the user's file, 2 the built-in sound
  int16_t SnoozedAlarm = -1;  // the alarm that was snoozed (0..8), -1 none
  int16_t SnoozeMinute = 0;   // minute of the day (0..1439) it rings again
  int16_t AlarmSounding = 0;  // flag: the sound playing now is the alarm's
  // Options dialog: the WAV-file box has just been refused with "File does not exist!"
  // (on leaving it, or by OK with the alarm on), so an OK or a leaving of the emptied
  // box right after does not say it a second time. Any other command clears it.
  int16_t WaveBoxRefused = 0;  // settings/options_dialog only
  // Written by the player (sound/wave_player) and the built-in alarm sound (sound/alarm_tone).
  // Why a sound is likely soon (SoundLikely's bits): the pointer on the speak button.
  // While any holds the wave device is kept ready.
  uint8_t SoundLikelyReasons = 0;
  // LocalMinuteNumber of the minute whose tick last told the device of a sound due at
  // the next one (app/winmain); -1 forces the next tick to look again.
  int32_t ReadyMinuteLocal = -1;
  char PlaybackPath[kTextSize] = "";  // the file of the sound playing now (empty: built-in)
  int16_t AlarmRepeating = 0;         // flag: the alarm rang and rings again until stopped
  int16_t AlarmStartMinute = 0;       // minute of the day (0..1439) of the ring that began the repeats
  int16_t NextRepeatAfter = 0;        // minutes after AlarmStartMinute of the next ring
  int16_t AlarmRepeatOf = 0;          // the alarm (0..8) whose ring began the repeats
  int16_t AlarmMenuItems = 0;         // the alarm's items in the system menu: 1 "Stop alarm", 2 "Snooze"
  // The Alarms dialog (settings/alarms_dialog): its window while open, and whether the
  // sound playing now is its "Try" of an alarm file.
  HWND hwndAlarmsDialog = nullptr;
  int16_t TrySounding = 0;

  // Handles, valid from start-up to exit. The first three are written once at start-up,
  // by WinMain (app/winmain) or, without a window, by the command line (app/command_line).
  HINSTANCE hInstance = nullptr;      // the program instance, for resources and dialogs
  HWND hwndMain = nullptr;            // the main window
  HWND hwndSpeakButton = nullptr;     // the speak button, child of the main window
  HBITMAP hPortraitBitmap = nullptr;  // "ORRIN_AND_TAVIA", shown in the system menu
  // The device: opened and closed by sound/ only (wave_player, alarm_tone).
  HWAVEOUT hWaveOut = nullptr;      // the open wave device, or 0 when none is open
  WAVEHDR* lpWaveHeader = nullptr;  // header of the playback under way
};

extern ProgramState g_State;

// Puts every field back to its initial value (the program is loaded afresh).
void ResetProgramState();
