// The contract suite against the simulation back end.
#include "platform/sim/sim_backend.h"
#include "tests/platform/contract/contract_backend.h"

namespace {
class ContractSim : public SimBackend {
 public:
  ContractSim() {
    messageBoxCloseMs = -1;  // the tests close their boxes themselves
    StopAfterMs(3'600'000);
    Start(1997, 3, 5, 12, 0, 0);
  }
};
}  // namespace

std::unique_ptr<Backend> MakeContractBackend() { return std::make_unique<ContractSim>(); }
bool ContractBackendIsRealTime() { return false; }
void SetContractDeviceStartLead(Backend& backend, int64_t ms) {
  static_cast<SimBackend&>(backend).Wave().startLatencyMs = ms;
}
