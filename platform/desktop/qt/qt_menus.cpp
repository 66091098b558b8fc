// The main window's context menu and tray icon, which offer the commands of its system menu.
//
// Linux has no window-manager system menu to extend, so the items the program
// appends to it (separators, text items, the portraits bitmap) form a context menu of
// the main window (right click, the Menu key, Shift+F10) and, where the desktop has
// a tray, the tray icon's menu. Choosing an item sends its system command. Both menus
// end with "Close", the system menu's own entry, which sends SC_CLOSE.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidgetAction>

#include "platform/desktop/qt/qt_widgets.h"

using qtbackend::FromProgramText;

namespace {

// How long after the main window first shows the tray icon is made.
constexpr int kTrayDelayMs = 200;

// The window manager's own entry of a system menu, which the program's items follow
// there; here it ends both menus, away from the first entry that Enter chooses.
const char* const kCloseItem = "&Close";

QString BitmapItemName(const MenuItem& item) {
  if (item.bitmap && item.bitmap->image) return ReadableImageName(item.bitmap->image->name);
  return FromProgramText(TranslateText("Picture"));
}

QIcon BitmapItemImage(const MenuItem& item) {
  if (!item.bitmap || !item.bitmap->image) return {};
  return IconOfImage(item.bitmap->image);
}

QSize BitmapItemSize(const MenuItem& item) {
  if (!item.bitmap || !item.bitmap->image) return {};
  return QSize(item.bitmap->image->width, item.bitmap->image->height);
}

}  // namespace

void QtBackend::Impl::MenusChanged() {
  if (menusStale) return;
  menusStale = true;
  QTimer::singleShot(0, &router, [this] { EnsureMenus(); });
}

void QtBackend::Impl::EnsureMenus() {
  if (menusStale) RebuildMenus();
}

void QtBackend::Impl::RebuildMenus() {
  menusStale = false;
  if (!mainWindow) return;
  QWidget* frame = Widget(mainWindow);
  if (!contextMenu && frame) contextMenu = new QMenu(frame);
  if (contextMenu) {
    contextMenu->clear();
    // Named as the window is, or before it has a title as the program is.
    const char* appName = mainWindow->instance && mainWindow->instance->appName ? mainWindow->instance->appName : "";
    contextMenu->setAccessibleName(FromProgramText(mainWindow->text.empty() ? std::string(appName) : mainWindow->text));
  }
  std::vector<MenuItem> items;
  if (mainWindow->systemMenu) items = mainWindow->systemMenu->items;

  if (contextMenu) {
    for (const MenuItem& item : items) {
      QAction* action = nullptr;
      if (item.flags & MF_SEPARATOR) {
        contextMenu->addSeparator();
        continue;
      }
      if (item.flags & MF_BITMAP) {
        auto* bitmapAction = new QWidgetAction(contextMenu);
        bitmapAction->setText(BitmapItemName(item));
        bitmapAction->setDefaultWidget(
            new qtbackend::ImageMenuItem(contextMenu, bitmapAction, BitmapItemImage(item), BitmapItemSize(item)));
        contextMenu->addAction(bitmapAction);
        action = bitmapAction;
      } else {
        action = contextMenu->addAction(FromProgramText(item.text));
      }
      UINT id = item.id;
      QObject::connect(action, &QAction::triggered, &router, [this, id] {
        if (mainWindow) InputSystemCommand(mainWindow, id);
      });
    }
    AddCloseItem(contextMenu);
  }
  RebuildTrayMenu();
  UpdateTray();
}

void QtBackend::Impl::PopUpContextMenu(const QPoint& globalPos) {
  EnsureMenus();
  if (!contextMenu || contextMenu->isEmpty()) return;
  contextMenu->popup(globalPos);
  // Opened from the keyboard or the mouse, the first command is ready for Enter.
  for (QAction* action : contextMenu->actions()) {
    if (!action->isSeparator() && action->isEnabled()) {
      contextMenu->setActiveAction(action);
      break;
    }
  }
}

