// The module library's table of contents: the unit class each name in a module type makes.
#pragma once

#include <span>

#include "document/class_catalogue.h"

namespace md {

// The units of the module library and the engine's structural units (adders, containers,
// voice combiner and monitor), one entry per unit class. Any thread.
std::span<const UnitClass> ModuleUnitClasses();

// Installs ModuleUnitClasses() and the document classes of the SoundFont modules into the
// process's class catalogue; the entry points call it
// (through InstallPluginCatalogue) before the first registry of built-in types is built.
// Idempotent; any thread.
void InstallModuleCatalogue();

}  // namespace md
