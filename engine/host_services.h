// What the plug-in host offers the units of a running engine: its time and transport, and a
// way through to the host's callback for modules that pass calls on (hosted plug-ins,
// external modules). Without a host (tools, tests of the bare engine) there is none.
//
// Audio thread.
#pragma once

#include <cstdint>

#include "platform/vst2_abi.h"

namespace md {

class HostServices {
public:
    virtual ~HostServices() = default;
    // The host's time as seen from the current sub-block; null when the host gives none.
    // Valid until the next call.
    virtual const vst::VstTimeInfo* GetHostTime(int32_t filter) = 0;
    // Calls the host's callback on behalf of the plug-in and answers what the host answers.
    virtual intptr_t CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                              float opt) = 0;
};

}  // namespace md
