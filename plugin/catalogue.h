// Everything the plug-in's layers install into the layers below them at start-up.
#pragma once

#include <span>

#include "document/class_catalogue.h"

namespace md {

// The plug-in shell's own unit classes: the host-facing IO modules. Any thread.
std::span<const UnitClass> PluginUnitClasses();

// Installs the module catalogue, the external-module and hosted plug-in classes and the
// plug-in's IO units. Every entry point (the plug-in, the tools, tests, benchmarks, fuzzers)
// calls it before anything builds module types or reads a patch. Idempotent; any thread.
void InstallPluginCatalogue();

}  // namespace md