void QtBackend::Impl::RebuildTrayMenu() {
  // Built whether or not a tray exists, so that it is ready when one appears.
  if (!trayMenu) trayMenu = new QMenu;
  trayMenu->clear();
  // The first entry clicks the main window's button and says what the button says;
  // the system-menu command that does the same is not offered a second time.
  const MainWindowResource record = MainWindowRecord();
  if (record.buttonId) {
    HWND button = MainButton();
    const char* text = button && !button->text.empty() ? button->text.c_str() : record.buttonText;
    trayQuestion = trayMenu->addAction(FromProgramText(text ? text : ""));
    QObject::connect(trayQuestion, &QAction::triggered, &router, [this] {
      if (HWND clicked = MainButton()) InputClick(clicked);
    });
    trayMenu->addSeparator();
  }
  if (mainWindow && mainWindow->systemMenu) {
    for (const MenuItem& item : mainWindow->systemMenu->items) {
      if (item.flags & MF_SEPARATOR) {
        trayMenu->addSeparator();
        continue;
      }
      if (record.buttonTwin && item.id == record.buttonTwin) continue;
      // A tray menu may be drawn by the desktop itself, which shows text and small
      // icons only: the bitmap item becomes its name with the picture as icon.
      QAction* action = item.flags & MF_BITMAP ? trayMenu->addAction(BitmapItemImage(item), BitmapItemName(item))
                                               : trayMenu->addAction(FromProgramText(item.text));
      UINT id = item.id;
      QObject::connect(action, &QAction::triggered, &router, [this, id] {
        if (mainWindow) InputSystemCommand(mainWindow, id);
      });
    }
  }
  AddCloseItem(trayMenu);
}

void QtBackend::Impl::AddCloseItem(QMenu* menu) {
  menu->addSeparator();
  QAction* close = menu->addAction(FromProgramText(TranslateText(kCloseItem)));
  // As the window manager's close: the system command, whose default processing
  // closes the window and so ends the program.
  QObject::connect(close, &QAction::triggered, &router, [this] {
    if (mainWindow) InputSystemCommand(mainWindow, SC_CLOSE);
  });
}

bool QtBackend::Impl::TrayAvailable() {
  // Asking costs a round trip to the display (or the session bus), so the answer is
  // kept; a tray that appears or goes away later is reported by Qt's X11 platform,
  // and the window's next showing asks again.
  if (trayAvailable < 0) {
    trayAvailable = QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0;
    // The platform's native interface is a QObject (its only base class), whose
    // class is declared in Qt's private headers only.
    auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
    if (!watchingTray && native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0) {
      watchingTray = true;
      QObject::connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), &router, SLOT(TrayChanged()));
    }
  }
  return trayAvailable == 1;
}

void qtbackend::InputRouter::TrayChanged() {
  impl_.trayAvailable = -1;
  impl_.UpdateTray();
}

void QtBackend::Impl::UpdateTray() {
  QWidget* frame = Widget(mainWindow);
  if (!frame) return;
  // The entry says what the main window's button says, in the program's current language.
  HWND button = MainButton();
  if (trayQuestion && button && !button->text.empty()) {
    QString question = FromProgramText(button->text);
    if (trayQuestion->text() != question) trayQuestion->setText(question);
  }
  if (!tray) {
    if (!frame->isVisible()) return;  // the tray icon appears with the window,
    // but only once the window has been drawn: asking the desktop for its tray and
    // registering an icon there would otherwise delay the caption's first showing.
    if (!trayWaitOver) {
      if (!trayWaitStarted) {
        trayWaitStarted = true;
        QTimer::singleShot(kTrayDelayMs, &router, [this] {
          trayWaitStarted = false;
          // A menu that is open now would close when the icon's window appears:
          // the icon waits until no menu is open.
          if (!QApplication::activePopupWidget()) trayWaitOver = true;
          UpdateTray();
        });
      }
      return;
    }
  }
  if (!TrayAvailable()) return;  // everything else works without
  if (!tray) {
    tray = new QSystemTrayIcon(frame->windowIcon(), &router);
    QObject::connect(tray, &QSystemTrayIcon::activated, &router, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger) RaiseMainWindow();
    });
    tray->setContextMenu(trayMenu);
  }
  QString toolTip = FromProgramText(mainWindow->text).trimmed();
  if (tray->toolTip() != toolTip) tray->setToolTip(toolTip);
  if (!tray->isVisible()) tray->show();
}

void QtBackend::Impl::RaiseMainWindow() {
  QWidget* window = Widget(mainWindow);
  if (!window) return;
  window->showNormal();
  window->raise();
  window->activateWindow();
}

void QtBackend::Impl::DeleteMenus() {
  if (tray) {
    tray->hide();
    delete tray;
    tray = nullptr;
  }
  delete trayMenu.data();
  delete contextMenu.data();
}
