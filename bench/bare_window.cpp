// The reference for start-up: a bare Qt Widgets window of the clock's size with one
// push button, and nothing else. The benchmark times its first paint.
#include <QApplication>
#include <QPushButton>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QPushButton button(QStringLiteral("What's the time?"));
  button.setWindowTitle(QStringLiteral("Bare Qt window"));
  button.setFixedSize(220, 28);
  button.show();
  return application.exec();
}
