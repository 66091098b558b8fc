// The settings table itself: each key once, each control in its page's dialog, and
// every default within the range that reading accepts.
#include "settings/settings_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/resource_types.h"
#include "resources/resources.h"

namespace {

// A page without a dialog gives nullptr; the tests accept that only for rows without a control.
const DialogTemplate* TemplateOf(SettingsPage page) {
  if (page == SettingsPage::kOptions) return FindDialogTemplate(&kProgramResources, "OPTIONS");
  if (page == SettingsPage::kExtras) return FindDialogTemplate(&kProgramResources, "EXTRAS");
  return nullptr;
}

// A null dialog ends the loop before its first step and counts as not having the control.
bool HasControl(const DialogTemplate* dialog, int id) {
  for (int i = 0; dialog && i < dialog->controlCount; ++i)
    if (dialog->controls[i].id == id) return true;
  return false;
}

TEST(SettingsTable, EachKeyIsOneRowAndEachControlOneSetting) {
  std::set<std::string> keys;
  std::set<std::pair<int, int>> controls;
  // Each section of a repeated row ([Alarm2] .. [Alarm9]) counts on its own.
  ForEachSetting([&](const SettingRow& row, int instance) {
    char section[64];
    SettingSectionName(row, instance, section, sizeof section);
    // insert reports false in second when the entry was already there, so a repeated section and
    // key fails at its second row.
    EXPECT_TRUE(keys.insert(std::string(section) + "/" + row.key).second) << section << "/" << row.key << " twice";
  });
  for (const SettingRow& row : SettingRows()) {
    // An id of 0 means that the row has no control, and many rows may share it.
    if (row.controlId) {
      // The page is part of the entry because two dialogs may use the same id.
      EXPECT_TRUE(controls.insert({static_cast<int>(row.page), row.controlId}).second) << row.key;
      // Compares addresses: the lookup must return this very row of the table, not an equal one.
      EXPECT_EQ(FindSettingByControl(row.page, row.controlId), &row) << row.key;
    }
  }
}

TEST(SettingsTable, EveryControlIsInTheDialogOfItsPage) {
  for (const SettingRow& row : SettingRows()) {
    const DialogTemplate* dialog = TemplateOf(row.page);
    // Leaves before the dialog is required, so a row without a control may belong to a page that
    // has none.
    if (row.control == SettingControl::kNone) {
      EXPECT_EQ(row.controlId, 0) << row.key;
      continue;
    }
    ASSERT_NE(dialog, nullptr) << row.key << " has a control but no dialog";
    for (int id : {row.controlId, row.inverseControlId}) {
      if (id) {
        EXPECT_TRUE(HasControl(dialog, id)) << row.key << ": no control " << id << " in " << dialog->name;
      }
    }
    for (const SettingButton& button : row.buttons)
      EXPECT_TRUE(HasControl(dialog, button.id)) << row.key << ": no button " << button.id;
    // Comparing the two conditions checks both directions: a button row has buttons, and no other
    // row does.
    EXPECT_EQ(row.control == SettingControl::kButtons, !row.buttons.empty()) << row.key;
  }
}

TEST(SettingsTable, DefaultsAreValuesThatReadingAccepts) {
  for (const SettingRow& row : SettingRows()) {
    if (IsTextSetting(row)) {
      // Strictly less, to leave a byte for the terminator: "12:00" needs a field of at least six.
      EXPECT_LT(std::string(row.defaultText).size(), static_cast<size_t>(row.field.size)) << row.key;
      EXPECT_EQ(row.field.number, nullptr) << row.key;
    } else {
      EXPECT_LE(row.low, row.defaultNumber) << row.key;
      EXPECT_GE(row.high, row.defaultNumber) << row.key;
      // The acceptance function itself must return the default unchanged, since it is the fallback
      // for refused values.
      EXPECT_EQ(AcceptedNumber(row, row.defaultNumber), row.defaultNumber) << row.key;
    }
  }
}

TEST(SettingsTable, ARepeatedSectionIsNumberedFromTheSecond) {
  const SettingRow row{
      .section = "Alarm", .key = "Alarm_Time", .field = FieldOf<&Settings::AlarmTime>(), .instances = 9};
  char name[16];
  // Instances count from 0 but section names from 2: instance 0 has the plain name, 1 gives
  // Alarm2, and 8, the last of nine, gives Alarm9.
  SettingSectionName(row, 0, name, sizeof name);
  EXPECT_STREQ(name, "Alarm");
  SettingSectionName(row, 1, name, sizeof name);
  EXPECT_STREQ(name, "Alarm2");
  SettingSectionName(row, 8, name, sizeof name);
  EXPECT_STREQ(name, "Alarm9");
}

}  // namespace
