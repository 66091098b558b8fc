// Profile (INI) files: reading keys as text or integer, writing one key atomically, and the settings folder.
//
// How a file is read, whatever it holds:
// - Lines end with LF or CR LF; the last line may lack its line end. A UTF-8 byte
//   order mark at the start of the file is skipped. Any other bytes, NUL and bytes
//   128..255 included, are ordinary characters; lines of any length are read whole.
// - Blanks (space, tab, a stray CR) around section names, key names and values are
//   trimmed. A value is everything after the first "=", trimmed; quotes and ";" inside
//   a value are kept as they are. A value is cut at a NUL byte, as a C text would be,
//   and the blanks before that byte are trimmed too.
//   A stray CR inside a value reads as a space, as a write would store it, so what is
//   read can be written back unchanged.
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
//   in Windows-1252 and is read as such (GetPrivateProfileStoredString gives the bytes
//   as stored); a value cut to the caller's buffer loses whole characters only, and the
//   blanks the cut leaves at its end.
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
//   permission bits; a new one gets 0600. A file without any write permission bit was
//   made read-only on purpose and is never replaced. When the path is a symbolic link
//   (or a chain of them), the file it points to is replaced and the link kept; a link
//   to a file not yet created creates that file (and its folder).
// - Why the last write or update failed is kept for ProfileErrorText.
// - Between BeginProfileUpdate and EndProfileUpdate the writes to that one file are
//   gathered in memory and reach it in one replacement at the end, so a crash, a full
//   disk or a refused write in between leaves the old file whole: all or none. The
//   file is read and parsed once per update: reads in between are answered from that
//   one parse and the gathered writes, and all the writes are applied in one pass.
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

// A line as it is classified; made on demand from the line's place in the text.
struct Line {
  size_t begin;  // first byte of the line's text
  size_t end;    // one past its text, before the line end
  size_t next;   // one past its line end ("\n" or "\r\n"), == end for an unended last line
  LineKind kind;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
  size_t valueBegin;       // key lines: where the value's text may start (after "=" and blanks)
};

// Where a section or key line lies in the text. Only those lines are kept, in 8 bytes
// each, so that the parse of a file holds little more than its text whatever its shape
// (millions of blank lines, a comment on every line).
struct LineSpan {
  uint32_t begin;  // first byte of the line's text
  uint32_t end;    // one past its text, before the line end
};
// Files are at most this long; the offsets of a LineSpan reach that far.
constexpr uint64_t kMaxFileBytes = UINT32_MAX;

