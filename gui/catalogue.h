// The document classes of the panel layer: the GUI-side modules.
#pragma once

#include <span>

#include "document/class_catalogue.h"

namespace md {

// Installs them into the process's class catalogue (document and serialisable classes).
// Idempotent; any thread, before the first registry of built-in types is built.
void InstallGuiCatalogue();

}  // namespace md
