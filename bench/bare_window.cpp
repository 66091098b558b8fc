// The reference for start-up: a bare Qt Widgets window of the clock's size with one
// push button, and nothing else. The benchmark times its first paint.
//
// With --wake-every MS a timer of that period runs as well: the benchmark measures
// the CPU time of the idle window then, the cost of a Qt program's timer wake-ups
// alone beside the idle clock's.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QPushButton button(QStringLiteral("What's the time?"));
  button.setWindowTitle(QStringLiteral("Bare Qt window"));
  button.setFixedSize(220, 28);
  button.show();
  QTimer wake;
  wake.setTimerType(Qt::PreciseTimer);
  if (argc == 3 && std::strcmp(argv[1], "--wake-every") == 0) wake.start(std::atoi(argv[2]));
  return application.exec();
}
