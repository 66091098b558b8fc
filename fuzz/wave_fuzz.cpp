// Fuzz target: PlayWave over arbitrary file contents with the simulated wave device.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is tried silently and with its message box, as both settings allow.
  for (fuzzing::Messages messages : {fuzzing::Messages::Suppressed, fuzzing::Messages::Shown}) {
    std::string broken = fuzzing::PlayWaveBytes(data, size, messages);
    if (!broken.empty()) {
      std::fprintf(stderr, "wave: %s\n", broken.c_str());
      std::abort();
    }
  }
  return 0;
}
