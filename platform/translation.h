// The catalogue of the interface's language, which TranslateText (platform/api.h) reads.
//
// The program's texts are its English texts; a catalogue maps each of them, as it is
// written in the resources, to its translation. Whoever starts the program installs
// one catalogue before the first text is loaded and removes it before it goes (the
// desktop's is platform/desktop/catalogue.h). Without one every text stays English.
#pragma once

#include "platform/api.h"

class TextCatalogue {
 public:
  virtual ~TextCatalogue() = default;
  // The translation of `english` (UTF-8), or null when the catalogue has none. The
  // text returned stays valid as long as the catalogue.
  virtual const char* Find(const char* english) const = 0;
  // Whether the screen has a font for Japanese script (asked only when a Japanese text
  // is about to be shown, since finding out may read the whole font configuration).
  virtual bool JapaneseScript() const = 0;
};

// Installs `catalogue` (null: none, every text English and Japanese in romaji). The
// caller keeps the catalogue alive while it is installed.
void InstallTextCatalogue(const TextCatalogue* catalogue);
