// The module reference's texts for the types the module library and the engine make: each
// table lives beside its unit; this installs them all.
#pragma once

namespace md {

// Installs the description tables of modules/ and of the engine's structural units. Called by
// InstallModuleCatalogue; idempotent; any thread.
void InstallModuleLibraryDescriptions();

}  // namespace md
