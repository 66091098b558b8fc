// The toolkit's side of the catalogue for the options' program: loaded from the module beside the program on the first question, so that an English run loads no Qt.
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "platform/desktop/catalogue/catalogue.h"

#ifndef HH_CATALOGUE_MODULE
#error "HH_CATALOGUE_MODULE must be defined by the build (the module's file name)"
#endif

namespace {

struct CatalogueModule {
  CatalogueFile* (*open)(const char* name, const char* folder) = nullptr;
  bool (*hasFont)(const char* language) = nullptr;
};

// The module in this program's own folder, loaded once; without it (a broken
// installation) every text stays English.
const CatalogueModule& Module() {
  static const CatalogueModule module = [] {
    CatalogueModule loaded;
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) return loaded;
    self.resize(static_cast<size_t>(n));
    const std::string path = self.substr(0, self.rfind('/') + 1) + HH_CATALOGUE_MODULE;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return loaded;
    loaded.open = reinterpret_cast<decltype(loaded.open)>(dlsym(handle, "CatalogueModuleOpenFile"));
    loaded.hasFont = reinterpret_cast<decltype(loaded.hasFont)>(dlsym(handle, "CatalogueModuleHasFont"));
    return loaded;
  }();
  return module;
}

}  // namespace

std::unique_ptr<CatalogueFile> OpenCatalogueFile(const std::string& name, const std::string& folder) {
  const CatalogueModule& module = Module();
  if (!module.open) return nullptr;
  return std::unique_ptr<CatalogueFile>(module.open(name.c_str(), folder.c_str()));
}

bool HasFontForLanguage(const char* language) {
  const CatalogueModule& module = Module();
  return module.hasFont && module.hasFont(language);
}
