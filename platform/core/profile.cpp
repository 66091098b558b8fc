// Profile (INI) files: reading keys as text or integer, writing one key atomically, and the settings folder.
//
// How a file is read, whatever it holds:
// - Lines end with LF or CR LF; the last line may lack its line end. A UTF-8 byte
//   order mark at the start of the file is skipped. Any other bytes, NUL and bytes
//   128..255 included, are ordinary characters; lines of any length are read whole.
// - Blanks (space, tab, a stray CR) around section names, key names and values are
//   trimmed. A value is everything after the first "=", trimmed; quotes and ";" inside
//   a value are kept as they are. A value is cut at a NUL byte, as a C text would be.
// - A line whose first non-blank character is ";" is a comment.
// - A line whose first non-blank character is "[" starts a section; its name runs to
//   the first "]" (or to the end of the line when there is none).
// - Any other line with an "=" is a key; a line without "=" is ignored, and so are keys
//   that come before the first section.
// - Section and key names match without regard to ASCII case.
// - Duplicates: only the first section of a name is consulted, and within it the first
//   line of a key wins. Writing replaces that same line, so a written value reads back.
// - Integers: blanks, one optional sign, then decimal digits up to the first other
//   character; no digits give the default. The number saturates to -32768..32767 and
//   is returned as that 16-bit value converted to UINT (-1 gives 0xFFFFFFFF).
// - A file that is missing, unreadable or not a regular file reads as empty.
// - Texts are UTF-8. A value that is no valid UTF-8 was written by an earlier version
//   in Windows-1252 and is read as such; a value cut to the caller's buffer loses whole
//   characters only.
//
// How a key is written:
// - Every line but the key's own is kept byte for byte: comments, blank lines, unknown
//   sections and keys, odd lines. A replaced key keeps its line's text up to the value
//   (so "Key = 1" becomes "Key = 2") and its line end.
// - A missing key is added after the last key of its section (right after the header
//   when the section has none); a missing section is added at the end of the file after
//   a blank line. New lines use the file's line end (CR LF when its first line has one).
// - A CR or LF in the value would start a new line of the file under the caller's
//   control, so each is written as a space. Section names with "]", key names with "="
//   or starting with ";" or "[", names holding a line break, empty names and null
//   arguments cannot be stored faithfully and are refused (result 0, file untouched).
// - The folder is created as needed (every missing level with mode 0700). The new text
//   goes to a temporary file in the same folder, is flushed to disk, renamed over the
//   old file and the folder is flushed. On any failure the temporary file is removed,
//   the old file stays as it was and the result is 0. An existing file keeps its
//   permission bits; a new one gets 0600. When the path is a symbolic link, the file
//   it points to is replaced and the link kept.
// - Between BeginProfileUpdate and EndProfileUpdate the writes to that one file are
//   gathered in memory and reach it in one replacement at the end, so a crash, a full
//   disk or a refused write in between leaves the old file whole: all or none.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"
#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/text_encoding.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kNewFileMode = 0600;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------
enum class LineKind { Blank, Comment, Section, Key, Other };

struct Line {
  size_t begin;      // first byte of the line's text
  size_t end;        // one past its text, before the line end
  size_t next;       // one past its line end ("\n" or "\r\n"), == end for an unended last line
  LineKind kind;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
  size_t valueBegin;       // key lines: where the value's text may start (after "=" and blanks)
};

struct ParsedFile {
  std::string text;
  size_t bodyBegin = 0;  // after the byte order mark, if any
  std::vector<Line> lines;
  std::string lineEnd = "\n";  // used for lines we add
};

