// The Qt back end's clock, its wait on Qt's event loop, and its message boxes and file-open dialog.
#include "platform/desktop/qt/qt_backend.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>

#include "platform/desktop/console/console_backend.h"
#include "platform/desktop/qt/qt_widgets.h"

using qtbackend::FromProgramText;

QtBackend::Impl::Impl(QtBackend& backendOwner, WaveDevice& waveDevice) : owner(backendOwner), device(waveDevice) {
  dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  clockWatch = std::make_unique<qtbackend::ClockWatch>([] { WallClockChanged(); });
  if (dispatcher)
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &deadline,
                     [this] { KeepCoreMessagesFlowing(); });
}

// A loop of Qt's own (QMessageBox::warning in the file dialog, QMenu::exec) runs
// inside WaitForEvents, and the core's loop waits until it ends. Each time that loop
// is about to block, the core's due messages are dispatched from a posted call (not
// from inside the dispatcher's own step), and the deadline timer wakes the loop when
// the core's next timer is due.
void QtBackend::Impl::KeepCoreMessagesFlowing() {
  if (waitLoopLevel < 0 || QThread::currentThread()->loopLevel() <= waitLoopLevel) return;
  const int64_t due = NextMessageDueMs();
  if (due < 0) return;
  const int64_t now = owner.MonotonicMs();
  if (due > now) {
    deadline.start(static_cast<int>(std::min<int64_t>(due - now, INT32_MAX)));
    return;
  }
  QMetaObject::invokeMethod(
      &deadline,
      [this] {
        if (waitLoopLevel >= 0 && QThread::currentThread()->loopLevel() > waitLoopLevel) DispatchPendingMessages();
      },
      Qt::QueuedConnection);
}

// The main window is a plain widget to Qt, which would report it to screen readers as a
// filler; it is the program's window, a frame named by its title.
static QAccessibleInterface* FrameWindowAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(qtbackend::FrameWindow::staticMetaObject.className()) && object &&
      object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  return nullptr;
}

QtBackend::QtBackend(WaveDevice& device) : impl_(std::make_unique<Impl>(*this, device)) {
  static bool factoryInstalled = false;
  if (!factoryInstalled) QAccessible::installFactory(FrameWindowAccessible);
  factoryInstalled = true;
}

QtBackend::~QtBackend() {
  impl_->DeleteMenus();
  for (auto& [box, view] : impl_->messageBoxes) delete view.data();
  for (auto& [dialog, view] : impl_->fileDialogs) delete view.data();
  // Top-level widgets take their controls with them.
  std::vector<QPointer<QWidget>> remaining;
  for (auto& [hwnd, widget] : impl_->widgets)
    if (widget && widget->isWindow()) remaining.push_back(widget);
  impl_->widgets.clear();
  impl_->windows.clear();
  for (QPointer<QWidget>& widget : remaining) delete widget.data();
  FlushDeletions();
}

// --- Clock ---------------------------------------------------------------------

void QtBackend::ReadClock(ClockReading* out) { ReadSystemClock(out); }

void QtBackend::ReadClockAhead(int64_t aheadMs, ClockReading* out) { ReadSystemClock(out, aheadMs); }

int64_t QtBackend::MonotonicMs() { return SystemMonotonicMs(); }

int64_t QtBackend::NextMinuteMs() { return SystemNextMinuteMs(); }

// --- Waiting -------------------------------------------------------------------

