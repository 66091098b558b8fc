// The contract suite against the desktop back end on Qt's offscreen platform.
#include "platform/desktop/qt/qt_backend.h"
#include "tests/platform/contract/contract_backend.h"

namespace {
NoWaveDevice device;  // the contract tests play no sound
}  // namespace

std::unique_ptr<Backend> MakeContractBackend() { return MakeQtContractBackend(device); }
void SetContractDeviceStartLead(Backend&, int64_t ms) { device.startLeadMs = ms; }
bool ContractBackendIsRealTime() { return true; }
