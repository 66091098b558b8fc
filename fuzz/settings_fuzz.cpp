// Fuzz target: the INI reader over arbitrary settings files, each followed by LoadSettings, a save and a second load.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string broken = fuzzing::LoadSettingsBytes(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "settings: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