Line ClassifyLine(const std::string& text, size_t begin, size_t end, size_t next) {
  Line line{begin, end, next, LineKind::Other, {}, {}, 0};
  const std::string_view whole(text.data() + begin, end - begin);
  const std::string_view s = Trim(whole);
  if (s.empty()) {
    line.kind = LineKind::Blank;
  } else if (s.front() == ';') {
    line.kind = LineKind::Comment;
  } else if (s.front() == '[') {
    line.kind = LineKind::Section;
    std::string_view name = s.substr(1);
    const size_t close = name.find(']');
    if (close != std::string_view::npos) name = name.substr(0, close);
    line.name = Trim(name);
  } else if (const size_t eq = whole.find('='); eq != std::string_view::npos) {
    line.kind = LineKind::Key;
    line.name = Trim(whole.substr(0, eq));
    size_t valueBegin = eq + 1;
    while (valueBegin < whole.size() && (whole[valueBegin] == ' ' || whole[valueBegin] == '\t')) ++valueBegin;
    line.valueBegin = begin + valueBegin;
    line.value = Trim(whole.substr(eq + 1));
  }
  return line;
}

void Parse(ParsedFile& file) {
  const std::string& text = file.text;
  file.bodyBegin = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
  bool lineEndSeen = false;
  size_t at = file.bodyBegin;
  while (at < text.size()) {
    const size_t newline = text.find('\n', at);
    size_t end = newline == std::string::npos ? text.size() : newline;
    const size_t next = newline == std::string::npos ? text.size() : newline + 1;
    if (newline != std::string::npos && end > at && text[end - 1] == '\r') --end;
    if (!lineEndSeen && newline != std::string::npos) {
      lineEndSeen = true;
      file.lineEnd = (end < newline) ? "\r\n" : "\n";
    }
    file.lines.push_back(ClassifyLine(text, at, end, next));
    at = next;
  }
}

enum class ReadResult { Ok, Missing, Failed };

// Reads a regular file whole. A FIFO or device is refused rather than waited on.
ReadResult ReadWholeFile(const char* path, std::string& out, mode_t* mode) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  ReadResult result = ReadResult::Ok;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = ReadResult::Failed;
  } else {
    if (mode) *mode = info.st_mode & 07777;
    char buffer[16384];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        result = ReadResult::Failed;
        break;
      }
      if (n == 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return result;
}

// Index of the first section header named `section`, or -1.
long FindSection(const ParsedFile& file, std::string_view section) {
  for (size_t i = 0; i < file.lines.size(); ++i) {
    if (file.lines[i].kind == LineKind::Section && SameName(file.lines[i].name, section)) return static_cast<long>(i);
  }
  return -1;
}

struct KeySearch {
  long keyLine = -1;      // first line of the key in the section, or -1
  long lastKeyLine = -1;  // last key line of the section, or -1
};

KeySearch FindKey(const ParsedFile& file, long sectionLine, std::string_view key) {
  KeySearch found;
  for (size_t i = static_cast<size_t>(sectionLine) + 1; i < file.lines.size(); ++i) {
    const Line& line = file.lines[i];
    if (line.kind == LineKind::Section) break;
    if (line.kind != LineKind::Key) continue;
    found.lastKeyLine = static_cast<long>(i);
    if (found.keyLine < 0 && SameName(line.name, key)) found.keyLine = static_cast<long>(i);
  }
  return found;
}

// Where a profile file is really written: the file a symbolic link points to, its
// folder and its name.
struct Target {
  std::string path;
  std::string folder;
  std::string name;
};

bool ResolveTarget(const char* file, Target& out) {
  out.path = file;
  struct stat linkInfo {};
  if (lstat(file, &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    char* target = realpath(file, nullptr);
    if (!target) return false;
    out.path = target;
    std::free(target);
  }
  const size_t slash = out.path.rfind('/');
  out.folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : out.path.substr(0, slash));
  out.name = slash == std::string::npos ? out.path : out.path.substr(slash + 1);
  return !out.name.empty();
}

// The one update that may be open: the writes to one file, gathered for one replacement.
struct Update {
  struct Write {
    std::string section, key, value;
  };
  bool open = false;
  bool failed = false;  // a write was refused or the file could not be read: nothing is written
  bool loaded = false;  // `text` holds the file's text with the writes so far
  std::string file;     // the name the update was begun with
  Target target;
  std::string text;
  mode_t mode = kNewFileMode;
  std::vector<Write> writes;  // reported to the back end once the file has been replaced
};

