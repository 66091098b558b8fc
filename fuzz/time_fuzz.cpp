// Fuzz target: NormalizeTime and TextToNumber over arbitrary texts.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string broken = fuzzing::CheckTimeText(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "time: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
