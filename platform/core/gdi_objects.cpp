// Icons, cursors, bitmaps and brushes: the GDI objects the program loads and deletes.
//
// Each distinct object is made once and lives until ResetPlatform, so a handle stays
// valid for as long as the program may hold it; DeleteObject therefore frees nothing.
#include <memory>

#include "platform/api.h"
#include "platform/core/core_internal.h"

using core::TheCore;

const char* const IDC_ARROW = "ARROW";

namespace {
HGDIOBJ FindOrMakeGdi(GdiObject::Kind kind, const ImageResource* image, int stockId) {
  for (auto& g : TheCore().gdiObjects)
    if (g->kind == kind && g->image == image && g->stockId == stockId) return g.get();
  TheCore().gdiObjects.push_back(std::make_unique<GdiObject>(GdiObject{kind, image, stockId}));
  return TheCore().gdiObjects.back().get();
}
}  // namespace

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  const ImageResource* image = instance && name ? FindImageResource(instance, name) : nullptr;
  if (!image || image->isBitmap) return nullptr;
  return FindOrMakeGdi(GdiObject::Icon, image, 0);
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR) { return FindOrMakeGdi(GdiObject::Cursor, nullptr, 0); }

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
  const ImageResource* image = instance && name ? FindImageResource(instance, name) : nullptr;
  if (!image || !image->isBitmap) return nullptr;
  return FindOrMakeGdi(GdiObject::Bitmap, image, 0);
}

BOOL DeleteObject(HGDIOBJ object) { return object ? 1 : 0; }

HGDIOBJ GetStockObject(int which) { return FindOrMakeGdi(GdiObject::Brush, nullptr, which); }
