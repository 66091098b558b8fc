// The rows of the settings table: every key of the settings file, its field, default,
// accepted values and dialog control.
#include "settings/settings_table.h"

#include <string_view>

#include "resources/resources.h"
#include "settings/settings_file.h"
#include "speech/languages.h"

namespace {

// A time as a person writes it, rewritten as hh:mm; any other text is refused.
int NormalizedTime(char* text, int) { return NormalizeTime(text); }

// Seven characters 0 or 1, Monday first; anything else is refused.
int AlarmDays(char* text, int) {
  // A text shorter than seven characters ends the loop at its NUL, which is neither '0' nor '1',
  // so nothing past the terminator is read: "11111" is refused at i = 5.
  for (int i = 0; i < 7; ++i)
    if (text[i] != '0' && text[i] != '1') return 0;
  // Reached only after seven digits have passed, so index 7 holds either the terminator or an
  // eighth character, and the latter makes the text too long to accept.
  return text[7] == '\0' ? 1 : 0;
}

// The fields of the alarms after the first: instance i is [Alarm<i+1>].
constexpr SettingField kMoreAlarmEnabled = {[](Settings& s, int i) { return &s.MoreAlarms[i - 1].Enabled; }, nullptr,
                                            0};
// Instance 1 is [Alarm2] and lives in MoreAlarms[0], hence i - 1. Instance 0 would index before
// the array, so a row that uses these accessors must set firstInstance to 1.
constexpr SettingField kMoreAlarmTime = {nullptr, [](Settings& s, int i) -> char* { return s.MoreAlarms[i - 1].Time; },
                                         kAlarmTimeSize};
// The rows of this field give no fileSize, so this size is also the limit for reading the name
// from the file. ReadRow tries the converted spelling of a name only for sizes up to kTextSize,
// which this one just meets.
constexpr SettingField kMoreAlarmWave = {nullptr, [](Settings& s, int i) -> char* { return s.MoreAlarms[i - 1].Wave; },
                                         kTextSize};
// As with the wave name, this size limits the read, since the Alarm_Days row has no fileSize of
// its own.
constexpr SettingField kMoreAlarmDays = {nullptr, [](Settings& s, int i) -> char* { return s.MoreAlarms[i - 1].Days; },
                                         kAlarmDaysSize};

// The order in which the Options dialog enables and reads its language buttons.
constexpr SettingButton kLanguageButtons[] = {
    {IDC_ENGLISH, kEnglish}, {IDC_GERMAN, kGerman},   {IDC_JAPANESE, kJapanese},
    {IDC_FRENCH, kFrench},   {IDC_SWEDISH, kSwedish},
};

using enum SettingsPage;
using enum SettingControl;

// Position matters as well as content: ForEachSetting groups neighbouring rows into blocks, so a
// row of another section placed among the [Alarm2] rows would split them into two passes over the
// instances. A row that names no page is kFileOnly and is skipped by SavePage, yet SaveAlarms
// still writes Alarm_Days because it selects by section name. A number row without low and high
// accepts 0 and 1 only.
constexpr SettingRow kSettingRows[] = {
    {.section = "General",
     .key = "Twelve-Hour-Display",
     .field = FieldOf<&Settings::TwelveHourDisplay>(),
     .page = kOptions,
     .control = kCheckBox,
     .controlId = IDC_12HOUR,
     .inverseControlId = IDC_24HOUR},
    {.section = "General",
     .key = "Interval",
     .field = FieldOf<&Settings::Interval>(),
     .defaultNumber = 1,
     .high = 60,
     .page = kOptions,
     .control = kNumberBox,
     .controlId = IDC_INTERVAL},
    {.section = "General",
     .key = "Language",
     .field = FieldOf<&Settings::Language>(),
     .defaultNumber = kGerman,
     .high = kLanguageCount - 1,
     .page = kOptions,
     .control = kButtons,
     .buttons = kLanguageButtons},

    {.section = "Alarm",
     .key = "Alarm_Enabled",
     .field = FieldOf<&Settings::AlarmEnabled>(),
     .page = kOptions,
     .control = kCheckBox,
     .controlId = IDC_ALARM_ENABLED},
    {.section = "Alarm",
     .key = "Alarm_Wave",
     .field = FieldOf<&Settings::AlarmWave>(),
     .form = SettingText::kFileName,
     .page = kOptions,
     .control = kTextBox,
     .controlId = IDC_ALARM_WAVE},
    {.section = "Alarm",
     .key = "Alarm_Time",
     .field = FieldOf<&Settings::AlarmTime>(),
     .defaultText = "12:00",
     .fileSize = kAlarmTimeFileSize,
     .check = NormalizedTime,
     .page = kOptions,
     .control = kTimeBox,
     .controlId = IDC_ALARM_TIME},
    // Edited by the Alarms dialog (SaveAlarms); the Options dialog leaves the days as they are.
    {.section = "Alarm",
     .key = "Alarm_Days",
     .field = FieldOf<&Settings::AlarmDays>(),
     .defaultText = "1111111",
     .check = AlarmDays},

    {.section = "Miscellaneous",
     .key = "NoItIs",
     .field = FieldOf<&Settings::NoItIs>(),
     .page = kOptions,
     .control = kCheckBox,
     .controlId = IDC_NO_IT_IS},
    {.section = "Miscellaneous",
     .key = "NoTimeAtStartUp",
     .field = FieldOf<&Settings::NoTimeAtStartUp>(),
     .page = kOptions,
     .control = kCheckBox,
     .controlId = IDC_NO_STARTUP},
    {.section = "Miscellaneous",
     .key = "NoMessageOnError",
     .field = FieldOf<&Settings::NoMessageOnError>(),
     .defaultNumber = 1,
     .page = kOptions,
     .control = kCheckBox,
     .controlId = IDC_NO_MESSAGE},
    {.section = "Miscellaneous",
     .key = "ShowCurrentDate",
     .field = FieldOf<&Settings::ShowCurrentDate>(),
     .page = kOptions,
     .control = kCheckBox,
     .controlId = IDC_SHOW_DATE},
    // No control in any dialog and never written: the file keeps what its user wrote.
    {.section = "Miscellaneous", .key = "NoNaturalPhrasing", .field = FieldOf<&Settings::NoNaturalPhrasing>()},

    {.section = "Extras",
     .key = "Quiet_Hours_Enabled",
     .field = FieldOf<&Settings::QuietHoursEnabled>(),
     .page = kExtras,
     .control = kCheckBox,
     .controlId = IDC_QUIET_ENABLED},
    {.section = "Extras",
     .key = "Quiet_From",
     .field = FieldOf<&Settings::QuietFrom>(),
     .defaultText = "22:00",
     .fileSize = kAlarmTimeFileSize,
     .check = NormalizedTime,
     .page = kExtras,
     .control = kTimeBox,
     .controlId = IDC_QUIET_FROM},
    {.section = "Extras",
     .key = "Quiet_Until",
     .field = FieldOf<&Settings::QuietUntil>(),
     .defaultText = "07:00",
     .fileSize = kAlarmTimeFileSize,
     .check = NormalizedTime,
     .page = kExtras,
     .control = kTimeBox,
     .controlId = IDC_QUIET_UNTIL},
    {.section = "Extras",
     .key = "Speech_Volume",
     .field = FieldOf<&Settings::SpeechVolume>(),
     .defaultNumber = kFullVolume,
     .high = kFullVolume,
     .page = kExtras,
     .control = kNumberBox,
     .controlId = IDC_SPEECH_VOLUME},
    {.section = "Extras",
     .key = "Alarm_Volume",
     .field = FieldOf<&Settings::AlarmVolume>(),
     .defaultNumber = kFullVolume,
     .high = kFullVolume,
     .page = kExtras,
     .control = kNumberBox,
     .controlId = IDC_ALARM_VOLUME},
    {.section = "Extras",
     .key = "Silent_During_Calls",
     .field = FieldOf<&Settings::SilentDuringCalls>(),
     .defaultNumber = 1,
     .page = kExtras,
     .control = kCheckBox,
     .controlId = IDC_SILENT_CALLS},
    {.section = "Extras",
     .key = "Alarm_Repeat",
     .field = FieldOf<&Settings::AlarmRepeat>(),
     .high = kMaxAlarmRepeat,
     .page = kExtras,
     .control = kNumberBox,
     .controlId = IDC_ALARM_REPEAT},
    {.section = "Extras",
     .key = "Speak_After_Alarm",
     .field = FieldOf<&Settings::SpeakAfterAlarm>(),
     .page = kExtras,
     .control = kCheckBox,
     .controlId = IDC_SPEAK_AFTER_ALARM},
    // Set in the file.
    {.section = "Extras",
     .key = "Snooze_Minutes",
     .field = FieldOf<&Settings::SnoozeMinutes>(),
     .defaultNumber = 9,
     .high = kMaxSnooze},

    // [Alarm2] .. [Alarm9], the same keys as [Alarm]: edited by the Alarms dialog (SaveAlarms).
    {.section = "Alarm",
     .key = "Alarm_Enabled",
     .field = kMoreAlarmEnabled,
     .instances = kAlarmCount,
     .firstInstance = 1},
    {.section = "Alarm",
     .key = "Alarm_Wave",
     .field = kMoreAlarmWave,
     .form = SettingText::kFileName,
     .instances = kAlarmCount,
     .firstInstance = 1},
    {.section = "Alarm",
     .key = "Alarm_Time",
     .field = kMoreAlarmTime,
     .defaultText = "12:00",
     .fileSize = kAlarmTimeFileSize,
     .check = NormalizedTime,
     .instances = kAlarmCount,
     .firstInstance = 1},
    {.section = "Alarm",
     .key = "Alarm_Days",
     .field = kMoreAlarmDays,
     .defaultText = "1111111",
     .check = AlarmDays,
     .instances = kAlarmCount,
     .firstInstance = 1},
};

}  // namespace

