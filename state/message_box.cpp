// Message boxes whose text is a string of the program's string table.
#include "state/message_box.h"

#include "state/program_state.h"

void ShowStringMessage(HWND owner, UINT stringId, UINT icon) {
  char message[kTextSize];
  LoadString(g_State.hInstance, stringId, message, kTextSize);
  MessageBox(owner, message, kAppName, MB_OK | icon);
}
