// The Qt back end's own widget classes: the main window frame, template dialogs and the bitmap menu entry.
#include "platform/desktop/qt/qt_widgets.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>
#include <qdrawutil.h>

namespace qtbackend {

FrameWindow::FrameWindow(QtBackend::Impl& impl, HWND hwnd) : impl_(impl), hwnd_(hwnd) {}

void FrameWindow::closeEvent(QCloseEvent* event) {
  // The core decides: WM_CLOSE goes to the window procedure, which destroys the
  // window (and this widget with it) or not.
  event->ignore();
  if (impl_.Window(this) == hwnd_) InputClose(hwnd_);
}

void FrameWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || impl_.Window(this) != hwnd_) return;
  bool minimized = isMinimized();
  if (minimized != hwnd_->minimized) InputMinimized(hwnd_, minimized);
}

TemplateDialog::TemplateDialog(QWidget* owner, bool hasTitleBar) : QDialog(owner), hasTitleBar_(hasTitleBar) {
  // No system menu and no close box: the dialog procedure alone ends the dialog.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if (hasTitleBar) flags |= Qt::WindowTitleHint;
  else flags |= Qt::FramelessWindowHint;
  setWindowFlags(flags);
  setSizeGripEnabled(false);
}

void TemplateDialog::closeEvent(QCloseEvent* event) {
  // A window manager may still offer "close" (Alt+F4); the template gives the
  // dialog no close command, so it stays until its procedure ends it.
  event->ignore();
}

void TemplateDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (hasTitleBar_) return;
  QPainter painter(this);
  qDrawWinPanel(&painter, rect(), palette(), false);
  painter.setPen(palette().color(QPalette::Window));
  painter.drawRect(rect().adjusted(2, 2, -3, -3));
}

ImageMenuItem::ImageMenuItem(QMenu* menu, QAction* action, const QIcon& image, const QSize& imageSize)
    : QWidget(menu), menu_(menu), action_(action), image_(image), imageSize_(imageSize) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  setAccessibleName(WithoutMnemonic(action->text()));
  connect(menu, &QMenu::hovered, this, [this](QAction*) { update(); });
}

QSize ImageMenuItem::sizeHint() const {
  constexpr int kMargin = 4;
  if (image_.isNull())
    return QSize(fontMetrics().horizontalAdvance(action_->text()), fontMetrics().height()) +
           QSize(2 * kMargin, 2 * kMargin);
  return imageSize_ + QSize(2 * kMargin, 2 * kMargin);
}

void ImageMenuItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  bool active = menu_->activeAction() == action_ || underMouse();
  if (active) painter.fillRect(rect(), palette().color(QPalette::Highlight));
  if (image_.isNull()) {
    // Without its picture the entry still names what it is.
    painter.setPen(palette().color(active ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(rect(), Qt::AlignCenter, action_->text());
    return;
  }
  QSize size = imageSize_;
  QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
  // Drawn when the menu first shows it, not when the menu is built.
  painter.drawPixmap(topLeft, image_.pixmap(size, devicePixelRatioF()));
  if (active) {
    QPen pen(palette().color(QPalette::Highlight), 3);
    painter.setPen(pen);
    painter.drawRect(QRect(topLeft, size).adjusted(-1, -1, 0, 0));
  }
}

void ImageMenuItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // The menu closes before the command runs, as it does for its text entries.
  QAction* action = action_;
  menu_->hide();
  action->trigger();
}

void ImageMenuItem::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  menu_->setActiveAction(action_);
  update();
}

void ImageMenuItem::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  update();
}

}  // namespace qtbackend
