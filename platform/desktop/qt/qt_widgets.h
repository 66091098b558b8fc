// The Qt back end's own state and widget classes, shared by its source files only.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/desktop/qt/qt_backend.h"
#include "platform/desktop/qt/qt_clock_watch.h"
#include "platform/desktop/qt/qt_x11_title.h"
#include "platform/input.h"
#include "platform/window_model.h"

class QAbstractEventDispatcher;
class QAction;
class QButtonGroup;
class QMenu;
class QSystemTrayIcon;

namespace qtbackend {

// Texts at the screen's edge.
QString FromProgramText(const std::string& text);
std::string ToProgramText(const QString& text);

// The top-level window a window belongs to (itself for a top-level one).
HWND TopLevelOfWindow(HWND hwnd);

// Hands every input the dialog manager owns to the core (qt_input.cpp).
class InputRouter : public QObject {
  Q_OBJECT
 public:
  explicit InputRouter(QtBackend::Impl& impl) : impl_(impl) {}

 public slots:
  // The desktop's tray appeared or went away (Qt's X11 platform says so).
  void TrayChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QtBackend::Impl& impl_;
};

// The main window (and any other window of a registered class): Qt's close and
// minimize are reported to the core instead of acted upon.
class FrameWindow : public QWidget {
  Q_OBJECT
 public:
  FrameWindow(QtBackend::Impl& impl, HWND hwnd);
  HWND Window() const { return hwnd_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QtBackend::Impl& impl_;
  HWND hwnd_;
};

// A modal dialog built from a template. It never accepts, rejects or closes by
// itself: only EndDialog in the core ends it. Without a title bar it draws its own
// dialog frame of `kFrameWidth` pixels around the client area.
class TemplateDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kFrameWidth = 3;
  TemplateDialog(QWidget* owner, bool hasTitleBar);
  bool DrawsFrame() const { return !hasTitleBar_; }

  void accept() override {}
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool hasTitleBar_;
};

// A menu entry that shows a bitmap (the portraits item of the system menu).
class ImageMenuItem : public QWidget {
  Q_OBJECT
 public:
  ImageMenuItem(QMenu* menu, QAction* action, const QIcon& image, const QSize& imageSize);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QMenu* menu_;
  QAction* action_;
  QIcon image_;
  QSize imageSize_;
};

}  // namespace qtbackend

// What the back end keeps beside the core's model.
struct QtBackend::Impl {
  explicit Impl(QtBackend& owner, WaveDevice& device);

  QtBackend& owner;
  WaveDevice& device;
  QAbstractEventDispatcher* dispatcher = nullptr;  // of the main thread; wakeUp() is thread-safe
  QTimer deadline;                                 // precise single shot: ends a wait on time
  // Ends the waits on the wall clock's timer instead, where there is one, and tells
  // the core when the clock is changed.
  std::unique_ptr<qtbackend::ClockWatch> clockWatch;
  // The Qt loop level of the innermost WaitForEvents under way, or -1 outside one. A
  // loop deeper than this one is Qt's own (a dialog's warning box, a context menu),
  // which must keep the core's messages flowing itself.
  int waitLoopLevel = -1;
  void KeepCoreMessagesFlowing();  // on the dispatcher's aboutToBlock
  qtbackend::InputRouter router{*this};

  std::unordered_map<HWND, QPointer<QWidget>> widgets;  // every window with a view
  std::unordered_map<const QObject*, HWND> windows;     // the reverse of `widgets`
  std::unordered_map<HWND, DialogBaseUnits> baseUnits;  // dialogs: their font's base units
  std::unordered_set<HWND> shownDialogs;                // DialogShown has run
  // Dialogs whose texts need more room than the template gives: from each right edge
  // (dialog units) on, everything lies this many pixels further right, ascending.
  std::unordered_map<HWND, std::vector<std::pair<int, int>>> widening;
  std::unordered_map<HWND, QPointer<QButtonGroup>> radioGroups;  // by the first control of a group
  std::unordered_map<const MessageBoxState*, QPointer<QMessageBox>> messageBoxes;
  std::unordered_map<const FileDialogState*, QPointer<QFileDialog>> fileDialogs;

  HWND mainWindow = nullptr;                           // the first top-level window of a registered class
  int widestTitle = 0;                                 // pixels: the most the main window's titles have needed
  qtbackend::QuietTitle quietTitle;                    // sets the main window's title
  mutable std::unique_ptr<QFontMetrics> titleMetrics;  // of the title font; reset when the fonts change
  mutable QChar titleWidestDigit;                      // in the title font
  mutable QString titleMeasured;                       // the last title measured, its digits the widest
  mutable int titleMeasuredWidth = 0;                  // what TitleWidth found for it
  QPointer<QMenu> contextMenu;
  QPointer<QMenu> trayMenu;
  QPointer<QAction> trayQuestion;  // the tray menu's entry that clicks the main window's button
  QSystemTrayIcon* tray = nullptr;
  int trayAvailable = -1;  // whether the desktop has a tray: 1, 0, or -1 not asked yet
  bool watchingTray = false;
  bool trayWaitStarted = false, trayWaitOver = false;  // the tray waits until the window is drawn
  HWND pressedButton = nullptr;                        // the button under a left mouse press not yet released

  // Set while the back end itself moves Qt's focus, so that the focus events it
  // causes are not reported back to the core as the user's.
  bool movingFocus = false;

  // --- views (qt_views.cpp) ---
  QWidget* Widget(HWND hwnd) const;
  HWND Window(const QObject* object) const;  // the window of a widget or of its nearest mapped parent
  void Map(HWND hwnd, QWidget* widget);
  void Unmap(HWND hwnd);
  void CreateView(HWND hwnd);
  void CreateTopLevel(HWND hwnd);
  void CreateControl(HWND hwnd);
  QButtonGroup* RadioGroupOf(HWND radio, QWidget* parentWidget);
  void PlaceControl(HWND hwnd);
  void PlaceDialog(HWND dialog);
  void ApplyText(HWND hwnd);
  void ApplyCheck(HWND hwnd);
  // Makes a screen reader's press or toggle of `button` the core's click.
  void ForwardActions(QAbstractButton* button);
  void ApplyFocus(HWND hwnd);
  void RestoreFocus(HWND hwnd);  // a control enabled again
  void ApplyVisible(HWND hwnd);
  void ApplyMinimized(HWND hwnd);
  void ApplyMainWindowText();
  void DescribeDialogControls(HWND dialog);
  void WidenForTexts(HWND dialog);           // fills `widening` from the controls' texts
  int WideningAt(HWND dialog, int x) const;  // pixels a dialog-unit position moves right
  void FitMainWindow();
  int TitleWidth(const QString& title) const;  // pixels a title bar needs to show `title` whole
  // The main window's resource record (MainWindowResource), empty when it has none.
  MainWindowResource MainWindowRecord() const;
  HWND MainButton() const;  // the main window's button of that record, or null

  // --- menus and tray (qt_menus.cpp) ---
  void RebuildMenus();
  // The system menu changed: the menus are rebuilt once, when Qt's loop next runs
  // (start-up appends five items) or when a menu is wanted before then.
  void MenusChanged();
  void EnsureMenus();
  bool menusStale = false;
  void PopUpContextMenu(const QPoint& globalPos);
  void RebuildTrayMenu();
  void AddCloseItem(QMenu* menu);  // a separator and "Close", which sends SC_CLOSE
  void UpdateTray();               // creates the tray once the main window shows; tooltip, icon, question
  void RaiseMainWindow();          // restored, raised and active
  bool TrayAvailable();
  void DeleteMenus();
};
