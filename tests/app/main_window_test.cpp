// Start-up, the main window, its system menu and its message handling.
#include <gtest/gtest.h>

#include "app/winmain.h"
#include "platform/faults.h"
#include "platform/input.h"
#include "platform/inspection.h"
#include "tests/support/harness.h"

namespace {

using testbench::ProgramTest;
using Strings = std::vector<std::string>;

// Inside this namespace the class hides the function of the same name that returns the window,
// which is why that function is called as ::MainWindow() below.
class MainWindow : public ProgramTest {};

TEST_F(MainWindow, StartUpBuildsTheWindowButtonAndMenu) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=0\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  // Filled in while the program runs and kept outside the lambda, so the handle can be tested
  // again after Run.
  HWND main = nullptr;
  // The window exists only during Run, so the checks are planned as an event. A failed ASSERT
  // leaves just the lambda; the run goes on and the checks after it still take place.
  sim.At(100, [&] {
    main = g_State.hwndMain;
    ASSERT_TRUE(IsWindow(main));
    EXPECT_EQ(main->className, "HourHerald");
    EXPECT_EQ(main->width, 222);
    EXPECT_EQ(main->height, 49);
    EXPECT_TRUE(main->visible);
    EXPECT_EQ(main->style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
    EXPECT_NE(main->style & WS_MINIMIZEBOX, 0u);
    ASSERT_NE(main->icon, nullptr);
    EXPECT_STREQ(main->icon->image->name, "CHIMER");
    HWND button = g_State.hwndSpeakButton;
    EXPECT_EQ(button->parent, main);
    EXPECT_EQ(button->id, IDC_SPEAK);
    EXPECT_EQ(button->width, 220);
    EXPECT_EQ(button->height, 28);
    EXPECT_EQ(button->text, "Wie sp\u00E4t ist es?");
    ASSERT_NE(main->systemMenu, nullptr);
    const auto& items = main->systemMenu->items;
    // An ASSERT, since the lines below index the entries up to 6.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].flags, MF_SEPARATOR);
    EXPECT_EQ(items[1].text, "&Options...");
    EXPECT_EQ(items[1].id, 258u);
    EXPECT_EQ(items[2].text, "&More options...");
    EXPECT_EQ(items[2].id, IDM_MORE_OPTIONS);
    EXPECT_EQ(items[3].text, "A&larms...");
    EXPECT_EQ(items[3].id, IDM_ALARMS);
    EXPECT_EQ(items[4].text, "&About HourHerald...");
    EXPECT_EQ(items[4].id, 257u);
    EXPECT_EQ(items[5].flags, MF_SEPARATOR);
    EXPECT_EQ(items[6].flags, MF_BITMAP);
    EXPECT_EQ(items[6].id, 260u);
    ASSERT_NE(items[6].bitmap, nullptr);
    EXPECT_STREQ(items[6].bitmap->image->name, "ORRIN_AND_TAVIA");
    EXPECT_EQ(TimerElapse(main, TICK_TIMER), kMinuteTick);
    EXPECT_EQ(std::string(g_State.VoiceFolder), voiceDir + "/");
  });
  sim.StopAfterMs(1'000);
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(LiveProcInstances(), 0);
}

TEST_F(MainWindow, TheButtonAsksInTheLanguageThatTheScanLeft) {
  MakeVoices(1u << kSwedish);
  // The file asks for English but only Swedish voices exist, so the scan changes the language, and
  // the label must be set from the result and not from the file.
  WriteSettings("[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  std::string label;
  sim.At(100, [&] { label = g_State.hwndSpeakButton->text; });
  sim.StopAfterMs(1'000);
  Run();
  EXPECT_EQ(label, "Vad \u00E4r klockan?");
}

struct StartFailure {
  const char* name;
  Fault fault;
  // Which call of the faulted function fails, counted from 1: for CreateWindow the first makes the
  // main window and the second the button.
  int nth;
  const char* box;  // null: none
  // Combined with MB_OK for the comparison; not looked at when `box` is null.
  UINT icon;
};

class StartUpFailure : public ProgramTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartUpFailure, EndsTheProgramWithExitCodeZero) {
  MakeVoices();
  WriteSettings("[General]\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  const StartFailure& c = GetParam();
  ArmFault(c.fault, c.nth, FaultMode::Once);
  // Only a limit for a start that wrongly succeeds: the check on NowMs below wants the program to
  // have ended by itself within 5 s.
  sim.StopAfterMs(60'000);
  EXPECT_EQ(Run(), 0) << c.name;
  auto boxes = Boxes();
  if (c.box) {
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, c.box);
    EXPECT_EQ(boxes[0].type, MB_OK | c.icon);
    EXPECT_EQ(boxes[0].extra, "HourHerald");
  } else {
    EXPECT_TRUE(boxes.empty()) << c.name;
  }
  EXPECT_TRUE(Played().empty()) << c.name;
  EXPECT_LT(sim.NowMs(), 5'000) << c.name;
}

INSTANTIATE_TEST_SUITE_P(EachFailure, StartUpFailure,
                         ::testing::Values(StartFailure{"class", Fault::RegisterClass, 1, nullptr, 0},
                                           StartFailure{"main window", Fault::CreateWindow, 1, nullptr, 0},
                                           StartFailure{"button", Fault::CreateWindow, 2, nullptr, 0},
                                           StartFailure{"tick timer", Fault::SetTimer, 1, "No timer available!",
                                                        MB_ICONEXCLAMATION}),
                         [](const auto& testInfo) {
                           std::string n = testInfo.param.name;
                           // The test framework allows only letters, digits and underscores in a
                           // case name, so "main window" becomes "main_window".
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

TEST_F(MainWindow, ALaterTimerFailureOnlyShowsItsMessage) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  sim.At(2'000, [&] {
    // Armed right before the click, so the timers set at start-up succeed and the failure hits the
    // one that the announcement asks for.
    ArmFault(Fault::SetTimer, 1, FaultMode::Once);
    sim.Click(IDC_SPEAK);
  });
  sim.StopAfterMs(70'000);
  Run();
  auto boxes = Boxes();
  ASSERT_GE(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No timer available!");
  // The sequencer carries on with the timer still set, the tick of each new minute,
  // and speaks the phrase from 09:01:00 on.
  EXPECT_EQ(Played().size(), 3u);
  ASSERT_FALSE(sim.Wave().Playbacks().empty());
  EXPECT_EQ(sim.Wave().Playbacks()[0].startMs, 60'000);
}

struct EndCase {
  const char* name;
  bool underDialog;  // the Options dialog is open
  bool byEnd;        // InputEnd (a termination signal), else the window's close
};

// The test framework finds this by overload and prints the case's name in its messages instead of
// the bytes of the struct.
void PrintTo(const EndCase& row, std::ostream* out) { *out << row.name; }

class EndDuringAWord : public MainWindow, public ::testing::WithParamInterface<EndCase> {};

// Closing the window during a word, or a termination signal even under an open dialog,
// whose modal loop refuses the window's own close: the sound stops at once and the
// program ends with nothing held.
TEST_P(EndDuringAWord, StopsTheSoundAndExitsCleanly) {
  const EndCase& c = GetParam();
  // With words of 2'000 ms the start-up announcement's second word plays from about 2'000 to 4'000
  // ms, so an end at 3'000 falls in the middle of it.
  MakeVoices(0x1F, 2'000);
  WriteSettings("[General]\nLanguage=1\nInterval=0\n");
  const int64_t endAt = 3'000;  // during the second word
  if (c.underDialog) {
    sim.At(2'500, [&] { sim.SystemCommand(IDM_OPTIONS); });
    // If this close were accepted, the second word would end at 2'800 instead of endAt and the
    // check on endMs would fail.
    sim.At(2'800, [&] { sim.CloseMainWindow(); });  // refused: the dialog is modal
  }
  sim.At(endAt, [&] {
    if (c.byEnd) InputEnd(::MainWindow());
    else sim.CloseMainWindow();
  });
  sim.StopAfterMs(60'000);
  EXPECT_EQ(Run(), 0);
  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_TRUE(plays[1].stopped);
  EXPECT_EQ(plays[1].endMs, endAt);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
  EXPECT_EQ(LiveMemoryBlocks(), 0);
  EXPECT_EQ(g_State.hWaveOut, nullptr);
  // The program left by itself right after the end was asked for and did not run on until the
  // limit of 60 s.
  EXPECT_LT(sim.NowMs(), 5'000);
}

INSTANTIATE_TEST_SUITE_P(Ways, EndDuringAWord,
                         ::testing::Values(EndCase{"closing_the_window", false, false},
                                           EndCase{"ending_under_a_dialog", true, true}),
                         [](const ::testing::TestParamInfo<EndCase>& row) { return std::string(row.param.name); });

TEST_F(MainWindow, StartingAtAMinuteThatIsNoMultipleStaysSilent) {
  MakeVoices();
  // 09:07 is no multiple of 5; NoTimeAtStartUp leaves nothing to say.
  WriteSettings("[General]\nLanguage=1\nInterval=5\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(9, 7, 10);
  // The ticks of 09:08 and 09:09 are passed and are no multiples of 5 either; the run stops 10 s
  // before 09:10, which would speak.
  sim.StopAtClock(9, 9, 50);
  Run();
  EXPECT_TRUE(Played().empty());
  ASSERT_FALSE(sim.Captions().empty());
  EXPECT_EQ(sim.Captions()[0], " 09:07 ");
}

TEST_F(MainWindow, AfterOptionsTheButtonAndCaptionFollowTheNewSettingsAtOnce) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=0\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nShowCurrentDate=1\n");
  StartAt(14, 5, 0);
  sim.At(2'000, [&] { sim.SystemCommand(IDM_OPTIONS); });
  sim.At(3'000, [&] { sim.Click(IDC_ENGLISH); });
  sim.At(3'500, [&] { sim.Click(IDOK); });
  std::string label;
  sim.At(4'000, [&] { label = g_State.hwndSpeakButton->text; });
  sim.StopAfterMs(10'000);
  Run();
  EXPECT_EQ(label, "What's the time?");
  auto captions = sim.Captions();
  // One caption from start-up and one from the confirmed dialog. The run covers only the first 10
  // s of 14:05, so no minute tick can have brought the new date format.
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[0], " 14:05  05.03.97");
  EXPECT_EQ(captions[1], " 14:05  03/05/97");  // within the same minute
}

// Before the window exists the clock finds the format of the start-up announcement's
// first word, so that the device can make its stream ahead; by the same rules that
// decide whether start-up speaks, and without showing anything.
struct StartUpWordCase {
  const char* what;
  const char* settings;
  const std::string* firstWordFile;  // en_itis.wav over the 8000 Hz mono voices; null: none
  unsigned languages;                // MakeVoices
  int expected;
  // Compared only where `expected` is 1; the silent rows carry 0 as a filler.
  unsigned volume;
};

class StartUpWord : public ProgramTest, public ::testing::WithParamInterface<StartUpWordCase> {};

TEST_P(StartUpWord, FormatIsFoundOnlyWhenStartUpSpeaks) {
  const StartUpWordCase& c = GetParam();
  MakeVoices(c.languages);
  // Replaces just the first word by a file in another format than the rest of the voices, so the
  // format found can only have been read from this very file.
  if (c.firstWordFile) testbench::WriteFile(voiceDir + "/en_itis.wav", *c.firstWordFile);
  WriteSettings(std::string("[General]\nLanguage=1\nInterval=0\n") + c.settings);
  PCMWAVEFORMAT format{};
  // No volume from 0 to 100, so a call that reports success without setting it is noticed.
  unsigned volume = 999;
  EXPECT_EQ(StartUpWordFormat(&kProgramResources, &format, &volume), c.expected);
  // The text after the check is evaluated only when the check fails, so an empty list is never
  // indexed here.
  EXPECT_TRUE(Boxes().empty()) << "a box before the window: " << Boxes()[0].text;
  if (c.expected) {
    EXPECT_EQ(format.wf.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.wf.nChannels, 2);
    EXPECT_EQ(format.wf.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(volume, c.volume);
  }
}

// Has the format that the test expects back: 22050 Hz, 16 bits, two channels. The cases keep only
// its address, which stays valid because the string lives as long as the program.
const std::string kStereoWord = testbench::WaveBytes(300, 22050, 16, 2);
const std::string kNoSound = "not a sound";

// The clock starts at 09:00 unless a test sets it, so quiet hours from 8:30 to 9:30 silence
// start-up while 22:00 to 7:00 do not. The last two rows fail for different reasons: no voice at
// all, and a first word that exists but is no sound.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpWord,
    ::testing::Values(
        StartUpWordCase{"speaks", "", &kStereoWord, 0x1F, 1, 100},
        StartUpWordCase{"quieter", "[Extras]\nSpeech_Volume=40\n", &kStereoWord, 0x1F, 1, 40},
        StartUpWordCase{"quiet hours elsewhere",
                        "[Extras]\nQuiet_Hours_Enabled=1\nQuiet_From=22:00\nQuiet_Until=7:00\n", &kStereoWord, 0x1F, 1,
                        100},
        StartUpWordCase{"no time at start-up", "[Miscellaneous]\nNoTimeAtStartUp=1\n", &kStereoWord, 0x1F, 0, 0},
        StartUpWordCase{"quiet hours now", "[Extras]\nQuiet_Hours_Enabled=1\nQuiet_From=8:30\nQuiet_Until=9:30\n",
                        &kStereoWord, 0x1F, 0, 0},
        StartUpWordCase{"no voices at all", "", nullptr, 0, 0, 0},
        StartUpWordCase{"first word no WAVE file", "", &kNoSound, 0x1F, 0, 0}),
    [](const ::testing::TestParamInfo<StartUpWordCase>& param) {
      std::string name;
      // The cast matters because isalnum is undefined for negative values, which a plain char can
      // have.
      for (const char* p = param.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// What the look-ahead read is read again by WinMain: the start-up announcement and
// the messages of a start without voices are the same after it.
TEST_F(ProgramTest, StartUpAfterTheLookAheadSpeaksAsBefore) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=1\nInterval=0\n");
  PCMWAVEFORMAT format{};
  unsigned volume = 0;
  // The look-ahead runs before Run, in the same program state, so anything it left behind would
  // change the words that follow.
  ASSERT_EQ(StartUpWordFormat(&kProgramResources, &format, &volume), 1);
  sim.StopAfterMs(5'000);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_9.wav", "en_oclck.wav"}));
}

}  // namespace
