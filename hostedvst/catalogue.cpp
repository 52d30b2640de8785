#include "hostedvst/catalogue.h"

#include "document/doc_factories.h"
#include "hostedvst/vst_plugin_doc.h"

namespace md {

namespace {

constexpr DocClass kDocClasses[] = {DocClassOf<Ctl_VST_Plugin>("Ctl_VST_Plugin")};

const SerialClass* const kSerialClasses[] = {&Ctl_VST_Plugin::kClass};

}  // namespace

void InstallHostedVstCatalogue() {
    static const bool installed = [] {
        Classes().InstallDocClasses(kDocClasses);
        Classes().InstallSerialClasses(kSerialClasses);
        return true;
    }();
    (void)installed;
}

}  // namespace md
