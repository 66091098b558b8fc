// Takes the README's pictures: the clock's main window and its Options dialog, as the program's own WinMain draws them on the Qt back end.
//
// Usage: hh_screenshots OUTPUT_FOLDER (run in a voice folder, on a display; the
// script scripts/screenshots provides a virtual one). It starts the program, waits
// until the caption shows the time, saves main-window.png, opens the Options dialog
// through the main window's context-menu command, saves options.png, confirms the
// dialog with Enter and closes the main window. No sound is played. Exit status 0
// when both pictures were saved.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <string>

#include "app/winmain.h"
#include "platform/desktop/qt/qt_backend.h"
#include "platform/input.h"
#include "platform/no_wave_device.h"
#include "platform/window_model.h"
#include "resources/resources.h"
#include "state/program_state.h"

namespace {

// Acts between the program's messages, whenever its loop waits: each step some time
// after the one before, so that the windows have been shown and painted.
class Photographer : public QtBackend {
 public:
  static constexpr int64_t kFirstStepMs = 1500;  // the first tick writes the caption
  static constexpr int64_t kStepMs = 800;
  static constexpr int64_t kGiveUpMs = 20000;

  Photographer(WaveDevice& device, QString folder) : QtBackend(device), folder_(std::move(folder)) {}

  int saved() const { return saved_; }

  void WaitForEvents(int64_t deadlineMs) override {
    int64_t now = MonotonicMs();
    if (startedAt_ < 0) {
      startedAt_ = now;
      nextStepAt_ = now + kFirstStepMs;
    }
    if (now >= nextStepAt_ || now - startedAt_ > kGiveUpMs) {
      Step(now - startedAt_ > kGiveUpMs);
      nextStepAt_ = MonotonicMs() + kStepMs;
      QtBackend::WaitForEvents(now);
      return;
    }
    QtBackend::WaitForEvents(deadlineMs < 0 ? nextStepAt_ : std::min(deadlineMs, nextStepAt_));
  }

 private:
  bool Save(HWND window, const char* name) {
    QWidget* widget = window ? WidgetOf(window) : nullptr;
    if (!widget || !widget->isVisible()) {
      std::fprintf(stderr, "screenshots: no window to take %s from\n", name);
      return false;
    }
    QString path = QDir(folder_).filePath(QString::fromLatin1(name));
    if (!widget->grab().save(path, "PNG")) {
      std::fprintf(stderr, "screenshots: cannot write %s\n", path.toLocal8Bit().constData());
      return false;
    }
    std::printf("%s\n", path.toLocal8Bit().constData());
    ++saved_;
    return true;
  }

  static HWND OpenDialog() {
    for (HWND top : TopLevelWindows())
      if (top->kind == WindowKind::Dialog) return top;
    return nullptr;
  }

  void Step(bool givingUp) {
    HWND main = MainWindow();
    if (!main) return;
    if (givingUp) step_ = 2;
    switch (step_++) {
      case 0:
        Save(main, "main-window.png");
        InputSystemCommand(main, IDM_OPTIONS);
        break;
      case 1:
        Save(OpenDialog(), "options.png");
        if (HWND dialog = OpenDialog()) InputKey(dialog, VK_RETURN);
        break;
      default:
        if (HWND dialog = OpenDialog()) InputKey(dialog, VK_RETURN);
        InputClose(main);
        break;
    }
  }

  QString folder_;
  int64_t startedAt_ = -1;
  int64_t nextStepAt_ = 0;
  int step_ = 0;
  int saved_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  QString folder = QString::fromLocal8Bit(argv[1]);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  QApplication::setApplicationName(kAppName);
  QApplication::setQuitOnLastWindowClosed(false);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "screenshots: cannot make %s\n", argv[1]);
    return 1;
  }
  NoWaveDevice device;
  Photographer photographer(device, folder);
  InstallBackend(&photographer);
  WinMain(&kProgramResources, nullptr, argv[0], SW_SHOWNORMAL);
  InstallBackend(nullptr);
  return photographer.saved() == 2 ? 0 : 1;
}
