// Reads the compiled translation files with Qt's QTranslator and asks fontconfig for fonts: the toolkit's side of the catalogue, linked into the clock and built as the module the options' program loads.
#include <fontconfig/fontconfig.h>

#include <QString>
#include <QTranslator>

#include "platform/desktop/catalogue/catalogue.h"

namespace {

class QtCatalogueFile final : public CatalogueFile {
 public:
  std::string Translate(const char* context, const char* english) const override {
    const QString text = translator.translate(context, english);
    return text.isEmpty() ? std::string() : text.toStdString();
  }
  QTranslator translator;
};

}  // namespace

std::unique_ptr<CatalogueFile> OpenCatalogueFile(const std::string& name, const std::string& folder) {
  auto file = std::make_unique<QtCatalogueFile>();
  if (!file->translator.load(QString::fromStdString(name), QString::fromStdString(folder), QString(),
                             QStringLiteral(".qm")))
    return nullptr;
  return file;
}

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

// The module's entry points (catalogue_loader.cpp), plain C names for dlsym. The
// file returned is the caller's; the module stays loaded while the program runs.
extern "C" CatalogueFile* CatalogueModuleOpenFile(const char* name, const char* folder) {
  return OpenCatalogueFile(name, folder).release();
}

extern "C" bool CatalogueModuleHasFont(const char* language) { return HasFontForLanguage(language); }
