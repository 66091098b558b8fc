// Sets a top-level window's title on X without a PropertyNotify of its own coming back.
#include "platform/desktop/qt/qt_x11_title.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// Last: Xlib's macros (None, Bool, Status) would clash with Qt's headers.
#include <X11/Xlib.h>

namespace qtbackend {

namespace {

// Xlib's display of Qt's X11 connection; none on another platform or when Qt is built
// without Xlib.
Display* QtDisplay() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

}  // namespace

void QuietTitle::Set(QWidget* window, const QString& title) {
  Display* display = QtDisplay();
  const WId id = window->internalWinId();
  // Qt sends nothing when the title stays (nor for a window not made yet).
  if (!display || id == 0 || window->windowTitle() == title) {
    window->setWindowTitle(title);
    return;
  }
  if (id != window_ || window->windowFlags() != flags_) {
    XWindowAttributes attributes{};
    selected_ = XGetWindowAttributes(display, static_cast<Window>(id), &attributes) ? attributes.your_event_mask : -1;
    window_ = id;
    flags_ = window->windowFlags();
  }
  if (selected_ < 0 || (selected_ & PropertyChangeMask) == 0) {
    window->setWindowTitle(title);
    XFlush(display);
    return;
  }
  // Qt names the window through its XCB connection (_NET_WM_NAME) and through Xlib
  // (WM_NAME, queued in Xlib's buffer); Xlib's queue is sent ahead of any XCB request
  // on the same connection, so the server takes all six requests in this order.
  XGrabServer(display);
  XSelectInput(display, static_cast<Window>(id), selected_ & ~PropertyChangeMask);
  window->setWindowTitle(title);
  XSelectInput(display, static_cast<Window>(id), selected_);
  XUngrabServer(display);
  XFlush(display);
}

}  // namespace qtbackend
