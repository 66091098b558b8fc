// The entry functions of the fuzz targets, shared with the regression suite that replays saved inputs.
//
// Each function runs one input through the program's own procedures and then checks
// the invariants that must hold whatever the input was. It returns the empty text when
// they all hold, else a sentence naming the first one broken. A fuzz target aborts on
// a non-empty answer (so libFuzzer keeps the input); the regression suite reports it as
// a test failure. Memory errors are left to the sanitizers of the build.
//
// The functions are not re-entrant and install the simulation back end themselves;
// they use a private temporary folder (removed at exit) for the files they write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

enum class Messages { Suppressed, Shown };

// The WAVE path: the bytes become a file that PlayWave plays with the simulated device,
// as the alarm would (DeviceIdle and StepDue held at 0 by the caller). Afterwards no
// block, file or device may be left, both flags must be 1, and the input must have
// been either played once (the whole data chunk, from the file) or reported once.
std::string PlayWaveBytes(const uint8_t* data, size_t size, Messages messages);

// The settings file: the bytes become Horavox.ini, LoadSettings reads it, and every
// setting must then lie in its accepted range. SaveSettings over the same file and a
// second LoadSettings must give back exactly the values of the first load.
std::string LoadSettingsBytes(const uint8_t* data, size_t size);

// Texts of the clock: NormalizeTime must turn a time as a person types it into its
// hh:mm and refuse, unchanged, every other text; TextToNumber must give the number of
// its leading digits, saturated to the range of long.
std::string CheckTimeText(const uint8_t* data, size_t size);

}  // namespace fuzzing
