// Helpers of the core's contract tests: a temporary folder, whole-file access, RIFF builders, a recording back end.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/backend.h"
#include "platform/no_wave_device.h"
#include "tests/support/riff.h"

namespace coretest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/hh-core-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    if (path_.empty()) return;
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int kind, struct FTW*) {
          if (kind == FTW_DP) {
            rmdir(p);
          } else {
            unlink(p);
          }
          return 0;  // remove as much as possible
        },
        16, FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

// The whole file, or "<missing>" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(fd);
  return out;
}

// Names of the entries of `folder`, without "." and "..".
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// --- RIFF files, from the tests' one RIFF builder ----------------------------
using riff::Le32;

// A chunk: id, size (the payload's unless `declaredSize` is given), payload and, for an
// odd payload, a pad byte unless `pad` is false.
inline std::string Chunk(const std::string& id, const std::string& payload, int64_t declaredSize = -1,
                         bool pad = true) {
  std::string out = riff::ChunkClaiming(
      id, declaredSize >= 0 ? static_cast<uint32_t>(declaredSize) : static_cast<uint32_t>(payload.size()), payload);
  if (pad && payload.size() % 2 == 1) out += '\0';
  return out;
}

// A "RIFF" or "LIST" chunk of form `type` holding `body`.
inline std::string Form(const std::string& id, const std::string& type, const std::string& body,
                        int64_t declaredSize = -1) {
  return riff::Form(id, type, body, declaredSize);
}

// A PCM format record: 1 channel, 8000 Hz, 8 bits.
inline std::string PcmFormat() { return riff::PcmFormat(1, 1, 8000, 8); }

// --- A back end that records the core's observations --------------------------

class RecordingBackend : public Backend {
 public:
  struct ProfileWrite {
    std::string file, section, key, value;
  };
  std::vector<std::string> opened;
  std::vector<ProfileWrite> written;

  void ReadClock(ClockReading* out) override { *out = ClockReading{2000, 1, 1, 0, 0, 0}; }
  int64_t MonotonicMs() override { return 0; }
  void WaitForEvents(int64_t) override {}
  void Wake() override {}
  void MessageBoxOpened(MessageBoxState*) override {}
  void FileDialogOpened(FileDialogState*) override {}
  void FileOpened(const char* path) override { opened.emplace_back(path); }
  void ProfileWritten(const char* file, const char* section, const char* key, const char* value) override {
    written.push_back({file, section, key, value});
  }
  WaveDevice& Device() override { return device_; }

 private:
  NoWaveDevice device_;
};

// Installs a RecordingBackend for the scope, and no back end afterwards.
class ScopedRecordingBackend {
 public:
  ScopedRecordingBackend() { InstallBackend(&backend_); }
  ~ScopedRecordingBackend() { InstallBackend(nullptr); }
  RecordingBackend* operator->() { return &backend_; }

 private:
  RecordingBackend backend_;
};

}  // namespace coretest
