/*
 * Registers the hosted plug-in's document class, serialisable class, unit class and module
 * descriptions with the process-wide class catalogue.
 */
#include "hostedvst/catalogue.h"

#include "document/doc_factories.h"
#include "engine/unit_class.h"
#include "hostedvst/ug_vst_plugin.h"
#include "hostedvst/vst_plugin_doc.h"

namespace md {

namespace {

constexpr DocClass kDocClasses[] = {DocClassOf<Ctl_VST_Plugin>("Ctl_VST_Plugin")};

const SerialClass* const kSerialClasses[] = {&Ctl_VST_Plugin::kClass};

constexpr UnitClass kUnitClasses[] = {UnitClassOf<ug_vst_plugin>("ug_vst_plugin")};

}  // namespace

void InstallHostedVstCatalogue() {
    // A function-local static is initialised once, and C++ makes concurrent callers wait, so the
    // catalogue is filled a single time.
    static const bool installed = [] {
        Classes().InstallDocClasses(kDocClasses);
        Classes().InstallSerialClasses(kSerialClasses);
        Classes().InstallUnitClasses(kUnitClasses);
        InstallModuleDescriptions(kHostedPluginDescriptions);
        return true;
    }();
    (void)installed;
}

}  // namespace md
