// UTF-8 texts: the program's code page on Linux, where they may be cut, and the Windows-1252 texts of old settings files.
//
// Every text the program keeps (file names, the current directory, settings values,
// window and message texts) is UTF-8 bytes, NUL-terminated, in fixed buffers. A text
// cut to its buffer loses whole characters only (Utf8CutLength; CopyText, AppendText,
// FormatText, WM_GETTEXT and the profile reads cut that way).
#pragma once

#include <cstddef>
#include <string>

// True when the `length` bytes of `text` are well-formed UTF-8.
bool IsUtf8(const char* text, size_t length);
// How many of the `length` bytes of `text` to keep so that at most `limit` remain and
// no character is split: `limit` itself, or less when it falls inside a character.
size_t Utf8CutLength(const char* text, size_t length, size_t limit);
// Windows-1252 bytes as UTF-8; the five unassigned bytes become U+FFFD.
std::string Utf8FromWindows1252(const std::string& text);
// A text read from a settings file: kept when it is UTF-8, else taken as the
// Windows-1252 of a file that an earlier version wrote.
std::string Utf8FromStoredText(const std::string& text);
