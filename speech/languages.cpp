// Scans VoiceFolder for the required voice files of every language, and finds the first folder that holds a complete one.
#include "speech/languages.h"

#include "resources/resources.h"
#include "speech/vocabulary.h"
#include "state/program_state.h"

int16_t FileExists(const char* path) { return FindFirstNormalFile(path, 0) ? 1 : 0; }

void ChooseWordFile(char* name, char* path, const char* folder, int language, const char* token, bool last) {
  if (last) {
    // An ending form whose path would be cut to the buffer is never looked for.
    EndingFileName(name, kTextSize, language, token);
    if (TextLength(folder) + TextLength(name) < static_cast<size_t>(kTextSize)) {
      FormatText(path, kTextSize, "%s%s", folder, name);
      if (FileExists(path)) return;
    }
  }
  VoiceFileName(name, kTextSize, language, token);
  FormatText(path, kTextSize, "%s%s", folder, name);
}

int16_t ScanLanguages() {
  ProgramState& s = g_State;
  int lost = -1;
  int usable = 0;
  for (int i = 0; i < kLanguageCount; ++i) {
    for (int j = 0; j < kRequiredSlots; ++j) {
      const char* token = RequiredWords[i][j];
      if (token[0] == '\0') continue;
      char bareName[kVoiceFileNameSize];
      VoiceFileName(bareName, sizeof bareName, i, token);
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

namespace {

// The longest bare voice file name: code, a full slot's token, ".wav".
constexpr size_t kLongestVoiceName = 2 + (kRequiredSlotCell - 1) + 4;
// How much of a folder's name the report shows before "...".
constexpr size_t kShownFolderLength = 100;

void AppendString(char* report, size_t size, UINT id) {
  char text[kTextSize] = "";
  LoadString(g_State.hInstance, id, text, kTextSize);
  AppendText(report, size, text);
}

// One line of the report: the folder, then why no language could be spoken from it.
void AppendTried(char* report, size_t size, const char* folder, const char* reason) {
  AppendText(report, size, "\n");
  char shown[kShownFolderLength + 4];
  if (TextLength(folder) > kShownFolderLength) {
    CopyText(shown, kShownFolderLength + 1, folder);  // cut between characters
    AppendText(shown, sizeof shown, "...");
  } else {
    CopyText(shown, sizeof shown, folder);
  }
  AppendText(report, size, shown);
  AppendText(report, size, ": ");
  AppendText(report, size, reason);
}

}  // namespace

int CountMissingVoiceFiles(const char* folder, int* required) {
  int missing = 0;
  int total = 0;
  for (int i = 0; i < kLanguageCount; ++i) {
    for (int j = 0; j < kRequiredSlots; ++j) {
      const char* token = RequiredWords[i][j];
      if (token[0] == '\0') continue;
      ++total;
      char path[kTextSize];
      bool fits = TextLength(folder) + TextLength(LanguageTable[i].code) + TextLength(token) + 4 <
                  static_cast<size_t>(kTextSize);
      FormatText(path, sizeof path, "%s%s%s.wav", folder, LanguageTable[i].code, token);
      if (!fits || !FileExists(path)) ++missing;
    }
  }
  if (required) *required = total;
  return missing;
}

UINT VoiceFolderProblem(UINT length, const char* folder) {
  if (length == VOICE_FOLDER_UNAVAILABLE) return IDS_FOLDER_UNREADABLE;
  // The folder, "/" and the longest name must fit the path buffers of the scan.
  if (length + 1 + kLongestVoiceName >= static_cast<size_t>(kTextSize)) return IDS_FOLDER_TOO_LONG;
  switch (GetFolderProblem(folder)) {
    case FOLDER_MISSING: return IDS_FOLDER_MISSING;
    case FOLDER_NOT_A_FOLDER: return IDS_NOT_A_FOLDER;
    case FOLDER_UNREADABLE: return IDS_FOLDER_UNREADABLE;
    default: return 0;
  }
}

int16_t FindVoiceFolder(char* report, size_t reportSize) {
  ProgramState& s = g_State;
  const int16_t wanted = s.settings.Language;
  if (report && reportSize > 0) report[0] = '\0';
  for (UINT index = 0;; ++index) {
    char folder[kTextSize] = "";
    const UINT length = GetVoiceFolder(index, folder, kTextSize);
    if (length == 0) break;
    if (index == 0 && report) AppendString(report, reportSize, IDS_FOLDERS_TRIED);

    const UINT problem = VoiceFolderProblem(length, folder);
    if (problem != 0) {
      char name[kTextSize] = "";
      char reason[kTextSize] = "";
      if (length == VOICE_FOLDER_UNAVAILABLE) {
        LoadString(s.hInstance, IDS_CURRENT_DIRECTORY, name, kTextSize);
      } else {
        CopyText(name, sizeof name, folder);
      }
      LoadString(s.hInstance, problem, reason, kTextSize);
      if (report) AppendTried(report, reportSize, name, reason);
      continue;
    }

    // Every folder is scanned afresh, from the language the settings asked for.
    FormatText(s.VoiceFolder, kTextSize, "%s%s", folder, length > 0 && folder[length - 1] == '/' ? "" : "/");
    for (int i = 0; i < kLanguageCount; ++i) s.LanguageAvailable[i] = 1;
    s.settings.Language = wanted;
    if (ScanLanguages()) {
      // The locale's language is taken only when it can be spoken; otherwise the
      // language a missing settings file gives, German, unless it is lacking too.
      if (s.LanguageFromLocale && !s.LanguageAvailable[wanted] && s.LanguageAvailable[kGerman])
        s.settings.Language = kGerman;
      return 1;
    }

    int required = 0;
    const int missing = CountMissingVoiceFiles(s.VoiceFolder, &required);
    char format[kTextSize] = "";
    char reason[kTextSize] = "";
    LoadString(s.hInstance, IDS_FILES_MISSING, format, kTextSize);
    FormatText(reason, sizeof reason, format, missing, required);
    if (report) AppendTried(report, reportSize, folder, reason);
  }
  return 0;
}
