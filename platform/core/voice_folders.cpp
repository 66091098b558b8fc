// Where the voice files are looked for (the current directory, then the user's and the system's data folders), and the user's language.
//
// The order: the current directory; $XDG_DATA_HOME/hourherald/voices (by default
// ~/.local/share/hourherald/voices); hourherald/voices in each folder of
// $XDG_DATA_DIRS (by default /usr/local/share and /usr/share); share/hourherald/voices
// of the prefix the program is installed in (platform/install_prefix.h). Relative values of the variables are ignored, as the XDG
// rules ask, and a folder already in the list is not repeated. A folder set with
// SetVoiceFolderOverride replaces the whole list.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/install_prefix.h"

namespace {

constexpr const char* kVoicesBelowData = "/hourherald/voices";

std::string g_Override;  // the --voices folder, absolute
bool g_HasOverride = false;

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The current directory, or false when it cannot be had (deleted, a parent folder
// not searchable, outside this process's root).
bool CurrentDirectory(std::string& out) {
  std::string text(256, '\0');
  for (;;) {
    if (getcwd(text.data(), text.size())) break;
    if (errno != ERANGE || text.size() >= (1u << 20)) return false;
    text.resize(text.size() * 2);
  }
  text.resize(std::strlen(text.c_str()));
  if (text.empty() || text[0] != '/') return false;  // "(unreachable)/..."
  out = text;
  return true;
}

struct Candidate {
  bool available;  // false: a current directory that cannot be had
  std::string path;
};

std::vector<Candidate> Candidates() {
  std::vector<Candidate> list;
  if (g_HasOverride) {
    list.push_back(Candidate{true, g_Override});
    return list;
  }
  auto add = [&list](const std::string& folder) {
    const std::string path = WithoutTrailingSlashes(folder);
    for (const Candidate& c : list)
      if (c.available && c.path == path) return;
    list.push_back(Candidate{true, path});
  };
  std::string current;
  if (CurrentDirectory(current)) {
    add(current);
  } else {
    list.push_back(Candidate{false, {}});
  }

  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome && dataHome[0] == '/') {
    add(WithoutTrailingSlashes(dataHome) + kVoicesBelowData);
  } else if (home && home[0] == '/') {
    add(WithoutTrailingSlashes(home) + "/.local/share" + kVoicesBelowData);
  }

  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  const std::string dirs = dataDirs && dataDirs[0] ? dataDirs : "/usr/local/share:/usr/share";
  for (size_t at = 0; at <= dirs.size();) {
    size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string dir = dirs.substr(at, colon - at);
    if (!dir.empty() && dir[0] == '/') add(WithoutTrailingSlashes(dir) + kVoicesBelowData);
    at = colon + 1;
  }

  const std::string prefix = InstallPrefix();
  if (!prefix.empty()) add((prefix == "/" ? std::string() : prefix) + "/share" + kVoicesBelowData);
  return list;
}

}  // namespace

std::string InstallPrefix() {
  std::string exe(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n <= 0) return {};
  exe.resize(static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  std::string folder = exe.substr(0, slash);
  slash = folder.rfind('/');
  // <prefix>/libexec/hourherald: one folder further up.
  if (slash != std::string::npos && slash > 0 && folder.compare(slash + 1, std::string::npos, "hourherald") == 0) {
    folder.resize(slash);
    slash = folder.rfind('/');
  }
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

void SetVoiceFolderOverride(LPCSTR folder) {
  g_HasOverride = folder != nullptr;
  g_Override.clear();
  if (!folder) return;
  std::string path = folder;
  if (path.empty() || path[0] != '/') {
    // Kept absolute: the file dialog may change the current directory later.
    std::string current;
    if (CurrentDirectory(current)) path = (current == "/" ? std::string() : current) + "/" + path;
  }
  g_Override = WithoutTrailingSlashes(path);
}

UINT GetVoiceFolder(UINT index, LPSTR buffer, UINT size) {
  const std::vector<Candidate> list = Candidates();
  if (index >= list.size()) return 0;
  const Candidate& c = list[index];
  if (!c.available) {
    if (buffer && size > 0) buffer[0] = '\0';
    return VOICE_FOLDER_UNAVAILABLE;
  }
  if (buffer && size > 0) CopyText(buffer, size, c.path.c_str());
  return static_cast<UINT>(c.path.size());
}

UINT GetUserLanguage(LPSTR buffer, UINT size) {
  if (buffer && size > 0) buffer[0] = '\0';
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = std::getenv(name);
    if (value && value[0]) break;
    value = nullptr;
  }
  if (!value) return 0;
  std::string code;
  for (const char* p = value; *p && *p != '_' && *p != '.' && *p != '@' && *p != '-'; ++p) code += *p;
  for (char& c : code)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (code.empty() || code.size() > 3 || code == "c" || code == "posix") return 0;
  for (char c : code)
    if (c < 'a' || c > 'z') return 0;
  if (!buffer || code.size() + 1 > size) return 0;
  CopyText(buffer, size, code.c_str());
  return static_cast<UINT>(code.size());
}

UINT GetFolderProblem(LPCSTR path) {
  if (!path || path[0] == '\0') return FOLDER_MISSING;
  struct stat info {};
  if (stat(path, &info) != 0) return (errno == ENOENT || errno == ENOTDIR) ? FOLDER_MISSING : FOLDER_UNREADABLE;
  if (!S_ISDIR(info.st_mode)) return FOLDER_NOT_A_FOLDER;
  // The files are opened by name: the folder must be searchable; listing it is not needed.
  if (access(path, X_OK) != 0) return FOLDER_UNREADABLE;
  return FOLDER_OK;
}
