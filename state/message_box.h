// Message boxes whose text is a string of the program's string table.
#pragma once

#include "platform/api.h"

// Shows string `stringId` in a box owned by `owner`, with the program's name as its
// caption, an OK button and `icon` (MB_ICONSTOP or MB_ICONEXCLAMATION). Returns when
// the box is closed; its loop dispatches the queue meanwhile.
void ShowStringMessage(HWND owner, UINT stringId, UINT icon);
