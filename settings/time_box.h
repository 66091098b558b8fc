// A dialog's time box: takes the time typed into it, or refuses the text and says why.
#pragma once

#include "platform/api.h"

// Reads the text of box `id` of `dialog`. A time as ReadTypedTime reads it is shown
// back as hh:mm and copied into `out` (kAlarmTimeSize bytes) when `out` is not null;
// the result is 1. The unchanged text `kept` is taken as it is (a box nobody touched).
// Any other text is refused: a message box owned by `dialog` names the forms of a
// time, the box shows `kept` again, `out` is left as it is, and the result is 0.
int TakeTimeBox(HWND dialog, int id, const char* kept, char* out);
