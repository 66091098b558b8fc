// The benchmark's view of the X display: window creation, first paint, caption and clicks.
#include "bench/x_watch.h"

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <map>
#include <thread>

namespace x_watch {
namespace {

::Display* D(void* d) { return static_cast<::Display*>(d); }

// Gives -1 when the property is absent, of another type or not one 32-bit item. Xlib hands format
// 32 data over as an array of long, 8 bytes each on 64-bit Linux, hence the cast to unsigned long.
long PidOf(::Display* display, Window window) {
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// Takes the next event into `event`, waiting for it until `until`; false when the
// time is up first.
bool NextEventBefore(::Display* display, Clock::time_point until, XEvent* event) {
  // XPending also flushes the requests still buffered. An event already queued is returned even
  // when the deadline has passed.
  while (XPending(display) == 0) {
    if (Clock::now() >= until) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    // Sleeps in slices of at most 5 ms, so the deadline is checked again soon after it passes.
    poll(&fd, 1, 5);
  }
  XNextEvent(display, event);
  return true;
}

// The length of 256 counts 32-bit units, so at most 1024 bytes of the title are read. A missing
// property or one of another type gives an empty string.
std::string TitleOf(::Display* display, Window window) {
  Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, nameAtom, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return title;
}

int IgnoreErrors(::Display*, XErrorEvent*) { return 0; }  // windows may vanish while looked at

}  // namespace

Display::~Display() {
  if (display_) XCloseDisplay(D(display_));
}

// Returns an empty string on success, else the message. display_ is set only once both extensions
// are found; the failing paths close the connection themselves.
std::string Display::Open(const std::string& name) {
  ::Display* display = XOpenDisplay(name.c_str());
  if (!display) return "cannot open display " + name;
  int damageError = 0, event = 0, error = 0, major = 0, minor = 0;
  // damageEvent_ receives the extension's first event number, which the event loops add to
  // XDamageNotify to recognise damage events.
  if (!XDamageQueryExtension(display, &damageEvent_, &damageError)) {
    XCloseDisplay(display);
    return "the display has no DAMAGE extension";
  }
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    XCloseDisplay(display);
    return "the display has no XTEST extension";
  }
  // Xlib's default handler ends the process on an error such as a bad window. The replacement
  // holds for the whole process, not just this connection.
  XSetErrorHandler(IgnoreErrors);
  display_ = display;
  return {};
}

// Needs a successful Open, and belongs before the measured process starts, because events queued
// up to here are thrown away.
void Display::Watch() {
  ::Display* display = D(display_);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);  // what happened before is not this process's
}

// Ends once the window is mapped, painted and, if isCaption is set, captioned. On a timeout the
// result holds what was seen so far, with the has flags telling which times are valid.
WindowTimes Display::WaitForWindow(pid_t pid, const std::function<bool(const std::string&)>& isCaption, int timeoutMs) {
  ::Display* display = D(display_);
  WindowTimes times;
  std::map<Window, Clock::time_point> painted;  // first paint of every new window, ours or not
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto done = [&] { return times.window && times.hasPaint && (!isCaption || times.hasCaption); };
  XEvent event;
  while (!done() && NextEventBefore(display, until, &event)) {
    // Times are taken when the event is read here, not when the server made it.
    Clock::time_point now = Clock::now();
    if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display)) {
      // Watched from its creation, so that no paint is missed.
      Window window = event.xcreatewindow.window;
      XDamageCreate(display, window, XDamageReportNonEmpty);
      XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
      // Sent at once, since the requests could otherwise wait in the buffer while queued events
      // are handled.
      XFlush(display);
    } else if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display)) {
      Window window = event.xmap.window;
      // The owner is looked up only at mapping, so a paint seen earlier is fetched from the map
      // below. Later windows of the same process are ignored.
      if (!times.window && PidOf(display, window) == pid) {
        times.window = window;
        times.mapped = now;
        auto it = painted.find(window);
        if (it != painted.end()) {
          times.painted = it->second;
          times.hasPaint = true;
        }
        // A title set before mapping raised its event while times.window was still unset, so it is
        // read once here.
        if (isCaption && isCaption(TitleOf(display, window))) {
          times.captioned = now;
          times.hasCaption = true;
        }
      }
    } else if (event.type == damageEvent_ + XDamageNotify) {
      auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
      // Empties the damage region; with the non-empty report level, no further event comes until
      // this is done.
      XDamageSubtract(display, damage->damage, None, None);
      // emplace leaves an existing entry alone, so the first paint time stays.
      painted.emplace(damage->drawable, now);
      if (damage->drawable == times.window && !times.hasPaint) {
        times.painted = now;
        times.hasPaint = true;
      }
    } else if (event.type == PropertyNotify && event.xproperty.window == times.window && isCaption &&
               !times.hasCaption) {
      if (isCaption(TitleOf(display, times.window))) {
        times.captioned = now;
        times.hasCaption = true;
      }
    }
  }
  return times;
}

// Reacts to property changes only, so a title that already matches is not noticed by itself. The
// window's property events must already be selected, as WaitForWindow does. On a timeout *found
// stays false and the current time is returned.
Clock::time_point Display::WaitForTitle(unsigned long window, const std::function<bool(const std::string&)>& accept,
                                        int timeoutMs, bool* found) {
  ::Display* display = D(display_);
  *found = false;
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  XEvent event;
  while (NextEventBefore(display, until, &event)) {
    const Clock::time_point now = Clock::now();
    if (event.type == damageEvent_ + XDamageNotify) {
      XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent*>(&event)->damage, None, None);
    } else if (event.type == PropertyNotify && event.xproperty.window == window && accept(TitleOf(display, window))) {
      *found = true;
      return now;
    }
  }
  return Clock::now();
}

void Display::MovePointer(unsigned long window, int x, int y) {
  ::Display* display = D(display_);
  int rootX = 0, rootY = 0;
  Window child = None;
  // XTEST takes root coordinates, so a window at (100, 50) turns (10, 5) into (110, 55).
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display, -1, rootX, rootY, 0);
  XSync(display, False);
}

void Display::MovePointerAway() {
  ::Display* display = D(display_);
  const Screen* screen = DefaultScreenOfDisplay(display);
  // The last pixel at the bottom right, such as (1919, 1079) on a 1920x1080 screen.
  XTestFakeMotionEvent(display, -1, WidthOfScreen(screen) - 1, HeightOfScreen(screen) - 1, 0);
  XSync(display, False);
}

Clock::time_point Display::Click(unsigned long window, int x, int y) {
  ::Display* display = D(display_);
  MovePointer(window, x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the pointer has entered the button
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 0);
  // Sends the press and release without waiting for a reply, so the returned time excludes a round
  // trip as well as the 50 ms pause.
  XFlush(display);
  return Clock::now();
}

}  // namespace x_watch
