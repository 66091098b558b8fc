// Names a top-level window on Qt's X11 platform without the name coming back to the program.
//
// An X client that selects property changes on a window (Qt does on each top-level
// window, for the window manager's state and frame) is sent a PropertyNotify for every
// property it changes there itself, its own titles included. Qt's reader thread then
// wakes the main thread once more just after the title was set: the idle clock, which
// sets a new title each minute, would wake twice a minute instead of once. (A window
// manager that answers each new title with a property of its own on the window, as
// icewm does with _NET_WM_VISIBLE_NAME, still wakes it once more; Qt needs the
// window manager's changes.)
//
// QuietTitle lifts the program's own selection of property changes for the two
// requests that name the window (_NET_WM_NAME and WM_NAME) and restores it right
// after, all inside one grab of the server, so that no other client's change of a
// property is missed in between. Every other client (the window manager, a taskbar)
// is told of the new title as before, and so are screen readers, through Qt's
// accessibility. Elsewhere (another platform, a window not yet made) it simply sets
// the title.
//
// Used on the QApplication's thread only.
#pragma once

#include <QString>
#include <QWidget>

namespace qtbackend {

class QuietTitle {
 public:
  // Sets `window`'s title as QWidget::setWindowTitle does, and sends the requests.
  void Set(QWidget* window, const QString& title);

 private:
  // The program's event selection on the X window, asked of the server once per window
  // (a round trip) and kept: Qt sets it when it makes the window or changes its flags.
  WId window_ = 0;
  Qt::WindowFlags flags_;
  long selected_ = -1;  // -1: not known
};

}  // namespace qtbackend
