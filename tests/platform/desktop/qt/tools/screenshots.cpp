// Takes the README's pictures: the clock's main window and its Options dialog, as the program's own WinMain draws them on the Qt back end.
//
// Usage: hh_screenshots OUTPUT_FOLDER [--every-dialog] (run in a voice folder, on a
// display; the script scripts/screenshots provides a virtual one). It starts the
// program in the language of the locale variables, waits until the caption shows the
// time, saves main-window.png, opens the Options dialog through the main window's
// context-menu command, saves options.png, confirms the dialog with Enter and closes
// the main window; with --every-dialog it takes More options, About and Author as well
// (more-options.png, about.png, author.png). No sound is played. Exit status 0 when
// every picture was saved.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <iterator>
#include <string>

#include "app/winmain.h"
#include "platform/desktop/catalogue/catalogue.h"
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

  // The dialogs photographed after the main window: the README's Options dialog, or
  // with --every-dialog each dialog of the menu.
  struct Shot {
    UINT command;
    const char* file;
  };
  static constexpr Shot kReadmeShots[] = {{IDM_OPTIONS, "options.png"}};
  static constexpr Shot kEveryDialog[] = {{IDM_OPTIONS, "options.png"},
                                          {IDM_MORE_OPTIONS, "more-options.png"},
                                          {IDM_ALARMS, "alarms.png"},
                                          {IDM_ABOUT, "about.png"},
                                          {IDM_AUTHOR, "author.png"}};

  void Step(bool givingUp) {
    HWND main = MainWindow();
    if (!main) return;
    const Shot* shots = everyDialog_ ? kEveryDialog : kReadmeShots;
    const int count = everyDialog_ ? static_cast<int>(std::size(kEveryDialog)) : 1;
    if (givingUp) step_ = count + 1;
    // Step 0 takes the main window and opens the first dialog; step n takes dialog n,
    // confirms it with Enter and opens the next; the last closes the main window.
    const int step = step_++;
    if (step == 0) {
      Save(main, "main-window.png");
    } else if (step <= count) {
      Save(OpenDialog(), shots[step - 1].file);
      if (HWND dialog = OpenDialog()) InputKey(dialog, VK_RETURN);
    }
    if (step < count) {
      InputSystemCommand(main, shots[step].command);
    } else if (step > count) {
      if (HWND dialog = OpenDialog()) InputKey(dialog, VK_RETURN);
      InputClose(main);
    }
  }

 public:
  bool everyDialog_ = false;
  int expected() const { return 1 + (everyDialog_ ? static_cast<int>(std::size(kEveryDialog)) : 1); }

 private:
  QString folder_;
  int64_t startedAt_ = -1;
  int64_t nextStepAt_ = 0;
  int step_ = 0;
  int saved_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool everyDialog = argc == 3 && std::string(argv[2]) == "--every-dialog";
  if (argc != 2 && !everyDialog) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--every-dialog]\n", argv[0]);
    return 2;
  }
  InterfaceLanguageScope language(&kProgramResources);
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
  photographer.everyDialog_ = everyDialog;
  InstallBackend(&photographer);
  WinMain(&kProgramResources, nullptr, argv[0], SW_SHOWNORMAL);
  InstallBackend(nullptr);
  return photographer.saved() == photographer.expected() ? 0 : 1;
}
