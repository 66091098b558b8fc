// The one global ProgramState record.
#include "app/program_state.h"

ProgramState g_State;

void ResetProgramState() { g_State = ProgramState{}; }
