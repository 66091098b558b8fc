// A whole-program test bench: temporary voice and settings folders, WAV fixtures, and a
// run of WinMain in the simulation back end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace testbench
