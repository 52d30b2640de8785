// Properties every module type with a unit must have, checked over the whole registry so
// that each new unit is covered by adding it to the catalogue:
//   - with all inputs static it settles and sleeps;
//   - the same input gives the same output whatever host block sizes (1, 7, 64, 512) deliver
//     it (the sub-block length stays 128);
//   - extreme inputs (+-1e30, denormals) give finite outputs, NaN inputs leave no NaN behind
//     once the input is sane again, and nothing crashes;
//   - after its first block it allocates nothing.
// A type that cannot have a property by its definition is listed in kExceptions with why.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/module_info.h"
#include "document/module_registry.h"
#include "modules/catalogue.h"
#include "platform/fixtures/temp_folder.h"
#include "support/allocation_counter.h"
#include "util_rig.h"

namespace md {
namespace {

using namespace test::util;

enum Property : unsigned {
    kSleeps = 1,           // settles and sleeps with static inputs
    kBlockInvariant = 2,   // same output for any host block size
    kFiniteOnExtremes = 4, // finite output for +-1e30 and denormal inputs
    kRecoversFromNaN = 8,  // finite output again once NaN inputs are gone
    kNoAllocation = 16,    // allocates nothing after the first block
};

struct Exception {
    const char* type;
    unsigned skip;  // properties not checked
    const char* why;
};

// clang-format off
const Exception kExceptions[] = {
    {"Container",        ~0u, "structure: a container is flattened by the graph builder, not run as a module"},
    {"IO Mod",           ~0u, "structure: a container's constant source, made by the graph builder"},
    {"Float Adder",      ~0u, "structure: inserted by the graph builder where wires meet"},
    {"MIDI Adder2",      ~0u, "structure: inserted by the graph builder where MIDI wires meet"},
    {"VST Input",        kSleeps, "passes the host's audio in every block"},
    {"VST Output",       kSleeps, "hands every block to the host"},
    {"VoiceMonitor",     kSleeps, "watches its voice's outputs every block to suspend the voice"},
    {"Pan",              kFiniteOnExtremes, "the Volume curve grows exponentially above 10 V: 1e30 V has no finite gain"},
    {"All Pass",         kFiniteOnExtremes, "coefficients jumping every sample between the lowest centre and Nyquist (pitch +-1e30 V) lift a 1e30 V input past a float's range (it recovers)"},
    {"Parametric EQ",    kFiniteOnExtremes, "a boost of 100 dB (Boost/Cut at 1 V) on a 1e30 V input, with coefficients jumping every sample, is past a float's range (it recovers)"},
    {"8 Stage Env",      kFiniteOnExtremes, "output = level x Overall Level overflows at 1e30 V by definition"},
    {"Oscillator",       kSleeps, "an oscillator's output moves every sample whatever its inputs"},
    {"Phase Dist Osc",   kSleeps, "an oscillator's output moves every sample whatever its inputs"},
    {"1 KHz Tone",       kSleeps, "a test tone sounds all the time"},
    {"Step Sequencer",   kSleeps, "its own clock ticks whatever its inputs"},
    {"Drum Sequencer",   kSleeps, "its own clock ticks whatever its inputs"},
    {"VST Plugin",       ~0u, "runs the library the patch names; without one it is disabled and has no unit (tests/hostedvst run it with libraries)"},
    {"Multiply",         kFiniteOnExtremes, "1e30 V x 1e30 V overflows, as the product of the voltages must"},
    {"Level Adj",        kFiniteOnExtremes, "1e30 x 1e30 overflows, as the product must"},
    {"Ring Modulator",   kFiniteOnExtremes, "1e30 x 1e30 overflows, as the product must"},
    {"Divide",           kFiniteOnExtremes, "a denormal divisor reads as 0 and divides to infinity, as IEEE rules say"},
    {"VCA",              kFiniteOnExtremes, "the gain curves grow exponentially above 10 V: 1e30 V has no finite gain"},
    {"Thrasher",         kBlockInvariant, "seeds its random steps from the clock at Open: no two runs are alike"},
};
// clang-format on

// Values a type is run with instead of its defaults.
std::map<std::string, std::string> Settings(const std::string& type) {
    // The recorder's default name would write "Wavefile.wav" where the tests run; without a
    // name it writes nothing.
    if (type == "Wave Recorder") return {{"File Name", ""}};
    return {};
}

unsigned Skipped(const std::string& type) {
    for (const Exception& e : kExceptions) {
        if (type == e.type) return e.skip;
    }
    return 0;
}

// Every built-in type with a unit, by id.
std::vector<std::string> TypesWithUnits() {
    InstallModuleCatalogue();
    std::vector<std::string> out;
    for (const auto& [id, info] : Registry().modules()) {
        if (!info->dsp_factory() || id.starts_with("Test ")) continue;
        if ((info->flags() & module_flag::kBuiltIn) == 0 && info->plugs().empty()) continue;
        out.push_back(id);
    }
    return out;
}

std::vector<std::string> AudioInputs(const std::string& type) {
    std::vector<std::string> names;
    const Module_Info* info = Registry().FindModule(type);
    for (const InterfaceObject& d : info->plugs()) {
        if (d.direction != DR_IN || d.data_type != PT_AUDIO) continue;
        if (std::find(names.begin(), names.end(), d.name) == names.end()) names.push_back(d.name);
    }
    return names;
}

// A test signal per input: a sine, a square stepping across the logic thresholds and a slow
// ramp, different on every input.
Shape TestSignal(int input) {
    const float w = 0.011f * static_cast<float>(input + 1);
    const uint32_t period = 97u + 31u * static_cast<uint32_t>(input);
    return [w, period](uint32_t t) {
        const float square = (t / period) % 2 ? 0.45f : 0.05f;
        return 0.3f * std::sin(w * static_cast<float>(t)) + square +
               0.0001f * static_cast<float>(t % 1000);
    };
}

// Values cycled through on every input in the extreme runs.
std::vector<float> ExtremeValues(bool with_nan) {
    std::vector<float> v = {1e30f, -1e30f, std::bit_cast<float>(1u), -1e-40f, 0.5f,
                            1e30f, 1e30f,  -1e30f, std::bit_cast<float>(0x007fffffu), 0.0f};
    if (with_nan) {
        v.push_back(std::nanf(""));
        v.push_back(std::nanf(""));
    }
    return v;
}

// The module's audio outputs on its unit.
std::vector<UPlug*> Outputs(OfflineEngine& e) {
    std::vector<UPlug*> out;
    ug_base* unit = e.Unit("M");
    if (!unit) return out;
    // A unit in two halves drives its outputs from the output half.
    if (unit->partner) unit = unit->partner;
    for (const auto& p : unit->plugs) {
        if (p->IsOutput() && p->IsAudio()) out.push_back(p.get());
    }
    return out;
}

// The patch with every audio input fed by a wave.
ModuleSetup Streaming(const std::string& type) {
    ModuleSetup s{type, {}, Settings(type), ""};
    int k = 0;
    for (const std::string& name : AudioInputs(type)) s.waves[name] = TestSignal(k++);
    return s;
}

// Types that create a file at engine start write it into a data folder of the tests' own.
const std::vector<std::string> kFileWriters = {"MIDI Recorder"};

std::unique_ptr<OfflineEngine> StartOrFail(ModuleSetup s) {
    static const test::TempFolder written_files;
    if (std::find(kFileWriters.begin(), kFileWriters.end(), s.type) != kFileWriters.end()) {
        s.values["File Name"] = "property";
    }
    test::rig::RegisterTypes();
    auto e = std::make_unique<OfflineEngine>(512);
    const bool loaded = e->LoadText(PatchText(s));
    e->document().set_file_folders({written_files.path().string() + "/", "", {}});
    if (!loaded || !e->Start()) {
        ADD_FAILURE() << s.type << ": the patch did not start: " << e->error();
        return nullptr;
    }
    int n = 0;
    for (const auto& [plug, shape] : s.waves) {
        if (auto* w = dynamic_cast<Wave*>(e->Unit("w" + std::to_string(n++)))) w->shape = shape;
    }
    if (!e->Unit("M")) {
        ADD_FAILURE() << s.type << ": no unit built";
        return nullptr;
    }
    return e;
}

// Runs `check` for every type with a unit, unless the type is excused from `property`.
template <class Check>
void ForEveryUnit(Property property, Check&& check) {
    for (const std::string& type : TypesWithUnits()) {
        if (Skipped(type) & property) continue;
        SCOPED_TRACE(type);
        check(type);
    }
}

TEST(ModuleProperty, SettlesAndSleepsWithStaticInputs) {
    ForEveryUnit(kSleeps, [](const std::string& type) {
    auto e = StartOrFail({type, {}, Settings(type), ""});
    if (!e) return;
    // Long enough for a delay's whole buffer (0.25 s by default; Delay2 1 s) to pass.
    e->Run(50000);
    EXPECT_FALSE(e->engine().IsLinked(e->Unit("M"))) << type << " is still running";
    if (const ug_base* half = e->Unit("M")->partner) {
        EXPECT_FALSE(e->engine().IsLinked(half)) << type << "'s output half is still running";
    }
    });
}

TEST(ModuleProperty, HostBlockSizeDoesNotChangeTheOutput) {
    ForEveryUnit(kBlockInvariant, [](const std::string& type) {
    constexpr int kLength = 3000;
    std::vector<std::vector<float>> reference;
    for (int host_block : {512, 64, 7, 1}) {
        SCOPED_TRACE("host blocks of " + std::to_string(host_block));
        const ModuleSetup s = Streaming(type);
        auto e = StartOrFail(s);
        if (!e) return;
        // Each input stops streaming at its own time, so static spells are covered too.
        int k = 0;
        for (const auto& entry : s.waves) {
            (void)entry;
            WaveNumber(*e, k).StopAt(1000 + 377 * static_cast<uint32_t>(k));
            ++k;
        }
        const auto outs = Outputs(*e);
        for (UPlug* p : outs) e->Record(p);
        for (int done = 0; done < kLength; done += host_block) e->Run(std::min(host_block, kLength - done));
        std::vector<std::vector<float>> got;
        for (UPlug* p : outs) got.push_back(e->Recorded(p));
        if (reference.empty()) {
            reference = got;
            continue;
        }
        ASSERT_EQ(got.size(), reference.size());
        for (size_t o = 0; o < got.size(); ++o) {
            for (size_t t = 0; t < got[o].size(); ++t) {
                const float a = got[o][t], b = reference[o][t];
                ASSERT_TRUE(a == b || (a != a && b != b))
                    << type << " output " << o << " sample " << t << ": " << a << " vs " << b;
            }
        }
    }
    });
}

// Runs `n` samples of `values` cycled on every audio input.
std::unique_ptr<OfflineEngine> RunExtremes(const std::string& type, bool with_nan, int n) {
    ModuleSetup s = Streaming(type);
    const std::vector<float> values = ExtremeValues(with_nan);
    int k = 0;
    for (auto& [name, shape] : s.waves) {
        shape = [values, k](uint32_t t) { return values[(t + static_cast<uint32_t>(k)) % values.size()]; };
        ++k;
    }
    auto e = StartOrFail(s);
    if (!e) return nullptr;
    for (UPlug* p : Outputs(*e)) e->Record(p);
    e->Run(n);
    return e;
}

TEST(ModuleProperty, ExtremeInputsGiveFiniteOutputs) {
    ForEveryUnit(kFiniteOnExtremes, [](const std::string& type) {
    auto e = RunExtremes(type, false, 2048);
    if (!e) return;
    for (UPlug* p : Outputs(*e)) {
        const auto& y = e->Recorded(p);
        for (size_t t = 0; t < y.size(); ++t) {
            ASSERT_TRUE(std::isfinite(y[t])) << type << " output " << p->Index() << " sample " << t << ": " << y[t];
        }
    }
    });
}

TEST(ModuleProperty, RecoversFromNaNInputs) {
    ForEveryUnit(kRecoversFromNaN, [](const std::string& type) {
    auto e = RunExtremes(type, true, 1024);
    if (!e) return;
    // Then sane signals again, for longer than the longest delay buffer.
    int k = 0;
    for (const std::string& name : AudioInputs(type)) {
        (void)name;
        WaveNumber(*e, k).shape = TestSignal(k);
        ++k;
    }
    e->Run(50000);
    for (UPlug* p : Outputs(*e)) {
        const auto& y = e->Recorded(p);
        for (size_t t = y.size() - 512; t < y.size(); ++t) {
            ASSERT_TRUE(std::isfinite(y[t])) << type << " output " << p->Index() << " sample " << t << ": " << y[t];
        }
    }
    });
}

TEST(ModuleProperty, AllocatesNothingAfterItsFirstBlock) {
    ForEveryUnit(kNoAllocation, [](const std::string& type) {
    const ModuleSetup s = Streaming(type);
    auto e = StartOrFail(s);
    if (!e) return;
    if (!s.waves.empty()) WaveNumber(*e, 0).StopAt(2000);  // a state change on the way
    e->Run(512);
    test::AllocationCounter counter;
    for (int i = 0; i < 12; ++i) e->engine().Run(512);
    EXPECT_EQ(counter.count(), 0u) << type;
    });
}

}  // namespace
}  // namespace md
