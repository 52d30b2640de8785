// Helpers for the signal-utility module tests: a patch of one module "m" whose inputs are fed
// by scripted waves or set to volts, run in the offline engine and recorded.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "envelope_gain_rig.h"

namespace md::test::util {

using rig::Volts;
using test::OfflineEngine;
using rig::Wave;

using Shape = std::function<float(uint32_t)>;

// One module of type `type` titled "M". `waves` feed inputs from "Test Wave" sources playing
// the given shapes; `values` set plug values (volts and settings as text); `extra` is more
// patch text for the root container.
struct ModuleSetup {
    std::string type;
    std::map<std::string, Shape> waves;
    std::map<std::string, std::string> values;
    std::string extra;
};

inline std::string PatchText(const ModuleSetup& s) {
    std::string body = "  module m \"" + s.type + "\" title \"M\"\n";
    int n = 0;
    for (const auto& [plug, shape] : s.waves) {
        const std::string w = "w" + std::to_string(n++);
        body += "  module " + w + " \"Test Wave\" title \"" + w + "\"\n";
        body += "  connect " + w + ".\"Signal Out\" -> m.\"" + plug + "\"\n";
    }
    for (const auto& [plug, value] : s.values) {
        body += "  set m.\"" + plug + "\" = \"" + value + "\"\n";
    }
    body += s.extra;
    return "root \"Container\" title \"Root\" {\n" + body + "}\n";
}

// The engine running the patch of `s`, its waves playing their shapes (host block 512: sub-
// blocks of 128 samples).
inline std::unique_ptr<OfflineEngine> Start(const ModuleSetup& s) {
    auto e = rig::StartPatch(PatchText(s));
    int n = 0;
    for (const auto& [plug, shape] : s.waves) {
        if (auto* w = dynamic_cast<Wave*>(e->Unit("w" + std::to_string(n++)))) w->shape = shape;
    }
    return e;
}

inline Wave& WaveNumber(OfflineEngine& e, int n) {
    return *dynamic_cast<Wave*>(e.Unit("w" + std::to_string(n)));
}

// Runs n samples and returns what the plug of "M" produced.
inline std::vector<float> Render(OfflineEngine& e, const std::string& plug, int n) {
    UPlug* p = e.Plug("M", plug);
    EXPECT_NE(p, nullptr) << plug;
    if (!p) return {};
    e.Record(p);
    e.Run(n);
    return e.Recorded(p);
}

inline bool Asleep(OfflineEngine& e) {
    return !e.engine().IsLinked(e.Unit("M"));
}

// A shape holding `volts` up to sample `at` and `after` volts from there.
inline Shape StepAt(uint32_t at, float volts, float after) {
    return [=](uint32_t t) { return Volts(t < at ? volts : after); };
}

// A shape from a table of volts, one entry per sample, holding the last entry.
inline Shape Samples(std::vector<float> volts) {
    return [v = std::move(volts)](uint32_t t) {
        return Volts(v[t < v.size() ? t : v.size() - 1]);
    };
}

// The index of the first sample at or after `from` whose value differs from `value`; -1 when
// none does.
inline int FirstChange(const std::vector<float>& y, int from, float value) {
    for (int i = from; i < static_cast<int>(y.size()); ++i) {
        if (y[static_cast<size_t>(i)] != value) return i;
    }
    return -1;
}

}  // namespace md::test::util
