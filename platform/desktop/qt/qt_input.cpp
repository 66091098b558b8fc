// Hands the keys, clicks and focus moves that the dialog manager owns to the core, before Qt can act on them.
//
// Qt would otherwise run its own dialog rules: Tab moves its focus chain, Enter and
// Escape accept or reject a QDialog, Space and mnemonic shortcuts click buttons,
// clicks toggle check boxes and radio buttons. Each of these would bypass the core's
// rules (EN_KILLFOCUS, the default button, auto radio groups, disabled controls), so
// the filter takes them all and passes them on through platform/input.h; the core
// answers with WindowChanged, and the widgets follow.
#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QTimer>

#include "platform/desktop/qt/qt_widgets.h"

using qtbackend::TopLevelOfWindow;

namespace {

struct RoutedKey {
  UINT key = 0;            // VK_* or a mnemonic character
  unsigned modifiers = 0;  // KeyModifier bits
  bool repeats = false;    // an auto-repeated press is passed on, too
};

unsigned ModifiersOf(Qt::KeyboardModifiers qt) {
  unsigned modifiers = 0;
  if (qt & Qt::ShiftModifier) modifiers |= KeyShift;
  if (qt & Qt::AltModifier) modifiers |= KeyAlt;
  if (qt & Qt::ControlModifier) modifiers |= KeyCtrl;
  return modifiers;
}

bool IsControlButton(HWND hwnd) { return hwnd && hwnd->kind == WindowKind::Button && !IsGroupBox(hwnd); }

// The mnemonic character of an Alt+key press, or 0.
char MnemonicKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char>('a' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<char>('0' + (key - Qt::Key_0));
  return 0;
}

// The control that a key pressed in `hwnd` is meant for: the control itself, or, when
// Qt delivers the key to the top-level window (its focus was dropped from a control
// that was disabled for a while), the control that holds the core's focus.
HWND KeyTarget(HWND hwnd, const QtBackend::Impl& impl) {
  HWND top = TopLevelOfWindow(hwnd);
  if (hwnd != top || !impl.Widget(top->focus)) return hwnd;
  return top->focus;
}

// Whether the dialog manager owns this key press in `hwnd`; fills `routed` if so.
bool DialogManagerKey(HWND hwnd, const QKeyEvent* event, RoutedKey* routed, const QtBackend::Impl& impl) {
  Qt::KeyboardModifiers qt = event->modifiers() & ~Qt::KeypadModifier;
  HWND target = KeyTarget(hwnd, impl);
  bool plain = !(qt & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  unsigned modifiers = ModifiersOf(qt);
  switch (event->key()) {
    case Qt::Key_Tab:
      if (!plain) return false;
      *routed = RoutedKey{VK_TAB, modifiers, true};
      return true;
    case Qt::Key_Backtab:
      if (!plain) return false;
      *routed = RoutedKey{VK_TAB, modifiers | KeyShift, true};
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!plain) return false;
      *routed = RoutedKey{VK_RETURN, modifiers, false};
      return true;
    case Qt::Key_Escape:
      if (!plain) return false;
      *routed = RoutedKey{VK_ESCAPE, modifiers, false};
      return true;
    case Qt::Key_Space:
      // In an edit box a space is text.
      if (!plain || !IsControlButton(target)) return false;
      *routed = RoutedKey{VK_SPACE, modifiers, false};
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // In an edit box Left and Right move the cursor; Up and Down, which a line of
      // text has no use for, step a number box.
      const bool upDown = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
      if (!plain || !(IsControlButton(target) || (upDown && target->kind == WindowKind::Edit))) return false;
      UINT key = event->key() == Qt::Key_Left    ? VK_LEFT
                 : event->key() == Qt::Key_Right ? VK_RIGHT
                 : event->key() == Qt::Key_Up    ? VK_UP
                                                 : VK_DOWN;
      *routed = RoutedKey{key, modifiers, true};
      return true;
    }
    default: break;
  }
  if ((qt & Qt::AltModifier) && !(qt & (Qt::ControlModifier | Qt::MetaModifier))) {
    if (char letter = MnemonicKey(event->key())) {
      *routed = RoutedKey{static_cast<UINT>(letter), KeyAlt, false};
      return true;
    }
  }
  // In a dialog a letter alone is a mnemonic too, unless an edit box takes it as text.
  if (plain && target->kind != WindowKind::Edit && TopLevelOfWindow(hwnd)->kind == WindowKind::Dialog &&
      event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
    *routed = RoutedKey{static_cast<UINT>(MnemonicKey(event->key())), modifiers, false};
    return true;
  }
  return false;
}

// The keys that open the main window's context menu: Menu and Shift+F10.
bool IsContextMenuKey(const QKeyEvent* event) {
  Qt::KeyboardModifiers qt = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Menu && !(qt & (Qt::ControlModifier | Qt::AltModifier))) return true;
  return event->key() == Qt::Key_F10 && qt == Qt::ShiftModifier;
}

}  // namespace

