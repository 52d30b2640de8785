// The benchmarks' main: installs the plug-in's catalogue, then runs as BENCHMARK_MAIN does.
#pragma once

#include <benchmark/benchmark.h>

#include "plugin/catalogue.h"

#define MD_BENCHMARK_MAIN()                                                 \
    int main(int argc, char** argv) {                                       \
        md::InstallPluginCatalogue();                                       \
        ::benchmark::Initialize(&argc, argv);                               \
        if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        ::benchmark::RunSpecifiedBenchmarks();                              \
        ::benchmark::Shutdown();                                            \
        return 0;                                                           \
    }
