// The desktop back end: Qt 6 widgets for the core's windows, dialogs and boxes, the real clock, and Qt's event loop as the wait of the message loop.
//
// QtBackend keeps one widget per WindowObject of the core (platform/window_model.h):
// the main window with its controls, the modal dialogs built from their templates
// and their controls. Every input that the dialog manager owns (Tab, Shift+Tab,
// Enter, Escape, Space on buttons, arrows on buttons, Alt+letter mnemonics, clicks on
// buttons, focus into edit boxes by mouse, typing in edit boxes) goes to the core
// through platform/input.h; Qt never acts on it by itself, so the rules live in one
// place for every back end. The core tells the widgets what changed (WindowChanged)
// and the widgets follow, the keyboard focus included.
//
// Texts are UTF-8 inside the program, as the file system's names are, and Qt's
// strings on screen. Message boxes and the file-open dialog are opened without a
// nested Qt loop (open(), not exec()), so the core's modal loops go on dispatching
// timer and playback messages while they are shown.
//
// Ownership: the QApplication must exist before a QtBackend is made and outlive it;
// the WaveDevice is the caller's and must outlive the back end. The back end owns its
// widgets and deletes every one that is still there when it is destroyed. Everything
// runs on the thread of the QApplication, except Wake(), which any thread may call.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/backend.h"

class QWidget;
class QDialog;
class QMenu;
class QMessageBox;
class QFileDialog;
class QFont;
class QIcon;
class QPixmap;
class QSize;
class QSystemTrayIcon;

class QtBackend : public Backend {
 public:
  explicit QtBackend(WaveDevice& device);
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  // --- Backend -------------------------------------------------------------
  void ReadClock(ClockReading* out) override;
  void ReadClockAhead(int64_t aheadMs, ClockReading* out) override;
  int64_t MonotonicMs() override;
  int64_t NextMinuteMs() override;
  // Processes Qt events, blocking until one arrives, Wake() is called, or the
  // monotonic time reaches `deadlineMs` (a precise single-shot timer, so a 1 ms
  // timer of the core really ticks about every millisecond: the wall clock's timer of
  // qt_clock_watch.h, which also ends the wait when the clock is changed, or Qt's).
  void WaitForEvents(int64_t deadlineMs) override;
  void Wake() override;

  void WindowCreated(HWND hwnd) override;
  void WindowChanged(HWND hwnd, WindowChange change) override;
  void WindowDestroyed(HWND hwnd) override;
  void DialogShown(HWND dialog) override;
  void MessageBoxOpened(MessageBoxState* box) override;
  void MessageBoxClosed(MessageBoxState* box) override;
  void FileDialogOpened(FileDialogState* dialog) override;

  WaveDevice& Device() override;

  // --- For tests and the screenshot tool -----------------------------------
  // The widget that shows a window or control; null when it has none (yet).
  QWidget* WidgetOf(HWND hwnd) const;
  // The window or control a widget shows; null for widgets of no window.
  HWND WindowOf(const QWidget* widget) const;
  QMessageBox* MessageBoxOf(const MessageBoxState* box) const;
  QFileDialog* FileDialogOf(const FileDialogState* dialog) const;
  // The main window's context menu (its system-menu commands); null before the
  // main window exists. It is rebuilt whenever the system menu changes.
  QMenu* ContextMenu() const;
  // Brings the main window to the front, restored from the taskbar and active, as
  // when a second start of the program finds this one running. Nothing before the
  // main window exists.
  void RaiseMainWindow();
  // The tray icon, or null where the desktop offers no tray.
  QSystemTrayIcon* TrayIcon() const;
  // The tray icon's menu: the main window's button (its resource record,
  // MainWindowResource), then the context menu's commands. It exists with the main window, tray or not.
  QMenu* TrayMenu() const;
  // Deletes the widgets of destroyed windows and closed boxes now rather than at
  // the next wait (they are deleted late because the core may destroy a window
  // while Qt is still inside one of that window's event handlers).
  void FlushDeletions();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Reads the system's font configuration on a thread of its own. fontconfig's first
// use reads all its rules and caches (some 7 ms of CPU), and the main window's first
// text would wait for it; made before the QApplication, the reading runs while Qt
// connects to the display. When no thread can be started, Qt reads the configuration
// itself when it first needs a font. Waits for the thread when destroyed.
class FontConfigurationReader {
 public:
  FontConfigurationReader();
  ~FontConfigurationReader();
  // Waits until the reading has ended. Qt destroys the configuration with its font
  // database, so the QApplication must not end while the reading goes on.
  void Wait();
  FontConfigurationReader(const FontConfigurationReader&) = delete;
  FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

