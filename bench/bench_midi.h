// A MIDI source for the benchmarks: a steady stream on channel 1 (a message every 64
// samples, about two thirds of what a MIDI cable carries: notes on and off across two
// octaves, a controller, pitch bend), so that the units it feeds handle MIDI all the time,
// as under a busy performance.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ug_base.h"
#include "engine/uplug.h"

namespace md::bench {

class BenchMidi : public ug_base {
public:
    static constexpr uint32_t kInterval = 64;

    std::unique_ptr<ug_base> CreateInstance() const override {
        return std::make_unique<BenchMidi>();
    }
    void ListInterface(InterfaceList& list) override {
        list.push_back(InterfaceObject::Make(nullptr, DR_OUT, PT_MIDI, "MIDI Out"));
    }
    void Open() override {
        ug_base::Open();
        SetProcess(&BenchMidi::Run);
    }

private:
    void Run(int, int count) {
        const UPlug* out = plug(0);
        for (int i = 0; i < count; ++i) {
            const uint32_t t = position + static_cast<uint32_t>(i);
            if (t % kInterval != 0) continue;
            const uint32_t n = t / kInterval;
            const uint32_t key = 48u + (n / 4u) % 24u;
            // Note on, a controller, pitch bend, note off, in turn.
            const uint32_t messages[4] = {
                0x90u | key << 8 | 100u << 16, 0xB0u | 74u << 8 | (n % 128u) << 16,
                0xE0u | (n % 128u) << 8 | 64u << 16, 0x80u | key << 8 | 64u << 16};
            const uint32_t message = messages[n % 4u];
            out->SendMidi(t, message);
        }
    }
};

inline constexpr const char* kBenchMidi = "Bench MIDI";

}  // namespace md::bench
