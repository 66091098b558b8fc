// The program's resources: string table, dialog templates, icons and the menu bitmap.
#pragma once

#include "platform/resource_types.h"

// Control ids of the dialogs.
constexpr int IDC_ENGLISH = 1004;
constexpr int IDC_GERMAN = 1005;
constexpr int IDC_FRENCH = 1006;
constexpr int IDC_12HOUR = 1007;
constexpr int IDC_24HOUR = 1008;
constexpr int IDC_SWEDISH = 1009;
constexpr int IDC_JAPANESE = 1010;
constexpr int IDC_PLUS = 1012;
constexpr int IDC_MINUS = 1013;
constexpr int IDC_INTERVAL = 1014;
constexpr int IDC_TITLE_TEXT = 1015;
constexpr int IDC_ADDRESS = 1016;
constexpr int IDC_ALARM_ENABLED = 1017;
constexpr int IDC_ALARM_TIME = 1018;
constexpr int IDC_ALARM_WAVE = 1019;
constexpr int IDC_TIME_LABEL = 1020;
constexpr int IDC_WAVE_LABEL = 1021;
constexpr int IDC_NO_IT_IS = 1022;
constexpr int IDC_NO_STARTUP = 1023;
constexpr int IDC_NO_MESSAGE = 1024;
constexpr int IDC_LANG_NOTE = 1026;
constexpr int IDC_SHOW_DATE = 1029;
constexpr int IDC_AUTHOR_TEXT = 1031;
constexpr int IDC_SELECT = 2;

// Control ids of the More options dialog ("EXTRAS"); 1 is OK and 2 Cancel there.
constexpr int IDC_QUIET_ENABLED = 1101;
constexpr int IDC_QUIET_FROM_LABEL = 1102;
constexpr int IDC_QUIET_FROM = 1103;
constexpr int IDC_QUIET_UNTIL_LABEL = 1104;
constexpr int IDC_QUIET_UNTIL = 1105;
constexpr int IDC_SPEECH_VOLUME = 1106;
constexpr int IDC_ALARM_VOLUME = 1107;
constexpr int IDC_SILENT_CALLS = 1108;
constexpr int IDC_ALARM_REPEAT = 1109;
constexpr int IDC_SPEAK_AFTER_ALARM = 1110;

// Control ids of the Alarms dialog ("ALARMS"); 1 is OK and 2 Cancel there.
constexpr int IDC_ALARMS_LIST = 1201;  // the summary of all alarms, a line each
constexpr int IDC_ALARMS_NUMBER = 1202;
constexpr int IDC_ALARMS_MINUS = 1203;
constexpr int IDC_ALARMS_PLUS = 1204;
constexpr int IDC_ALARMS_ON = 1205;
constexpr int IDC_ALARMS_TIME = 1206;
constexpr int IDC_ALARMS_DAY = 1210;  // 1210 Monday ... 1216 Sunday
constexpr int IDC_ALARMS_WAVE = 1220;
constexpr int IDC_ALARMS_SELECT = 1221;
constexpr int IDC_ALARMS_TRY = 1222;
constexpr int IDC_ALARMS_ADD = 1223;
constexpr int IDC_ALARMS_REMOVE = 1224;

// String ids beyond the sound errors 1..20.
constexpr UINT IDS_CONTACT = 21;
constexpr UINT IDS_TITLE = 22;
constexpr UINT IDS_AUTHOR = 23;
constexpr UINT IDS_NO_TIMER = 25;
constexpr UINT IDS_NO_LANGUAGE = 26;
constexpr UINT IDS_NO_WINDOWS_DIR = 27;
constexpr UINT IDS_NO_FILE = 28;
constexpr UINT IDS_SELECT_WAV = 29;
constexpr UINT IDS_NOT_SAVED = 30;  // "%s" the settings file, then "%s" the reason
// The voice folders tried when none holds a complete language, and why each failed.
constexpr UINT IDS_FOLDERS_TRIED = 31;
constexpr UINT IDS_CURRENT_DIRECTORY = 32;
constexpr UINT IDS_FOLDER_UNREADABLE = 33;
constexpr UINT IDS_FOLDER_MISSING = 34;
constexpr UINT IDS_NOT_A_FOLDER = 35;
constexpr UINT IDS_FOLDER_TOO_LONG = 36;
constexpr UINT IDS_FILES_MISSING = 37;       // "%d" files missing, "%d" files required
constexpr UINT IDS_NOT_HEARD = 41;           // a sound the device gave back unplayed; the path first
constexpr UINT IDS_ALARM_FALLBACK = 42;      // note after an alarm failure: the built-in sound rings
constexpr UINT IDS_ALARM_NO_SOUND = 43;      // note: the built-in sound failed too
constexpr UINT IDS_NOT_A_TIME = 45;          // "%s" the typed text, then "%s" the time kept
constexpr UINT IDS_ALARM_FILE_MISSING = 47;  // "%s" the alarm file, missing at start-up
constexpr UINT IDS_CLOCK_USES = 48;          // "%s" the voice folder the clock would use
constexpr UINT IDS_CLOCK_USES_NONE = 49;

