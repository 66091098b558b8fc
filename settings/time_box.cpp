// A dialog's time box: takes the time typed into it, or refuses the text and says why.
#include "settings/time_box.h"

#include <cstring>

#include "resources/resources.h"
#include "settings/settings_dialog.h"
#include "settings/settings_file.h"
#include "state/program_state.h"

namespace {

// Says that `typed` is no time and which forms are; the box's loop dispatches the
// queue meanwhile, so the box already shows the kept time again.
void ShowNotATime(HWND dialog, const char* typed, const char* kept) {
  char format[kTextSize] = "";
  char message[3 * kTextSize] = "";
  LoadString(g_State.hInstance, IDS_NOT_A_TIME, format, kTextSize);
  FormatText(message, sizeof message, format, typed, kept);
  MessageBox(dialog, message, kAppName, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

int TakeTimeBox(HWND dialog, int id, const char* kept, char* out) {
  char typed[kTextSize] = "";
  char time[kTextSize] = "";
  GetItemText(dialog, id, typed, kTextSize);
  if (std::strcmp(typed, kept) == 0) {
    if (out && out != kept) CopyText(out, kAlarmTimeSize, kept);
    return 1;
  }
  CopyText(time, sizeof time, typed);
  if (!NormalizeTime(time)) {
    // `kept` may be `out` itself; it is copied before anything is shown.
    char keptCopy[kAlarmTimeSize];
    CopyText(keptCopy, sizeof keptCopy, kept);
    SetItemText(dialog, id, keptCopy);
    ShowNotATime(dialog, typed, keptCopy);
    return 0;
  }
  SetItemText(dialog, id, time);
  if (out) CopyText(out, kAlarmTimeSize, time);
  return 1;
}
