/*
 * Registers the external-module layer's document, serialisable and unit classes, its
 * module-library reader and its module descriptions with the process-wide class catalogue, and
 * does so only once per process.
 */
#include "extmodule/catalogue.h"

#include "document/doc_factories.h"
#include "document/module_registry.h"
#include "engine/unit_class.h"
#include "extmodule/module_info_plugin.h"
#include "extmodule/plugin_doc.h"
#include "extmodule/ug_plugin.h"

namespace md {

namespace {

constexpr DocClass kDocClasses[] = {
    DocClassOf<CPlugin>("CPlugin"),
    DocClassOf<CPlugin2>("CPlugin2"),
};

const SerialClass* const kSerialClasses[] = {&CPlugin::kClass, &CPlugin2::kClass};

// The unit of the built-in "Plugin" type: what a module whose library is missing becomes.
constexpr UnitClass kUnitClasses[] = {UnitClassOf<ug_plugin>("ug_plugin")};

}  // namespace

void InstallExtModuleCatalogue() {
    // A function-local static runs this lambda exactly once, even when several threads call at the
    // same time; every later call only reads the flag.
    static const bool installed = [] {
        Classes().InstallDocClasses(kDocClasses);
        Classes().InstallSerialClasses(kSerialClasses);
        Classes().InstallUnitClasses(kUnitClasses);
        InstallModuleLibraryReader(&RegisterModuleLibrary);
        InstallModuleDescriptions(kExternalModuleDescriptions);
        return true;
    }();
    (void)installed;
}

}  // namespace md
