// What the external-module layer installs into the layers below it at start-up.
#pragma once

namespace md {

// Installs the document and serialisable classes of external modules (CPlugin, CPlugin2) and
// the unit class of the built-in "Plugin" type (ug_plugin) into the process's class catalogue,
// and RegisterModuleLibrary as the registry's module-library reader. Idempotent; any thread.
void InstallExtModuleCatalogue();

}  // namespace md
