// Chooses the compiled translation file of the interface's language and looks its texts up; whether Japanese script can be shown.
#include "platform/desktop/catalogue/catalogue.h"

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
  for (const std::string& place : folders) {
    file_ = OpenCatalogueFile(file, place);
    if (file_) break;
  }
  loaded_ = file_ != nullptr;
}

bool DesktopCatalogue::JapaneseScript() const {
  if (japaneseScript_ < 0) japaneseScript_ = HasFontForLanguage("ja") ? 1 : 0;
  return japaneseScript_ == 1;
}

const char* DesktopCatalogue::Find(const char* english) const {
  if (!file_ || !english) return nullptr;
  auto it = found_.find(english);
  if (it == found_.end()) it = found_.emplace(english, file_->Translate(context_.c_str(), english)).first;
  return it->second.empty() ? nullptr : it->second.c_str();
}

InterfaceLanguageScope::InterfaceLanguageScope(HINSTANCE program) : catalogue_(program) {
  InstallTextCatalogue(&catalogue_);
}

InterfaceLanguageScope::~InterfaceLanguageScope() { InstallTextCatalogue(nullptr); }
