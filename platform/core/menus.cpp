// Menus: the system menu of a top-level window and its items.
#include <memory>

#include "platform/api.h"
#include "platform/core/core_internal.h"

using core::TheCore;

HMENU GetSystemMenu(HWND hwnd, BOOL) {
  if (!core::IsLive(hwnd) || hwnd->parent) return nullptr;
  if (!hwnd->systemMenu) {
    auto menu = std::make_unique<MenuObject>();
    menu->owner = hwnd;
    hwnd->systemMenu = menu.get();
    TheCore().menus.push_back(std::move(menu));
  }
  return hwnd->systemMenu;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR item) {
  if (!menu) return 0;
  MenuItem entry{flags, id, {}, nullptr};
  if (flags & MF_BITMAP) {
    entry.bitmap = reinterpret_cast<HBITMAP>(item);
  } else if (!(flags & MF_SEPARATOR) && item) {
    entry.text = item;
  }
  menu->items.push_back(entry);
  if (core::IsLive(menu->owner)) core::NotifyChange(menu->owner, WindowChange::Menu);
  return 1;
}
