// Scans VoiceFolder for the required voice files of every language.
#include "speech/languages.h"

#include "state/program_state.h"
#include "speech/vocabulary.h"

int16_t FileExists(const char* path) { return FindFirstNormalFile(path, 0) ? 1 : 0; }

int16_t ScanLanguages() {
  ProgramState& s = g_State;
  int lost = -1;
  int usable = 0;
  for (int i = 0; i < kLanguageCount; ++i) {
    for (int j = 0; j < kRequiredSlots; ++j) {
      const char* token = RequiredWords[i][j];
      if (token[0] == '\0') continue;
      char bareName[15];  // code (2) + token (at most 8) + ".wav" + NUL
      FormatText(bareName, sizeof bareName, "%s%s.wav", LanguageTable[i].code, token);
      // A folder too long to hold the name would cut the path: such a folder is
      // treated as unavailable.
      size_t folderLength = TextLength(s.VoiceFolder);
      bool fits = folderLength + TextLength(bareName) < static_cast<size_t>(kTextSize);
      FormatText(s.WordFileName, kTextSize, "%s%s", s.VoiceFolder, bareName);
      if (!fits || !FileExists(s.WordFileName)) {
        s.LanguageAvailable[i] = 0;
        if (s.settings.Language == i) lost = i;
      }
    }
    usable += s.LanguageAvailable[i];
  }
  if (lost >= 0) {
    for (int j = 0; j < kLanguageCount; ++j)
      if (s.LanguageAvailable[j] == 1) s.settings.Language = static_cast<int16_t>(j);
  }
  return usable >= 1 ? 1 : 0;
}