struct ParsedFile {
  std::string text;
  size_t bodyBegin = 0;         // after the byte order mark, if any
  std::vector<LineSpan> lines;  // the section and key lines, in the text's order
  std::string lineEnd = "\n";   // used for lines we add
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

// Line `index` of the kept lines, classified.
Line LineAt(const ParsedFile& file, size_t index) {
  const LineSpan span = file.lines[index];
  const std::string& text = file.text;
  size_t next = span.end;
  if (next < text.size() && text[next] == '\r') ++next;
  if (next < text.size() && text[next] == '\n') ++next;
  return ClassifyLine(text, span.begin, span.end, next);
}

// Calls keep(begin, end) for each section line of the text and each key line after the
// first section (keys before it belong to none and are never read); returns the count.
template <class Keep>
size_t ForEachKeptLine(ParsedFile& file, Keep&& keep) {
  const std::string& text = file.text;
  size_t count = 0;
  bool inSection = false;
  size_t at = file.bodyBegin;
  while (at < text.size()) {
    const size_t newline = text.find('\n', at);
    size_t end = newline == std::string::npos ? text.size() : newline;
    const size_t next = newline == std::string::npos ? text.size() : newline + 1;
    if (newline != std::string::npos && end > at && text[end - 1] == '\r') --end;
    const LineKind kind = ClassifyLine(text, at, end, next).kind;
    if (kind == LineKind::Section) inSection = true;
    if (kind == LineKind::Section || (kind == LineKind::Key && inSection)) {
      keep(at, end);
      ++count;
    }
    at = next;
  }
  return count;
}

void Parse(ParsedFile& file) {
  const std::string& text = file.text;
  file.bodyBegin = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
  const size_t firstNewline = text.find('\n', file.bodyBegin);
  if (firstNewline != std::string::npos)
    file.lineEnd = (firstNewline > file.bodyBegin && text[firstNewline - 1] == '\r') ? "\r\n" : "\n";
  // Counted first, so that the list is allocated once at its size.
  file.lines.reserve(ForEachKeptLine(file, [](size_t, size_t) {}));
  ForEachKeptLine(file, [&file](size_t begin, size_t end) {
    file.lines.push_back(LineSpan{static_cast<uint32_t>(begin), static_cast<uint32_t>(end)});
  });
}

// Why the last write or update failed: an errno value, or one of our own reasons.
constexpr int kReadOnlyFile = -1;  // the file has no write permission bit
constexpr int kRefusedWrite = -2;  // a name or value that cannot be stored, or an injected fault
constexpr int kTooManyLinks = -3;  // symbolic links that point round in a circle
int g_LastError = 0;

bool Fail(int error) {
  g_LastError = error;
  return false;
}

enum class ReadResult { Ok, Missing, Failed };

// Reads a regular file whole. A FIFO or device is refused rather than waited on.
// A failure leaves its reason in g_LastError.
ReadResult ReadWholeFile(const char* path, std::string& out, mode_t* mode) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    g_LastError = errno;
    return ReadResult::Failed;
  }
  ReadResult result = ReadResult::Ok;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    g_LastError = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    result = ReadResult::Failed;
  } else if (static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
    g_LastError = EFBIG;  // no settings file: never read, never replaced
    result = ReadResult::Failed;
  } else {
    if (mode) *mode = info.st_mode & 07777;
    // Read into a text of the file's size: grown by doubling it would take twice that.
    out.reserve(static_cast<size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
      if (out.size() > kMaxFileBytes) {
        g_LastError = EFBIG;  // it grew while being read
        result = ReadResult::Failed;
        break;
      }
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        g_LastError = errno;
        result = ReadResult::Failed;
        break;
      }
      if (n == 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  if (result == ReadResult::Failed) std::string().swap(out);  // what could not be read whole reads as empty
  return result;
}

// Index of the first section header named `section`, or -1.
long FindSection(const ParsedFile& file, std::string_view section) {
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const Line line = LineAt(file, i);
    if (line.kind == LineKind::Section && SameName(line.name, section)) return static_cast<long>(i);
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
    const Line line = LineAt(file, i);
    if (line.kind == LineKind::Section) break;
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
  // Each link is read by hand rather than with realpath, which fails for a link to a
  // file that does not exist yet; such a file is to be created.
  constexpr int kMaxLinks = 40;
  for (int hops = 0;; ++hops) {
    struct stat linkInfo {};
    if (lstat(out.path.c_str(), &linkInfo) != 0 || !S_ISLNK(linkInfo.st_mode)) break;
    if (hops == kMaxLinks) return Fail(kTooManyLinks);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(out.path.c_str(), target.data(), target.size());
    if (n < 0) return Fail(errno);
    if (n == 0 || static_cast<size_t>(n) >= target.size()) return Fail(ENAMETOOLONG);
    target.resize(static_cast<size_t>(n));
    if (target[0] != '/') {
      const size_t slash = out.path.rfind('/');
      target = (slash == std::string::npos ? std::string() : out.path.substr(0, slash + 1)) + target;
    }
    out.path = target;
  }
  const size_t slash = out.path.rfind('/');
  out.folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : out.path.substr(0, slash));
  out.name = slash == std::string::npos ? out.path : out.path.substr(slash + 1);
  return out.name.empty() ? Fail(EISDIR) : true;
}

struct Write {
  std::string section, key, value;
};

// The one update that may be open: the writes to one file, gathered for one replacement.
struct Update {
  bool open = false;
  bool failed = false;  // a write was refused or the file could not be read: nothing is written
  bool parsed = false;  // `base` holds the file's text as it was, parsed
  bool loaded = false;  // a write came: `target` is resolved, its folder made, `base` read from it
  std::string file;     // the name the update was begun with
  Target target;
  ParsedFile base;
  mode_t mode = kNewFileMode;
  std::vector<Write> writes;  // in the order made; reported to the back end once the file is replaced
};

Update& OpenUpdate() {
  static Update update;
  return update;
}

