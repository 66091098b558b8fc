// The contract suite against the desktop back end on Qt's offscreen platform.
#include "platform/desktop/qt/qt_backend.h"
#include "tests/platform/contract/contract_backend.h"

std::unique_ptr<Backend> MakeContractBackend() {
  static NoWaveDevice device;  // the contract tests play no sound
  return MakeQtContractBackend(device);
}
bool ContractBackendIsRealTime() { return true; }
