/*
 * Installs every catalogue the plug-in needs, once: the lower layers' catalogues first, then the
 * two host-facing IO unit classes and their descriptions, which PluginUnitClasses also returns.
 */
#include "plugin/catalogue.h"

#include "engine/unit_class.h"
#include "extmodule/catalogue.h"
#include "gui/catalogue.h"
#include "hostedvst/catalogue.h"
#include "modules/catalogue.h"
#include "plugin/vst_io_modules.h"

namespace md {

namespace {

constexpr UnitClass kUnitClasses[] = {
    UnitClassOf<ug_vst_in>("ug_vst_in"),
    UnitClassOf<ug_vst_out>("ug_vst_out"),
};

}  // namespace

std::span<const UnitClass> PluginUnitClasses() {
    return kUnitClasses;
}

void InstallPluginCatalogue() {
    // A function-local static runs the lambda once, even under concurrent callers; later calls do
    // nothing.
    static const bool installed = [] {
        InstallModuleCatalogue();
        InstallGuiCatalogue();
        InstallExtModuleCatalogue();
        InstallHostedVstCatalogue();
        Classes().InstallUnitClasses(kUnitClasses);
        InstallModuleDescriptions(kHostIoDescriptions);
        return true;
    }();
    (void)installed;
}

}  // namespace md
