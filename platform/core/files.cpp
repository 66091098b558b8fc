// The file-system services: the search for a normal file, the test whether two paths
// name one file, and the current directory.
//
// A normal file is a regular file, or a symbolic link to one, whose name does not
// start with "." (the dot-files are this system's hidden files). Directories, devices,
// FIFOs and sockets never count. The last part of a searched path may hold "?" (any one
// byte) and "*" (any run of bytes, also none); every other byte, "[" and "\" included,
// stands for itself, and names match with their case. "?" and "*" in a folder part of
// the path are taken literally, as they are ordinary characters in Linux file names.
// A pattern never matches a dot-file, not even ".*".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/api.h"
#include "platform/faults.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether `name` matches `pattern` of literal bytes, "?" and "*".
bool Matches(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t starAt = std::string_view::npos;  // pattern position after the last "*"
  size_t starName = 0;                     // name position that "*" was last tried against
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = ++p;
      starName = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt;
      n = ++starName;  // let the "*" take one more byte
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

BOOL FindFirstNormalFile(LPCSTR path, UINT /*attributes*/) {
  // Special entry kinds are never reported, whatever `attributes` asks for; normal
  // files match in every case.
  if (FaultFires(Fault::FindFile)) return 0;
  if (!path || path[0] == '\0') return 0;

  const std::string_view whole(path);
  const size_t slash = whole.rfind('/');
  const std::string folder =
      slash == std::string_view::npos ? "." : (slash == 0 ? "/" : std::string(whole.substr(0, slash)));
  const std::string_view pattern = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
  if (pattern.empty() || pattern.front() == '.') return 0;

  if (pattern.find_first_of("?*") == std::string_view::npos) return IsRegularFile(std::string(whole)) ? 1 : 0;

  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  BOOL found = 0;
  while (!found) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) break;
    const std::string_view name(entry->d_name);
    if (name.empty() || name.front() == '.' || !Matches(pattern, name)) continue;
    const std::string candidate = (folder == "/" ? std::string("/") : folder + "/") + std::string(name);
    found = IsRegularFile(candidate) ? 1 : 0;
  }
  closedir(dir);
  return found;
}

BOOL IsSameFile(LPCSTR first, LPCSTR second) {
  struct stat a, b;
  if (stat(first, &a) != 0 || stat(second, &b) != 0) return 0;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

UINT GetCurrentDirectory(UINT size, LPSTR buffer) {
  if (FaultFires(Fault::CurrentDirectory)) return 0;
  std::string text(256, '\0');
  for (;;) {
    if (getcwd(text.data(), text.size())) break;
    if (errno != ERANGE || text.size() >= (1u << 20)) return 0;
    text.resize(text.size() * 2);
  }
  const size_t length = std::strlen(text.c_str());
  // Linux marks a directory outside this process's root with "(unreachable)"; it is no usable path.
  if (length == 0 || text[0] != '/') return 0;
  if (!buffer || length + 1 > size) return 0;
  std::memcpy(buffer, text.c_str(), length + 1);
  return static_cast<UINT>(length);
}

BOOL SetCurrentDirectory(LPCSTR path) {
  if (!path || path[0] == '\0') return 0;
  return chdir(path) == 0 ? 1 : 0;
}
