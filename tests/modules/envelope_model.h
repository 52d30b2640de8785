// A reference envelope for tests: straight-line segments between (time, level) points,
// built from the rate law (a 10 V change takes 2^((V x 1200 - 8000) / 1200) seconds), and a
// comparison of rendered output against it that allows a few samples of timing slack.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "envelope_gain_rig.h"

namespace md::test::rig {

class EnvelopeModel {
public:
    // The level is `level` at sample time t (a ramp that starts on sample t reaches its first
    // step on that sample, so ramps start one sample before the event).
    void Start(double t, double level) { points_ = {{t, level}}; }
    // Ramps to `level` at the speed of a `rate_volts` rate input.
    void RampTo(double level, double rate_volts) {
        const auto [t, from] = points_.back();
        points_.push_back({t + EnvelopeRampSamples(rate_volts, std::fabs(level - from)), level});
    }
    // Ramps to `level` at `per_second` level units per second.
    void RampAtRate(double level, double per_second) {
        const auto [t, from] = points_.back();
        points_.push_back({t + std::fabs(level - from) / per_second * kRate, level});
    }
    // Drops everything after time t; the level at t stays.
    void CutAt(double t) { CutAt(t, LevelAt(t)); }
    // The same, continuing from the level the envelope really had at t (an event's effect is
    // then measured from where the envelope was, not from where the model put it).
    void CutAt(double t, double level) {
        std::erase_if(points_, [t](const auto& p) { return p.first >= t; });
        points_.push_back({t, level});
    }
    double LevelAt(double t) const {
        if (t <= points_.front().first) return points_.front().second;
        for (size_t i = 1; i < points_.size(); ++i) {
            const auto [t1, l1] = points_[i];
            if (t <= t1) {
                const auto [t0, l0] = points_[i - 1];
                return t1 == t0 ? l1 : l0 + (l1 - l0) * (t - t0) / (t1 - t0);
            }
        }
        return points_.back().second;
    }
    double EndTime() const { return points_.back().first; }
    // The lowest and highest level between times t0 and t1.
    std::pair<double, double> Range(double t0, double t1) const {
        double lo = std::min(LevelAt(t0), LevelAt(t1));
        double hi = std::max(LevelAt(t0), LevelAt(t1));
        for (const auto& [t, level] : points_) {
            if (t > t0 && t < t1) {
                lo = std::min(lo, level);
                hi = std::max(hi, level);
            }
        }
        return {lo, hi};
    }

private:
    std::vector<std::pair<double, double>> points_{{0.0, 0.0}};
};

// Every sample of `out` in [from, to) matches scale x model, allowing `slack` samples of
// timing error (the level range the model covers within +-slack samples) plus 1e-4 for
// float rounding accumulated along long ramps.
inline void ExpectFollowsModel(const std::vector<float>& out, const EnvelopeModel& model, int from,
                               int to, double scale = 1.0, int slack = 4,
                               const std::string& what = {}) {
    ASSERT_LE(to, static_cast<int>(out.size()));
    int reported = 0;
    for (int i = from; i < to; ++i) {
        auto [lo, hi] = model.Range(i - slack, i + slack);
        lo *= scale;
        hi *= scale;
        const double x = out[static_cast<size_t>(i)];
        if ((x < lo - 1e-4 || x > hi + 1e-4) && reported++ < 5) {
            ADD_FAILURE() << what << " sample " << i << " is " << x << ", expected "
                          << model.LevelAt(i) * scale << " (" << lo << " .. " << hi << ")";
        }
    }
}

}  // namespace md::test::rig
