// The host's time as a unit inside a host block sees it: the host describes the first sample
// of its process call, the unit works in a later sub-block, so the sample and musical
// positions are moved on to that sub-block's start.
#pragma once

#include <cstdint>

#include "platform/vst2_abi.h"

namespace md {

// The flags always asked of the host on top of the caller's: the musical position is moved
// on from the host's quarter-note position.
inline constexpr int32_t kHostTimeExtraFlags = vst::kVstPpqPosValid | vst::kVstBarsValid;

// Returns `host` adjusted for a unit whose sub-block starts `offset` samples after the host
// block's start (negative when the sub-block began in the host's previous block). `filter` is the
// caller's request before kHostTimeExtraFlags were added: with kVstPpqPosValid the quarter-note
// position is advanced at the host's tempo (and with kVstBarsValid too the bar start becomes its
// whole part), and samplesToNextClock gives the distance to the nearest 24-per-quarter MIDI clock
// at or before it.
vst::VstTimeInfo AdjustHostTime(const vst::VstTimeInfo& host, int32_t filter, int32_t offset,
                                float sample_rate);

}  // namespace md
