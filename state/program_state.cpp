// The one global ProgramState record.
#include "state/program_state.h"

ProgramState g_State;

void ResetProgramState() { g_State = ProgramState{}; }
