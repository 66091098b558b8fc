// Chooses and reads the compiled translation file of the interface's language, and tells whether Japanese script can be shown.
#include "platform/desktop/catalogue/catalogue.h"

#include <fontconfig/fontconfig.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>

#include <vector>

#include "platform/install_prefix.h"
#include "platform/resource_types.h"

#ifndef HH_DATA_DIR
#error "HH_DATA_DIR must be defined by the build (the configured prefix's share folder)"
#endif

namespace {

// COMMAND/translations, below a share folder.
std::string BelowShare(const char* command) { return std::string("/") + command + "/translations"; }

// share/COMMAND/translations of the prefix the program is installed in.
std::string FolderBesideProgram(const char* command) {
  const std::string prefix = InstallPrefix();
  if (prefix.empty()) return {};
  return (prefix == "/" ? std::string() : prefix) + "/share" + BelowShare(command);
}

}  // namespace

const char* const DesktopCatalogue::kLanguages[] = {"de", "fr", "sv", "ja", nullptr};

bool HasFontForLanguage(const char* language) {
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* languages = FcLangSetCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  bool found = false;
  if (pattern && languages && objects) {
    FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>(language));
    FcPatternAddLangSet(pattern, FC_LANG, languages);
    if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
      found = fonts->nfont > 0;
      FcFontSetDestroy(fonts);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (languages) FcLangSetDestroy(languages);
  if (pattern) FcPatternDestroy(pattern);
  return found;
}

DesktopCatalogue::DesktopCatalogue(HINSTANCE program, const std::string& folder)
    : context_(program->appName ? program->appName : "") {
  const char* command = program->desktop.commandName ? program->desktop.commandName : "";
  char code[8] = "";
  GetInterfaceLanguage(kLanguages, code, sizeof code);
  language_ = code;
  if (language_ == "en") return;
  std::string file = command + ("_" + language_);
  // Only Japanese needs a font the desktop may lack; the question costs fontconfig's
  // whole configuration, so it is not asked for the other languages.
  if (language_ == "ja" && !JapaneseScript()) file += "_Latn";
  std::vector<std::string> folders;
  if (!folder.empty()) {
    folders.push_back(folder);
  } else {
    const std::string beside = FolderBesideProgram(command);
    if (!beside.empty()) folders.push_back(beside);
    folders.push_back(HH_DATA_DIR + BelowShare(command));
  }
  translator_ = std::make_unique<QTranslator>();
  for (const std::string& place : folders) {
    if (translator_->load(QString::fromStdString(file), QString::fromStdString(place), QString(),
                          QStringLiteral(".qm"))) {
      loaded_ = true;
      break;
    }
  }
  if (!loaded_) translator_.reset();
}

bool DesktopCatalogue::JapaneseScript() const {
  if (japaneseScript_ < 0) japaneseScript_ = HasFontForLanguage("ja") ? 1 : 0;
  return japaneseScript_ == 1;
}

const char* DesktopCatalogue::Find(const char* english) const {
  if (!translator_ || !english) return nullptr;
  auto it = found_.find(english);
  if (it == found_.end()) {
    const QString text = translator_->translate(context_.c_str(), english);
    it = found_.emplace(english, text.isEmpty() ? std::string() : text.toStdString()).first;
  }
  return it->second.empty() ? nullptr : it->second.c_str();
}

bool InstallToolkitCatalogue(const DesktopCatalogue& catalogue, QTranslator& translator) {
  if (catalogue.Language() == "en" || !QCoreApplication::instance()) return false;
  if (catalogue.Language() == "ja" && !catalogue.JapaneseScript()) return false;  // Qt's has no romaji
  if (!translator.load(QStringLiteral("qtbase_") + QString::fromStdString(catalogue.Language()),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  return QCoreApplication::installTranslator(&translator);
}

InterfaceLanguageScope::InterfaceLanguageScope(HINSTANCE program) : catalogue_(program) {
  InstallTextCatalogue(&catalogue_);
}

InterfaceLanguageScope::~InterfaceLanguageScope() { InstallTextCatalogue(nullptr); }
