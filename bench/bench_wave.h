// A streaming source for the benchmarks: a sine with a square stepping across the logic
// thresholds, so that the units it feeds run at full rate.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/ug_base.h"

namespace md::bench {

class BenchWave : public ug_base {
public:
    float* out = nullptr;
    float w = 0.01f;
    uint32_t period = 97;
    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<BenchWave>();
    }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(&out, DR_OUT, PT_AUDIO, "Signal Out"));
    }
    void Open() override {
        ug_base::Open();
        SetProcess(&BenchWave::Run);
        plug(0)->TransmitState(position, ST_RUN);
    }

private:
    void Run(int offset, int count) {
        for (int i = 0; i < count; ++i) {
            const uint32_t t = position + static_cast<uint32_t>(i);
            out[offset + i] =
                0.3f * std::sin(w * static_cast<float>(t)) + ((t / period) % 2 ? 0.45f : 0.05f);
        }
    }
};

inline constexpr const char* kBenchWave = "Bench Wave";

}  // namespace md::bench