void QtBackend::WaitForEvents(int64_t deadlineMs) {
  FlushDeletions();
  // A wait inside a message dispatched from Qt's own loop (see KeepCoreMessagesFlowing)
  // is one level deeper; the outer level is back when this one returns.
  struct LevelScope {
    int& level;
    int saved;
    explicit LevelScope(int& l) : level(l), saved(l) { level = QThread::currentThread()->loopLevel(); }
    ~LevelScope() { level = saved; }
  } scope(impl_->waitLoopLevel);
  int64_t now = MonotonicMs();
  if (deadlineMs >= 0 && deadlineMs <= now) {
    // Something is due already: take what Qt has without blocking.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // One timer ends the wait: the wall clock's, which also wakes the wait when the clock
  // is changed, or else Qt's.
  const bool onWallClock = impl_->clockWatch->Arm(deadlineMs);
  if (!onWallClock && deadlineMs >= 0)
    impl_->deadline.start(static_cast<int>(std::min<int64_t>(deadlineMs - now, INT32_MAX)));
  // Returns after the first batch of events: input, a posted wake-up, the deadline
  // timer, or anything else of Qt's. The core simply waits again when nothing of its
  // own has arrived.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (!onWallClock) impl_->deadline.stop();
}

void QtBackend::Wake() {
  if (impl_->dispatcher) impl_->dispatcher->wakeUp();
}

void QtBackend::FlushDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

WaveDevice& QtBackend::Device() { return impl_->device; }

// --- Message boxes -------------------------------------------------------------

void QtBackend::MessageBoxOpened(MessageBoxState* box) {
  QWidget* owner = impl_->Widget(box->owner);
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (box->type & MB_ICONMASK) {
    case MB_ICONSTOP: icon = QMessageBox::Critical; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    default: break;
  }
  auto* view = new QMessageBox(icon, FromProgramText(box->caption), FromProgramText(box->text), QMessageBox::Ok, owner);
  view->setTextFormat(Qt::PlainText);
  view->setDefaultButton(QMessageBox::Ok);
  view->setEscapeButton(QMessageBox::Ok);
  view->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  view->setAccessibleName(FromProgramText(box->caption));
  view->setAccessibleDescription(FromProgramText(box->text));
  impl_->messageBoxes[box] = view;
  box->view = view;
  // OK, Enter, Escape and the title bar's close all finish the box; the core then
  // ends its loop and calls MessageBoxClosed.
  QObject::connect(view, &QDialog::finished, view, [box, view] {
    QObject::disconnect(view, &QDialog::finished, nullptr, nullptr);
    CloseMessageBox(box);
  });
  view->open();
}

void QtBackend::MessageBoxClosed(MessageBoxState* box) {
  auto it = impl_->messageBoxes.find(box);
  if (it == impl_->messageBoxes.end()) return;
  if (QMessageBox* view = it->second) {
    QObject::disconnect(view, &QDialog::finished, nullptr, nullptr);
    view->hide();
    view->deleteLater();
  }
  impl_->messageBoxes.erase(it);
  box->view = nullptr;
}

QMessageBox* QtBackend::MessageBoxOf(const MessageBoxState* box) const {
  auto it = impl_->messageBoxes.find(box);
  return it == impl_->messageBoxes.end() ? nullptr : it->second.data();
}

// --- File-open dialog ----------------------------------------------------------

namespace {

// Centres `view`, about to be shown, over its owner's window and keeps it whole on
// the owner's screen, its window manager's frame included: Qt's own placement guesses
// the frame, and under some window managers (icewm) put the title bar above the
// screen's top. The owner's frame, drawn by the same window manager, gives the size of
// the one to come; a move before the first show places that frame's corner.
void PlaceOnScreen(QWidget* view, QWidget* owner) {
  QWidget* ownerWindow = owner ? owner->window() : nullptr;
  QScreen* screen = ownerWindow && ownerWindow->screen() ? ownerWindow->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  QMargins frame;
  if (ownerWindow && ownerWindow->isVisible()) {
    const QRect outer = ownerWindow->frameGeometry();
    const QRect inner = ownerWindow->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  }
  const QSize room(available.width() - frame.left() - frame.right(), available.height() - frame.top() - frame.bottom());
  view->resize(view->sizeHint().boundedTo(room));
  const QSize outerSize = view->size().grownBy(frame);
  const QPoint centre = ownerWindow ? ownerWindow->frameGeometry().center() : available.center();
  QPoint corner = centre - QPoint(outerSize.width() / 2, outerSize.height() / 2);
  corner.setX(std::max(available.left(), std::min(corner.x(), available.right() + 1 - outerSize.width())));
  corner.setY(std::max(available.top(), std::min(corner.y(), available.bottom() + 1 - outerSize.height())));
  view->move(corner);
}

}  // namespace

void QtBackend::FileDialogOpened(FileDialogState* state) {
  const OPENFILENAME* request = state->request;
  QWidget* owner = impl_->Widget(request->hwndOwner);
  QString title = request->lpstrTitle ? FromProgramText(request->lpstrTitle) : QString();
  QString folder = request->lpstrInitialDir ? QFile::decodeName(request->lpstrInitialDir) : QString();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  auto* view = new QFileDialog(owner, title, folder);
  view->setAcceptMode(QFileDialog::AcceptOpen);
  // Qt's own dialog answers a typed name of no existing file with a warning box that
  // runs a loop of its own (QMessageBox::warning), and so does its file list's context
  // menu; KeepCoreMessagesFlowing keeps the core's timers and notices going meanwhile.
  // OFN_FILEMUSTEXIST and OFN_PATHMUSTEXIST: only an existing file can be chosen.
  view->setFileMode(QFileDialog::ExistingFile);
  view->setOption(QFileDialog::HideNameFilterDetails, true);
  view->setOption(QFileDialog::ReadOnly, true);  // an open dialog: no renaming or deleting in it
  QStringList filters = NameFiltersFromList(request->lpstrFilter);
  if (!filters.isEmpty()) {
    view->setNameFilters(filters);
    int index = request->nFilterIndex >= 1 ? static_cast<int>(request->nFilterIndex) - 1 : 0;
    if (index < filters.size()) view->selectNameFilter(filters[index]);
  }
  view->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  PlaceOnScreen(view, owner);
  impl_->fileDialogs[state] = view;
  state->view = view;

  QtBackend::Impl* impl = impl_.get();
  QObject::connect(view, &QDialog::finished, view, [impl, state, view](int result) {
    QObject::disconnect(view, &QDialog::finished, nullptr, nullptr);
    QStringList chosen = view->selectedFiles();
    impl->fileDialogs.erase(state);
    state->view = nullptr;
    view->hide();
    view->deleteLater();
    if (result == QDialog::Accepted && !chosen.isEmpty())
      FinishFileDialog(state, true, QFile::encodeName(chosen.first()).toStdString());
    else FinishFileDialog(state, false, std::string());
  });
  view->open();
}

QFileDialog* QtBackend::FileDialogOf(const FileDialogState* dialog) const {
  auto it = impl_->fileDialogs.find(dialog);
  return it == impl_->fileDialogs.end() ? nullptr : it->second.data();
}

// --- Access for tests ----------------------------------------------------------

QWidget* QtBackend::WidgetOf(HWND hwnd) const { return impl_->Widget(hwnd); }

HWND QtBackend::WindowOf(const QWidget* widget) const {
  auto it = impl_->windows.find(widget);
  return it == impl_->windows.end() ? nullptr : it->second;
}

QMenu* QtBackend::ContextMenu() const {
  impl_->EnsureMenus();
  return impl_->contextMenu.data();
}

QSystemTrayIcon* QtBackend::TrayIcon() const { return impl_->tray; }

void QtBackend::RaiseMainWindow() { impl_->RaiseMainWindow(); }

QMenu* QtBackend::TrayMenu() const {
  impl_->EnsureMenus();
  return impl_->trayMenu.data();
}

// --- Contract tests ------------------------------------------------------------

std::unique_ptr<Backend> MakeQtContractBackend(WaveDevice& device) {
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "qt-contract";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);  // lives until the process ends
  }
  return std::make_unique<QtBackend>(device);
}

void UseLightX11Traffic() {
  for (const char* variable : {"QT_XCB_NO_MITSHM", "QT_XCB_NO_XI2"})
    if (!qEnvironmentVariableIsSet(variable)) qputenv(variable, "1");
}