bool InUpdate(const char* file) { return OpenUpdate().open && file && OpenUpdate().file == file; }

// The value of section/key in a parsed file; false when the section or key is missing.
bool LookUpIn(const ParsedFile& file, std::string_view section, std::string_view key, std::string& value) {
  const long sectionLine = FindSection(file, section);
  if (sectionLine < 0) return false;
  const KeySearch found = FindKey(file, sectionLine, key);
  if (found.keyLine < 0) return false;
  std::string_view text = LineAt(file, static_cast<size_t>(found.keyLine)).value;
  text = text.substr(0, text.find('\0'));
  value.assign(text);
  for (char& c : value) {
    if (c == '\r') c = ' ';
  }
  // A NUL may follow blanks, which then end the value as they would end a line.
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  return true;
}

// The value of section/key in `path`; false when the file, section or key is missing.
// Within an update of `path` the file is parsed once, and the gathered writes win.
bool LookUp(const char* section, const char* key, const char* path, std::string& value) {
  if (!section || !key || !path || path[0] == '\0') return false;
  // Reading never changes the reason a write failed.
  struct KeepError {
    int saved = g_LastError;
    ~KeepError() { g_LastError = saved; }
  } keepError;
  const std::string_view sectionName = Trim(section);
  const std::string_view keyName = Trim(key);
  if (InUpdate(path)) {
    Update& update = OpenUpdate();
    for (auto w = update.writes.rbegin(); w != update.writes.rend(); ++w) {
      if (SameName(Trim(w->section), sectionName) && SameName(Trim(w->key), keyName)) {
        value = w->value;
        return true;
      }
    }
    if (!update.parsed) {
      update.base = ParsedFile{};
      ReadWholeFile(path, update.base.text, nullptr);  // a file that cannot be read reads as empty
      Parse(update.base);
      update.parsed = true;
    }
    return LookUpIn(update.base, sectionName, keyName, value);
  }
  ParsedFile file;
  if (ReadWholeFile(path, file.text, nullptr) != ReadResult::Ok) return false;
  Parse(file);
  return LookUpIn(file, sectionName, keyName, value);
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

// Whether the text's last line is blank; false when the text has no lines at all.
bool LastLineBlank(const std::string& text, size_t bodyBegin) {
  if (text.size() <= bodyBegin) return false;
  size_t end = text.size();
  if (text[end - 1] == '\n') --end;
  size_t begin = text.rfind('\n', end == 0 ? 0 : end - 1);
  begin = (begin == std::string::npos || begin < bodyBegin || end == 0) ? bodyBegin : begin + 1;
  if (begin > end) begin = end;
  return Trim(std::string_view(text.data() + begin, end - begin)).empty();
}

// The file's new text with every write applied in one pass, the same text as applying
// them one after the other would give: a key written twice keeps its last value; new
// keys of a section go after its last key (right after its header when it has none)
// in the order written; new sections go to the end of the file, each after a blank
// line, in the order of their first write. Names are matched without regard to case
// and keep the spelling of their first appearance.
std::string AppliedText(const ParsedFile& file, const std::vector<Write>& writes) {
  struct KeyEdit {
    std::string_view key;
    const std::string* value;
  };
  struct SectionEdit {
    std::string_view name;
    std::vector<KeyEdit> keys;
  };
  std::vector<SectionEdit> sections;
  for (const Write& w : writes) {
    const std::string_view sectionName = Trim(w.section);
    const std::string_view keyName = Trim(w.key);
    auto section = std::find_if(sections.begin(), sections.end(),
                                [&](const SectionEdit& e) { return SameName(e.name, sectionName); });
    if (section == sections.end()) section = sections.insert(sections.end(), SectionEdit{sectionName, {}});
    auto key = std::find_if(section->keys.begin(), section->keys.end(),
                            [&](const KeyEdit& e) { return SameName(e.key, keyName); });
    if (key == section->keys.end()) {
      section->keys.push_back(KeyEdit{keyName, &w.value});
    } else {
      key->value = &w.value;
    }
  }

  struct Splice {
    size_t begin, end;  // the old text's bytes that `text` replaces
    std::string text;
  };
  std::vector<Splice> splices;
  std::vector<const SectionEdit*> newSections;
  for (const SectionEdit& section : sections) {
    const long sectionLine = FindSection(file, section.name);
    if (sectionLine < 0) {
      newSections.push_back(&section);
      continue;
    }
    std::string added;
    long lastKeyLine = -1;
    for (const KeyEdit& edit : section.keys) {
      const KeySearch found = FindKey(file, sectionLine, edit.key);
      lastKeyLine = found.lastKeyLine;
      if (found.keyLine >= 0) {
        const Line line = LineAt(file, static_cast<size_t>(found.keyLine));
        splices.push_back(Splice{line.valueBegin, line.end, *edit.value});
      } else {
        added += std::string(edit.key) + "=" + *edit.value + file.lineEnd;
      }
    }
    if (added.empty()) continue;
    const Line after = LineAt(file, static_cast<size_t>(lastKeyLine >= 0 ? lastKeyLine : sectionLine));
    // The file's last line had no line end: it gets one before the new keys.
    if (after.next == after.end) added = file.lineEnd + added;
    splices.push_back(Splice{after.next, after.next, std::move(added)});
  }
  std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.begin < b.begin; });

  const std::string& old = file.text;
  std::string out;
  size_t extra = 0;
  for (const Write& w : writes) extra += w.section.size() + w.key.size() + w.value.size() + 8;
  out.reserve(old.size() + extra);
  size_t at = 0;
  for (const Splice& splice : splices) {
    out.append(old, at, splice.begin - at);
    out += splice.text;
    at = splice.end;
  }
  out.append(old, at, std::string::npos);

  bool hasLines = out.size() > file.bodyBegin;
  bool lastBlank = LastLineBlank(out, file.bodyBegin);
  for (const SectionEdit* section : newSections) {
    if (!out.empty() && out.back() != '\n') out += file.lineEnd;
    if (hasLines && !lastBlank) out += file.lineEnd;
    out += "[" + std::string(section->name) + "]" + file.lineEnd;
    for (const KeyEdit& edit : section->keys) out += std::string(edit.key) + "=" + *edit.value + file.lineEnd;
    hasLines = true;
    lastBlank = false;
  }
  return out;
}

