// The bounded text helpers on UTF-8: a text cut to its buffer loses whole characters only.
#include <gtest/gtest.h>

#include <string>

#include "platform/api.h"
#include "platform/text_encoding.h"

namespace {

// "\u00E4" is two bytes, "\u65E5" three, "\U0001F514" (a bell) four.
struct CutCase {
  const char* text;
  size_t size;  // of the buffer, the NUL included
  const char* expected;
};

const CutCase kCutCases[] = {
    {"abc", 4, "abc"},
    {"abc", 3, "ab"},
    {"a\u00E4", 4, "a\u00E4"},
    {"a\u00E4", 3, "a"},
    {"a\u00E4b", 4, "a\u00E4"},
    {"\u65E5\u672C", 7, "\u65E5\u672C"},
    {"\u65E5\u672C", 6, "\u65E5"},
    {"\u65E5\u672C", 5, "\u65E5"},
    {"\u65E5\u672C", 4, "\u65E5"},
    {"\u65E5\u672C", 3, ""},
    {"x\U0001F514", 5, "x"},
    {"x\U0001F514", 6, "x\U0001F514"},
    {"", 1, ""},
    {"\u00E4", 1, ""},
    // Bytes that form no character are cut where the buffer ends, as any byte.
    {"ab\xFF\xFE", 4, "ab\xFF"},
    {"a\x80\x80\x80\x80", 4, "a\x80\x80"},
};

TEST(TextCut, CopyTextKeepsWholeCharacters) {
  for (const CutCase& c : kCutCases) {
    std::string buffer(c.size + 4, '#');
    CopyText(buffer.data(), c.size, c.text);
    EXPECT_STREQ(buffer.c_str(), c.expected) << c.text << " into " << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
  }
}

TEST(TextCut, FormatTextKeepsWholeCharacters) {
  for (const CutCase& c : kCutCases) {
    std::string buffer(c.size + 4, '#');
    FormatText(buffer.data(), c.size, "%s", c.text);
    EXPECT_STREQ(buffer.c_str(), c.expected) << c.text << " into " << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
  }
}

TEST(TextCut, AppendTextKeepsWholeCharacters) {
  char buffer[8];
  CopyText(buffer, sizeof buffer, "/x/");
  AppendText(buffer, sizeof buffer, "\u00E4\u00E4");
  EXPECT_STREQ(buffer, "/x/\u00E4\u00E4");
  AppendText(buffer, sizeof buffer, "\u00E4");
  EXPECT_STREQ(buffer, "/x/\u00E4\u00E4") << "one byte was left, the character needs two";
}

TEST(TextEncoding, TellsUtf8FromOtherBytes) {
  struct {
    const char* text;
    bool utf8;
  } cases[] = {
      {"plain", true},
      {"Gl\u00F6ckchen \u65E5\u672C", true},
      {"\U0001F514", true},
      {"Gl\xF6"
       "ckchen",
       false},
      {"\xC0\xAF", false} /* overlong "/" */,
      {"\xED\xA0\x80", false} /* surrogate */,
      {"\xF4\x90\x80\x80", false} /* above U+10FFFF */,
      {"\xE6\x97", false} /* cut short */,
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.text, std::string(c.text).size()), c.utf8) << c.text;
}

TEST(TextEncoding, OldWindows1252TextsBecomeUtf8) {
  EXPECT_EQ(Utf8FromStoredText("Gl\xF6"
                               "ckchen \x80"),
            "Gl\u00F6ckchen \u20AC");
  EXPECT_EQ(Utf8FromStoredText("Gl\u00F6ckchen \u20AC"), "Gl\u00F6ckchen \u20AC");
  EXPECT_EQ(Utf8FromStoredText("Fran\xE7"
                               "ais \x81"),
            "Fran\u00E7ais \uFFFD");
}

}  // namespace