namespace qtbackend {

bool InputRouter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ApplicationFontChange) impl_.titleMetrics.reset();
  auto mappedIt = impl_.windows.find(watched);
  if (mappedIt == impl_.windows.end()) return false;
  HWND hwnd = mappedIt->second;
  HWND top = TopLevelOfWindow(hwnd);
  auto* widget = static_cast<QWidget*>(watched);

  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // Accepting the override keeps Qt's mnemonic and default-button shortcuts from
      // firing; the key then arrives here as a KeyPress.
      auto* key = static_cast<QKeyEvent*>(event);
      RoutedKey routed;
      if (DialogManagerKey(hwnd, key, &routed, impl_) || (top == impl_.mainWindow && IsContextMenuKey(key))) {
        event->accept();
        return true;
      }
      return false;
    }

    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (top == impl_.mainWindow && IsContextMenuKey(key)) {
        impl_.PopUpContextMenu(widget->mapToGlobal(widget->rect().center()));
        return true;
      }
      RoutedKey routed;
      if (!DialogManagerKey(hwnd, key, &routed, impl_)) return false;
      if (!key->isAutoRepeat() || routed.repeats) InputKey(top, routed.key, routed.modifiers);
      return true;
    }

    case QEvent::KeyRelease: {
      // A button clicks itself on the release of Space or on Enter; those presses
      // went to the core, so their releases must not reach the button.
      auto* key = static_cast<QKeyEvent*>(event);
      RoutedKey routed;
      return DialogManagerKey(hwnd, key, &routed, impl_);
    }

    case QEvent::Shortcut: {
      // Reached only when a shortcut was not overridden (no focus widget of ours had
      // the key): pass a mnemonic on rather than let the widget click itself.
      auto* shortcut = static_cast<QShortcutEvent*>(event);
      QKeyCombination combination = shortcut->key()[0];
      if ((combination.keyboardModifiers() & Qt::AltModifier))
        if (char letter = MnemonicKey(combination.key())) InputKey(top, static_cast<UINT>(letter), KeyAlt);
      return true;
    }

    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      if (IsControlButton(hwnd)) {
        // Drawn pressed while the mouse is down; the core clicks it on release.
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isEnabled()) {
          button->setDown(true);
          impl_.pressedButton = hwnd;
        }
        return true;
      }
      if (hwnd->kind == WindowKind::Edit && widget->isEnabled() && top->focus != hwnd) InputFocus(hwnd);
      return false;  // the edit box places its cursor
    }

    case QEvent::MouseMove: {
      if (impl_.pressedButton != hwnd) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setDown(widget->rect().contains(mouse->position().toPoint()));
      return true;
    }

    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !IsControlButton(hwnd)) return false;
      if (impl_.pressedButton == hwnd) {
        impl_.pressedButton = nullptr;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setDown(false);
        if (widget->rect().contains(mouse->position().toPoint())) InputClick(hwnd);
      }
      return true;
    }

    case QEvent::ContextMenu: {
      auto* menu = static_cast<QContextMenuEvent*>(event);
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // The edit box's own menu (undo, cut, copy, paste), opened without the nested
        // loop of QMenu::exec(), so that the clock goes on ticking meanwhile.
        QMenu* standard = edit->createStandardContextMenu();
        standard->setAttribute(Qt::WA_DeleteOnClose);
        standard->popup(menu->globalPos());
        return true;
      }
      if (top != impl_.mainWindow) return false;
      QPoint where =
          menu->reason() == QContextMenuEvent::Mouse ? menu->globalPos() : widget->mapToGlobal(widget->rect().center());
      impl_.PopUpContextMenu(where);
      return true;
    }

    // What the user points at and where the keyboard focus is: a button that asks is
    // told (BS_NOTIFY), whoever moved the focus.
    case QEvent::Enter:
    case QEvent::Leave:
      if (IsControlButton(hwnd)) InputPointer(hwnd, event->type() == QEvent::Enter);
      return false;

    case QEvent::FocusOut:
      if (IsControlButton(hwnd)) InputKeyboardFocus(hwnd, false);
      return false;

    case QEvent::FocusIn: {
      // A click's own focus tells nothing more than the click.
      if (IsControlButton(hwnd) && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
        InputKeyboardFocus(hwnd, true);
      if (impl_.movingFocus) return false;
      auto* focus = static_cast<QFocusEvent*>(event);
      if (focus->reason() == Qt::MouseFocusReason) return false;  // reported with the click
      QWidget* wanted = impl_.Widget(top->focus);
      if (wanted == widget) return false;
      if (hwnd != top && TakesFocus(hwnd) && (!wanted || !wanted->isEnabled())) {
        // Qt put the focus on a control where the core has none, or where the core's
        // one can no longer hold it (it was disabled): the core follows, so that the
        // keys reach the control the user sees focused. This is how the main
        // window's button gets the focus when the window is activated.
        InputFocus(hwnd);
        return false;
      }
      if (!wanted) wanted = impl_.Widget(top);
      if (wanted == widget) return false;
      // Qt chose a focus of its own (on activation, say): put the core's back once
      // this event has been delivered.
      QtBackend::Impl* impl = &impl_;
      QTimer::singleShot(0, this, [impl, top] {
        if (impl->Widget(top)) impl->ApplyFocus(top);
      });
      return false;
    }

    default: return false;
  }
}

}  // namespace qtbackend
