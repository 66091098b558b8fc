// Start-up, the message loop, and the main window's message handling.
#include "app/winmain.h"

#include "clock/alarm.h"
#include "clock/caption.h"
#include "resources/resources.h"
#include "settings/about_dialogs.h"
#include "settings/alarms_dialog.h"
#include "settings/extras_dialog.h"
#include "settings/options_dialog.h"
#include "settings/settings_file.h"
#include "sound/wave_player.h"
#include "speech/languages.h"
#include "speech/phrase.h"
#include "speech/sequencer.h"
#include "speech/silence.h"
#include "speech/vocabulary.h"
#include "state/message_box.h"
#include "state/program_state.h"
#include "state/time_of_day.h"

namespace {

// Outer size of the main window: a 220 x 28 client area under the caption.
constexpr int kMainWidth = 222;
constexpr int kMainHeight = 49;

void RunDialog(const char* templateName, DLGPROC proc) {
  FARPROC instance = MakeProcInstance(reinterpret_cast<FARPROC>(proc), g_State.hInstance);
  DialogBox(g_State.hInstance, templateName, g_State.hwndMain, reinterpret_cast<DLGPROC>(instance));
  FreeProcInstance(instance);
}

// A text item whose text is string `textId`, in the interface's language.
void AppendMenuText(HMENU menu, UINT command, UINT textId) {
  char text[kTextSize];
  LoadString(g_State.hInstance, textId, text, kTextSize);
  AppendMenu(menu, MF_STRING, command, text);
}

// Once a minute, on the tick: when the next minute has an interval announcement or an
// alarm, the wave device gets ready shortly before it, so that the first word is heard
// as the minute begins rather than after the sound server has started the stream.
void ReadyForNextMinute() {
  ProgramState& s = g_State;
  ClockReading now;
  ReadClock(&now);
  const int32_t local = LocalMinuteNumber(now);
  if (local == s.ReadyMinuteLocal) return;
  s.ReadyMinuteLocal = local;
  const int minute = (now.minute + 1) % 60;
  const int hour = now.minute == 59 ? (now.hour + 1) % 24 : now.hour;
  const int speaks = IntervalSpeaksAt(minute);
  if (speaks || AlarmRingsAt(hour, minute)) waveOutReadyForMinute(WAVE_MAPPER);
  // The announcement starts ahead by what the device takes to play a first sample.
  if (speaks) SetMinuteLeadTimer(s.hwndMain, LEAD_TIMER);
  else KillTimer(s.hwndMain, LEAD_TIMER);
}

// Room for "No language available!" and the folders tried, one line each.
constexpr int kNoLanguageReportSize = 2048;

}  // namespace

int CreateMainWindow(HINSTANCE instance, HINSTANCE previous, WindowProc procedure) {
  ProgramState& s = g_State;
  s.hInstance = instance;
  if (!previous) {
    WNDCLASS wc{};
    wc.style = 0;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, "CHIMER");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszMenuName = kAppName;
    wc.lpszClassName = kAppName;
    if (!RegisterClass(&wc)) return 0;
  }
  s.hwndMain = CreateWindow(kAppName, kAppName, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                            CW_USEDEFAULT, kMainWidth, kMainHeight, nullptr, nullptr, instance, nullptr);
  if (!s.hwndMain) return 0;
  s.hwndSpeakButton =
      CreateWindow("BUTTON", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_NOTIFY, 0, 0, 220, 28, s.hwndMain,
                   reinterpret_cast<HMENU>(static_cast<intptr_t>(IDC_SPEAK)), instance, nullptr);
  return s.hwndSpeakButton ? 1 : 0;
}

int ReadVoicesAndSettings() {
  ProgramState& s = g_State;
  LoadSettings(s.hwndMain);
  // The current directory first; when it holds no complete language, the user's and
  // the system's voice folders. Whoever started the program is told, as is the user,
  // where the voices were looked for and why each folder failed.
  char report[kNoLanguageReportSize] = "";
  if (FindVoiceFolder(report, sizeof report)) return 1;
  char message[kNoLanguageReportSize] = "";
  LoadString(s.hInstance, IDS_NO_LANGUAGE, message, kTextSize);
  if (report[0] != '\0') {
    AppendText(message, sizeof message, "\n\n");
    AppendText(message, sizeof message, report);
  }
  char line[kNoLanguageReportSize + 16] = "";
  FormatText(line, sizeof line, "hourherald: %s\n", message);
  OutputDebugString(line);
  MessageBox(s.hwndMain, message, kAppName, MB_OK | MB_ICONSTOP);
  return 0;
}

int StartUpAnnouncementDue() { return !g_State.settings.NoTimeAtStartUp && !InQuietHours() ? 1 : 0; }

