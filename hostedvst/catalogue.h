// What the hosted plug-in layer installs into the layers below it at start-up.
#pragma once

namespace md {

// Installs the hosted plug-in's document and serialisable class (Ctl_VST_Plugin) into the
// process's class catalogue. Idempotent; any thread.
void InstallHostedVstCatalogue();

}  // namespace md
