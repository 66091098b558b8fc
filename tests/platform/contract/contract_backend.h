// The back end a contract test suite runs against: the simulation or the desktop.
#pragma once

#include <memory>

#include "platform/backend.h"
#include "platform/no_wave_device.h"

// Makes the back end of this test executable; each suite links one implementation.
std::unique_ptr<Backend> MakeContractBackend();
// Whether time passes for real (the desktop) or virtually (the simulation).
bool ContractBackendIsRealTime();
// Makes the wave device of `backend` (made by MakeContractBackend) report `ms` as its
// start lead.
void SetContractDeviceStartLead(Backend& backend, int64_t ms);
