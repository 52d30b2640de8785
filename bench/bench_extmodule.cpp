// What running a module from a module library costs against the same kernel in a built-in unit.
//
// BM_ExtModule: kCopies modules of the library's "Bench Gain" (bench/gain_module.c) in one
// engine, kCopies built-in units with the same kernel (Signal Out = Signal In x Gain) in
// another, every one fed by a streaming source; a host block of 512 samples (sub-blocks of
// 128), 16 blocks in a row per engine. Each engine's time less that of the same engine with the
// source alone, per module and host block: counters builtin_ns_per_block and library_ns_per_block,
// and their ratio (library over built-in; the goal is at most 1.2). The difference is the host's
// share: the unit's slice call, the call through the module's process pointer, the buffer offsets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/bench_main.h"
#include "bench/bench_wave.h"
#include "document/module_registry.h"
#include "engine/engine_test_types.h"
#include "platform/files.h"
#include "support/offline_engine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCopies = 32;
constexpr int kHostBlock = 512;
constexpr int kBlocksInARow = 16;
constexpr const char* kBuiltIn = "Bench Builtin Gain";
constexpr const char* kLibrary = "Bench Gain";

// The library module's kernel as a built-in unit.
class BuiltInGain : public md::ug_base {
public:
    enum { pn_in, pn_gain, pn_out };
    float* in = nullptr;
    float gain = 0.5f;
    float* out = nullptr;

    std::unique_ptr<md::ug_base> CreateInstance() const override {
        return std::make_unique<BuiltInGain>();
    }
    void ListInterface(md::InterfaceList& list) override {
        list.push_back(md::InterfaceObject::Make(&in, md::DR_IN, md::PT_AUDIO, "Signal In", "0"));
        list.push_back(md::InterfaceObject::Make(&gain, md::DR_IN, md::PT_FLOAT, "Gain", "0.5"));
        list.push_back(md::InterfaceObject::Make(&out, md::DR_OUT, md::PT_AUDIO, "Signal Out"));
    }
    void Open() override {
        ug_base::Open();
        SetProcess(&BuiltInGain::Run);
        plug(pn_out)->TransmitState(position, md::ST_RUN);
    }

private:
    void Run(int offset, int count) {
        const float* a = in + offset;
        float* b = out + offset;
        const float g = gain;
        for (int i = 0; i < count; ++i) b[i] = a[i] * g;
    }
};

// `copies` modules of `type`, each fed by the one source; the source alone for 0.
std::unique_ptr<md::test::OfflineEngine> Build(const char* type, int copies) {
    std::string body =
        std::string("  module src \"") + md::bench::kBenchWave + "\" title \"src\"\n";
    for (int c = 0; c < copies; ++c) {
        const std::string m = "m" + std::to_string(c);
        body += "  module " + m + " \"" + type + "\" title \"" + m + "\"\n";
        body += "  connect src.\"Signal Out\" -> " + m + ".\"Signal In\"\n";
    }
    auto e = std::make_unique<md::test::OfflineEngine>(kHostBlock);
    if (!e->LoadText("root \"Container\" title \"Root\" {\n" + body + "}\n") || !e->Start()) {
        return nullptr;
    }
    for (int i = 0; i < 50; ++i) e->app().Process(kHostBlock);
    return e;
}

// The types the patches use, registered once (the registry needs the catalogue main installs).
void RegisterTypes() {
    md::test::RegisterTestType<md::bench::BenchWave>(md::bench::kBenchWave, 0);
    md::test::RegisterTestType<BuiltInGain>(kBuiltIn, 0);
    const std::string path = MD_BENCH_GAIN_MODULE;
    md::Registry().RegisterPluginFile("", md::platform::FileNamePart(path), path);
}

void BM_ExtModule(benchmark::State& state) {
    static const bool registered = (RegisterTypes(), true);
    (void)registered;
    auto builtin = Build(kBuiltIn, kCopies);
    auto library = Build(kLibrary, kCopies);
    auto alone = Build(kBuiltIn, 0);
    if (!builtin || !library || !alone) {
        state.SkipWithError("a patch did not start");
        return;
    }
    // Each engine runs a few blocks in a row, as a plug-in's engine runs alone: its units and
    // their modules' memory stay in the cache as they would in a host.
    const auto run = [](md::test::OfflineEngine& e) {
        const auto start = Clock::now();
        for (int i = 0; i < kBlocksInARow; ++i) e.app().Process(kHostBlock);
        return Clock::now() - start;
    };
    Clock::duration t_builtin{}, t_library{}, t_alone{};
    for (auto _ : state) {
        t_builtin += run(*builtin);
        t_library += run(*library);
        t_alone += run(*alone);
    }
    const double blocks = static_cast<double>(state.iterations()) * kBlocksInARow * kCopies;
    const auto per_block = [blocks](Clock::duration with, Clock::duration without) {
        return std::max(0.0, std::chrono::duration<double, std::nano>(with - without).count()) /
               blocks;
    };
    const double builtin_ns = per_block(t_builtin, t_alone);
    const double library_ns = per_block(t_library, t_alone);
    state.counters["builtin_ns_per_block"] = builtin_ns;
    state.counters["library_ns_per_block"] = library_ns;
    state.counters["ratio"] = builtin_ns > 0.0 ? library_ns / builtin_ns : 0.0;
}

}  // namespace

BENCHMARK(BM_ExtModule)->Unit(benchmark::kMicrosecond);
MD_BENCHMARK_MAIN();
