// The program's resources: its strings, dialog templates and images, found by id or
// name in the instance that holds them, and LoadString, which gives a text in the
// interface's language.
#include <cstring>

#include "platform/api.h"
#include "platform/resource_types.h"

// Searches the arrays held by the instance from front to back: strings by number, dialogs and
// images by exact, case-sensitive name. The finders return a pointer into the instance's own
// array, so the caller must not free it, or null when nothing matches; among duplicates the first
// entry wins. LoadString builds on the string finder.
const StringResource* FindStringResource(HINSTANCE instance, UINT id) {
  if (!instance) return nullptr;
  for (int i = 0; i < instance->stringCount; ++i)
    if (instance->strings[i].id == id) return &instance->strings[i];
  return nullptr;
}

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, const char* name) {
  if (!instance || !name) return nullptr;
  for (int i = 0; i < instance->dialogCount; ++i)
    if (std::strcmp(instance->dialogs[i].name, name) == 0) return &instance->dialogs[i];
  return nullptr;
}

const ImageResource* FindImageResource(HINSTANCE instance, const char* name) {
  if (!instance || !name) return nullptr;
  for (int i = 0; i < instance->imageCount; ++i)
    if (std::strcmp(instance->images[i].name, name) == 0) return &instance->images[i];
  return nullptr;
}

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const StringResource* entry = FindStringResource(instance, id);
  if (!entry) {
    buffer[0] = '\0';
    return 0;
  }
  CopyText(buffer, static_cast<size_t>(size), TranslateText(entry->text));
  return static_cast<int>(std::strlen(buffer));
}
