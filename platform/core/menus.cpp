// Menus: the system menu of a top-level window and its items.
#include <memory>

#include "platform/api.h"
#include "platform/core/core_internal.h"

using core::TheCore;

namespace {

MenuItem MakeMenuItem(UINT flags, UINT id, LPCSTR item) {
  // MF_BYPOSITION says how a caller addresses an item, so it is not stored with the item.
  MenuItem entry{flags & ~MF_BYPOSITION, id, {}, nullptr};
  if (flags & MF_BITMAP) {
    // With MF_BITMAP the pointer is itself a bitmap handle and must not be read as a string.
    entry.bitmap = reinterpret_cast<HBITMAP>(item);
  } else if (!(flags & MF_SEPARATOR) && item) {
    entry.text = item;
  }
  return entry;
}

// Index of the item meant by `item` (an id, or a position with MF_BYPOSITION), or -1.
long FindMenuItem(HMENU menu, UINT item, UINT flags) {
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? static_cast<long>(item) : -1;
  // Separators are skipped, so their ids never match; among duplicate ids the first wins.
  for (size_t i = 0; i < menu->items.size(); ++i)
    if (!(menu->items[i].flags & MF_SEPARATOR) && menu->items[i].id == item) return static_cast<long>(i);
  return -1;
}

void MenuChanged(HMENU menu) {
  if (core::IsLive(menu->owner)) core::NotifyChange(menu->owner, WindowChange::Menu);
}

}  // namespace

// The menu is made on the first call and the same one is returned later. The core's list owns it,
// while the window keeps a plain pointer. Child windows get null.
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
  menu->items.push_back(MakeMenuItem(flags, id, item));
  MenuChanged(menu);
  return 1;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR item) {
  if (!menu) return 0;
  size_t at = menu->items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end appends: with three items, position 9 inserts at 3, while position 1
    // inserts before the second item. An unknown id is refused instead.
    if (position < at) at = position;
  } else {
    long found = FindMenuItem(menu, position, flags);
    if (found < 0) return 0;
    at = static_cast<size_t>(found);
  }
  menu->items.insert(menu->items.begin() + static_cast<long>(at), MakeMenuItem(flags, id, item));
  MenuChanged(menu);
  return 1;
}

// Later items move up by one, so after position 0 is deleted, the former second item is at
// position 0.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  if (!menu) return 0;
  long found = FindMenuItem(menu, item, flags);
  if (found < 0) return 0;
  menu->items.erase(menu->items.begin() + found);
  MenuChanged(menu);
  return 1;
}