Update& OpenUpdate() {
  static Update update;
  return update;
}

bool InUpdate(const char* file) { return OpenUpdate().open && file && OpenUpdate().file == file; }

// The value of section/key in `path`; false when the file, section or key is missing.
// Within an update of `path` the gathered text is read.
bool LookUp(const char* section, const char* key, const char* path, std::string& value) {
  if (!section || !key || !path || path[0] == '\0') return false;
  ParsedFile file;
  if (InUpdate(path) && OpenUpdate().loaded) {
    file.text = OpenUpdate().text;
  } else if (ReadWholeFile(path, file.text, nullptr) != ReadResult::Ok) {
    return false;
  }
  Parse(file);
  const long sectionLine = FindSection(file, Trim(section));
  if (sectionLine < 0) return false;
  const KeySearch found = FindKey(file, sectionLine, Trim(key));
  if (found.keyLine < 0) return false;
  std::string_view text = file.lines[static_cast<size_t>(found.keyLine)].value;
  text = text.substr(0, text.find('\0'));
  value.assign(text);
  return true;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------
bool ValidSectionName(std::string_view name) {
  return !name.empty() && name.find_first_of("]\r\n") == std::string_view::npos;
}

bool ValidKeyName(std::string_view name) {
  return !name.empty() && name.front() != ';' && name.front() != '[' &&
         name.find_first_of("=\r\n") == std::string_view::npos;
}

std::string StorableValue(const char* value) {
  std::string stored(value);
  for (char& c : stored) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return stored;
}

// The file's new text with section/key set to `value`.
std::string EditedText(const ParsedFile& file, std::string_view section, std::string_view key,
                       const std::string& value) {
  const std::string& old = file.text;
  const std::string keyLine = std::string(key) + "=" + value;
  std::string out;
  out.reserve(old.size() + keyLine.size() + section.size() + 8);

  const long sectionLine = FindSection(file, section);
  if (sectionLine < 0) {
    out = old;
    if (!out.empty() && out.back() != '\n') out += file.lineEnd;
    if (!file.lines.empty() && file.lines.back().kind != LineKind::Blank) out += file.lineEnd;
    out += "[" + std::string(section) + "]" + file.lineEnd + keyLine + file.lineEnd;
    return out;
  }

  const KeySearch found = FindKey(file, sectionLine, key);
  if (found.keyLine >= 0) {
    const Line& line = file.lines[static_cast<size_t>(found.keyLine)];
    out.append(old, 0, line.valueBegin);
    out += value;
    out.append(old, line.end, std::string::npos);
    return out;
  }

  const Line& after = file.lines[static_cast<size_t>(found.lastKeyLine >= 0 ? found.lastKeyLine : sectionLine)];
  out.append(old, 0, after.next);
  if (after.next == after.end) out += file.lineEnd;  // the file's last line had no line end
  out += keyLine + file.lineEnd;
  out.append(old, after.next, std::string::npos);
  return out;
}

// Creates `folder` and every missing folder above it.
bool MakeFolders(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces `path` (in `folder`) by a file holding `text`, or leaves it untouched and
// returns false.
bool ReplaceFile(const std::string& path, const std::string& folder, const std::string& name,
                 const std::string& text, mode_t mode) {
  // Long names would overflow the folder entry's length limit with the suffix added.
  std::string temporary = folder + "/." + (name.size() <= 200 ? name : std::string("profile")) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // The new name is in place; flushing the folder makes the rename itself durable.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return true;
}

}  // namespace

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file) {
  std::string value;
  if (!LookUp(section, key, file, value)) return static_cast<UINT>(defaultValue);
  size_t at = 0;
  while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
  bool negative = false;
  if (at < value.size() && (value[at] == '+' || value[at] == '-')) negative = value[at++] == '-';
  if (at >= value.size() || value[at] < '0' || value[at] > '9') return static_cast<UINT>(defaultValue);
  long magnitude = 0;
  for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
    if (magnitude <= 32768) magnitude = magnitude * 10 + (value[at] - '0');
  }
  long number = negative ? -magnitude : magnitude;
  if (number > INT16_MAX) number = INT16_MAX;
  if (number < INT16_MIN) number = INT16_MIN;
  return static_cast<UINT>(static_cast<int16_t>(number));
}

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, int size, LPCSTR file) {
  if (!buffer || size <= 0) return 0;
  std::string value;
  if (LookUp(section, key, file, value))
    value = Utf8FromStoredText(value);
  else
    value = defaultText ? defaultText : "";
  const size_t count = Utf8CutLength(value.data(), value.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, value.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  const bool gathered = InUpdate(file);
  Update& update = OpenUpdate();
  // A write of an update that fails spoils the whole update.
  auto refuse = [&]() -> BOOL {
    if (gathered) update.failed = true;
    return 0;
  };
  if (FaultFires(Fault::ProfileWrite)) return refuse();
  if (!section || !key || !value || !file || file[0] == '\0') return refuse();
  const std::string_view sectionName = Trim(section);
  const std::string_view keyName = Trim(key);
  if (!ValidSectionName(sectionName) || !ValidKeyName(keyName)) return refuse();
  const std::string stored = StorableValue(value);

  if (gathered) {
    if (!update.loaded) {
      if (!ResolveTarget(file, update.target) || !MakeFolders(update.target.folder)) return refuse();
      if (ReadWholeFile(update.target.path.c_str(), update.text, &update.mode) == ReadResult::Failed)
        return refuse();
      update.loaded = true;
    }
    ParsedFile old;
    old.text = update.text;
    Parse(old);
    update.text = EditedText(old, sectionName, keyName, stored);
    update.writes.push_back(Update::Write{section, key, stored});
    return 1;
  }

  // Replace the file a symbolic link points to, not the link.
  Target target;
  if (!ResolveTarget(file, target) || !MakeFolders(target.folder)) return 0;
  ParsedFile old;
  mode_t mode = kNewFileMode;
  if (ReadWholeFile(target.path.c_str(), old.text, &mode) == ReadResult::Failed) return 0;
  Parse(old);
  const std::string text = EditedText(old, sectionName, keyName, stored);
  if (!ReplaceFile(target.path, target.folder, target.name, text, mode)) return 0;

  if (Backend* backend = CurrentBackendOrNull()) backend->ProfileWritten(file, section, key, stored.c_str());
  return 1;
}

BOOL BeginProfileUpdate(LPCSTR file) {
  if (!file || file[0] == '\0') return 0;
  Update& update = OpenUpdate();
  update = Update{};  // an update left open is abandoned: its writes never reach the file
  update.open = true;
  update.file = file;
  return 1;
}

BOOL EndProfileUpdate(LPCSTR file) {
  if (!InUpdate(file)) return 0;
  Update done = std::move(OpenUpdate());
  OpenUpdate() = Update{};
  if (done.failed) return 0;
  if (!done.loaded) return 1;  // nothing was written
  if (!ReplaceFile(done.target.path, done.target.folder, done.target.name, done.text, done.mode)) return 0;
  if (Backend* backend = CurrentBackendOrNull()) {
    for (const Update::Write& w : done.writes)
      backend->ProfileWritten(file, w.section.c_str(), w.key.c_str(), w.value.c_str());
  }
  return 1;
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
  if (FaultFires(Fault::GetWindowsDirectory)) return 0;
  std::string folder;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config && config[0] == '/') {  // a relative value is to be ignored
    folder = config;
  } else if (home && home[0] == '/') {
    folder = home;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    folder += "/.config";
  } else {
    return 0;
  }
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  folder += "/hourherald";
  if (folder.size() >= UINT_MAX) return 0;
  const UINT length = static_cast<UINT>(folder.size());
  if (!buffer || length + 1 > size) return length + 1;
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return length;
}
