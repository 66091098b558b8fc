// The program's string table: sound errors, box texts and message texts.
#include "resources/resources.h"

#ifndef HH_BUG_ADDRESS
#error "HH_BUG_ADDRESS must be defined by the build (where faults are reported)"
#endif

// Texts are UTF-8. In the sound errors "\n" is a line break; the path goes
// on the side the player chooses. In the About and Author texts "*" breaks a line.
const StringResource kStringTable[] = {
    {1, "Failed to open file\n"},
    {2, "\nis not a WAVE file"},
    {3, "\nis corrupted"},
    {4, "Out of memory playing\n"},
    {5, "Failed to lock memory for format chunk\nof "},
    {6, "Failed to read format chunk of\n"},
    {7, "\nis not a PCM file"},
    {8, "Your waveform device can't play this format.\n"},
    {9, "\nhas no data chunk"},
    {10, "\\'s\ndata chunk has no data"},
    {11, "Failed to open waveform output device\nfor "},
    {12, "Out of memory while trying to play\n"},
    {13, "Failed to lock memory for data chunk\nfor "},
    {14, "Failed to read data chunk for\n"},
    {15, "Not enough memory for header of\n"},
    {16, "Failed to lock memory for header of\n"},
    {17, "Not enough memory for instance data of\n"},
    {18, "Failed to lock memory for instance data of\n"},
    {19, "Unable to prepare wave header for\n"},
    {20, "Failed to write block to device for\n"},
    {21, "Found a fault, or have an idea?*Please report it on the HourHerald*issue tracker:*" HH_BUG_ADDRESS},
    {22, "HourHerald 1.0**The talking clock*Copyright \u00A9 2026 the HourHerald developers"},
    {23, "You have just clicked on Orrin and Tavia!"},
    {25, "No timer available!"},
    {26, "No language available!"},
    {27, "Could not retrieve WINDOWS directory!"},
    {28, "File does not exist!"},
    {29, "Select WAV-file"},
    {30, "The settings could not be saved to\n%s:\n%s.\n\nThey apply until HourHerald is closed."},
    {31, "Voice folders tried:"},
    {32, "the current directory"},
    {33, "cannot be read"},
    {34, "does not exist"},
    {35, "is not a folder"},
    {36, "its name is too long"},
    {37, "no language is complete, %d of the %d voice files are missing"},
    {41, "\nwas not heard: the sound output stopped before playing it"},
    {42, "\n\nThe alarm rings with its built-in sound instead."},
    {43, "\n\nThe built-in alarm sound cannot be played either. It is tried again for an hour."},
    {45,
     "\"%s\" is not a time.\n\nType a time as 7:30, 7.30, 7,30, 7 30, 730, 0730 or 19h30, or as 7:30 am or "
     "7:30 pm.\n\nThe time stays %s."},
    {47,
     "The alarm file\n%s\nis missing.\n\nThe alarm stays on. If the file is still missing at the alarm time, the "
     "alarm rings with its built-in sound instead."},
    {48, "The clock uses the voices of %s."},
    {49, "No folder holds a complete language: the clock would not start."},
    {IDS_MENU_OPTIONS, "&Options..."},
    {IDS_MENU_MORE_OPTIONS, "&More options..."},
    {IDS_MENU_ABOUT, "&About HourHerald..."},
    {IDS_MENU_STOP_ALARM, "&Stop alarm"},
    {IDS_FILTER_SOUND, "Sound files (*.WAV)"},
    {IDS_FILTER_ALL, "All files (*.*)"},
    // The command line: its usage, its help and the errors it reports.
    {IDS_USAGE,
     "Usage: hourherald [--voices DIR] [--speak [--dry-run] | --check-voices [DIR] | --play FILE | --stop-alarm |\n"
     "                   --snooze | --help | --version]\n"},
    {IDS_HELP,
     "A talking clock. Started without an option it shows the clock and speaks the\n"
     "time with the voice files of the current directory or, when that holds no\n"
     "complete language, of $XDG_DATA_HOME/hourherald/voices, of hourherald/voices\n"
     "in each folder of $XDG_DATA_DIRS, and of the installed share/hourherald/voices.\n"
     "A second start brings the running clock to the front.\n"
     "\n"
     "  --voices DIR          take the voice files from DIR only (with the clock,\n"
     "                        --speak and --check-voices)\n"
     "  --speak               speak the current time once, then exit\n"
     "  --speak --dry-run     print the voice file of each word --speak would play now,\n"
     "                        one per line, and play nothing\n"
     "  --check-voices [DIR]  tell for each language whether all its voice files are\n"
     "                        in DIR and list the missing ones; without DIR, in each\n"
     "                        folder the clock searches, and which one it would use\n"
     "  --play FILE           play a WAV file as the alarm would, or say why it cannot\n"
     "                        be played\n"
     "  --stop-alarm          stop the ringing or repeating alarm of the running clock\n"
     "  --snooze              snooze the ringing alarm of the running clock\n"
     "  -h, --help            show this help, then exit\n"
     "  --version             show the version, then exit\n"
     "\n"
     "--speak reads the settings from $XDG_CONFIG_HOME/hourherald/Horavox.ini\n"
     "(by default ~/.config/hourherald/Horavox.ini), as the clock does. Without\n"
     "that file the language is the locale's (LC_ALL, LC_MESSAGES, LANG).\n"
     "\n"
     "Exit status: 0 on success, 1 on failure (for --stop-alarm: no clock is running),\n"
     "2 for a wrong command line.\n"},
    {IDS_TRY_HELP, "Try '%s --help' for more information.\n"},
    {IDS_TAKES_NO_VALUE, "option '%s' takes no value"},
    {IDS_CHECK_VOICES_NEEDS_FOLDER, "option '--check-voices=' needs a folder"},
    {IDS_VOICES_NEEDS_DIR, "option '--voices' needs a DIR"},
    {IDS_VOICES_TWICE, "option '--voices' is given twice"},
    {IDS_PLAY_NEEDS_FILE, "option '--play' needs a FILE"},
    {IDS_UNKNOWN_OPTION, "unknown option '%s'"},
    {IDS_UNEXPECTED_ARGUMENT, "unexpected argument '%s'"},
    {IDS_ONE_ACTION, "choose one of --speak, --check-voices, --play, --stop-alarm and --snooze"},
    {IDS_DRY_RUN_WITH_SPEAK, "--dry-run goes with --speak"},
    {IDS_VOICES_WITH, "--voices goes with the clock, --speak and --check-voices"},
    {IDS_FOLDER_ONCE, "give the folder to --check-voices or to --voices, not to both"},
    {IDS_NO_ACTION, "no action given"},
    {IDS_NO_CLOCK_NO_ALARM, "no clock is running, so there is no alarm to stop"},
    {IDS_CLOCK_UNREACHABLE, "the running clock cannot be reached"},
    {IDS_RUNNING_UNREACHABLE, "a clock is running but cannot be reached: %s"},
    {IDS_RUNNING_SILENT, "a clock is running but did not answer within %d s"},
    {IDS_ALREADY_UNREACHABLE, "a clock is running already but cannot be reached: %s"},
    {IDS_ALREADY_SILENT, "a clock is running already but did not answer within %d s"},
    {IDS_ONLY_THE_CLOCK, "this program runs only the clock; the options are hourherald's"},
    {IDS_ONLY_THE_OPTIONS, "this program runs only the options; the clock is hourherald's"},
    {IDS_LANGUAGE_COMPLETE, "%s (%s): complete"},
    {IDS_LANGUAGE_INCOMPLETE, "%s (%s): incomplete, %d of its files missing:"},
    {IDS_LANGUAGE_NAMES + 0, "German"},
    {IDS_LANGUAGE_NAMES + 1, "English"},
    {IDS_LANGUAGE_NAMES + 2, "French"},
    {IDS_LANGUAGE_NAMES + 3, "Swedish"},
    {IDS_LANGUAGE_NAMES + 4, "Japanese"},
    {IDS_NO_CLOCK_NO_SNOOZE, "no clock is running, so there is no alarm to snooze"},
    {IDS_NOTHING_TO_SNOOZE, "no alarm of the running clock rings now, so there is nothing to snooze"},
    {IDS_MENU_SNOOZE, "S&nooze"},
    {IDS_MENU_ALARMS, "A&larms..."},
    {IDS_ALARMS_LINE, "Alarm %d, %s: %s, %s, %s"},
    {IDS_ALARMS_NOT_SET, "Alarm %d: not set"},
    {IDS_ALARMS_ON, "on"},
    {IDS_ALARMS_OFF, "off"},
    {IDS_ALARMS_DAYS, "Mon,Tue,Wed,Thu,Fri,Sat,Sun,"},
    {IDS_ALARMS_EVERY_DAY, "every day"},
    {IDS_ALARMS_NO_DAY, "no day"},
    {IDS_ALARMS_NO_FILE, "no file"},
    {IDS_ALARMS_TRY, "T&ry"},
    {IDS_ALARMS_STOP, "Sto&p"},
    {IDS_NO_WINDOW, "the clock cannot show its window: %s"},
    {IDS_NO_WINDOW_HINT, "\"hourherald --speak\" says the time without a window"},
    {IDS_NO_LOCK_FOLDER, "no private folder for the clock's lock; a second clock is not prevented"},
    {IDS_NO_LOCK, "%s: %s; a second clock is not prevented"},
    {IDS_LATER_START_UNREACHABLE, "a later start cannot reach this clock: %s"},
    {IDS_LATER_START_ELSEWHERE, "%s; a later start reaches this clock through %s instead"},
};
// The number of entries, not the highest id: the ids have gaps (23 is followed by 25) and run up
// to 375, far beyond the number of rows. Nor are the rows sorted, as 205 and 206 stand after 337.
// An id therefore cannot serve as an index, and a search has to compare the id of each row and
// stop at this count, because no closing row marks the end. The value is fixed at compile time, so
// it is already in place when kProgramResources in resources/dialogs.cpp reads it at start-up.
const int kStringTableCount = static_cast<int>(sizeof kStringTable / sizeof kStringTable[0]);