// Creates `folder` and every missing folder above it.
bool MakeFolders(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? true : Fail(ENOTDIR);
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), kFolderMode) != 0 && errno != EEXIST) return Fail(errno);
    if (slash == std::string::npos) break;
  }
  if (stat(folder.c_str(), &info) != 0) return Fail(errno);
  return S_ISDIR(info.st_mode) ? true : Fail(ENOTDIR);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces `path` (in `folder`) by a file holding `text`, or leaves it untouched and
// returns false with the reason in g_LastError.
bool ReplaceFile(const std::string& path, const std::string& folder, const std::string& name, const std::string& text,
                 mode_t mode) {
  // Long names would overflow the folder entry's length limit with the suffix added.
  std::string temporary = folder + "/." + (name.size() <= 200 ? name : std::string("profile")) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  bool ok = (fchmod(fd, mode) == 0 || Fail(errno)) && WriteAll(fd, text) && (fsync(fd) == 0 || Fail(errno));
  ok = (close(fd) == 0 || Fail(errno)) && ok;
  ok = ok && (rename(temporary.c_str(), path.c_str()) == 0 || Fail(errno));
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

namespace {

// Whether a stored value is converted from Windows-1252 when it is no valid UTF-8.
enum class StoredText { Converted, AsStored };

int ReadProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, int size, LPCSTR file,
                      StoredText form) {
  if (!buffer || size <= 0) return 0;
  std::string value;
  if (LookUp(section, key, file, value)) {
    if (form == StoredText::Converted) value = Utf8FromStoredText(value);
  } else {
    value = defaultText ? defaultText : "";
  }
  const size_t limit = static_cast<size_t>(size) - 1;
  // Bytes that are no UTF-8 have no characters to keep whole.
  size_t count = IsUtf8(value.data(), value.size()) ? Utf8CutLength(value.data(), value.size(), limit)
                                                    : std::min(value.size(), limit);
  // A read value never ends in a blank, so neither does a cut one: written back and read
  // again it gives the same text.
  if (count < value.size()) {
    while (count > 0 && (value[count - 1] == ' ' || value[count - 1] == '\t')) --count;
  }
  std::memcpy(buffer, value.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

}  // namespace

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, int size, LPCSTR file) {
  return ReadProfileString(section, key, defaultText, buffer, size, file, StoredText::Converted);
}

int GetPrivateProfileStoredString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, int size, LPCSTR file) {
  return ReadProfileString(section, key, defaultText, buffer, size, file, StoredText::AsStored);
}

