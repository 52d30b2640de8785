#include "extmodule/catalogue.h"

#include "document/doc_factories.h"
#include "document/module_registry.h"
#include "extmodule/module_info_plugin.h"
#include "extmodule/plugin_doc.h"

namespace md {

namespace {

constexpr DocClass kDocClasses[] = {
    DocClassOf<CPlugin>("CPlugin"),
    DocClassOf<CPlugin2>("CPlugin2"),
};

const SerialClass* const kSerialClasses[] = {&CPlugin::kClass, &CPlugin2::kClass};

}  // namespace

void InstallExtModuleCatalogue() {
    static const bool installed = [] {
        Classes().InstallDocClasses(kDocClasses);
        Classes().InstallSerialClasses(kSerialClasses);
        InstallModuleLibraryReader(&RegisterModuleLibrary);
        return true;
    }();
    (void)installed;
}

}  // namespace md
