// The host's answer to audioMasterGetTime during a render.
#pragma once

#include <cstdint>

#include "platform/vst2_abi.h"
#include "tools/mdhost/tempo_map.h"

namespace mdhost {

// Time at `sample_pos`. Every field is filled; `flags` holds `transport` (kVstTransport...) and
// those validity flags of `wanted` this host can honour (nanoseconds, musical position,
// tempo, bars, time signature, MIDI clock). Nanoseconds count render time, not wall time, so
// a render is repeatable. The transport stands at `start_quarters` at sample 0 (bars counted
// from quarter 0 under the map's time signatures). Pure; any thread.
md::vst::VstTimeInfo MakeTimeInfo(const TempoMap& map, int64_t sample_pos, double sample_rate,
                                  int32_t wanted, int32_t transport, double start_quarters = 0);

}  // namespace mdhost
