// The benchmarks' main: installs the plug-in's catalogue, registers the benchmarks made at
// run time (from the registry's types, say), then runs as BENCHMARK_MAIN does.
#pragma once

#include <benchmark/benchmark.h>

#include "plugin/catalogue.h"

namespace md::bench {

inline int RunBenchmarks(int argc, char** argv, void (*register_more)() = nullptr) {
    md::InstallPluginCatalogue();
    if (register_more != nullptr) register_more();
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}

}  // namespace md::bench

#define MD_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return md::bench::RunBenchmarks(argc, argv); }
