/*
 * Implements RampedOutput's movement: SetTarget loads forward-difference registers, Process writes
 * them out sample by sample, Arrive sends ST_STATIC and arms one sub-block of the final value, and
 * Process then fills it before reporting idle. Bind must run first; without a buffer Process
 * writes nothing and returns false.
 */
#include "engine/ramped_output.h"

#include <algorithm>

#include "engine/uplug.h"

namespace md {

// Rebinding drops any ramp in progress but keeps current_ and target_, and arms one sub-block of
// fill; a null plug leaves no buffer and a zero block.
void RampedOutput::Bind(UPlug* plug) {
    plug_ = plug;
    block_ = plug ? plug->BufferLength() : 0;
    USampBlock* b = plug ? plug->Block() : nullptr;
    out_ = b ? b->data() : nullptr;
    ramp_left_ = 0;
    arriving_ = false;
    fill_left_ = block_;
    idle_ = false;
}

void RampedOutput::SetTarget(uint32_t t, float value, int length) {
    // A value equal to target_ with no ramp running returns here, even while the final fill is
    // still pending.
    if (value == target_ && ramp_left_ == 0) return;
    const int n = length < 0 ? default_length_ : length;
    target_ = value;
    // A jump arrives at once: ST_STATIC at t, and one sub-block of the new value follows.
    if (kind_ == kStep || n <= 1) {
        ramp_left_ = 0;
        Arrive(t);
        return;
    }
    const double d = static_cast<double>(value) - current_;
    if (kind_ == kLinear) {
        // Example: current 0, value 1, n 4 gives first_ 0.25, so samples 0.25, 0.5 and 0.75, then
        // exactly 1.0 from the last-sample branch.
        first_ = d / n;
        value_ = current_ + first_;
        second_ = 0.0;
        third_ = 0.0;
    } else {
        // Smooth step y(k) = d (3 (k/n)^2 - 2 (k/n)^3) by forward differences from k = 1.
        const double f = 1.0 / (static_cast<double>(n) * n * n);
        const double df = d * f;
        // value_ is y(1) = d (3n - 2) / n^3; for n 2 and d 1 that is 0.5, and the last sample is
        // the target 1.
        value_ = current_ + df * (3.0 * n - 2.0);
        first_ = df * (3.0 * n - 2.0) + 6.0 * df * (n - 2.0);
        second_ = -12.0 * df + 6.0 * df * (n - 2.0);
        third_ = -12.0 * df;
    }
    ramp_left_ = n;
    arriving_ = false;
    idle_ = false;
    if (plug_) plug_->TransmitState(t, ST_RUN);
}

void RampedOutput::Arrive(uint32_t time) {
    current_ = target_;
    arriving_ = false;
    fill_left_ = block_;
    idle_ = false;
    if (plug_) plug_->TransmitState(time, ST_STATIC);
}

bool RampedOutput::Process(uint32_t time, int offset, int count) {
    if (!out_) return false;
    int i = 0;
    while (i < count) {
        if (ramp_left_ > 1) {
            // The samples before the last: forward differences only, in a run without tests.
            const int n = std::min(count - i, ramp_left_ - 1);
            double v = value_, d1 = first_, d2 = second_;
            const double d3 = third_;
            float* out = out_ + offset + i;
            for (int k = 0; k < n; ++k) {
                out[k] = static_cast<float>(v);
                v += d1;
                d1 += d2;
                d2 += d3;
            }
            current_ = out[n - 1];
            value_ = v;
            first_ = d1;
            second_ = d2;
            ramp_left_ -= n;
            i += n;
        } else if (ramp_left_ == 1) {
            // The last ramp sample is the target itself, free of rounding.
            current_ = target_;
            out_[offset + i] = current_;
            ramp_left_ = 0;
            arriving_ = true;
            ++i;
        } else if (arriving_) {
            // Arrive runs one turn after the last ramp sample, timed at the next sample, and
            // resets fill_left_ so a whole sub-block of the target follows.
            Arrive(time + static_cast<uint32_t>(i));
        } else if (fill_left_ > 0) {
            const int n = std::min(count - i, fill_left_);
            std::fill(out_ + offset + i, out_ + offset + i + n, current_);
            fill_left_ -= n;
            i += n;
        } else {
            // Nothing left to write: the rest of `count` is not touched.
            break;
        }
    }
    idle_ = ramp_left_ == 0 && !arriving_ && fill_left_ == 0;
    return !idle_;
}

}  // namespace md
