// Text services: the reading of numbers and the bounded copy, append and format of texts.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/api.h"
#include "platform/text_encoding.h"

long TextToNumber(LPCSTR text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // Accumulated on the side of the sign, so that a negative number can reach LONG_MIN.
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    int digit = *p - '0';
    if (!negative && value > (LONG_MAX - digit) / 10) {
      value = LONG_MAX;  // saturate; keep consuming digits
      continue;
    }
    if (negative && value < (LONG_MIN + digit) / 10) {
      value = LONG_MIN;
      continue;
    }
    value = negative ? value * 10 - digit : value * 10 + digit;
  }
  return value;
}

size_t TextLength(const char* text) { return std::strlen(text); }

char* CopyText(char* dest, size_t size, const char* source) {
  if (size == 0) return dest;
  size_t n = std::strlen(source);
  n = Utf8CutLength(source, n, size - 1);
  std::memmove(dest, source, n);
  dest[n] = '\0';
  return dest;
}

char* AppendText(char* dest, size_t size, const char* source) {
  if (size == 0) return dest;
  size_t used = strnlen(dest, size);
  if (used >= size) {  // not terminated within size: terminate, append nothing
    dest[size - 1] = '\0';
    return dest;
  }
  CopyText(dest + used, size - used, source);
  return dest;
}

char* FormatText(char* dest, size_t size, const char* format, ...) {
  if (size == 0) return dest;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(dest, size, format, args);
  va_end(args);
  if (n < 0) {
    dest[0] = '\0';
  } else if (static_cast<size_t>(n) >= size) {
    // Cut short: leave out the last character when the cut went through it.
    size_t kept = size - 1;
    size_t lead = kept;
    while (lead > 0 && kept - lead < 3 && (static_cast<unsigned char>(dest[lead - 1]) & 0xC0) == 0x80) --lead;
    unsigned char first = lead > 0 ? static_cast<unsigned char>(dest[lead - 1]) : 0;
    if (first >= 0xC2 && first <= 0xF4 && !IsUtf8(dest + lead - 1, kept - (lead - 1))) dest[lead - 1] = '\0';
  }
  return dest;
}