// The texts of the main window's menu (its system menu's items).
constexpr UINT IDS_MENU_OPTIONS = 201;
constexpr UINT IDS_MENU_MORE_OPTIONS = 202;
constexpr UINT IDS_MENU_ABOUT = 203;
constexpr UINT IDS_MENU_STOP_ALARM = 204;
// The file-open dialog's filters for the alarm's WAV file.
constexpr UINT IDS_FILTER_SOUND = 210;
constexpr UINT IDS_FILTER_ALL = 211;
constexpr UINT IDS_MENU_SNOOZE = 205;
constexpr UINT IDS_MENU_ALARMS = 206;
// The Alarms dialog's texts: a summary line ("%d" the alarm, "%s" on or off, its time,
// its days, its file), the line of an alarm not set, the days' short names (seven,
// Monday first, each ended by ","), and the Try button's two texts.
constexpr UINT IDS_ALARMS_LINE = 220;
constexpr UINT IDS_ALARMS_NOT_SET = 221;  // "%d" the alarm
constexpr UINT IDS_ALARMS_ON = 222;
constexpr UINT IDS_ALARMS_OFF = 223;
constexpr UINT IDS_ALARMS_DAYS = 224;
constexpr UINT IDS_ALARMS_EVERY_DAY = 225;
constexpr UINT IDS_ALARMS_NO_DAY = 226;
constexpr UINT IDS_ALARMS_NO_FILE = 227;
constexpr UINT IDS_ALARMS_TRY = 228;
constexpr UINT IDS_ALARMS_STOP = 229;

// The command line's texts (app/command_line.cpp, app/main.cpp): usage, help, errors.
constexpr UINT IDS_USAGE = 301;
constexpr UINT IDS_HELP = 302;            // longer than a dialog's texts: several lines
constexpr UINT IDS_TRY_HELP = 303;        // "%s" the program's name
constexpr UINT IDS_TAKES_NO_VALUE = 310;  // "%s" the option
constexpr UINT IDS_CHECK_VOICES_NEEDS_FOLDER = 311;
constexpr UINT IDS_VOICES_NEEDS_DIR = 312;
constexpr UINT IDS_VOICES_TWICE = 313;
constexpr UINT IDS_PLAY_NEEDS_FILE = 314;
constexpr UINT IDS_UNKNOWN_OPTION = 315;       // "%s" the option
constexpr UINT IDS_UNEXPECTED_ARGUMENT = 316;  // "%s" the argument
constexpr UINT IDS_ONE_ACTION = 317;
constexpr UINT IDS_DRY_RUN_WITH_SPEAK = 318;
constexpr UINT IDS_VOICES_WITH = 319;
constexpr UINT IDS_FOLDER_ONCE = 320;
constexpr UINT IDS_NO_ACTION = 321;
constexpr UINT IDS_NO_CLOCK_NO_ALARM = 330;
constexpr UINT IDS_CLOCK_UNREACHABLE = 331;
constexpr UINT IDS_RUNNING_UNREACHABLE = 332;  // "%s" the running clock's reason
constexpr UINT IDS_RUNNING_SILENT = 333;       // "%d" the seconds waited
constexpr UINT IDS_ALREADY_UNREACHABLE = 334;  // "%s" the running clock's reason
constexpr UINT IDS_ALREADY_SILENT = 335;       // "%d" the seconds waited
// --check-voices: a language's report ("%s" its name, "%s" its code; "%d" the files
// missing), and the languages' names, German first, in the order of their indices.
constexpr UINT IDS_LANGUAGE_COMPLETE = 350;
constexpr UINT IDS_LANGUAGE_INCOMPLETE = 351;
constexpr UINT IDS_LANGUAGE_NAMES = 360;  // 360 German ... 364 Japanese
// The clock's and the options' programs started for what the other one does.
constexpr UINT IDS_ONLY_THE_CLOCK = 340;
constexpr UINT IDS_ONLY_THE_OPTIONS = 341;
constexpr UINT IDS_NO_CLOCK_NO_SNOOZE = 336;
constexpr UINT IDS_NOTHING_TO_SNOOZE = 337;
// The desktop's own messages on standard error (DesktopResource): no window, and the
// lock and socket of the one clock.
constexpr UINT IDS_NO_WINDOW = 370;  // "%s" why
constexpr UINT IDS_NO_WINDOW_HINT = 371;
constexpr UINT IDS_NO_LOCK_FOLDER = 372;
constexpr UINT IDS_NO_LOCK = 373;                  // "%s" the lock file, "%s" why
constexpr UINT IDS_LATER_START_UNREACHABLE = 374;  // "%s" why
constexpr UINT IDS_LATER_START_ELSEWHERE = 375;    // "%s" why, "%s" the socket used instead

extern const StringResource kStringTable[];
extern const int kStringTableCount;
extern const DialogTemplate kDialogTemplates[];
extern const int kDialogTemplateCount;
extern const ImageResource kImages[];
extern const int kImageCount;

// The program's instance: everything above in one record.
extern const ProgramResources kProgramResources;
