// The desktop program: Qt widgets and PulseAudio under the clock's own WinMain.
#include <QApplication>

#include "app/program_state.h"
#include "app/winmain.h"
#include "platform/desktop/pulse/pulse_wave_device.h"
#include "platform/desktop/qt/qt_backend.h"
#include "resources/resources.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(kAppName);
  QApplication::setDesktopFileName("io.github.hourherald.HourHerald");
  QApplication::setQuitOnLastWindowClosed(false);  // the core decides when the program ends

  PulseWaveDevice device;
  QtBackend backend(device);
  InstallBackend(&backend);
  int code = WinMain(&kProgramResources, nullptr, argv[0], SW_SHOWNORMAL);
  InstallBackend(nullptr);
  return code;
}