int StartUpWordFormat(HINSTANCE instance, PCMWAVEFORMAT* format, unsigned* volumePercent) {
  ProgramState& s = g_State;
  s.hInstance = instance;
  LoadSettings(nullptr);
  if (!FindVoiceFolder(nullptr, 0) || !StartUpAnnouncementDue()) return 0;
  char phrase[kTextSize] = "";
  ComposePhrase(phrase);
  char word[kTextSize];
  CopyText(word, sizeof word, phrase);
  const int length = WordLength(word);
  if (length <= 0) return 0;
  word[length] = '\0';
  char name[kTextSize], path[kTextSize];
  ChooseWordFile(name, path, s.VoiceFolder, s.settings.Language, word, phrase[length] == '\0');
  if (!ReadWaveFormat(path, format)) return 0;
  const int volume = s.settings.SpeechVolume;
  *volumePercent = volume < 0 ? 0u : volume > 100 ? 100u : static_cast<unsigned>(volume);
  return 1;
}

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int showCommand) {
  ProgramState& s = g_State;
  if (!CreateMainWindow(instance, previous, WNDPROC)) return 0;
  ShowWindow(s.hwndMain, showCommand);

  s.hPortraitBitmap = LoadBitmap(instance, "ORRIN_AND_TAVIA");
  HMENU menu = GetSystemMenu(s.hwndMain, 0);
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuText(menu, IDM_OPTIONS, IDS_MENU_OPTIONS);
  AppendMenuText(menu, IDM_MORE_OPTIONS, IDS_MENU_MORE_OPTIONS);
  AppendMenuText(menu, IDM_ALARMS, IDS_MENU_ALARMS);
  AppendMenuText(menu, IDM_ABOUT, IDS_MENU_ABOUT);
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(menu, MF_BITMAP, IDM_AUTHOR, reinterpret_cast<LPCSTR>(s.hPortraitBitmap));

  if (!ReadVoicesAndSettings()) {
    DestroyWindow(s.hwndMain);
    return 0;
  }
  LabelSpeakButton();
  // A call is looked at before each word (SpeakNextWord); quiet hours here.
  if (StartUpAnnouncementDue()) ComposePhrase(s.PhraseText);
  // The clock says the time at most once at start-up: the interval trigger waits for
  // the next minute.
  SkipStartMinute();
  // The alarm is checked on the tick too, at each new minute and when speech ends.
  if (!StartTickTimer(kFastTickMs)) {
    DestroyWindow(s.hwndMain);
    return 0;
  }
  // Once the tick runs: the start-up announcement goes on under the box.
  ReportMissingAlarmFile();

  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  KillTimer(s.hwndMain, TICK_TIMER);
  KillTimer(s.hwndMain, ALARM_TIMER);
  KillTimer(s.hwndMain, LEAD_TIMER);
  return static_cast<int>(msg.wParam);
}

LRESULT WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ProgramState& s = g_State;
  switch (message) {
    case WM_DESTROY:
      StopAlarmTry();
      StopPlayback();
      PostQuitMessage(0);
      break;
    case WM_SETFOCUS: return 0;
    case WM_TIMECHANGE:
      // The clock was set, woke from sleep or has another time zone: the tick that
      // follows at once writes the caption anew, even in the same minute.
      s.LastShownMinute = -1;
      s.ReadyMinuteLocal = -1;
      break;
    case WM_COMMAND:
      if (wParam == IDC_SPEAK && HIWORD(lParam) != BN_CLICKED) {
        // Pointing at the button or giving it the focus readies the sound for a press.
        switch (HIWORD(lParam)) {
          case BN_POINTERENTER: SoundLikely(kPointerOnSpeakButton, 1); break;
          case BN_POINTERLEAVE: SoundLikely(kPointerOnSpeakButton, 0); break;
          case BN_SETFOCUS: SoundLikelyNow(); break;
        }
        return 0;
      }
      if (wParam == IDC_SPEAK && HIWORD(lParam) == BN_CLICKED) {
        // While the alarm repeats the button reads "Stop alarm".
        if (s.AlarmRepeating) {
          StopAlarm();
          ArmTickForDueStep();  // an announcement waiting for the ring goes on
        } else {
          SpeakButtonClicked();
        }
      }
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam) {
        case IDM_ABOUT: RunDialog("ABOUTBOX", APPABOUT); break;
        case IDM_OPTIONS:
          RunDialog("OPTIONS", APPOPTIONS);
          // An alarm turned off stops its repeats as well.
          if (!AnyAlarmEnabled() && s.AlarmRepeating) StopAlarm();
          LabelSpeakButton();
          UpdateCaption(s.hwndMain);
          break;
        case IDM_MORE_OPTIONS:
          RunDialog("EXTRAS", APPEXTRAS);
          if (s.settings.AlarmRepeat == 0 && s.AlarmRepeating) StopAlarm();
          break;
        case IDM_ALARMS:
          RunDialog("ALARMS", APPALARMS);
          StopAlarmTry();
          if (!AnyAlarmEnabled() && s.AlarmRepeating) StopAlarm();
          LabelSpeakButton();
          break;
        case IDM_STOP_ALARM:
          StopAlarm();
          ArmTickForDueStep();
          break;
        case IDM_SNOOZE:
          SnoozeAlarm();
          ArmTickForDueStep();
          break;
        case IDM_AUTHOR: RunDialog("AUTHOR", APPAUTHOR); break;
      }
      break;
    case WM_KEYDOWN:
      // Escape in the main window snoozes a ringing alarm: one key for a sleeper.
      if (wParam == VK_ESCAPE && SnoozeAlarm()) ArmTickForDueStep();
      return 0;
    case WM_TIMER:
      if (wParam == TICK_TIMER) {
        UpdateCaption(s.hwndMain);
        CheckInterval();
        SpeakNextWord();
        // After the announcement's first word has started: the alarm waits for it.
        if (AnyAlarmEnabled()) CheckAlarm();
        else ForgetAlarm();
        ArmTickForDueStep();  // an alarm file that failed lets a pending announcement go on
        ReadyForNextMinute();
      } else if (wParam == LEAD_TIMER) {
        StartIntervalAhead();
      } else if (wParam == ALARM_TIMER) {
        if (AnyAlarmEnabled()) CheckAlarm();
        else ForgetAlarm();
        ArmTickForDueStep();
      }
      break;
    case MM_WOM_DONE: {
      // A word that was not heard is simply over; an alarm that was not heard has not rung.
      const int heard = FinishPlayback(wParam, lParam);
      if (heard == kPlaybackGoesOn) break;  // a streamed alarm file plays its next piece
      AlarmTryEnded();                      // the Alarms dialog's "Try" is over
      AlarmSoundEnded(heard);
      ArmTickForDueStep();
      break;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}
