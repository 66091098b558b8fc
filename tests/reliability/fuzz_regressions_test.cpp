// Replays the fuzz seeds and every input the fuzzers ever found through the fuzz targets' own entry functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"

namespace {

namespace fs = std::filesystem;

// Runs one parameterized test per fuzz target. The files of the target's corpus and regressions
// folders are read whole in sorted order and passed to its run function. An empty result means
// that the input kept the invariants; other text fails the check for that file and the loop goes
// on.
struct Target {
  const char* name;  // folder under fuzz/corpus and fuzz/regressions
  std::function<std::string(const uint8_t*, size_t)> run;
};

const Target kTargets[] = {
    {"wave",
     [](const uint8_t* d, size_t n) {
       // The bytes are played a second time, with messages shown, only when the first pass found
       // nothing, so the first failure is the one reported.
       std::string broken = fuzzing::PlayWaveBytes(d, n, fuzzing::Messages::Suppressed);
       return broken.empty() ? fuzzing::PlayWaveBytes(d, n, fuzzing::Messages::Shown) : broken;
     }},
    {"settings", fuzzing::LoadSettingsBytes},
    {"time", fuzzing::CheckTimeText},
};

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  // Iterating a missing folder would throw; here it yields an empty list.
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  // Directory order is unspecified, so sorting keeps runs comparable.
  std::sort(files.begin(), files.end());
  return files;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FuzzInputs : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, SeedsAndFoundInputsKeepEveryInvariant) {
  const fs::path root = HH_FUZZ_DIR;
  const auto seeds = FilesIn(root / "corpus" / GetParam().name);
  const auto found = FilesIn(root / "regressions" / GetParam().name);
  // Without this minimum a wrong path would pass with nothing replayed. The found inputs have no
  // minimum.
  ASSERT_GE(seeds.size(), 5u) << "the seed corpus of " << GetParam().name << " is missing";
  for (const auto* list : {&seeds, &found}) {
    for (const fs::path& file : *list) {
      const std::string bytes = Bytes(file);
      EXPECT_EQ(GetParam().run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << file.string();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(kTargets),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
