// What the external-module layer installs into the layers below it at start-up.
#pragma once

namespace md {

// Installs the document and serialisable classes of external modules (CPlugin, CPlugin2) into
// the process's class catalogue and RegisterModuleLibrary as the registry's module-library
// reader. Idempotent; any thread.
void InstallExtModuleCatalogue();

}  // namespace md
