// The interface's language from the locale variables, and the installed catalogue that translates the program's texts.
#include "platform/translation.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/api.h"

namespace {

const TextCatalogue* g_Catalogue = nullptr;

// "de" of "de_AT.UTF-8@euro", lower-cased; empty for anything that is no language code.
std::string LanguageOf(const std::string& entry) {
  std::string code;
  for (char c : entry) {
    if (c == '_' || c == '.' || c == '@' || c == '-') break;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') return {};
    code += c;
  }
  return code.size() >= 2 && code.size() <= 3 ? code : std::string();
}

bool IsCLocale(const std::string& locale) {
  std::string name = locale.substr(0, locale.find('.'));
  return name.empty() || name == "C" || name == "POSIX";
}

// The printf conversions of a text in order ("%s", "%d"), "%%" left out.
std::string Conversions(const char* text) {
  std::string found;
  for (const char* p = text; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    const char* end = p + 1;
    while (*end && std::strchr("-+ #0123456789.lhz", *end)) ++end;
    found.append(p, static_cast<size_t>(end - p) + (*end ? 1 : 0));
    found += ' ';
    if (!*end) break;
    p = end;
  }
  return found;
}

bool Offered(const char* const* offered, const std::string& code) {
  if (code == "en") return true;
  for (const char* const* p = offered; p && *p; ++p)
    if (code == *p) return true;
  return false;
}

}  // namespace

UINT GetInterfaceLanguage(const char* const* offered, LPSTR buffer, UINT size) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && value[0]) {
      locale = value;
      break;
    }
  }
  std::string chosen = "en";
  // As gettext: LANGUAGE, where set, replaces the locale's language, but only where a
  // locale other than C is asked for.
  if (!IsCLocale(locale)) {
    const char* language = std::getenv("LANGUAGE");
    const std::string list = language && language[0] ? language : locale;
    for (size_t at = 0; at < list.size();) {
      size_t colon = list.find(':', at);
      if (colon == std::string::npos) colon = list.size();
      const std::string code = LanguageOf(list.substr(at, colon - at));
      at = colon + 1;
      if (!code.empty() && Offered(offered, code)) {
        chosen = code;
        break;
      }
    }
  }
  if (buffer && size > 0) CopyText(buffer, size, chosen.c_str());
  return static_cast<UINT>(chosen.size());
}

void InstallTextCatalogue(const TextCatalogue* catalogue) { g_Catalogue = catalogue; }

LPCSTR TranslateText(LPCSTR english) {
  if (!english || !g_Catalogue || english[0] == '\0') return english;
  const char* translated = g_Catalogue->Find(english);
  if (!translated) return english;
  // A text the program formats must keep its conversions, in order: a catalogue is a
  // file from outside, and a translation that asked for other arguments would read
  // what was never passed. Such a translation is not used.
  if (std::strchr(english, '%') || std::strchr(translated, '%'))
    if (Conversions(english) != Conversions(translated)) return english;
  return translated;
}

BOOL ShowsJapaneseScript() { return g_Catalogue && g_Catalogue->JapaneseScript() ? 1 : 0; }
