// UTF-8, the program's code page on Linux: where a text may be cut, whether bytes are UTF-8, and old Windows-1252 texts.
//
// Every file name, the current directory and the settings file are UTF-8 bytes here, so
// the program's 8-bit texts are UTF-8 as well. Settings files of earlier versions hold
// Windows-1252 texts; those are recognised because they are no valid UTF-8.
#include <cstdint>
#include <cstring>

#include "platform/text_encoding.h"

namespace {

// Code points of bytes 0x80..0x9F in Windows-1252; 0 marks the five unassigned bytes.
constexpr uint16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at `text` (of `left` bytes), or 0.
// Overlong forms, surrogates and code points above U+10FFFF are not well-formed.
size_t SequenceLength(const unsigned char* text, size_t left) {
  unsigned char c = text[0];
  if (c < 0x80) return 1;
  size_t length;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, cp = c & 0x07u;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!IsContinuation(text[i])) return 0;
    cp = (cp << 6) | (text[i] & 0x3Fu);
  }
  if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return length;
}

}  // namespace

bool IsUtf8(const char* text, size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    size_t n = SequenceLength(bytes + i, length - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

size_t Utf8CutLength(const char* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t cut = limit;
  // Step back over the continuation bytes of a character that the limit cuts through,
  // to its lead byte, and leave that out too. A byte that belongs to no well-formed
  // character is not a character to keep whole: the cut stays where the limit is.
  size_t lead = cut;
  while (lead > 0 && cut - lead < 3 && IsContinuation(bytes[lead])) --lead;
  if (lead < cut && IsContinuation(bytes[cut])) {
    size_t n = SequenceLength(bytes + lead, length - lead);
    if (n > 0 && lead + n > cut) cut = lead;
  }
  return cut;
}

std::string Utf8FromWindows1252(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (unsigned char c : text) {
    uint32_t cp = c;
    if (c >= 0x80 && c <= 0x9F) cp = kHighControls[c - 0x80] ? kHighControls[c - 0x80] : 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf8FromStoredText(const std::string& text) {
  return IsUtf8(text.data(), text.size()) ? text : Utf8FromWindows1252(text);
}
