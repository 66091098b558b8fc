// The whole-program test bench.
#include "tests/support/harness.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/inspection.h"
#include "platform/window_model.h"
#include "speech/vocabulary.h"

namespace testbench {

// The product of rate and length is taken in 64 bits and its fraction dropped: 300 ms at 8000 Hz
// give 2400 frames, 4800 bytes in 16-bit mono. Every channel of a frame gets the same value.
// `formatTag` changes only the header, so a test can label plain PCM data as another format.
std::string WaveBytes(int ms, int rate, int bits, int channels, int formatTag) {
  const auto frames = static_cast<uint32_t>(static_cast<int64_t>(rate) * ms / 1000);
  std::string data;
  for (uint32_t i = 0; i < frames; ++i) {
    double v = std::sin(2 * M_PI * 440.0 * i / rate) * 0.3;
    for (int c = 0; c < channels; ++c) {
      // 16-bit samples are signed around 0; the 8-bit ones are unsigned around 128, so this tone
      // stays between 89 and 166.
      if (bits == 16) data += riff::Le16(static_cast<uint16_t>(static_cast<int16_t>(v * 32767)));
      else data += static_cast<char>(static_cast<uint8_t>(128 + v * 127));
    }
  }
  return riff::PcmWave(data, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), static_cast<uint16_t>(bits),
                       static_cast<uint16_t>(formatTag));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void ProgramTest::SetUp() {
  char pattern[] = "/tmp/hh-test-XXXXXX";
  root = mkdtemp(pattern);
  voiceDir = root + "/voices";
  configDir = root + "/config";
  std::filesystem::create_directories(voiceDir);
  std::filesystem::create_directories(configDir);
  setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
  // Beyond the working directory the voices are looked for in these, kept empty.
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (root + "/system").c_str(), 1);
  SetVoiceFolderOverride(nullptr);
  // A first start takes the locale's language; the tests' own is the default.
  unsetenv("LC_ALL");
  // LC_ALL outranks LC_MESSAGES, and both outrank LANG, so they must be gone before LANG can
  // decide.
  unsetenv("LC_MESSAGES");
  setenv("LANG", "C", 1);
  char cwd[4096];
  oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
  // FAIL returns from here, so without the folder neither the state nor the simulation is set up.
  if (chdir(voiceDir.c_str()) != 0) FAIL() << "chdir";
  ResetProgramState();
  g_State.hInstance = &kProgramResources;
  sim.Start(startYear, startMonth, startDay, startHour, startMinute, startSecond);
}

// Leaves the voice folder before deleting it. A failed chdir is reported but does not stop the
// removal, and the error code keeps a failed removal from throwing.
void ProgramTest::TearDown() {
  if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "chdir back";
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// Only required words get a file, all with the same sound; natural words get none. The default
// 0x1F sets bits 0 to 4, one per language; 0x05 would write languages 0 and 2 alone.
void ProgramTest::MakeVoices(unsigned languages, int wordMs) {
  std::string wave = WaveBytes(wordMs);
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    if (!(languages & (1u << lang))) continue;
    for (int j = 0; j < kRequiredSlots; ++j) {
      // An empty word marks an unused slot; it would otherwise make a file named by the language
      // code alone.
      if (!RequiredWords[lang][j][0]) continue;
      WriteFile(voiceDir + "/" + LanguageTable[lang].code + RequiredWords[lang][j] + ".wav", wave);
    }
  }
}

void ProgramTest::RemoveVoice(const std::string& fileName) { std::filesystem::remove(voiceDir + "/" + fileName); }

void ProgramTest::WriteSettings(const std::string& text) {
  std::filesystem::create_directories(configDir + "/hourherald");
  WriteFile(SettingsPath(), text);
}

std::string ProgramTest::SettingsText() const { return ReadFile(SettingsPath()); }

void ProgramTest::StartAt(int hour, int minute, int second, int year, int month, int day) {
  startYear = year, startMonth = month, startDay = day;
  startHour = hour, startMinute = minute, startSecond = second;
  // Keep what was scripted already? Start anew: scripts come after StartAt.
  sim.Start(year, month, day, hour, minute, second);
}

int ProgramTest::Run() { return WinMain(&kProgramResources, nullptr, const_cast<char*>(""), SW_SHOWNORMAL); }

// Three steps from 1000 with a gap of 500 run at 1000, 1500 and 2000, and 2500 is returned, ready
// to be the start of a further call.
int64_t DialogTest::Steps(int64_t fromMs, std::vector<std::function<void()>> steps, int64_t gapMs) {
  for (auto& step : steps) {
    sim.At(fromMs, std::move(step));
    fromMs += gapMs;
  }
  return fromMs;
}

std::string DialogTest::Text(int id) {
  HWND c = Item(id);
  return c ? c->text : "<no control " + std::to_string(id) + ">";
}

int DialogTest::Checked(int id) {
  HWND c = Item(id);
  return c ? c->check : -1;
}

int DialogTest::FocusId() {
  HWND f = GetFocus();
  return f ? f->id : 0;
}

std::set<char> ExpectOwnMnemonicsAndLabelledBoxes(const char* name,
                                                  const std::function<bool(const ControlTemplate&)>& takesNoLetter) {
  std::set<char> letters;
  const DialogTemplate* dialog = FindDialogTemplate(&kProgramResources, name);
  EXPECT_NE(dialog, nullptr) << name;
  if (!dialog) return letters;
  for (int i = 0; i < dialog->controlCount; ++i) {
    const ControlTemplate& control = dialog->controls[i];
    if (std::strcmp(control.className, "EDIT") == 0) {
      // A box takes its name and its mnemonic from the label right before it.
      EXPECT_GT(i, 0) << name << ": box " << control.id << " first";
      // EXPECT_GT does not stop the loop, so this keeps index -1 from being read.
      if (i > 0) {
        EXPECT_STREQ(dialog->controls[i - 1].className, "STATIC") << name << ": box " << control.id;
      }
      continue;
    }
    // An empty function tests false; calling it would throw.
    if (takesNoLetter && takesNoLetter(control)) continue;
    const char letter = MnemonicOf(control.text);
    EXPECT_NE(letter, 0) << name << ": " << control.text;
    // insert reports false for a letter already taken. A missing mnemonic goes in as 0, so a
    // second control without one fails here too.
    EXPECT_TRUE(letters.insert(letter).second) << name << ": '" << letter << "' twice, again in " << control.text;
  }
  return letters;
}

std::string DialogTest::OpenTemplate() {
  HWND a = ActiveWindow();
  return a && a->dialogTemplate ? a->dialogTemplate->name : "";
}

std::vector<std::string> DialogTest::Writes() const {
  std::vector<std::string> out;
  for (const auto& e : sim.Entries(SimBackend::EntryKind::ProfileWrite)) out.push_back(e.text);
  return out;
}

}  // namespace testbench
