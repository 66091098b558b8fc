// The one table of the persisted settings: a row per key, read by the load, the saves
// and both settings dialogs.
//
// A row says where a setting lives in the file (section and key), which field of
// `Settings` holds it, its default (also the fallback for an unusable value), what is
// accepted on reading, and which dialog control edits it. Adding a setting is adding a
// row to kSettingRows (settings_table.cpp): the file, the save of its page and its
// dialog then follow without further code. The rows are in the order the file is read
// and written; a save writes the rows of its page in that order, so a new file's
// sections and keys come out in that order too.
//
// A row may stand for several sections of the same keys ([Alarm], [Alarm2], ...):
// `instances` above 1 repeats it, and its field accessors take the instance. Instance 0
// is the section named in the row, instance i (i >= 1) the name followed by i + 1; a
// row may begin at `firstInstance` when the first section has rows of its own.
// Consecutive rows of one section and one instance count form a block; the file is
// handled block by block, each instance of a block with all its rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "state/program_state.h"

// Which save writes a row, and which dialog shows it.
enum class SettingsPage : uint8_t {
  kOptions,   // the Options dialog; written by SaveSettings
  kExtras,    // the More options dialog; written by SaveExtras
  kFileOnly,  // set in the file by hand only: read, never written
};

// How a dialog shows a row's value.
enum class SettingControl : uint8_t {
  kNone,
  kCheckBox,   // a flag: checked when 1
  kNumberBox,  // a number as "%d"; what is typed is clamped to the row's range
  kTimeBox,    // a time text, read as typed times are (TakeTimeBox) on leaving and on OK
  kTextBox,    // a text taken as typed
  kButtons,    // radio buttons that the dialog fills itself; OK takes the checked one
};

// How a text row's value is read from the file.
enum class SettingText : uint8_t {
  kText,      // UTF-8; a value that is no UTF-8 is an earlier version's Windows-1252
  kFileName,  // bytes as stored when that file exists, else as kText would read them
};

// Checks a text value (read from the file or taken from a box) and may rewrite it in
// place within `size` bytes. Returns 1 when it is usable, 0 when the row's default
// replaces it.
using TextCheck = int (*)(char* text, int size);

// Where a row's value is: one of the two accessors is set. `instance` is 0 for a
// section that is not repeated.
struct SettingField {
  int16_t* (*number)(Settings& settings, int instance);  // integer and flag rows
  char* (*text)(Settings& settings, int instance);       // text rows
  int size;                                              // text rows: the buffer's size, NUL included
};

// The accessor of a plain field of `Settings`: FieldOf<&Settings::Interval>().
template <auto Member>
constexpr SettingField FieldOf() {
  using Type = std::remove_reference_t<decltype(std::declval<Settings&>().*Member)>;
  if constexpr (std::is_same_v<Type, int16_t>) {
    return {[](Settings& s, int) { return &(s.*Member); }, nullptr, 0};
  } else {
    static_assert(std::is_array_v<Type>, "a text field is a char buffer");
    return {nullptr, [](Settings& s, int) -> char* { return s.*Member; }, static_cast<int>(std::extent_v<Type>)};
  }
}

// A radio button of a kButtons row: checked when the value is `value`.
struct SettingButton {
  int id;
  int16_t value;
};

struct SettingRow {
  const char* section;
  const char* key;
  SettingField field;
  // Integer rows: the default for a missing key and the fallback outside low..high.
  int16_t defaultNumber = 0;
  int16_t low = 0;
  int16_t high = 1;  // a flag unless said otherwise
  // Text rows: the default for a missing key and the fallback the check refuses; the
  // bytes read from the file (NUL included; 0: the whole field); the check, if any.
  const char* defaultText = "";
  int fileSize = 0;
  TextCheck check = nullptr;
  SettingText form = SettingText::kText;

  SettingsPage page = SettingsPage::kFileOnly;
  SettingControl control = SettingControl::kNone;
  int controlId = 0;         // the control of a check box or a box
  int inverseControlId = 0;  // a check box's partner radio button, checked when the flag is 0; never read
  std::span<const SettingButton> buttons = {};  // kButtons: in the order OK reads them
  int16_t instances = 1;                        // sections of these keys; see the file comment
  int16_t firstInstance = 0;                    // the first of them that the row stands for
};

// Every row, in the file's order.
std::span<const SettingRow> SettingRows();
// The row shown by control `id` of `page`'s dialog, or null.
const SettingRow* FindSettingByControl(SettingsPage page, int id);
// True when `b` continues the block of `a`: the same section, repeated as often.
bool SameSettingBlock(const SettingRow& a, const SettingRow& b);
// The name of `row`'s section for `instance` into `name` (`size` bytes).
void SettingSectionName(const SettingRow& row, int instance, char* name, int size);

// A row's value in `settings` for `instance`.
inline bool IsTextSetting(const SettingRow& row) { return row.field.text != nullptr; }
inline int16_t& NumberOf(const SettingRow& row, Settings& settings, int instance = 0) {
  return *row.field.number(settings, instance);
}
inline char* TextOf(const SettingRow& row, Settings& settings, int instance = 0) {
  return row.field.text(settings, instance);
}
// `value` within the row's range, or the row's default.
int16_t AcceptedNumber(const SettingRow& row, int16_t value);
// A number typed into the row's box, clamped to its range.
int16_t ClampedNumber(const SettingRow& row, long value);

// Calls visit(row, instance) for every row and each of its instances, block by block
// (see the file comment), in the file's order.
template <class Visit>
void ForEachSetting(Visit&& visit) {
  const std::span<const SettingRow> rows = SettingRows();
  for (size_t first = 0; first < rows.size();) {
    size_t end = first + 1;
    while (end < rows.size() && SameSettingBlock(rows[first], rows[end])) ++end;
    for (int instance = rows[first].firstInstance; instance < rows[first].instances; ++instance)
      for (size_t i = first; i < end; ++i) visit(rows[i], instance);
    first = end;
  }
}