 private:
  std::thread thread_;
};

// Made around the QApplication's construction: when Qt cannot reach a window
// system there (no display, or one that does not answer), Qt would abort the
// program with a core dump and the advice to reinstall it. Instead the program says
// why on standard error, in `program`'s texts and under its command's name
// (ProgramResources::desktop), and ends with `exitCode`. Qt's own warnings are printed
// as always; once it is destroyed Qt's handling of messages is back.
class DisplayFailureExit {
 public:
  DisplayFailureExit(HINSTANCE program, int exitCode);
  ~DisplayFailureExit();
  DisplayFailureExit(const DisplayFailureExit&) = delete;
  DisplayFailureExit& operator=(const DisplayFailureExit&) = delete;
};

// --- Helpers the back end is built from (public so that tests pin them) --------

// A dialog's base units in pixels, from its font as the classic platform measures
// them: x = the average width of "A".."Z" "a".."z" (rounded), y = the font height.
struct DialogBaseUnits {
  int x;
  int y;
};
DialogBaseUnits BaseUnitsOf(const QFont& font);
// Dialog units to pixels: x * baseX / 4 and y * baseY / 8, rounded like MulDiv.
int DialogUnitsToPixelsX(int units, const DialogBaseUnits& base);
int DialogUnitsToPixelsY(int units, const DialogBaseUnits& base);
// The screen font for a template's font name and size: "MS Sans Serif", "MS Shell
// Dlg", "System" and "Helv" become the desktop's default sans font; the size follows
// the desktop's own font size (a desktop at 10 points or less gives `points`
// unchanged, a larger one scales it up in proportion).
QFont DialogFont(const char* templateFontName, int points);

// The file-open dialog's name filters for an OPENFILENAME filter list (pairs of
// description and pattern texts, ended by an empty text). Patterns match without
// regard to case, as on the platform the program was written for ("*.wav" also
// finds RING.WAV), and "*.*" matches every file, with or without an extension.
QStringList NameFiltersFromList(const char* filterList);
// A glob pattern that matches `pattern` regardless of letter case: "*.wav" gives
// "*.[wW][aA][vV]".
QString CaseInsensitivePattern(const QString& pattern);

// A text with its mnemonic markers removed ("&Options..." -> "Options...",
// "A && B" -> "A & B"; a mnemonic in parentheses goes with them: "言語(&L)" -> "言語"),
// for accessible names.
QString WithoutMnemonic(const QString& text);
// A readable name for an image resource: "ORRIN_AND_TAVIA" -> "Orrin and Tavia",
// "UK" -> "UK", "STUDIO_LOGO" -> "Studio Logo", in the interface's language.
QString ReadableImageName(const char* resourceName);
// The image drawn at `size` logical pixels for the current screen; a null pixmap
// when the image or its file is missing.
QPixmap RenderImage(const ImageResource* image, const QSize& size);
// The image as an icon that is drawn at each size only when that size is first
// asked for; a null icon when the image or its file is missing.
QIcon IconOfImage(const ImageResource* image);
// The same for a window's icon: its common sizes (16 to 64 pixels, which the window
// system takes all at once when the window is first shown) are drawn at once, on a
// thread of their own, while the window is built.
QIcon WindowIconOfImage(const ImageResource* image);

// A QtBackend for the platform's contract tests: makes the QApplication on the
// offscreen platform when none exists yet (it then lives until the process ends).
// The device must outlive the back end.
std::unique_ptr<Backend> MakeQtContractBackend(WaveDevice& device);

// Asks Qt's X11 platform for less of the X server's traffic, which the program's small
// windows do not need: images go through the socket, not shared memory (QT_XCB_NO_MITSHM),
// and pointer events come as the core protocol's, not XI2's (QT_XCB_NO_XI2). Each
// round trip and event costs Qt's X thread and the main thread a wake-up. A variable
// the user set stays as it is. Call it before the QApplication and before any other
// thread runs: it changes the environment.
void UseLightX11Traffic();
