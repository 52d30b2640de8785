// The hosted module tests' view of the probe fixture library: its export functions, a patch
// around a "VST Plugin" module that hosts it, and the steps of saving and loading a patch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_test_types.h"
#include "hostedvst/vst_plugin_doc.h"
#include "platform/shared_library.h"
#include "support/offline_engine.h"

namespace md::test {

// Sets environment variables for its scope and restores them after.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::vector<std::pair<std::string, std::string>> values) {
        for (auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const Saved& s : saved_) {
            if (s.had) {
                setenv(s.name.c_str(), s.value.c_str(), 1);
            } else {
                unsetenv(s.name.c_str());
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// The probe's folder on VST_PATH, so that a patch naming "hosted_probe_fixture.dll" finds it.
inline std::string ProbeFolder() {
    return std::filesystem::path(HOSTED_PROBE_FIXTURE).parent_path().string();
}

struct LoggedMidi {
    int64_t frame;
    int32_t delta;
    uint8_t bytes[4];
};

// The newest probe instance, through the library's exports.
class Probe {
public:
    Probe() : lib_(platform::SharedLibrary::Load(HOSTED_PROBE_FIXTURE)) {}

    intptr_t Ask(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                 float opt = 0.0f) const {
        return lib_.Function<intptr_t (*)(int32_t, int32_t, intptr_t, void*, float)>(
            "md_probe_ask")(opcode, index, value, ptr, opt);
    }
    intptr_t AnswerInEntry() const {
        return lib_.Function<intptr_t (*)()>("md_probe_answer_in_entry")();
    }
    std::vector<LoggedMidi> Events() const {
        constexpr int kMax = 256;
        int64_t frames[kMax];
        int32_t deltas[kMax];
        uint8_t bytes[4 * kMax];
        const int n = lib_.Function<int (*)(int64_t*, int32_t*, uint8_t*, int)>("md_probe_events")(
            frames, deltas, bytes, kMax);
        std::vector<LoggedMidi> out;
        for (int i = 0; i < n && i < kMax; ++i) {
            LoggedMidi m{frames[i], deltas[i], {}};
            for (int b = 0; b < 4; ++b) m.bytes[b] = bytes[4 * i + b];
            out.push_back(m);
        }
        return out;
    }
    float Value(int index) const { return lib_.Function<float (*)(int)>("md_probe_value")(index); }
    struct State {
        float rate = 0;
        int32_t block = 0;
        int32_t resumed = 0;
        int32_t calls = 0;
        int32_t call_frames = 0;
    };
    State GetState() const {
        State s;
        lib_.Function<void (*)(float*, int32_t*, int32_t*, int32_t*, int32_t*)>("md_probe_state")(
            &s.rate, &s.block, &s.resumed, &s.calls, &s.call_frames);
        return s;
    }

private:
    platform::SharedLibrary lib_;
};

// A root holding a ramp into both inputs of a "VST Plugin" module titled "Host" that hosts
// `library`, plus `extra` lines.
inline std::string HostPatch(const std::string& library, const std::string& extra = {}) {
    return "root \"Container\" title \"Root\" {\n"
           "  module src \"Test Ramp\" title \"Src\"\n"
           "  module vst \"VST Plugin\" title \"Host\" library \"" +
           library +
           "\"\n"
           "  connect src.\"Signal Out\" -> vst.#3\n"  // the two "Signal in" plugs
           "  connect src.\"Signal Out\" -> vst.#4\n" +
           extra + "}\n";
}

inline std::unique_ptr<OfflineEngine> LoadHostPatch(const std::string& text, bool start = true) {
    RegisterEngineTestTypes();
    auto e = std::make_unique<OfflineEngine>(512);
    EXPECT_TRUE(e->LoadText(text)) << e->error();
    if (start) {
        EXPECT_TRUE(e->Start()) << e->error();
    }
    return e;
}

inline Ctl_VST_Plugin* HostModule(const OfflineEngine& e, const char* title = "Host") {
    return dynamic_cast<Ctl_VST_Plugin*>(e.Module(title));
}

// A patch loaded from archive bytes, as a plug-in loads its patch.
inline std::unique_ptr<OfflineEngine> Reloaded(const std::vector<uint8_t>& bytes) {
    auto e = std::make_unique<OfflineEngine>(512);
    EXPECT_TRUE(e->LoadBytes(bytes)) << e->error();
    return e;
}

// The offset of the first byte where two archives differ; -1 when they are the same.
inline long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

}  // namespace md::test