namespace {

// Resolves the file a write goes to, makes its folder and reads its old text and mode.
bool PrepareTarget(const char* file, Target& target, ParsedFile& old, mode_t& mode) {
  if (!ResolveTarget(file, target) || !MakeFolders(target.folder)) return false;
  mode = kNewFileMode;
  old = ParsedFile{};
  if (ReadWholeFile(target.path.c_str(), old.text, &mode) == ReadResult::Failed) return false;
  Parse(old);
  return true;
}

// Writes the writes' text over the target, unless the user made the file read-only.
bool Replace(const Target& target, const ParsedFile& old, mode_t mode, const std::vector<Write>& writes) {
  struct stat info {};
  if (stat(target.path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0) return Fail(kReadOnlyFile);
  return ReplaceFile(target.path, target.folder, target.name, AppliedText(old, writes), mode);
}

}  // namespace

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  const bool gathered = InUpdate(file);
  Update& update = OpenUpdate();
  // A write of an update that fails spoils the whole update.
  auto refuse = [&](int error) -> BOOL {
    g_LastError = error;
    if (gathered) update.failed = true;
    return 0;
  };
  if (FaultFires(Fault::ProfileWrite)) return refuse(kRefusedWrite);
  if (!section || !key || !value || !file || file[0] == '\0') return refuse(kRefusedWrite);
  const std::string_view sectionName = Trim(section);
  const std::string_view keyName = Trim(key);
  if (!ValidSectionName(sectionName) || !ValidKeyName(keyName)) return refuse(kRefusedWrite);
  Write write{section, key, StorableValue(value)};

  if (gathered) {
    if (update.failed) return 0;
    if (!update.loaded) {
      if (!PrepareTarget(file, update.target, update.base, update.mode)) return refuse(g_LastError);
      update.loaded = update.parsed = true;
    }
    update.writes.push_back(std::move(write));
    return 1;
  }

  Target target;
  ParsedFile old;
  mode_t mode = kNewFileMode;
  const std::vector<Write> writes{write};
  if (!PrepareTarget(file, target, old, mode) || !Replace(target, old, mode, writes)) return 0;
  g_LastError = 0;
  if (Backend* backend = CurrentBackendOrNull()) backend->ProfileWritten(file, section, key, write.value.c_str());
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
  if (done.failed) return 0;  // g_LastError still holds the refused write's reason
  g_LastError = 0;
  if (!done.loaded) return 1;  // nothing was written
  if (!Replace(done.target, done.base, done.mode, done.writes)) return 0;
  g_LastError = 0;
  if (Backend* backend = CurrentBackendOrNull()) {
    for (const Write& w : done.writes) backend->ProfileWritten(file, w.section.c_str(), w.key.c_str(), w.value.c_str());
  }
  return 1;
}

int ProfileErrorText(LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const char* text = "";
  switch (g_LastError) {
    case 0: break;
    case kReadOnlyFile: text = "the file is read-only"; break;
    case kRefusedWrite: text = "the value could not be stored"; break;
    case kTooManyLinks: text = "its symbolic links point round in a circle"; break;
    case ENOSPC: text = "the disk is full"; break;
    case EDQUOT: text = "the disk quota is used up"; break;
    case EFBIG: text = "the file would be too large"; break;
    case EROFS: text = "the file system is read-only"; break;
    case EACCES:
    case EPERM: text = "permission denied"; break;
    case EISDIR: text = "a folder has its name"; break;
    case ENOTDIR: text = "a file stands where its folder should be"; break;
    case ENAMETOOLONG: text = "its name is too long"; break;
    case EIO: text = "the disk reported an input/output error"; break;
    default: text = strerrordesc_np(g_LastError); break;
  }
  if (!text) text = "unknown error";
  const size_t count = std::min(std::strlen(text), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text, count);
  buffer[count] = '\0';
  return static_cast<int>(count);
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
