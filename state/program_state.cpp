// The one global ProgramState record.
#include "state/program_state.h"

ProgramState g_State;

// LanguageAvailable's initializer lists one flag per language: a language added to the
// count without its flag would start unavailable.
static_assert([] {
  ProgramState fresh;
  for (int16_t available : fresh.LanguageAvailable)
    if (available != 1) return false;
  return true;
}());

void ResetProgramState() { g_State = ProgramState{}; }
