// The desktop's catalogue of the interface's language: Qt's compiled translation
// files (COMMAND_de.qm ...), chosen from the locale variables, read with QTranslator.
//
// COMMAND is the program's command (ProgramResources::desktop.commandName), and each
// message is filed under the program's name (ProgramResources::appName) as context.
// The catalogues lie in share/COMMAND/translations beside the program's bin/ folder
// (the build tree has the same layout), else in the configured install prefix's.
// Japanese comes in Japanese script where fontconfig knows a font for it, else in
// romaji (COMMAND_ja_Latn.qm). A language without its file stays English.
//
// The files are read by the toolkit (OpenCatalogueFile, HasFontForLanguage). The
// clock's program links that part (catalogue_qt.cpp); the options' program loads it
// from the module beside it (catalogue_loader.cpp) only for a language other than
// English, so that an English --speak loads neither Qt nor fontconfig.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/translation.h"

class QTranslator;

// One compiled translation file, read by the toolkit.
class CatalogueFile {
 public:
  virtual ~CatalogueFile() = default;
  // The translation of `english` filed under `context`; empty when the file has none.
  virtual std::string Translate(const char* context, const char* english) const = 0;
};

// The file `name`.qm in `folder`, or null when there is none that can be read.
std::unique_ptr<CatalogueFile> OpenCatalogueFile(const std::string& name, const std::string& folder);

// Whether fontconfig knows a font that covers `language` ("ja").
bool HasFontForLanguage(const char* language);

class DesktopCatalogue : public TextCatalogue {
 public:
  // Chooses the language from the environment (GetInterfaceLanguage) and loads
  // `program`'s file of it; `folder` replaces the search for the files (tests).
  explicit DesktopCatalogue(HINSTANCE program, const std::string& folder = std::string());
  const char* Find(const char* english) const override;

  const std::string& Language() const { return language_; }  // "de", "fr", "sv", "ja" or "en"
  bool Loaded() const { return loaded_; }                    // a file was read
  bool JapaneseScript() const override;

  // The languages that have catalogues, NULL-terminated ("en" is built in).
  static const char* const kLanguages[];

 private:
  std::string context_;  // the program's name, under which each message is filed
  std::string language_ = "en";
  bool loaded_ = false;
  mutable int japaneseScript_ = -1;  // 1, 0, or -1 not asked yet
  std::unique_ptr<CatalogueFile> file_;
  mutable std::unordered_map<std::string, std::string> found_;  // by English text; stable storage
};

// Qt's own texts (the file-open dialog's buttons and labels) in the interface's
// language: installs the toolkit's catalogue of `catalogue`'s language into the
// running QCoreApplication, where the system has one (Debian's qt6-translations-l10n)
// and, for Japanese, a font for its script. The translator must outlive the
// application's use of it. Returns whether one was installed.
// (catalogue_toolkit.cpp, for the clock's program only.)
bool InstallToolkitCatalogue(const DesktopCatalogue& catalogue, QTranslator& translator);

// Installs a DesktopCatalogue for the program's life-time (InstallTextCatalogue) and
// removes it at the end of the scope.
class InterfaceLanguageScope {
 public:
  explicit InterfaceLanguageScope(HINSTANCE program);
  ~InterfaceLanguageScope();
  InterfaceLanguageScope(const InterfaceLanguageScope&) = delete;
  InterfaceLanguageScope& operator=(const InterfaceLanguageScope&) = delete;
  const DesktopCatalogue& Catalogue() const { return catalogue_; }

 private:
  DesktopCatalogue catalogue_;
};
