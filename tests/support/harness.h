// A whole-program test bench: temporary voice and settings folders, WAV fixtures, and a
// run of WinMain in the simulation back end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/winmain.h"
#include "platform/sim/sim_backend.h"
#include "resources/resources.h"
#include "state/program_state.h"
#include "tests/support/riff.h"

namespace testbench {

// Bytes of a RIFF WAVE PCM file: `ms` of a tone, 16-bit mono at `rate` Hz.
std::string WaveBytes(int ms, int rate = 8000, int bits = 16, int channels = 1, int formatTag = 1);
using riff::WriteFile;
std::string ReadFile(const std::string& path);

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes every voice file of the languages in `languages` (bit i = language i),
  // each `wordMs` long.
  void MakeVoices(unsigned languages = 0x1F, int wordMs = 300);
  void RemoveVoice(const std::string& fileName);
  // Replaces the settings file by `text`.
  void WriteSettings(const std::string& text);
  std::string SettingsText() const;
  std::string SettingsPath() const { return configDir + "/hourherald/Horavox.ini"; }

  // Runs WinMain from `hh:mm:ss` on 5 March 1997 (unless set otherwise) until the
  // stop time; returns its exit code.
  int Run();
  void StartAt(int hour, int minute, int second, int year = 1997, int month = 3, int day = 5);

  // The words played, as file names, in order.
  std::vector<std::string> Played() const { return sim.PlayedFiles(); }
  std::vector<SimBackend::Entry> Boxes() const { return sim.Entries(SimBackend::EntryKind::MessageBox); }

  SimBackend sim;
  std::string root, voiceDir, configDir, oldCwd;
  int startYear = 1997, startMonth = 3, startDay = 5, startHour = 9, startMinute = 0, startSecond = 0;
  bool started = false;
};

// Checks that each control of dialog template `name` that takes a letter has a mnemonic
// of its own, and that every box has a label right before it, whose mnemonic is the
// box's (the box is then passed over). `takesNoLetter` names the other controls that
// need none. Returns the letters taken.
std::set<char> ExpectOwnMnemonicsAndLabelledBoxes(
    const char* name, const std::function<bool(const ControlTemplate&)>& takesNoLetter = {});

// A whole-program test that drives the dialogs: steps scheduled in virtual time, and
// what the open dialog's controls show.
class DialogTest : public ProgramTest {
 protected:
  // Schedules `steps` one after the other, `gapMs` apart, from `fromMs`; returns the
  // time of the step after the last.
  int64_t Steps(int64_t fromMs, std::vector<std::function<void()>> steps, int64_t gapMs = 500);

  static HWND Item(int id) { return SimBackend::Control(id); }
  static std::string Text(int id);  // "<no control N>" when there is none
  static bool Enabled(int id) { return IsWindowEnabled(Item(id)) != 0; }
  static int Checked(int id);  // -1 when there is no such control
  static int FocusId();        // 0 when nothing has the focus
  // The template of the dialog that takes input now, or "" when it is the main window.
  static std::string OpenTemplate();
  // Every profile write of the run, as "Section/Key=value".
  std::vector<std::string> Writes() const;
};

}  // namespace testbench