// The span views a constant array with static storage, so row pointers and references taken from
// it stay valid for the whole run.
std::span<const SettingRow> SettingRows() { return kSettingRows; }

// Only controlId is searched. A partner button such as IDC_24HOUR, or a language button from a
// row's buttons list, therefore yields null.
const SettingRow* FindSettingByControl(SettingsPage page, int id) {
  // Zero is the controlId of rows without a single control of their own. Without this test, id 0
  // on the kOptions page would find the Language row.
  if (id == 0) return nullptr;
  // The first match wins, so a control id may appear in only one row of a page.
  for (const SettingRow& row : kSettingRows)
    if (row.page == page && row.controlId == id) return &row;
  return nullptr;
}

// Key and page play no part, so Alarm_Days stays in one block with the other [Alarm] rows although
// its page differs.
bool SameSettingBlock(const SettingRow& a, const SettingRow& b) {
  // ForEachSetting takes the instance range from the first row of a block, so both counts must
  // agree for every row in it. The string_view makes the section comparison go by characters;
  // comparing the two pointers would depend on whether equal literals share an address.
  return a.instances == b.instances && a.firstInstance == b.firstInstance && std::string_view(a.section) == b.section;
}

// Loading and saving both get their section names here, so a change to the numbering would leave
// the values already in a user's file unread.
void SettingSectionName(const SettingRow& row, int instance, char* name, int size) {
  // For section "Alarm", instance 0 gives "Alarm", instance 1 gives "Alarm2" and instance 8 gives
  // "Alarm9"; no section is ever numbered 1.
  if (instance == 0) CopyText(name, static_cast<size_t>(size), row.section);
  else FormatText(name, static_cast<size_t>(size), "%s%d", row.section, instance + 1);
}

// Used on loading, where a number out of range is replaced by the default and not by the nearest
// bound: an Interval of 75 in the file becomes 1, while ClampedNumber would make it 60. Both
// bounds are themselves accepted.
int16_t AcceptedNumber(const SettingRow& row, int16_t value) {
  return (value >= row.low && value <= row.high) ? value : row.defaultNumber;
}

// Takes a long so that the comparison happens before narrowing: 70000 for Interval gives 60,
// whereas cast to 16 bits first it would be 4464 and look like a different number.
int16_t ClampedNumber(const SettingRow& row, long value) {
  // The cast cannot lose anything, because the chosen value lies between two int16_t bounds. For
  // Interval, -1 becomes 0 and 61 becomes 60.
  return static_cast<int16_t>(value < row.low ? row.low : value > row.high ? row.high : value);
}
