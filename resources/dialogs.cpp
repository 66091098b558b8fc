// The dialog templates "OPTIONS", "EXTRAS", "ALARMS", "ABOUTBOX" and "AUTHOR", control by control in tab order.
#include "resources/resources.h"
#include "state/program_state.h"

namespace {

// Lays out the program's modal dialogs as constant data and gathers them, with the images and the
// string table, into the one record kProgramResources. Each control array stays private to this
// source and goes out through a row of kDialogTemplates, which pairs it with its length. Icon
// controls carry a name as their text, and that name has its row in kImages. Positions and sizes
// of dialogs and controls are in dialog units, image sizes are not. A control id need be unique
// only within its dialog: 2 is "Select..." in Options but Cancel in More options and Alarms.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Options. Texts are UTF-8.
const ControlTemplate kOptionsControls[] = {
    {"BUTTON", "&Language", -1, kChild | BS_GROUPBOX, 3, 3, 165, 66},
    {"BUTTON", "&English", IDC_ENGLISH, kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_DISABLED, 8, 14, 75,
     10},
    {"BUTTON", "&French (Fran\u00E7ais)", IDC_FRENCH, kChild | BS_AUTORADIOBUTTON | WS_DISABLED, 8, 24, 76, 10},
    {"BUTTON", "&German (Deutsch)", IDC_GERMAN, kChild | BS_AUTORADIOBUTTON | WS_DISABLED, 8, 34, 76, 10},
    {"BUTTON", "&Japanese (Nihongo)", IDC_JAPANESE, kChild | BS_AUTORADIOBUTTON | WS_DISABLED, 8, 44, 78, 10},
    {"BUTTON", "&Swedish (Svenska)", IDC_SWEDISH, kChild | BS_AUTORADIOBUTTON | WS_DISABLED, 8, 54, 77, 10},
    {"BUTTON", "", -1, kChild | BS_GROUPBOX, 90, 9, 75, 53},
    {"STATIC", "Disabled languages are not available because their specific WAV-files are missing!", IDC_LANG_NOTE,
     kChild | SS_CENTER | WS_GROUP, 92, 16, 70, 44},
    {"BUTTON", "&Alarm", -1, kChild | BS_GROUPBOX, 3, 72, 165, 60},
    {"BUTTON", "Alarm &clock enabled", IDC_ALARM_ENABLED, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 8, 85, 82, 10},
    {"STATIC", "&Time", IDC_TIME_LABEL, kChild | SS_LEFT | WS_GROUP | WS_DISABLED, 107, 85, 21, 8},
    {"EDIT", "", IDC_ALARM_TIME, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | WS_DISABLED, 132, 83, 28, 12},
    {"STATIC", "WA&V-file", IDC_WAVE_LABEL, kChild | SS_LEFT | WS_GROUP | WS_DISABLED, 8, 100, 38, 8},
    {"EDIT", "", IDC_ALARM_WAVE, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | WS_DISABLED, 8, 112, 102, 12},
    {"BUTTON", "Select...", IDC_SELECT, kChild | BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 113, 110, 50, 14},
    {"BUTTON", "St&yle", -1, kChild | BS_GROUPBOX, 173, 3, 80, 39},
    {"BUTTON", "1&2-hour display", IDC_12HOUR, kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 179, 15, 66, 10},
    {"BUTTON", "2&4-hour display", IDC_24HOUR, kChild | BS_AUTORADIOBUTTON, 179, 26, 66, 10},
    {"BUTTON", "&Intervals", -1, kChild | BS_GROUPBOX, 258, 3, 80, 39},
    {"EDIT", "", IDC_INTERVAL, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 265, 18, 23, 12},
    {"BUTTON", "-", IDC_MINUS, kChild | BS_PUSHBUTTON | WS_TABSTOP, 288, 18, 11, 12},
    {"BUTTON", "+", IDC_PLUS, kChild | BS_PUSHBUTTON | WS_TABSTOP, 298, 18, 11, 12},
    {"STATIC", "min.", -1, kChild | SS_LEFT | WS_GROUP, 315, 19, 18, 7},
    {"BUTTON", "&Miscellaneous", -1, kChild | BS_GROUPBOX, 173, 44, 165, 59},
    {"BUTTON", "Display current &date", IDC_SHOW_DATE, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 179, 57, 103, 10},
    {"BUTTON", "Don't say \"&it is\", \"il est\" etc.", IDC_NO_IT_IS, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 179, 68,
     106, 10},
    {"BUTTON", "No time check at start &up", IDC_NO_STARTUP, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 179, 79, 105, 10},
    {"BUTTON", "No &message on WAV error", IDC_NO_MESSAGE, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 179, 90, 106, 10},
    {"BUTTON", "OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 274, 110, 61, 14},
};

// More options: the section "Extras". Each edit box follows the label that names it
// and gives it its mnemonic.
const ControlTemplate kExtrasControls[] = {
    {"BUTTON", "No time announced in &quiet hours", IDC_QUIET_ENABLED, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 8, 6, 170,
     10},
    {"STATIC", "&From", IDC_QUIET_FROM_LABEL, kChild | SS_LEFT | WS_GROUP, 20, 22, 24, 8},
    {"EDIT", "", IDC_QUIET_FROM, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 46, 20, 30, 12},
    {"STATIC", "&Until", IDC_QUIET_UNTIL_LABEL, kChild | SS_LEFT | WS_GROUP, 90, 22, 24, 8},
    {"EDIT", "", IDC_QUIET_UNTIL, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 116, 20, 30, 12},
    {"STATIC", "&Speech volume (0 to 100)", -1, kChild | SS_LEFT | WS_GROUP, 8, 42, 130, 8},
    {"EDIT", "", IDC_SPEECH_VOLUME, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 150, 40, 30, 12},
    {"STATIC", "Alar&m volume (0 to 100)", -1, kChild | SS_LEFT | WS_GROUP, 8, 58, 130, 8},
    {"EDIT", "", IDC_ALARM_VOLUME, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 150, 56, 30, 12},
    {"BUTTON", "Silent during &phone calls", IDC_SILENT_CALLS, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 8, 74, 170, 10},
    {"STATIC", "&Repeat the alarm every n minutes (0: once)", -1, kChild | SS_LEFT | WS_GROUP, 8, 92, 140, 8},
    {"EDIT", "", IDC_ALARM_REPEAT, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 150, 90, 30, 12},
    {"BUTTON", "Speak the &time after the alarm", IDC_SPEAK_AFTER_ALARM, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 8, 106,
     170, 10},
    {"BUTTON", "&OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 74, 124, 52, 14},
    {"BUTTON", "&Cancel", IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, 132, 124, 52, 14},
};

// The Alarms dialog: a summary of all nine alarms, then the one chosen by the number
// box, edited in place. Each box follows the label that names it.
const ControlTemplate kAlarmsControls[] = {
    {"STATIC", "All alarms", -1, kChild | SS_LEFT | WS_GROUP, 6, 4, 120, 8},
    {"STATIC", "", IDC_ALARMS_LIST, kChild | SS_LEFT | WS_GROUP, 6, 14, 240, 76},
    {"STATIC", "A&larm", -1, kChild | SS_LEFT | WS_GROUP, 6, 96, 28, 8},
    {"EDIT", "", IDC_ALARMS_NUMBER, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 36, 94, 16, 12},
    {"BUTTON", "-", IDC_ALARMS_MINUS, kChild | BS_PUSHBUTTON | WS_TABSTOP, 52, 94, 11, 12},
    {"BUTTON", "+", IDC_ALARMS_PLUS, kChild | BS_PUSHBUTTON | WS_TABSTOP, 63, 94, 11, 12},
    {"BUTTON", "Switched o&n", IDC_ALARMS_ON, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 84, 95, 90, 10},
    {"STATIC", "&Time", -1, kChild | SS_LEFT | WS_GROUP, 6, 112, 28, 8},
    {"EDIT", "", IDC_ALARMS_TIME, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 36, 110, 30, 12},
    {"BUTTON", "&Monday", IDC_ALARMS_DAY + 0, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 6, 126, 58, 10},
    {"BUTTON", "T&uesday", IDC_ALARMS_DAY + 1, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 66, 126, 58, 10},
    {"BUTTON", "&Wednesday", IDC_ALARMS_DAY + 2, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 126, 126, 58, 10},
    {"BUTTON", "T&hursday", IDC_ALARMS_DAY + 3, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 186, 126, 58, 10},
    {"BUTTON", "&Friday", IDC_ALARMS_DAY + 4, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 6, 138, 58, 10},
    {"BUTTON", "S&aturday", IDC_ALARMS_DAY + 5, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 66, 138, 58, 10},
    {"BUTTON", "Sunda&y", IDC_ALARMS_DAY + 6, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 126, 138, 58, 10},
    {"STATIC", "WA&V-file", -1, kChild | SS_LEFT | WS_GROUP, 6, 156, 36, 8},
    {"EDIT", "", IDC_ALARMS_WAVE, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 44, 154, 110, 12},
    {"BUTTON", "&Select...", IDC_ALARMS_SELECT, kChild | BS_PUSHBUTTON | WS_TABSTOP, 158, 153, 44, 14},
    {"BUTTON", "T&ry", IDC_ALARMS_TRY, kChild | BS_PUSHBUTTON | WS_TABSTOP, 204, 153, 42, 14},
    {"BUTTON", "A&dd", IDC_ALARMS_ADD, kChild | BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 6, 174, 50, 14},
    {"BUTTON", "R&emove", IDC_ALARMS_REMOVE, kChild | BS_PUSHBUTTON | WS_TABSTOP, 60, 174, 50, 14},
    {"BUTTON", "&OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 142, 174, 50, 14},
    {"BUTTON", "&Cancel", IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, 196, 174, 50, 14},
};

// The feedback text of the About box, shown beside the five flags.
const ControlTemplate kAboutControls[] = {
    {"BUTTON", "", -1, kChild | BS_GROUPBOX, 4, 0, 187, 50},
    {"STATIC", "CHIMER", -1, kChild | SS_ICON, 8, 8, 18, 20},
    {"STATIC", "", IDC_TITLE_TEXT, kChild | SS_CENTER, 32, 8, 153, 40},
    {"BUTTON", "", -1, kChild | BS_GROUPBOX, 4, 48, 187, 73},
    {"STATIC", "GERMANY", -1, kChild | SS_ICON, 8, 56, 18, 20},
    {"STATIC", "UK", -1, kChild | SS_ICON, 26, 67, 18, 20},
    {"STATIC", "SWEDEN", -1, kChild | SS_ICON, 8, 75, 18, 20},
    {"STATIC", "FRANCE", -1, kChild | SS_ICON, 26, 86, 18, 20},
    {"STATIC", "JAPAN", -1, kChild | SS_ICON, 8, 95, 18, 20},
    {"STATIC",
     "How do the voices sound to you? Which language should HourHerald speak next? "
     "Tell us on our issue tracker: every word of feedback helps the clock speak better.",
     -1, kChild | SS_CENTER | WS_GROUP, 50, 54, 135, 64},
    {"BUTTON", "", -1, kChild | BS_GROUPBOX, 4, 119, 187, 55},
    {"STATIC", "STUDIO_LOGO", -1, kChild | SS_ICON, 8, 127, 18, 20},
    {"STATIC", "", IDC_ADDRESS, kChild | SS_LEFT | WS_GROUP, 33, 127, 152, 44},
    {"BUTTON", "I love this program!", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 54, 178, 86, 15},
};

// The order here is the creation and tab order, not the order on the screen: OK comes first
// although it sits at y 34, below the text at y 5. It is also the one control here with
// WS_TABSTOP. The text starts empty and has an id by which it can be found, while the icons have
// -1 because their text already names the image. Text and button share a centre in the box 139
// units wide: 30 + 78 / 2 = 69 and 41 + 56 / 2 = 69. Change the width and both need moving.
const ControlTemplate kAuthorControls[] = {
    {"BUTTON", "OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 41, 34, 56, 14},
    {"STATIC", "", IDC_AUTHOR_TEXT, kChild | SS_CENTER | WS_GROUP, 30, 5, 78, 24},
    {"STATIC", "ORRIN", -1, kChild | SS_ICON, 3, 3, 18, 20},
    {"STATIC", "TAVIA", -1, kChild | SS_ICON, 117, 3, 18, 20},
};

// Takes the array by reference, so the compiler deduces N from its type and the count follows when
// a control is added or removed. For kAuthorControls, with its four rows, it gives 4. A plain
// pointer does not match the parameter and fails to compile, where a sizeof division would quietly
// give a wrong number. It accepts ControlTemplate arrays alone, which is why the template and
// image tables below work out their lengths by sizeof.
template <size_t N>
constexpr int CountOf(const ControlTemplate (&)[N]) {
  // N is a size_t and the counts are kept as int, so the cast states the conversion openly. The
  // longest array here, Options, has 29 controls, far within the range of int.
  return static_cast<int>(N);
}

}  // namespace

// A row gives name, title, style, position, size, font and point size, then the controls and their
// count. The last two must name the same array: with the count of a longer one, a reader would run
// past the end. The size has to hold the outermost control. In ALARMS, Cancel ends at 196 + 50 =
// 246 of 252 across and at 174 + 14 = 188 of 194 down, which leaves 6 units on both sides. AUTHOR
// has an empty title and so goes without WS_CAPTION.
const DialogTemplate kDialogTemplates[] = {
    {"OPTIONS", "Options", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 30, 30, 341, 135,
     "MS Sans Serif", 8, kOptionsControls, CountOf(kOptionsControls)},
    {"EXTRAS", "More options", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 30, 30, 190, 144,
     "MS Sans Serif", 8, kExtrasControls, CountOf(kExtrasControls)},
    {"ALARMS", "Alarms", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 30, 30, 252, 194,
     "MS Sans Serif", 8, kAlarmsControls, CountOf(kAlarmsControls)},
    {"ABOUTBOX", "About HourHerald", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_LOCALEDIT, 30, 30, 195,
     197, "Helv", 8, kAboutControls, CountOf(kAboutControls)},
    {"AUTHOR", "", WS_POPUP | WS_VISIBLE | DS_MODALFRAME, 30, 30, 139, 51, "MS Sans Serif", 8, kAuthorControls,
     CountOf(kAuthorControls)},
};
// The bytes of the whole table divided by those of one row, here 5. This has to stand where the
// rows are: the header declares the array without a bound, and sizeof does not compile on such a
// type. Users of the header therefore need this count to know where the table ends, as no closing
// row marks it.
const int kDialogTemplateCount = static_cast<int>(sizeof kDialogTemplates / sizeof kDialogTemplates[0]);

// The first nine names are those the SS_ICON controls of ABOUTBOX and AUTHOR carry as their text,
// so renaming an image means changing both places, and no compiler check ties them together.
// ORRIN_AND_TAVIA is named by no control above; it is also the one image that is not square, 190
// by 111, and the one whose last field is true. The 32 by 32 of an icon and the 18 by 20 of its
// control differ because the control is measured in dialog units.
const ImageResource kImages[] = {
    {"CHIMER", ":/icons/chimer.svg", 32, 32, false},
    {"STUDIO_LOGO", ":/icons/studio_logo.svg", 32, 32, false},
    {"GERMANY", ":/icons/germany.svg", 32, 32, false},
    {"UK", ":/icons/uk.svg", 32, 32, false},
    {"SWEDEN", ":/icons/sweden.svg", 32, 32, false},
    {"FRANCE", ":/icons/france.svg", 32, 32, false},
    {"JAPAN", ":/icons/japan.svg", 32, 32, false},
    {"ORRIN", ":/icons/orrin.svg", 32, 32, false},
    {"TAVIA", ":/icons/tavia.svg", 32, 32, false},
    {"ORRIN_AND_TAVIA", ":/icons/orrin_and_tavia.svg", 190, 111, true},
};
// Worked out like the template count, here 10. A new row in kImages is counted without a change to
// this line.
const int kImageCount = static_cast<int>(sizeof kImages / sizeof kImages[0]);

// The values are matched to the record's fields by position. Each table is followed by its own
// count, and since the counts are all int, two of them swapped would still compile.
// kStringTableCount is defined in resources/strings.cpp, so its value is not known while this
// source is compiled. The same care goes for the message ids at the end: IDS_NO_LOCK has two "%s"
// and IDS_NO_WINDOW_HINT has none, so an exchange would leave a text with the wrong number of
// arguments.
const ProgramResources kProgramResources = {
    "HourHerald",
    kStringTable,
    kStringTableCount,
    kDialogTemplates,
    kDialogTemplateCount,
    kImages,
    kImageCount,
    // The speak button; while the alarm repeats it reads "Stop alarm", and the system
    // menu's "Stop alarm" at its top does the same.
    {IDC_SPEAK, "What's the time?", IDM_STOP_ALARM},
    {"hourherald", IDS_NO_WINDOW, IDS_NO_WINDOW_HINT, IDS_NO_LOCK_FOLDER, IDS_NO_LOCK, IDS_LATER_START_UNREACHABLE,
     IDS_LATER_START_ELSEWHERE},
};
