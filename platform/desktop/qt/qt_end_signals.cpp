// Ends the clock on a termination signal as its window's "Close" does.
#include "platform/desktop/qt/qt_end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include "platform/input.h"
#include "platform/window_model.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How often a signal that came before the main window looks for it again.
constexpr int kRetryMs = 10;

int g_WritePipe = -1;  // written by the handler only

void OnSignal(int number) {
  const int saved = errno;
  const char byte = static_cast<char>(number);
  if (g_WritePipe >= 0) (void)!write(g_WritePipe, &byte, 1);
  errno = saved;
}

}  // namespace

struct EndOnSignals::Impl {
  int pipe[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier;
  QTimer retry;

  void EndProgram() {
    if (HWND main = MainWindow()) {
      retry.stop();
      InputEnd(main);
    } else {
      retry.start(kRetryMs);
    }
  }
};

EndOnSignals::EndOnSignals() : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  if (pipe2(d.pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals keep their default action
  g_WritePipe = d.pipe[1];
  d.retry.setSingleShot(true);
  QObject::connect(&d.retry, &QTimer::timeout, [&d] { d.EndProgram(); });
  d.notifier = std::make_unique<QSocketNotifier>(d.pipe[0], QSocketNotifier::Read);
  QObject::connect(d.notifier.get(), &QSocketNotifier::activated, [&d] {
    char bytes[16];
    while (read(d.pipe[0], bytes, sizeof bytes) > 0) {
    }
    d.EndProgram();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : kSignals) sigaction(number, &action, nullptr);
}

EndOnSignals::~EndOnSignals() {
  Impl& d = *impl_;
  if (d.pipe[0] < 0) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int number : kSignals) sigaction(number, &action, nullptr);
  g_WritePipe = -1;
  d.notifier.reset();
  close(d.pipe[0]);
  close(d.pipe[1]);
}
