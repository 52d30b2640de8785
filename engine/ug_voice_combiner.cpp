/*
 * An adder that differs only in setting the poly-stop flag when constructed.
 */
#include "engine/ug_voice_combiner.h"

namespace md {

ug_voice_combiner::ug_voice_combiner() {
    flags |= ug_flag::kPolyStop;
}

std::unique_ptr<ug_base> ug_voice_combiner::CreateInstance() const {
    return std::make_unique<ug_voice_combiner>();
}

}  // namespace md
